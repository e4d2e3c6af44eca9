/*
 * Builds a window's controls in declaration order, keeps them in step with bound variables, and
 * runs the window's event loop on its owning thread. Declaring methods append ControlState
 * entries, with a stack of open containers setting each one's parent, while ControlRef setters
 * edit an entry by id. open() registers the window with its thread's context and the route table;
 * accept() then hands out queued events first, and otherwise flushes changes to the presenter and
 * waits for inbound user actions, posts and timer ticks. collect() compares the controls with the
 * copy taken at the last batch, so each batch carries only what changed.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/thread_context.h"

namespace tarnuvo::ui {
namespace {

// A list's page (rows, selection, scroll) aside, the two states are the same.
bool same_but_page(const ControlState& a, const ControlState& b) {
  // Copies of both states with rows, choice and scroll reset: a list whose only differences lie
  // there is sent as a ListRows page instead of the whole control. Columns, sort order, items and
  // every other field still count.
  ControlState x = a, y = b;
  x.rows.clear();
  y.rows.clear();
  x.choice = y.choice = 0;
  x.scroll = y.scroll = 0;
  return x == y;
}

}  // namespace

// --- ControlRef -------------------------------------------------------------------------------

ControlState& ControlRef::state() const { return window_->at(id_); }

// Every setter looks the control up again through the window by id and returns *this, so calls
// chain, as in r.picture(p).range(1, 10, 1).
const ControlRef& ControlRef::text(std::string_view text) const {
  state().text = std::string(text);
  return *this;
}
const ControlRef& ControlRef::tooltip(std::string_view text) const {
  state().tooltip = std::string(text);
  return *this;
}
const ControlRef& ControlRef::icon(std::string_view file) const {
  state().icon = std::string(file);
  return *this;
}
const ControlRef& ControlRef::picture(std::string_view picture) const {
  state().picture = std::string(picture);
  return *this;
}
const ControlRef& ControlRef::hidden(bool on) const {
  state().hidden = on;
  return *this;
}
const ControlRef& ControlRef::disabled(bool on) const {
  state().disabled = on;
  return *this;
}
const ControlRef& ControlRef::read_only(bool on) const {
  state().read_only = on;
  return *this;
}
const ControlRef& ControlRef::required(bool on) const {
  state().required = on;
  return *this;
}
const ControlRef& ControlRef::bold(bool on) const {
  state().bold = on;
  return *this;
}
// Both colours are set together; passing kDefaultColor for either leaves that one to the
// presenter.
const ControlRef& ControlRef::color(int32_t color, int32_t background) const {
  state().color = color;
  state().background = background;
  return *this;
}
const ControlRef& ControlRef::lines(int lines) const {
  state().lines = lines;
  return *this;
}
const ControlRef& ControlRef::range(int64_t low, int64_t high, int64_t step) const {
  state().low = low;
  state().high = high;
  state().step = step;
  return *this;
}
const ControlRef& ControlRef::items(std::vector<std::string> items) const {
  state().items = std::move(items);
  return *this;
}
// Stored by the window in bindings_, beside the control; bind ignores an id that is not valid.
const ControlRef& ControlRef::bind(Binding binding) const {
  window_->bind(id_, std::move(binding));
  return *this;
}

// --- Declaring ------------------------------------------------------------------------------

Window::Window(std::string procedure, std::string title)
    : procedure_(std::move(procedure)), title_(std::move(title)) {}

// Closing here takes an open window out of the route table and its thread's list before it is
// destroyed; close() does nothing for a window that is not open.
Window::~Window() { close(); }

// Ids run 1, 2, 3… in declaration order, so a control with id n sits at controls_[n-1] and its
// binding at bindings_[n-1]. The parent is the innermost container open at the time, or 0.
ControlRef Window::add(ControlType type, std::string_view equate, std::string_view text) {
  ControlState c;
  c.id = control_count() + 1;
  c.parent = containers_.empty() ? 0 : containers_.back();
  c.type = type;
  c.equate = std::string(equate);
  // A second control with the same equate is numbered as the runtime numbers them.
  if (!c.equate.empty() && id_of(c.equate) != 0) {
    // Suffixes count up from 2 until one is free: a third "?OK" finds "?OK" and "?OK:2" taken and
    // becomes "?OK:3".
    for (int n = 2;; ++n) {
      std::string candidate = c.equate + ":" + std::to_string(n);
      if (id_of(candidate) == 0) {
        c.equate = candidate;
        break;
      }
    }
  }
  c.text = std::string(text);
  // The first tab declared in a sheet becomes its front tab (choice 1); tabs declared later leave
  // the choice as it is.
  if (type == ControlType::Tab && c.parent != 0 && at(c.parent).type == ControlType::Sheet &&
      at(c.parent).choice == 0) {
    at(c.parent).choice = 1;
  }
  controls_.push_back(std::move(c));
  // An empty binding is added for each control, so bindings_ always has as many entries as
  // controls_.
  bindings_.emplace_back();
  return ControlRef(*this, control_count());
}

// Containers nest as a stack: controls declared between begin and end get the innermost one as
// their parent.
void Window::begin(int container) {
  if (valid(container)) containers_.push_back(container);
}

void Window::end() {
  if (!containers_.empty()) containers_.pop_back();
}

namespace {
// An empty body declares the container with nothing inside and pushes nothing; containers declared
// inside the body nest below this one.
template <typename F>
void inside(Window& w, int id, const F& body) {
  if (!body) return;
  w.begin(id);
  body();
  w.end();
}
}  // namespace

ControlRef Window::sheet(std::string_view equate, const std::function<void()>& body) {
  ControlRef r = add(ControlType::Sheet, equate);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::tab(std::string_view equate, std::string_view text,
                       const std::function<void()>& body) {
  ControlRef r = add(ControlType::Tab, equate, text);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::group(std::string_view equate, std::string_view text,
                         const std::function<void()>& body) {
  ControlRef r = add(ControlType::Group, equate, text);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::option(std::string_view equate, std::string_view text,
                          const std::function<void()>& body) {
  ControlRef r = add(ControlType::Option, equate, text);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::radio(std::string_view equate, std::string_view text, std::string_view value) {
  ControlRef r = add(ControlType::Radio, equate, text);
  // The text the option's variable holds when this radio is chosen; show_value and update compare
  // against it.
  r.state().value = std::string(value);
  return r;
}
ControlRef Window::prompt(std::string_view equate, std::string_view text) {
  return add(ControlType::Prompt, equate, text);
}
ControlRef Window::entry(std::string_view equate, std::string_view picture) {
  ControlRef r = add(ControlType::Entry, equate);
  r.picture(picture);
  return r;
}
ControlRef Window::text(std::string_view equate, int lines) {
  ControlRef r = add(ControlType::Text, equate);
  r.lines(lines);
  return r;
}
ControlRef Window::rich_text(std::string_view equate) {
  ControlRef r = add(ControlType::RichText, equate);
  r.read_only();
  return r;
}
ControlRef Window::canvas(std::string_view equate) { return add(ControlType::Canvas, equate); }
ControlRef Window::button(std::string_view equate, std::string_view text) {
  return add(ControlType::Button, equate, text);
}
ControlRef Window::check(std::string_view equate, std::string_view text) {
  return add(ControlType::Check, equate, text);
}
ControlRef Window::spin(std::string_view equate, std::string_view picture, int64_t low,
                        int64_t high, int64_t step) {
  ControlRef r = add(ControlType::Spin, equate);
  r.picture(picture).range(low, high, step);
  return r;
}
ControlRef Window::list(std::string_view equate, std::vector<Column> columns) {
  ControlRef r = add(ControlType::List, equate);
  r.state().columns = std::move(columns);
  return r;
}
ControlRef Window::drop_list(std::string_view equate, std::vector<std::string> items) {
  ControlRef r = add(ControlType::DropList, equate);
  r.items(std::move(items));
  return r;
}
ControlRef Window::drop_combo(std::string_view equate, std::string_view picture,
                              std::vector<std::string> items) {
  ControlRef r = add(ControlType::DropCombo, equate);
  r.picture(picture).items(std::move(items));
  return r;
}
ControlRef Window::image(std::string_view equate, std::string_view file) {
  ControlRef r = add(ControlType::Image, equate);
  r.icon(file);
  return r;
}
ControlRef Window::region(std::string_view equate) { return add(ControlType::Region, equate); }
ControlRef Window::string(std::string_view equate, std::string_view text) {
  return add(ControlType::String, equate, text);
}
ControlRef Window::progress(std::string_view equate, int64_t low, int64_t high) {
  ControlRef r = add(ControlType::Progress, equate);
  r.range(low, high);
  // A new progress bar starts at its low end.
  r.state().progress = low;
  return r;
}
ControlRef Window::menu(std::string_view equate, std::string_view text,
                        const std::function<void()>& body) {
  ControlRef r = add(ControlType::Menu, equate, text);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::menu_item(std::string_view equate, std::string_view text) {
  return add(ControlType::MenuItem, equate, text);
}
ControlRef Window::toolbar(std::string_view equate, const std::function<void()>& body) {
  ControlRef r = add(ControlType::Toolbar, equate);
  inside(*this, r.id(), body);
  return r;
}
ControlRef Window::tool_item(std::string_view equate, std::string_view icon,
                             std::string_view tooltip) {
  ControlRef r = add(ControlType::ToolItem, equate);
  r.icon(icon).tooltip(tooltip);
  return r;
}

WindowState Window::state() const {
  // A full copy of the window, for WindowOpened; the alert keys are copied into a vector.
  return WindowState{id_,        thread_,    procedure_,
                     title_,     icon_,      modal_over_,
                     focus_,     controls_,  frame_,
                     wallpaper_, maximized_, std::vector<int>(alerts_.begin(), alerts_.end())};
}

// --- Controls -------------------------------------------------------------------------------

int Window::id_of(std::string_view equate) const {
  // An empty equate never matches, so controls declared without one are never found by name; with
  // several matches the first declared wins.
  if (equate.empty()) return 0;
  for (const auto& c : controls_) {
    if (c.equate == equate) return c.id;
  }
  return 0;
}

ControlState* Window::find(std::string_view equate) {
  int id = id_of(equate);
  return id ? &at(id) : nullptr;
}

const ControlState* Window::find(std::string_view equate) const {
  int id = id_of(equate);
  return id ? &at(id) : nullptr;
}

// Direct children only, of the given type, in declaration order; container 0 gives the window's
// top-level controls.
std::vector<int> Window::children(int container, ControlType type) const {
  std::vector<int> out;
  for (const auto& c : controls_) {
    if (c.parent == container && c.type == type) out.push_back(c.id);
  }
  return out;
}

bool Window::visible(int id) const {
  // Walks from the control up through its parents: a hidden control, or any hidden container above
  // it, hides it.
  for (int i = id; valid(i); i = at(i).parent) {
    const ControlState& c = at(i);
    if (c.hidden) return false;
    if (c.type == ControlType::Tab && valid(c.parent) && at(c.parent).type == ControlType::Sheet) {
      std::vector<int> tabs = children(c.parent, ControlType::Tab);
      auto it = std::find(tabs.begin(), tabs.end(), i);
      // A tab that is not its sheet's front tab hides everything inside it: with tabs 5 and 9 in a
      // sheet whose choice is 2, tab 5 sits at position 1 and is hidden.
      if (at(c.parent).choice != static_cast<int>(it - tabs.begin()) + 1) return false;
    }
  }
  // Still checks the id itself, so 0 or an id out of range is never visible.
  return valid(id);
}

bool Window::enabled(int id) const {
  // A disabled container disables every control below it.
  for (int i = id; valid(i); i = at(i).parent) {
    if (at(i).disabled) return false;
  }
  return valid(id);
}

bool Window::focusable(int id) const {
  if (!valid(id) || !visible(id) || !enabled(id)) return false;
  const ControlState& c = at(id);
  switch (c.type) {
    case ControlType::Entry:
    case ControlType::Text:
    case ControlType::Spin:
    case ControlType::DropList:
    case ControlType::DropCombo:
    case ControlType::Check:
    case ControlType::Button:
    case ControlType::List:
    case ControlType::RichText:
    case ControlType::Canvas:
      return true;
    case ControlType::Radio: {
      // An option is one stop: its chosen radio, or its first when none is chosen.
      std::vector<int> radios = children(c.parent, ControlType::Radio);
      int chosen = valid(c.parent) ? at(c.parent).choice : 0;
      // Radios {4, 5, 6} with choice 2 give stop 5; with choice 0 or out of range the stop is 4,
      // so Tab visits the option once.
      int stop = chosen >= 1 && chosen <= static_cast<int>(radios.size())
                     ? radios[static_cast<size_t>(chosen - 1)]
                     : (radios.empty() ? 0 : radios.front());
      return stop == id;
    }
    default:
      return false;
  }
}

int Window::next_focusable(int id, bool backwards) const {
  int n = control_count();
  if (n == 0) return 0;
  // With no valid start the first candidate is still the first control forwards (start n) or the
  // last backwards (start 1).
  int start = valid(id) ? id : (backwards ? 1 : n);
  for (int k = 1; k <= n; ++k) {
    int step = backwards ? -k : k;
    // Wraps around the controls: with n = 5 and start 4 going forwards, the candidates are 5, 1,
    // 2, 3 and finally 4 itself; 0 when none can take focus.
    int cand = ((start - 1 + step) % n + n) % n + 1;
    if (focusable(cand)) return cand;
  }
  return 0;
}

bool Window::input_helper(int id) const {
  auto helper = [this](int i) {
    const ControlState& c = at(i);
    // A helper is a button whose caption is empty or "...".
    return c.type == ControlType::Button && (c.text.empty() || c.text == "...");
  };
  if (!valid(id) || !helper(id)) return false;
  // Steps back over further helper buttons; the last one must follow an input control with the
  // same parent. Entry 3, "..." 4, "" 5: for 5 the walk stops at 3, an entry, so 5 is a helper.
  int before = id - 1;
  while (valid(before) && helper(before) && at(before).parent == at(id).parent) --before;
  return valid(before) && at(before).parent == at(id).parent && is_input(before);
}

void Window::enter_as_tab() {
  int next = focus_;
  // Moves along the focus order, past input helpers, for at most as many steps as there are
  // controls.
  for (int k = 0; k < control_count(); ++k) {
    next = next_focusable(next);
    if (next == 0 || !input_helper(next)) break;
  }
  // Focus moves only to a non-helper that differs from the present one; otherwise Enter is handled
  // as a Tab key.
  if (next != 0 && next != focus_ && !input_helper(next)) {
    move_focus(next);
  } else {
    translate_key(focus_, key::Tab, {}, false);  // nothing but helpers: as Tab
  }
}

bool Window::is_input(int id) const {
  switch (at(id).type) {
    case ControlType::Entry:
    case ControlType::Text:
    case ControlType::Spin:
    case ControlType::Check:
    // Option counts as an input, though only its radios can take focus.
    case ControlType::Option:
    case ControlType::DropList:
    case ControlType::DropCombo:
      return true;
    default:
      return false;
  }
}

// --- Variables ------------------------------------------------------------------------------

void Window::bind(int id, Binding binding) {
  if (valid(id)) bindings_[static_cast<size_t>(id - 1)] = std::move(binding);
}

bool Window::bound(int id) const {
  // A control counts as bound only when its binding can read the variable (get is set).
  return valid(id) && bindings_[static_cast<size_t>(id - 1)].get != nullptr;
}

void Window::show_value(ControlState& c, const Value& v) {
  switch (c.type) {
    case ControlType::Check:
      // Any non-zero number checks the box.
      c.checked = v.number() != Dec::of(0);
      break;
    case ControlType::Option: {
      c.choice = 0;
      std::vector<int> radios = children(c.id, ControlType::Radio);
      // The radio values and the variable's text are both clipped before comparing; no match
      // leaves the option with no choice.
      std::string want(clip(v.text()));
      for (size_t i = 0; i < radios.size(); ++i) {
        if (clip(at(radios[i]).value) == want) {
          c.choice = static_cast<int>(i) + 1;
          break;
        }
      }
      break;
    }
    case ControlType::DropList: {
      c.text = std::string(clip(v.text()));
      auto it = std::find(c.items.begin(), c.items.end(), c.text);
      // The chosen item's 1-based number, or 0 when the text is not one of the items.
      c.choice = it == c.items.end() ? 0 : static_cast<int>(it - c.items.begin()) + 1;
      break;
    }
    case ControlType::Progress:
      c.progress = v.integer();
      break;
    default:
      // Other controls show the text as it is, or formatted by their picture when they have one.
      c.text = c.picture.empty() ? v.text() : format_picture(c.picture, v);
      break;
  }
  // The screen now shows the variable, so a mark for an unreadable value is cleared.
  c.flagged = false;
}

void Window::display(int id) {
  // An id of 0 shows every bound control; any other id shows just that one.
  for (int i = 1; i <= control_count(); ++i) {
    if ((id == 0 || id == i) && bound(i)) {
      show_value(at(i), bindings_[static_cast<size_t>(i - 1)].get());
    }
  }
}

// Reads screen text back into the bound variables; true only when every control it looked at was
// read and stored.
bool Window::update(int id) {
  bool all_read = true;
  for (int i = 1; i <= control_count(); ++i) {
    if ((id != 0 && id != i) || !bound(i)) continue;
    ControlState& c = at(i);
    const Binding& b = bindings_[static_cast<size_t>(i - 1)];
    // Controls without a setter are shown but never written back.
    if (!b.set) continue;
    Value v;
    bool read = true;
    std::string error;
    switch (c.type) {
      case ControlType::Check:
        v = Value(c.checked ? 1 : 0);
        break;
      case ControlType::Option: {
        std::vector<int> radios = children(i, ControlType::Radio);
        // An option with no radio chosen is skipped, without counting as an error.
        if (c.choice < 1 || c.choice > static_cast<int>(radios.size())) continue;
        v = Value(at(radios[static_cast<size_t>(c.choice - 1)]).value);
        break;
      }
      case ControlType::Entry:
      case ControlType::Text:
      case ControlType::Spin:
      case ControlType::DropCombo:
        if (!c.picture.empty()) {
          std::optional<Picture> pic = Picture::parse(c.picture, &error);
          // The picture is parsed on each read; a picture that does not parse counts as a failed
          // read.
          read = pic && deformat(*pic, c.text, v, error);
        } else {
          v = Value(c.text);
        }
        break;
      case ControlType::DropList:
        v = Value(c.text);
        break;
      default:
        continue;  // shows a value, takes none
    }
    // A value that reads but that the setter refuses gets its own reason.
    if (read && !b.set(v)) {
      read = false;
      error = "\"" + std::string(clip(c.text)) + "\" does not fit the field.";
    }
    if (!read) {
      c.flagged = true;
      all_read = false;
      // The reason accept() puts on a Rejected event; a generic one is used when no error text was
      // given.
      unread_[i] = error.empty() ? "\"" + std::string(clip(c.text)) + "\" is not valid." : error;
      continue;
    }
    c.flagged = false;
    unread_.erase(i);
    // A value that was stored is shown again through the getter, so the screen shows the variable
    // in its formatted form.
    if (b.get) show_value(c, b.get());
  }
  return all_read;
}

std::string Window::unread_reason(int id) const {
  auto it = unread_.find(id);
  return it == unread_.end() ? std::string() : it->second;
}

// --- Opening and closing ----------------------------------------------------------------------

bool Window::open() {
  // A window opens once: after close() it cannot be opened again.
  if (open_ || closed_) return false;
  context_ = detail::current_context();
  thread_ = context_->number();
  id_ = detail::new_window_id();
  // The thread's top window is looked up before this one joins the list, so it records the window
  // it was opened over.
  Window* over = context_->top();
  modal_over_ = over ? over->id() : 0;
  context_->add_window(this);
  detail::route_window(id_, thread_);
  open_ = true;
  // OpenWindow comes first, then Selected for the first control; a focus already set is kept when
  // that control can take focus.
  queue(make(EventCode::OpenWindow, 0));
  if (!focusable(focus_)) focus_ = next_focusable(0);
  if (focus_) queue(make(EventCode::Selected, focus_));
  return true;
}

void Window::close() {
  // Clears pending events and any accept-all pass, so accept() ends once its loop sees open_
  // false.
  if (!open_) return;
  open_ = false;
  closed_ = true;
  pending_.clear();
  accept_all_ = false;
  detail::unroute_window(id_);
  // Read before removal, since afterwards top() returns the window below.
  const bool was_top = context_->top() == this;
  context_->remove_window(this);
  // The window under it takes input again.
  if (Window* under = context_->top(); was_top && under && under->is_open()) {
    under->post(EventCode::GainFocus);
  }
  // The presenter hears of the close only when a batch announced the window.
  if (announced_) context_->queue_message(WindowClosed{id_});
}

// --- The event loop -------------------------------------------------------------------------

Event Window::make(EventCode code, int control, int key, std::string text) const {
  Event e;
  e.code = code;
  e.control = control;
  e.key = key;
  e.text = std::move(text);
  return e;
}

void Window::queue(Event e, std::function<void(Window&)> apply, bool update_first, bool pass) {
  pending_.push_back(Pending{std::move(e), std::move(apply), update_first, pass});
}

void Window::post(EventCode code, int control, int key) { queue(make(code, control, key)); }

void Window::post(Event event) { queue(std::move(event)); }

void Window::select(int id) {
  // Picking a control ends any accept-all pass: its queued events are dropped.
  if (accept_all_) {
    std::erase_if(pending_, [](const Pending& p) { return p.pass; });
    accept_all_ = false;
  }
  if (!valid(id)) return;
  focus_ = id;
  edited_ = 0;
  queue(make(EventCode::Selected, id));
}

void Window::accept_all() {
  // Queues Accepted for each visible, enabled input in id order, each read before it is handed
  // out, then Completed; all are marked as part of the pass.
  accept_all_ = true;
  for (int i = 1; i <= control_count(); ++i) {
    if (is_input(i) && visible(i) && enabled(i)) {
      queue(make(EventCode::Accepted, i), {}, true, true);
    }
  }
  queue(make(EventCode::Completed, 0), {}, false, true);
}

void Window::press_key(int key, std::string_view text, bool alerts) {
  translate_key(focus_, key, text, alerts);
}

void Window::flush_keys() {
  if (!open_) return;
  WindowId me = id_;
  // Takes this window's unread key actions out of the thread's queue and marks them consumed, so
  // they are never carried out.
  auto dropped = context_->take_if([me](const detail::Inbound& in) {
    return in.kind == detail::Inbound::Kind::Action && in.action.window == me &&
           in.action.kind == ActionKind::Key;
  });
  for (const auto& in : dropped) context_->consume(in.action.seq);
}

void Window::set_timer(int hundredths) {
  // Hundredths of a second: 50 gives a tick every 500 ms; 0 or less turns the timer off.
  timer_ = hundredths > 0 ? hundredths : 0;
  next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_ * 10);
}

void Window::flush() {
  if (open_) context_->flush(false);
}

bool Window::accept() {
  // Each turn checks in this order: the runtime ending, queued events, then inbound input.
  while (open_) {
    if (detail::ending()) {
      close();
      return false;
    }
    if (!pending_.empty()) {
      Pending p = std::move(pending_.front());
      pending_.pop_front();
      if (p.apply) p.apply(*this);
      Event e = std::move(p.event);
      // The pass's Completed event ends the pass.
      if (p.pass && e.code == EventCode::Completed) accept_all_ = false;
      // Pass events read their control first; a value that cannot be read turns Accepted into
      // Rejected with the reason as its text, and focus goes to that control.
      if (p.update_first && e.code == EventCode::Accepted && bound(e.control) &&
          !update(e.control)) {
        e.code = EventCode::Rejected;
        e.text = unread_reason(e.control);
        if (p.pass) {
          // The pass stops at the control that could not be read.
          std::erase_if(pending_, [](const Pending& q) { return q.pass; });
          accept_all_ = false;
        }
        focus_ = e.control;
      }
      event_ = std::move(e);
      return true;
    }
    // Changes are sent with ThreadWaiting before blocking, so the presenter knows the thread waits
    // for input.
    context_->flush(true);
    std::optional<detail::SteadyTime> deadline;
    if (timer_ > 0) deadline = next_tick_;
    detail::Inbound in;
    // Without a timer pop waits with no deadline; with one, a missed deadline re-arms the timer
    // and queues a Timer event.
    if (!context_->pop(in, deadline)) {
      next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_ * 10);
      queue(make(EventCode::Timer, 0));
      continue;
    }
    switch (in.kind) {
      case detail::Inbound::Kind::Action: {
        const UserAction& a = in.action;
        Window* target = nullptr;
        // Actions may name any of the thread's windows; only the top one takes input.
        for (Window* w : context_->windows()) {
          if (w->id() == a.window) target = w;
        }
        std::string refused;
        if (!target) {
          refused = "window " + std::to_string(a.window) + " is closed";
        } else if (target != context_->top()) {
          refused = "window \"" + target->title() + "\" takes no input while \"" +
                    context_->top()->title() + "\" is open over it";
        } else {
          refused = target->take_action(a);
        }
        if (!refused.empty()) context_->refuse(a.seq, refused);
        // Every action is marked consumed, whether it was carried out or refused.
        context_->consume(a.seq);
        break;
      }
      case detail::Inbound::Kind::Post:
        for (Window* w : context_->windows()) {
          if (w->id() == in.window) w->post(in.event);
        }
        break;
      case detail::Inbound::Kind::Answer:
        context_->consume(in.answer.seq);  // a dialog no longer waited for
        break;
      // Resend is dealt with in pop(); Wake only makes the loop look again at ending() and the
      // queue.
      default:
        break;
    }
  }
  return false;
}

// --- Presenter batches ------------------------------------------------------------------------

void Window::collect(std::vector<ToPresenter>& out) {
  // The first batch after open sends the whole window; later batches send only the changes.
  if (!announced_) {
    out.push_back(WindowOpened{state()});
    announced_ = true;
  } else {
    WindowChanged changed{id_,
                          title_,
                          icon_,
                          focus_,
                          {},
                          maximized_,
                          std::vector<int>(alerts_.begin(), alerts_.end())};
    std::vector<ToPresenter> pages;
    for (const ControlState& c : controls_) {
      size_t i = static_cast<size_t>(c.id - 1);
      // Controls past the end of the last copy were declared since then and are sent whole.
      if (i >= sent_.size()) {
        changed.controls.push_back(c);
      } else if (!(c == sent_[i])) {
        if (c.type == ControlType::List && same_but_page(c, sent_[i])) {
          pages.push_back(ListRows{id_, c.id, c.rows, c.choice, c.scroll});
        } else {
          changed.controls.push_back(c);
        }
      }
    }
    // The header travels when title, icon, focus, maximized state or alert keys changed, even if
    // no control did.
    bool header = title_ != sent_title_ || icon_ != sent_icon_ || focus_ != sent_focus_ ||
                  maximized_ != sent_maximized_ || alerts_ != sent_alerts_;
    if (header || !changed.controls.empty()) out.push_back(std::move(changed));
    // List pages follow the WindowChanged message.
    for (auto& p : pages) out.push_back(std::move(p));
  }
  // The copy is taken on every call, so the next batch compares against what was just sent.
  sent_ = controls_;
  sent_title_ = title_;
  sent_icon_ = icon_;
  sent_focus_ = focus_;
  sent_maximized_ = maximized_;
  sent_alerts_ = alerts_;
}

}  // namespace tarnuvo::ui
