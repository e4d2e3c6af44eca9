#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/thread_context.h"

namespace tarnuvo::ui {
namespace {

bool is_text_input(ControlType t) {
  return t == ControlType::Entry || t == ControlType::Text || t == ControlType::Spin ||
         t == ControlType::DropCombo;
}

std::string name_of(const ControlState& c) {
  return c.equate.empty() ? "control #" + std::to_string(c.id) : c.equate;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

// A list's page (rows, selection, scroll) aside, the two states are the same.
bool same_but_page(const ControlState& a, const ControlState& b) {
  ControlState x = a, y = b;
  x.rows.clear();
  y.rows.clear();
  x.choice = y.choice = 0;
  x.scroll = y.scroll = 0;
  return x == y;
}

// Where a multi-line text's cursor is: its byte offset, the end when it has none.
size_t cursor_of(const ControlState& c) {
  return c.cursor < 0 || static_cast<size_t>(c.cursor) > c.text.size()
             ? c.text.size()
             : static_cast<size_t>(c.cursor);
}

// The start of the line the offset lies in.
size_t line_start(const std::string& text, size_t at) {
  size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

// The cursor keys of a multi-line text: Enter starts a line, Up and Down move a line (keeping the
// column where the line is long enough), Home and End go to the line's ends. False for other keys.
bool move_text_cursor(ControlState& c, int k) {
  size_t at = cursor_of(c);
  const std::string& t = c.text;
  size_t start = line_start(t, at);
  size_t end = std::min(t.find('\n', at), t.size());
  switch (k) {
    case key::Home:
      at = start;
      break;
    case key::End:
      at = end;
      break;
    case key::Down: {
      if (end == t.size()) return true;
      size_t next_end = std::min(t.find('\n', end + 1), t.size());
      at = std::min(end + 1 + (at - start), next_end);
      break;
    }
    case key::Up: {
      if (start == 0) return true;
      size_t previous = line_start(t, start - 1);
      at = std::min(previous + (at - start), start - 1);
      break;
    }
    default:
      return false;
  }
  c.cursor = static_cast<int>(at);
  return true;
}

// A spin box's text moved one step up or down within its range, formatted by its picture. The
// text stays as it is when the picture cannot read it.
void step_spin(ControlState& c, bool up) {
  Value v;
  if (c.picture.empty()) {
    v = Value(c.text);
  } else {
    std::string error;
    std::optional<Picture> pic = Picture::parse(c.picture, &error);
    if (!pic || !deformat(*pic, c.text, v, error)) return;
  }
  Dec n = v.number() + (up ? Dec::of(c.step) : -Dec::of(c.step));
  if (c.low < c.high) n = std::clamp(n, Dec::of(c.low), Dec::of(c.high));
  c.text = c.picture.empty() ? Value(n).text() : format_picture(c.picture, Value(n));
}

}  // namespace

// --- ControlRef -------------------------------------------------------------------------------

ControlState& ControlRef::state() const { return window_->at(id_); }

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
const ControlRef& ControlRef::bind(Binding binding) const {
  window_->bind(id_, std::move(binding));
  return *this;
}

// --- Declaring ------------------------------------------------------------------------------

Window::Window(std::string procedure, std::string title)
    : procedure_(std::move(procedure)), title_(std::move(title)) {}

Window::~Window() { close(); }

ControlRef Window::add(ControlType type, std::string_view equate, std::string_view text) {
  ControlState c;
  c.id = control_count() + 1;
  c.parent = containers_.empty() ? 0 : containers_.back();
  c.type = type;
  c.equate = std::string(equate);
  // A second control with the same equate is numbered as the runtime numbers them.
  if (!c.equate.empty() && id_of(c.equate) != 0) {
    for (int n = 2;; ++n) {
      std::string candidate = c.equate + ":" + std::to_string(n);
      if (id_of(candidate) == 0) {
        c.equate = candidate;
        break;
      }
    }
  }
  c.text = std::string(text);
  if (type == ControlType::Tab && c.parent != 0 && at(c.parent).type == ControlType::Sheet &&
      at(c.parent).choice == 0) {
    at(c.parent).choice = 1;
  }
  controls_.push_back(std::move(c));
  bindings_.emplace_back();
  return ControlRef(*this, control_count());
}

void Window::begin(int container) {
  if (valid(container)) containers_.push_back(container);
}

void Window::end() {
  if (!containers_.empty()) containers_.pop_back();
}

namespace {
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
  return WindowState{id_,    thread_,   procedure_, title_,     icon_,       modal_over_,
                     focus_, controls_, frame_,     wallpaper_, maximized_,
                     std::vector<int>(alerts_.begin(), alerts_.end())};
}

// --- Controls -------------------------------------------------------------------------------

int Window::id_of(std::string_view equate) const {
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

std::vector<int> Window::children(int container, ControlType type) const {
  std::vector<int> out;
  for (const auto& c : controls_) {
    if (c.parent == container && c.type == type) out.push_back(c.id);
  }
  return out;
}

bool Window::visible(int id) const {
  for (int i = id; valid(i); i = at(i).parent) {
    const ControlState& c = at(i);
    if (c.hidden) return false;
    if (c.type == ControlType::Tab && valid(c.parent) && at(c.parent).type == ControlType::Sheet) {
      std::vector<int> tabs = children(c.parent, ControlType::Tab);
      auto it = std::find(tabs.begin(), tabs.end(), i);
      if (at(c.parent).choice != static_cast<int>(it - tabs.begin()) + 1) return false;
    }
  }
  return valid(id);
}

bool Window::enabled(int id) const {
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
      return true;
    case ControlType::Radio: {
      // An option is one stop: its chosen radio, or its first when none is chosen.
      std::vector<int> radios = children(c.parent, ControlType::Radio);
      int chosen = valid(c.parent) ? at(c.parent).choice : 0;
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
  int start = valid(id) ? id : (backwards ? 1 : n);
  for (int k = 1; k <= n; ++k) {
    int step = backwards ? -k : k;
    int cand = ((start - 1 + step) % n + n) % n + 1;
    if (focusable(cand)) return cand;
  }
  return 0;
}

bool Window::is_input(int id) const {
  switch (at(id).type) {
    case ControlType::Entry:
    case ControlType::Text:
    case ControlType::Spin:
    case ControlType::Check:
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
  return valid(id) && bindings_[static_cast<size_t>(id - 1)].get != nullptr;
}

void Window::show_value(ControlState& c, const Value& v) {
  switch (c.type) {
    case ControlType::Check:
      c.checked = v.number() != Dec::of(0);
      break;
    case ControlType::Option: {
      c.choice = 0;
      std::vector<int> radios = children(c.id, ControlType::Radio);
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
      c.choice = it == c.items.end() ? 0 : static_cast<int>(it - c.items.begin()) + 1;
      break;
    }
    case ControlType::Progress:
      c.progress = v.integer();
      break;
    default:
      c.text = c.picture.empty() ? v.text() : format_picture(c.picture, v);
      break;
  }
  c.flagged = false;
}

void Window::display(int id) {
  for (int i = 1; i <= control_count(); ++i) {
    if ((id == 0 || id == i) && bound(i)) {
      show_value(at(i), bindings_[static_cast<size_t>(i - 1)].get());
    }
  }
}

bool Window::update(int id) {
  bool all_read = true;
  for (int i = 1; i <= control_count(); ++i) {
    if ((id != 0 && id != i) || !bound(i)) continue;
    ControlState& c = at(i);
    const Binding& b = bindings_[static_cast<size_t>(i - 1)];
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
    if (read && !b.set(v)) {
      read = false;
      error = "\"" + std::string(clip(c.text)) + "\" does not fit the field.";
    }
    if (!read) {
      c.flagged = true;
      all_read = false;
      unread_[i] = error.empty() ? "\"" + std::string(clip(c.text)) + "\" is not valid." : error;
      continue;
    }
    c.flagged = false;
    unread_.erase(i);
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
  if (open_ || closed_) return false;
  context_ = detail::current_context();
  thread_ = context_->number();
  id_ = detail::new_window_id();
  Window* over = context_->top();
  modal_over_ = over ? over->id() : 0;
  context_->add_window(this);
  detail::route_window(id_, thread_);
  open_ = true;
  queue(make(EventCode::OpenWindow, 0));
  if (!focusable(focus_)) focus_ = next_focusable(0);
  if (focus_) queue(make(EventCode::Selected, focus_));
  return true;
}

void Window::close() {
  if (!open_) return;
  open_ = false;
  closed_ = true;
  pending_.clear();
  accept_all_ = false;
  detail::unroute_window(id_);
  const bool was_top = context_->top() == this;
  context_->remove_window(this);
  // The window under it takes input again.
  if (Window* under = context_->top(); was_top && under && under->is_open()) {
    under->post(EventCode::GainFocus);
  }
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
  auto dropped = context_->take_if([me](const detail::Inbound& in) {
    return in.kind == detail::Inbound::Kind::Action && in.action.window == me &&
           in.action.kind == ActionKind::Key;
  });
  for (const auto& in : dropped) context_->consume(in.action.seq);
}

void Window::set_timer(int hundredths) {
  timer_ = hundredths > 0 ? hundredths : 0;
  next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_ * 10);
}

void Window::flush() {
  if (open_) context_->flush(false);
}

bool Window::accept() {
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
      if (p.pass && e.code == EventCode::Completed) accept_all_ = false;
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
    context_->flush(true);
    std::optional<detail::SteadyTime> deadline;
    if (timer_ > 0) deadline = next_tick_;
    detail::Inbound in;
    if (!context_->pop(in, deadline)) {
      next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_ * 10);
      queue(make(EventCode::Timer, 0));
      continue;
    }
    switch (in.kind) {
      case detail::Inbound::Kind::Action: {
        const UserAction& a = in.action;
        Window* target = nullptr;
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
      default:
        break;
    }
  }
  return false;
}

// --- User actions -----------------------------------------------------------------------------

void Window::leave_focus() {
  if (edited_ != 0 && edited_ == focus_ && valid(edited_)) {
    queue(make(EventCode::Accepted, edited_), {}, true);
  }
  edited_ = 0;
}

void Window::move_focus(int to) {
  if (focus_ == to || !valid(to)) return;
  leave_focus();
  focus_ = to;
  queue(make(EventCode::Selected, to));
}

void Window::translate_key(int control, int k, std::string_view text, bool alerts) {
  std::string typed = text.empty() ? key_text(k) : std::string(text);
  if (alerts && alerted(k)) {
    queue(make(EventCode::AlertKey, control, k, typed));
    return;
  }
  if (k == key::Tab || k == (key::Shift | key::Tab)) {
    int next = next_focusable(control, k != key::Tab);
    if (next != 0 && next != control) {
      move_focus(next);
    } else {
      leave_focus();
    }
    return;
  }
  if (k == key::Esc) {
    queue(make(EventCode::CloseWindow, 0, k));
    return;
  }
  if (!valid(control)) return;
  ControlState& c = at(control);
  switch (c.type) {
    case ControlType::List: {
      EventCode code = EventCode::None;
      switch (k) {
        case key::Up:
          code = EventCode::ScrollUp;
          break;
        case key::Down:
          code = EventCode::ScrollDown;
          break;
        case key::PgUp:
          code = EventCode::PageUp;
          break;
        case key::PgDn:
          code = EventCode::PageDown;
          break;
        case key::Home:
          code = EventCode::ScrollTop;
          break;
        case key::End:
          code = EventCode::ScrollBottom;
          break;
        default:
          if (is_character_key(k)) {
            queue(make(EventCode::Locate, control, k, ascii_upper(typed)));
          }
          return;
      }
      queue(make(code, control, k));
      return;
    }
    case ControlType::DropList:
    case ControlType::DropCombo: {
      int n = static_cast<int>(c.items.size());
      int to = 0;
      if (k == key::Up || k == key::Down) {
        to = std::clamp(c.choice + (k == key::Up ? -1 : 1), 1, n);
      } else if (c.type == ControlType::DropList && is_character_key(k) && !typed.empty()) {
        for (int i = 0; i < n; ++i) {
          const std::string& item = c.items[static_cast<size_t>(i)];
          if (!item.empty() && ascii_upper(item[0]) == ascii_upper(typed[0])) {
            to = i + 1;
            break;
          }
        }
      } else if (c.type == ControlType::DropCombo && is_character_key(k) && !c.read_only) {
        c.text += typed;
        edited_ = control;
        return;
      }
      if (n == 0 || to == 0 || to == c.choice) return;
      queue(make(EventCode::NewSelection, control, k), [control, to](Window& w) {
        ControlState& s = w.at(control);
        s.choice = to;
        s.text = s.items[static_cast<size_t>(to - 1)];
      });
      return;
    }
    case ControlType::Spin:
      if ((k == key::Up || k == key::Down) && !c.read_only) {
        // A spin step: the value moves and the window hears of it as a new selection.
        edited_ = 0;
        queue(make(EventCode::NewSelection, control, k),
              [control, up = k == key::Up](Window& w) { step_spin(w.at(control), up); });
        return;
      }
      [[fallthrough]];
    case ControlType::Entry:
      if (c.read_only) return;
      if (is_character_key(k)) {
        c.text += typed;
        edited_ = control;
      }
      return;
    case ControlType::Text: {
      if (move_text_cursor(c, k) || c.read_only) return;
      std::string add = is_character_key(k) ? typed : k == key::Enter ? "\n" : "";
      if (add.empty()) return;
      size_t at = cursor_of(c);
      c.text.insert(at, add);
      if (c.cursor >= 0) c.cursor = static_cast<int>(at + add.size());
      edited_ = control;
      return;
    }
    case ControlType::Check:
      if (k == key::Space) {
        queue(
            make(EventCode::Accepted, control, k),
            [control](Window& w) { w.at(control).checked = !w.at(control).checked; }, true);
      }
      return;
    case ControlType::Button:
      if (k == key::Space) queue(make(EventCode::Accepted, control, k));
      return;
    default:
      return;
  }
}

std::string Window::take_action(const UserAction& a) {
  if (a.kind == ActionKind::Close) {
    queue(make(EventCode::CloseWindow, 0));
    return {};
  }
  if (a.kind == ActionKind::Sized) {
    queue(make(EventCode::Sized, 0));
    return {};
  }
  if (a.kind == ActionKind::Wheel) {
    // The window's own rules decide what the wheel moves; a pointer over a hidden control or
    // none is over the window itself.
    if (a.control != 0 && !valid(a.control))
      return "window \"" + title_ + "\" has no control #" + std::to_string(a.control);
    if (a.number == 0) return {};
    Event e = make(EventCode::MouseWheel, a.control != 0 && visible(a.control) ? a.control : 0);
    // A real wheel turns a few notches at a time; a forged count is cut to what a user could.
    e.number = std::clamp(a.number, -kMaxWheelNotches, kMaxWheelNotches);
    queue(std::move(e));
    return {};
  }
  if (!valid(a.control))
    return "window \"" + title_ + "\" has no control #" + std::to_string(a.control);
  const int id = a.control;
  ControlState& c = at(id);
  const std::string name = name_of(c);
  // A tab behind its sheet's front tab is still there to be clicked.
  bool shows = a.kind == ActionKind::BringTab && c.type == ControlType::Tab
                   ? !c.hidden && (c.parent == 0 || visible(c.parent))
                   : visible(id);
  if (!shows) return name + " is hidden";
  if (!enabled(id)) return name + " is disabled";
  const std::string kind = control_type_name(c.type);
  switch (a.kind) {
    case ActionKind::Type: {
      if (!is_text_input(c.type)) return name + " is a " + kind + ", not an entry";
      if (c.read_only) return name + " is read-only";
      move_focus(id);
      edited_ = 0;
      std::string text = a.text;
      queue(
          make(EventCode::Accepted, id),
          [id, text](Window& w) {
            ControlState& s = w.at(id);
            s.text = text;
            // A combo's typed text that is one of its items chooses that item.
            if (s.type == ControlType::DropCombo) {
              auto it = std::find(s.items.begin(), s.items.end(), clip(text));
              s.choice = it == s.items.end() ? 0 : static_cast<int>(it - s.items.begin()) + 1;
            }
          },
          true);
      return {};
    }
    case ActionKind::Press:
      switch (c.type) {
        case ControlType::Button:
          move_focus(id);
          queue(make(EventCode::Accepted, id, key::MouseLeft));
          return {};
        case ControlType::MenuItem:
        case ControlType::ToolItem:
        case ControlType::Region:
          queue(make(EventCode::Accepted, id, key::MouseLeft));
          return {};
        case ControlType::Check:
          move_focus(id);
          queue(
              make(EventCode::Accepted, id, key::MouseLeft),
              [id](Window& w) { w.at(id).checked = !w.at(id).checked; }, true);
          return {};
        case ControlType::Radio: {
          int option = c.parent;
          if (!valid(option) || at(option).type != ControlType::Option) {
            return name + " is a radio outside an option";
          }
          std::vector<int> radios = children(option, ControlType::Radio);
          int index =
              static_cast<int>(std::find(radios.begin(), radios.end(), id) - radios.begin()) + 1;
          move_focus(id);
          if (at(option).choice == index) return {};
          queue(
              make(EventCode::Accepted, option, key::MouseLeft),
              [option, index](Window& w) { w.at(option).choice = index; }, true);
          return {};
        }
        default:
          return name + " is a " + kind + " and cannot be pressed";
      }
    case ActionKind::Key:
      if (focusable(id)) move_focus(id);
      // A multi-line text's key comes with where the cursor stands (byte offset + 1).
      if (c.type == ControlType::Text && a.number > 0) c.cursor = a.number - 1;
      translate_key(id, a.key, a.text);
      return {};
    case ActionKind::Pick:
    case ActionKind::Open:
    case ActionKind::RightClick: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      int n = a.number;
      bool row_needed = a.kind != ActionKind::RightClick || n != 0;
      if (row_needed && (n < 1 || n > static_cast<int>(c.rows.size()))) {
        return name + " has no row " + std::to_string(n) + " (it shows " +
               std::to_string(c.rows.size()) + ")";
      }
      move_focus(id);
      auto choose = [id, n](Window& w) {
        if (n > 0) w.at(id).choice = n;
      };
      if (a.kind == ActionKind::RightClick) {
        queue(make(EventCode::NewSelection, id, key::MouseRight), choose);
        return {};
      }
      if (c.choice != n) queue(make(EventCode::NewSelection, id, key::MouseLeft), choose);
      if (a.kind == ActionKind::Open) queue(make(EventCode::Accepted, id, key::MouseLeft2));
      return {};
    }
    case ActionKind::Check: {
      if (c.type != ControlType::Check) return name + " is a " + kind + ", not a check box";
      bool on = a.number != 0;
      move_focus(id);
      if (c.checked == on) return {};
      queue(
          make(EventCode::Accepted, id, key::MouseLeft),
          [id, on](Window& w) { w.at(id).checked = on; }, true);
      return {};
    }
    case ActionKind::Choose: {
      if (c.type == ControlType::Option) {
        for (int r : children(id, ControlType::Radio)) {
          if (at(r).text == a.text) {
            UserAction press = a;
            press.kind = ActionKind::Press;
            press.control = r;
            return take_action(press);
          }
        }
        return name + " has no radio \"" + a.text + "\"";
      }
      if (c.type != ControlType::DropList && c.type != ControlType::DropCombo) {
        return name + " is a " + kind + ", not a drop-down list";
      }
      auto it = std::find(c.items.begin(), c.items.end(), a.text);
      if (it == c.items.end()) return name + " has no item \"" + a.text + "\"";
      int index = static_cast<int>(it - c.items.begin()) + 1;
      move_focus(id);
      edited_ = 0;
      std::string text = a.text;
      queue(make(EventCode::NewSelection, id, key::MouseLeft), [id, index, text](Window& w) {
        w.at(id).choice = index;
        w.at(id).text = text;
      });
      queue(make(EventCode::Accepted, id, key::MouseLeft), {}, true);
      return {};
    }
    case ActionKind::BringTab: {
      int sheet = c.parent;
      if (c.type != ControlType::Tab || !valid(sheet) || at(sheet).type != ControlType::Sheet) {
        return name + " is a " + kind + ", not a tab of a sheet";
      }
      std::vector<int> tabs = children(sheet, ControlType::Tab);
      int index = static_cast<int>(std::find(tabs.begin(), tabs.end(), id) - tabs.begin()) + 1;
      if (at(sheet).choice == index) return {};
      queue(make(EventCode::TabChanging, sheet));
      queue(make(EventCode::NewSelection, sheet),
            [sheet, index](Window& w) { w.at(sheet).choice = index; });
      return {};
    }
    case ActionKind::Focus:
      if (!focusable(id)) return name + " cannot take the focus";
      move_focus(id);
      return {};
    case ActionKind::HeaderClick: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      if (a.number < 1 || a.number > static_cast<int>(c.columns.size())) {
        return name + " has no column " + std::to_string(a.number);
      }
      Event e = make(EventCode::HeaderPressed, id, key::MouseLeft);
      e.number = a.number;
      queue(std::move(e));
      return {};
    }
    case ActionKind::ColumnWidth: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      if (a.number < 1 || a.number > static_cast<int>(c.columns.size())) {
        return name + " has no column " + std::to_string(a.number);
      }
      if (a.key < 1 || a.key > kMaxColumnWidth)
        return "a column cannot be " + std::to_string(a.key) + " wide";
      // The model keeps what the screen shows, so the presenter does not size it back.
      c.columns[static_cast<size_t>(a.number - 1)].width = a.key;
      Event e = make(EventCode::ColumnResized, id, a.key);
      e.number = a.number;
      queue(std::move(e));
      return {};
    }
    case ActionKind::Toggle: {
      if (c.type != ControlType::List) return name + " is a " + kind + ", not a list";
      const int n = a.number;
      if (n < 1 || n > static_cast<int>(c.rows.size()))
        return name + " has no row " + std::to_string(n);
      if (c.rows[static_cast<size_t>(n - 1)].state == RowState::Leaf)
        return name + "'s row " + std::to_string(n) + " has no expand box";
      move_focus(id);
      Event e = make(EventCode::Toggled, id, key::MouseLeft);
      e.number = n;
      queue(std::move(e));
      return {};
    }
    case ActionKind::Close:
    case ActionKind::Wheel:
    case ActionKind::Sized:
      break;
  }
  return "unknown action";
}

// --- Presenter batches ------------------------------------------------------------------------

void Window::collect(std::vector<ToPresenter>& out) {
  if (!announced_) {
    out.push_back(WindowOpened{state()});
    announced_ = true;
  } else {
    WindowChanged changed{id_, title_, icon_, focus_, {}, maximized_,
                          std::vector<int>(alerts_.begin(), alerts_.end())};
    std::vector<ToPresenter> pages;
    for (const ControlState& c : controls_) {
      size_t i = static_cast<size_t>(c.id - 1);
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
    bool header = title_ != sent_title_ || icon_ != sent_icon_ || focus_ != sent_focus_ ||
                  maximized_ != sent_maximized_ || alerts_ != sent_alerts_;
    if (header || !changed.controls.empty()) out.push_back(std::move(changed));
    for (auto& p : pages) out.push_back(std::move(p));
  }
  sent_ = controls_;
  sent_title_ = title_;
  sent_icon_ = icon_;
  sent_focus_ = focus_;
  sent_maximized_ = maximized_;
  sent_alerts_ = alerts_;
}

}  // namespace tarnuvo::ui
