#include "platform/present/headless/headless_presenter.h"

#include <algorithm>

#include "platform/data/error_manager.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
namespace {

// What a control shows as its text: an option box without a text of its own shows the number of
// its chosen radio button.
std::string shown_text(const ui::ControlState& c) {
  if (c.type == ui::ControlType::Option && c.text.empty()) return std::to_string(c.choice);
  return c.text;
}

// A text as the user reads it: without "&" marks and without the keys after a tab.
std::string without_amp(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') break;
    if (c != '&') out += c;
  }
  return out;
}

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string ms(Timeout t) { return std::to_string(t.count()) + " ms"; }

const char* kind_name(ui::DialogKind k) {
  switch (k) {
    case ui::DialogKind::Message:
      return "message box";
    case ui::DialogKind::Popup:
      return "popup menu";
    case ui::DialogKind::File:
      return "file dialog";
    case ui::DialogKind::Calendar:
      return "calendar";
    case ui::DialogKind::OpenUrl:
      return "open URL";
    case ui::DialogKind::Download:
      return "download";
    case ui::DialogKind::Clipboard:
      return "clipboard";
    case ui::DialogKind::Printer:
      return "printer dialog";
    case ui::DialogKind::Status:
      return "status line";
  }
  return "dialog";
}

// The printers a printer dialog offers: "\"Office\", \"Tarnuvo Test Printer\"".
std::string printer_list(const ui::DialogRequest& d) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t bar = d.text.find('|', start);
    out += (start > 0 ? ", " : "") + quoted(d.text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The buttons of a message box as the user reads them: "General, Individual, None".
std::string button_list(const ui::DialogRequest& d) {
  std::vector<std::string> texts;
  if (!d.button_texts.empty()) {
    texts = ui::ask_buttons(d.button_texts);
  } else {
    for (data::Button b : ui::buttons_of(d.buttons)) texts.emplace_back(ui::button_text(b));
  }
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + without_amp(t);
  return out;
}

}  // namespace

// The runtime holds the link, not the presenter: dropping the presenter disconnects it.
class HeadlessPresenter::Link : public ui::Presenter {
 public:
  explicit Link(std::weak_ptr<HeadlessPresenter> target) : target_(std::move(target)) {}
  void receive(const ui::ToPresenter& message) override {
    if (auto p = target_.lock()) p->receive(message);
  }

 private:
  std::weak_ptr<HeadlessPresenter> target_;
};

std::shared_ptr<HeadlessPresenter> HeadlessPresenter::connect() {
  auto p = std::make_shared<HeadlessPresenter>(Key());
  p->link_ = std::make_shared<Link>(p);
  ui::connect_presenter(p->link_);
  return p;
}

std::shared_ptr<HeadlessPresenter> HeadlessPresenter::connect_remote(
    std::function<void(const ui::FromPresenter&)> link) {
  auto p = std::make_shared<HeadlessPresenter>(Key());
  p->remote_ = std::move(link);
  return p;
}

HeadlessPresenter::~HeadlessPresenter() { disconnect(); }

void HeadlessPresenter::disconnect() {
  if (link_) ui::disconnect_presenter(link_.get());
}

// --- Receiving ---------------------------------------------------------------------------------

void HeadlessPresenter::receive(const ui::ToPresenter& message) {
  std::string bytes = encode(to_message(message));
  Message decoded;
  DecodeError e = decode(bytes, decoded);
  std::optional<ui::ToPresenter> m;
  if (e == DecodeError::None) m = to_presenter(decoded);
  {
    std::lock_guard lock(mutex_);
    traffic_.messages++;
    traffic_.bytes += bytes.size();
    if (e != DecodeError::None) {
      errors_.push_back(std::string("received message does not decode: ") + present::describe(e));
    } else if (!m) {
      errors_.push_back("received a message meant for the runtime");
    } else {
      apply(*m);
    }
  }
  cv_.notify_all();
}

void HeadlessPresenter::apply(const ui::ToPresenter& message) {
  std::visit(
      [this](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ui::WindowOpened>) {
          windows_[m.window.id] = m.window;
        } else if constexpr (std::is_same_v<T, ui::WindowChanged>) {
          auto it = windows_.find(m.window);
          if (it == windows_.end()) {
            errors_.push_back("change of unknown window " + std::to_string(m.window));
            return;
          }
          ui::WindowState& w = it->second;
          w.title = m.title;
          w.icon = m.icon;
          w.focus = m.focus;
          for (const ui::ControlState& c : m.controls) {
            size_t i = static_cast<size_t>(c.id - 1);
            if (c.id >= 1 && i < w.controls.size()) {
              w.controls[i] = c;
            } else if (i == w.controls.size()) {
              w.controls.push_back(c);
            } else {
              errors_.push_back("change of unknown control " + std::to_string(c.id));
            }
          }
        } else if constexpr (std::is_same_v<T, ui::ListRows>) {
          auto it = windows_.find(m.window);
          if (it == windows_.end() || m.control < 1 ||
              m.control > static_cast<int>(it->second.controls.size())) {
            errors_.push_back("rows of an unknown list");
            return;
          }
          ui::ControlState& c = it->second.controls[static_cast<size_t>(m.control - 1)];
          c.rows = m.rows;
          c.choice = m.choice;
          c.scroll = m.scroll;
        } else if constexpr (std::is_same_v<T, ui::WindowClosed>) {
          windows_.erase(m.window);
        } else if constexpr (std::is_same_v<T, ui::TopWindow>) {
          if (m.window == 0) {
            top_.erase(m.thread);
          } else {
            top_[m.thread] = m.window;
          }
        } else if constexpr (std::is_same_v<T, ui::DialogRequest>) {
          if (m.kind == ui::DialogKind::OpenUrl) {
            urls_.push_back(m.text);
          } else if (m.kind == ui::DialogKind::Download) {
            downloads_.push_back(m.text);
          } else if (m.kind == ui::DialogKind::Clipboard) {
            clipboard_ = m.text;
          } else if (m.kind == ui::DialogKind::Status) {
            status_ = m.text;
          } else {
            dialogs_[m.id] = m;
          }
        } else if constexpr (std::is_same_v<T, ui::ThreadWaiting>) {
          ThreadInfo& t = threads_[m.thread];
          t.consumed = std::max(t.consumed, m.consumed);
        } else if constexpr (std::is_same_v<T, ui::ThreadEnded>) {
          ThreadInfo& t = threads_[m.thread];
          t.consumed = std::max(t.consumed, m.consumed);
          t.ended = true;
          top_.erase(m.thread);
          std::erase_if(dialogs_, [&](const auto& d) { return d.second.thread == m.thread; });
          std::erase_if(windows_, [&](const auto& w) { return w.second.thread == m.thread; });
        } else if constexpr (std::is_same_v<T, ui::ActionRefused>) {
          refused_[m.seq] = m.reason;
        }
      },
      message);
}

void HeadlessPresenter::send(const ui::FromPresenter& m) {
  std::string bytes = encode(to_message(m));
  Message decoded;
  DecodeError e = decode(bytes, decoded);
  std::optional<ui::FromPresenter> back;
  if (e == DecodeError::None) back = from_presenter(decoded);
  {
    std::lock_guard lock(mutex_);
    traffic_.messages++;
    traffic_.bytes += bytes.size();
    if (!back)
      errors_.push_back(std::string("sent message does not decode: ") + present::describe(e));
  }
  if (!back) return;
  if (remote_) {
    remote_(*back);
  } else {
    ui::deliver(*back);
  }
}

template <typename Pred>
bool HeadlessPresenter::wait_locked(std::unique_lock<std::mutex>& lock, Timeout timeout,
                                    Pred pred) {
  return cv_.wait_for(lock, timeout, pred);
}

// --- Reading -----------------------------------------------------------------------------------

const ui::WindowState* HeadlessPresenter::find_window(ui::WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const ui::ControlState* HeadlessPresenter::find_control(const ui::WindowState& w,
                                                        std::string_view equate) const {
  for (const auto& c : w.controls) {
    if (c.equate == equate) return &c;
  }
  return nullptr;
}

Status HeadlessPresenter::control_locked(ui::WindowId window, std::string_view equate,
                                         const ui::ControlState** out) const {
  const ui::WindowState* w = find_window(window);
  if (!w)
    return Status::Error("window " + std::to_string(window) + " is not open\n" + describe_locked());
  const ui::ControlState* c = find_control(*w, equate);
  if (!c)
    return Status::Error("window " + quoted(w->title) + " has no control " + std::string(equate));
  *out = c;
  return Status::Ok();
}

std::string HeadlessPresenter::describe_locked() const {
  std::string out;
  if (windows_.empty()) out += "no window is open\n";
  for (const auto& [id, w] : windows_) {
    auto top = top_.find(w.thread);
    bool is_top = top != top_.end() && top->second == id;
    out += "window " + std::to_string(id) + " " + quoted(w.title) + " (" + w.procedure +
           ", thread " + std::to_string(w.thread) + (is_top ? ", top" : "") + ")\n";
  }
  for (const auto& [id, d] : dialogs_) {
    out += std::string(kind_name(d.kind)) + " " +
           quoted(d.kind == ui::DialogKind::Message   ? d.caption + ": " + d.text
                  : d.kind == ui::DialogKind::Printer ? d.caption
                                                      : d.caption + d.text);
    if (d.kind == ui::DialogKind::Message && !d.button_texts.empty()) {
      out += " buttons " + button_list(d);
    }
    if (d.kind == ui::DialogKind::Printer) out += " offering " + printer_list(d);
    out += " (thread " + std::to_string(d.thread) + ")\n";
  }
  return out;
}

std::string HeadlessPresenter::describe() const {
  std::lock_guard lock(mutex_);
  return describe_locked();
}

Status HeadlessPresenter::wait_window(std::string_view title, Timeout timeout,
                                      ui::WindowId* window) {
  std::unique_lock lock(mutex_);
  ui::WindowId found = 0;
  auto ready = [&] {
    found = 0;
    for (const auto& [id, w] : windows_) {
      auto top = top_.find(w.thread);
      if (w.title == title && top != top_.end() && top->second == id) found = std::max(found, id);
    }
    return found != 0;
  };
  if (!wait_locked(lock, timeout, ready)) {
    return Status::Error("no window " + quoted(title) +
                         " became the top window of its thread "
                         "within " +
                         ms(timeout) + "\n" + describe_locked());
  }
  if (window) *window = found;
  return Status::Ok();
}

Status HeadlessPresenter::wait_thread_shows(int thread, Timeout timeout) {
  std::unique_lock lock(mutex_);
  auto shows = [&] {
    auto t = threads_.find(thread);
    if (t != threads_.end() && t->second.ended) return true;
    // A window counts once it is the thread's top window, as `wait_window` finds it.
    return top_.count(thread) != 0 ||
           std::any_of(dialogs_.begin(), dialogs_.end(),
                       [&](const auto& d) { return d.second.thread == thread; });
  };
  if (!wait_locked(lock, timeout, shows)) {
    return Status::Error("thread " + std::to_string(thread) +
                         " showed no window or dialog and did not end within " + ms(timeout) +
                         "\n" + describe_locked());
  }
  return Status::Ok();
}

Status HeadlessPresenter::wait_closed(std::string_view title, Timeout timeout) {
  std::unique_lock lock(mutex_);
  auto closed = [&] {
    return std::none_of(windows_.begin(), windows_.end(),
                        [&](const auto& w) { return w.second.title == title; });
  };
  if (!wait_locked(lock, timeout, closed)) {
    return Status::Error("window " + quoted(title) + " still open after " + ms(timeout) + "\n" +
                         describe_locked());
  }
  return Status::Ok();
}

Status HeadlessPresenter::settle(ui::WindowId window, Timeout timeout) {
  int thread = 0;
  uint64_t sent = 0;
  {
    std::lock_guard lock(mutex_);
    const ui::WindowState* w = find_window(window);
    if (!w) return Status::Ok();  // closed: nothing is left to settle
    thread = w->thread;
    sent = threads_[thread].sent;
  }
  return wait_taken(thread, sent, timeout, "settle");
}

Status HeadlessPresenter::window(ui::WindowId window, ui::WindowState& out) const {
  std::lock_guard lock(mutex_);
  const ui::WindowState* w = find_window(window);
  if (!w)
    return Status::Error("window " + std::to_string(window) + " is not open\n" + describe_locked());
  out = *w;
  return Status::Ok();
}

Status HeadlessPresenter::control(ui::WindowId window, std::string_view equate,
                                  ui::ControlState& out) const {
  std::lock_guard lock(mutex_);
  const ui::ControlState* c = nullptr;
  Status s = control_locked(window, equate, &c);
  if (s.ok()) out = *c;
  return s;
}

Status HeadlessPresenter::text(ui::WindowId window, std::string_view equate,
                               std::string& out) const {
  ui::ControlState c;
  Status s = control(window, equate, c);
  if (s.ok()) out = shown_text(c);
  return s;
}

Status HeadlessPresenter::flags(ui::WindowId window, std::string_view equate,
                                ControlFlags& out) const {
  std::lock_guard lock(mutex_);
  const ui::ControlState* c = nullptr;
  Status s = control_locked(window, equate, &c);
  if (!s.ok()) return s;
  const ui::WindowState& w = *find_window(window);
  out = ControlFlags{};
  out.read_only = c->read_only;
  for (int id = c->id; id >= 1 && id <= static_cast<int>(w.controls.size());) {
    const ui::ControlState& x = w.controls[static_cast<size_t>(id - 1)];
    out.hidden = out.hidden || x.hidden;
    out.disabled = out.disabled || x.disabled;
    if (x.parent < 1 || x.parent >= id) break;  // parents come first, or it is no tree
    const ui::ControlState& up = w.controls[static_cast<size_t>(x.parent - 1)];
    if (x.type == ui::ControlType::Tab && up.type == ui::ControlType::Sheet) {
      int index = 0;
      for (const auto& t : w.controls) {
        if (t.parent == up.id && t.type == ui::ControlType::Tab) {
          ++index;
          if (t.id == x.id) break;
        }
      }
      if (up.choice != index) out.hidden = true;
    }
    id = x.parent;
  }
  return Status::Ok();
}

Status HeadlessPresenter::row(ui::WindowId window, std::string_view equate, int n,
                              std::vector<std::string>& cells) const {
  ui::ControlState c;
  Status s = control(window, equate, c);
  if (!s.ok()) return s;
  if (n < 1 || n > static_cast<int>(c.rows.size())) {
    return Status::Error(std::string(equate) + " has no row " + std::to_string(n) + " (it shows " +
                         std::to_string(c.rows.size()) + ")");
  }
  cells.clear();
  for (const auto& cell : c.rows[static_cast<size_t>(n - 1)].cells) cells.push_back(cell.text);
  return Status::Ok();
}

Status HeadlessPresenter::wait_control(ui::WindowId window, std::string_view equate,
                                       const std::function<bool(const ui::ControlState&)>& holds,
                                       std::string_view what, Timeout timeout) {
  std::unique_lock lock(mutex_);
  Status last;
  auto ready = [&] {
    const ui::ControlState* c = nullptr;
    last = control_locked(window, equate, &c);
    return last.ok() && holds(*c);
  };
  if (wait_locked(lock, timeout, ready)) return Status::Ok();
  if (!last.ok()) return last;
  const ui::ControlState* c = nullptr;
  control_locked(window, equate, &c);
  return Status::Error(std::string(equate) + " is not " + std::string(what) + " after " +
                       ms(timeout) + ": it shows " + quoted(shown_text(*c)));
}

Status HeadlessPresenter::wait_text(ui::WindowId window, std::string_view equate,
                                    std::string_view text, Timeout timeout) {
  std::string want(text);
  return wait_control(
      window, equate, [&want](const ui::ControlState& c) { return shown_text(c) == want; },
      "showing " + quoted(want), timeout);
}

bool HeadlessPresenter::is_open(ui::WindowId window) const {
  std::lock_guard lock(mutex_);
  return find_window(window) != nullptr;
}

bool HeadlessPresenter::is_top(ui::WindowId window) const {
  std::lock_guard lock(mutex_);
  const ui::WindowState* w = find_window(window);
  if (!w) return false;
  auto top = top_.find(w->thread);
  return top != top_.end() && top->second == window;
}

std::vector<ui::WindowState> HeadlessPresenter::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<ui::WindowState> out;
  for (const auto& [id, w] : windows_) out.push_back(w);
  return out;
}

// --- Acting ------------------------------------------------------------------------------------

Status HeadlessPresenter::wait_taken(int thread, uint64_t seq, Timeout timeout,
                                     std::string_view what) {
  std::unique_lock lock(mutex_);
  auto taken = [&] {
    const ThreadInfo& t = threads_[thread];
    return refused_.count(seq) != 0 || t.consumed >= seq || t.ended;
  };
  if (!wait_locked(lock, timeout, taken)) {
    return Status::Error(std::string(what) + ": thread " + std::to_string(thread) +
                         " did not take it within " + ms(timeout) + "\n" + describe_locked());
  }
  auto r = refused_.find(seq);
  if (r != refused_.end()) {
    std::string reason = r->second;
    refused_.erase(r);
    return Status::Error(std::string(what) + ": " + reason);
  }
  return Status::Ok();
}

Status HeadlessPresenter::act(ui::UserAction action, Timeout timeout) {
  int thread = 0;
  {
    std::lock_guard lock(mutex_);
    const ui::WindowState* w = find_window(action.window);
    if (!w)
      return Status::Error("window " + std::to_string(action.window) + " is not open\n" +
                           describe_locked());
    thread = w->thread;
    auto top = top_.find(thread);
    if (top == top_.end() || top->second != action.window) {
      const ui::WindowState* t = top == top_.end() ? nullptr : find_window(top->second);
      return Status::Error("window " + quoted(w->title) + " takes no input" +
                           (t ? " while " + quoted(t->title) + " is open over it" : "") + "\n" +
                           describe_locked());
    }
    action.seq = ++next_seq_;
    threads_[thread].sent = action.seq;
  }
  send(action);
  return wait_taken(thread, action.seq, timeout, "action");
}

Status HeadlessPresenter::act_on(ui::WindowId window, std::string_view equate, ui::ActionKind kind,
                                 std::string text, int number, int key, Timeout timeout) {
  ui::UserAction a;
  a.window = window;
  a.kind = kind;
  a.text = std::move(text);
  a.number = number;
  a.key = key;
  if (kind != ui::ActionKind::Close) return act_at(window, equate, std::move(a), timeout);
  return act(std::move(a), timeout);
}

Status HeadlessPresenter::type(ui::WindowId window, std::string_view equate, std::string_view text,
                               Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Type, std::string(text), 0, 0, timeout);
}

Status HeadlessPresenter::press(ui::WindowId window, std::string_view equate, Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Press, {}, 0, 0, timeout);
}

Status HeadlessPresenter::key(ui::WindowId window, std::string_view equate, std::string_view key,
                              Timeout timeout) {
  std::optional<int> code = ui::key_from_name(key);
  if (!code) return Status::Error("no key named " + quoted(key));
  std::string text = ui::is_character_key(*code) ? std::string(key) : std::string();
  return act_on(window, equate, ui::ActionKind::Key, text, 0, *code, timeout);
}

Status HeadlessPresenter::pick(ui::WindowId window, std::string_view equate, int row,
                               Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Pick, {}, row, 0, timeout);
}

Status HeadlessPresenter::pick(ui::WindowId window, std::string_view equate, std::string_view item,
                               Timeout timeout) {
  // In an option box: a press on its radio with this text (without '&').
  ui::UserAction a;
  {
    std::lock_guard lock(mutex_);
    const ui::ControlState* c = nullptr;
    Status s = control_locked(window, equate, &c);
    if (!s.ok()) return s;
    if (c->type == ui::ControlType::Option) {
      const ui::WindowState& w = *find_window(window);
      std::string want = without_amp(item);
      std::string offered;
      for (const ui::ControlState& r : w.controls) {
        if (r.parent != c->id || r.type != ui::ControlType::Radio) continue;
        if (without_amp(r.text) == want) a.control = r.id;
        offered += (offered.empty() ? "" : ", ") + quoted(without_amp(r.text));
      }
      if (a.control == 0) {
        return Status::Error("option " + std::string(equate) + " has no radio " + quoted(want) +
                             " (it offers " + offered + ")");
      }
    }
  }
  if (a.control == 0) {
    return act_on(window, equate, ui::ActionKind::Choose, std::string(item), 0, 0, timeout);
  }
  a.window = window;
  a.kind = ui::ActionKind::Press;
  return act(std::move(a), timeout);
}

Status HeadlessPresenter::open(ui::WindowId window, std::string_view equate, int row,
                               Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Open, {}, row, 0, timeout);
}

Status HeadlessPresenter::check(ui::WindowId window, std::string_view equate, bool on,
                                Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Check, {}, on ? 1 : 0, 0, timeout);
}

Status HeadlessPresenter::tab(ui::WindowId window, std::string_view equate, Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::BringTab, {}, 0, 0, timeout);
}

Status HeadlessPresenter::close(ui::WindowId window, Timeout timeout) {
  return act_on(window, {}, ui::ActionKind::Close, {}, 0, 0, timeout);
}

Status HeadlessPresenter::focus(ui::WindowId window, std::string_view equate, Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Focus, {}, 0, 0, timeout);
}

Status HeadlessPresenter::header(ui::WindowId window, std::string_view equate, int column,
                                 Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::HeaderClick, {}, column, 0, timeout);
}

Status HeadlessPresenter::right_click(ui::WindowId window, std::string_view equate, int row,
                                      Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::RightClick, {}, row, 0, timeout);
}

Status HeadlessPresenter::expand(ui::WindowId window, std::string_view equate, int row,
                                 Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Toggle, {}, row, 0, timeout);
}

Status HeadlessPresenter::wheel(ui::WindowId window, std::string_view equate, int notches,
                                Timeout timeout) {
  if (!equate.empty()) {
    return act_on(window, equate, ui::ActionKind::Wheel, {}, notches, 0, timeout);
  }
  ui::UserAction a;
  a.window = window;
  a.kind = ui::ActionKind::Wheel;
  a.number = notches;
  return act(std::move(a), timeout);
}

Status HeadlessPresenter::click(ui::WindowId window, std::string_view equate, int x, int y,
                                int modifiers, Timeout timeout) {
  ui::UserAction a;
  a.kind = ui::ActionKind::Click;
  a.key = modifiers & (ui::key::Shift | ui::key::Ctrl);
  a.x = x;
  a.y = y;
  return act_at(window, equate, std::move(a), timeout);
}

Status HeadlessPresenter::double_click(ui::WindowId window, std::string_view equate, int x, int y,
                                       Timeout timeout) {
  ui::UserAction a;
  a.kind = ui::ActionKind::Double;
  a.x = x;
  a.y = y;
  return act_at(window, equate, std::move(a), timeout);
}

Status HeadlessPresenter::drag(ui::WindowId window, std::string_view equate, int x1, int y1,
                               int x2, int y2, Timeout timeout) {
  ui::UserAction a;
  a.kind = ui::ActionKind::Drag;
  a.x = x1;
  a.y = y1;
  a.x2 = x2;
  a.y2 = y2;
  return act_at(window, equate, std::move(a), timeout);
}

Status HeadlessPresenter::drop(ui::WindowId window, std::string_view list,
                               std::string_view row_text, std::string_view canvas, int x, int y,
                               Timeout timeout) {
  ui::UserAction a;
  a.kind = ui::ActionKind::Drop;
  a.x = x;
  a.y = y;
  {
    std::lock_guard lock(mutex_);
    const ui::ControlState* from = nullptr;
    Status s = control_locked(window, list, &from);
    if (!s.ok()) return s;
    std::string shown;
    for (size_t r = 0; r < from->rows.size() && a.number == 0; ++r) {
      const std::string first = from->rows[r].cells.empty() ? "" : from->rows[r].cells[0].text;
      if (first == row_text) a.number = static_cast<int>(r) + 1;
      shown += (shown.empty() ? "" : ", ") + quoted(first);
    }
    if (a.number == 0) {
      return Status::Error(std::string(list) + " shows no row " + quoted(row_text) + " (it shows " +
                           (shown.empty() ? std::string("no rows") : shown) + ")");
    }
    a.key = from->id;
  }
  return act_at(window, canvas, std::move(a), timeout);
}

Status HeadlessPresenter::act_at(ui::WindowId window, std::string_view equate, ui::UserAction a,
                                 Timeout timeout) {
  a.window = window;
  {
    std::lock_guard lock(mutex_);
    const ui::ControlState* c = nullptr;
    Status s = control_locked(window, equate, &c);
    if (!s.ok()) return s;
    a.control = c->id;
  }
  return act(std::move(a), timeout);
}

Status HeadlessPresenter::menu(ui::WindowId window, std::string_view path, Timeout timeout) {
  std::vector<std::string> want;
  for (size_t start = 0;;) {
    size_t bar = path.find('|', start);
    want.push_back(
        std::string(path.substr(start, bar == std::string_view::npos ? bar : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  ui::UserAction a;
  a.window = window;
  a.kind = ui::ActionKind::Press;
  {
    std::lock_guard lock(mutex_);
    const ui::WindowState* w = find_window(window);
    if (!w) return Status::Error("window " + std::to_string(window) + " is not open");
    for (const auto& c : w->controls) {
      if (c.type != ui::ControlType::MenuItem) continue;
      // The item's texts from the outermost menu in.
      std::vector<std::string> texts{without_amp(c.text)};
      for (int p = c.parent; p >= 1 && p <= static_cast<int>(w->controls.size());) {
        const auto& m = w->controls[static_cast<size_t>(p - 1)];
        if (m.type != ui::ControlType::Menu || m.parent >= p) break;
        texts.insert(texts.begin(), without_amp(m.text));
        p = m.parent;
      }
      if (texts == want) {
        a.control = c.id;
        break;
      }
    }
    if (a.control == 0)
      return Status::Error("window " + quoted(w->title) + " has no menu item " + quoted(path));
  }
  return act(std::move(a), timeout);
}

// --- Dialogs -----------------------------------------------------------------------------------

Status HeadlessPresenter::wait_dialog(ui::DialogKind kind, Timeout timeout,
                                      ui::DialogRequest* out) {
  std::unique_lock lock(mutex_);
  const ui::DialogRequest* found = nullptr;
  auto ready = [&] {
    found = nullptr;
    for (const auto& [id, d] : dialogs_) {
      if (d.kind == kind) found = &d;
    }
    return found != nullptr;
  };
  if (!wait_locked(lock, timeout, ready)) {
    return Status::Error(std::string("no ") + kind_name(kind) + " within " + ms(timeout) + "\n" +
                         describe_locked());
  }
  if (out) *out = *found;
  return Status::Ok();
}

Status HeadlessPresenter::wait_any_dialog(Timeout timeout, ui::DialogRequest* out) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return !dialogs_.empty(); };
  if (!wait_locked(lock, timeout, ready))
    return Status::Error("no dialog within " + ms(timeout) + "\n" + describe_locked());
  if (out) *out = dialogs_.rbegin()->second;
  return Status::Ok();
}

Status HeadlessPresenter::wait_message(std::string_view contains, Timeout timeout,
                                       ui::DialogRequest* out) {
  std::unique_lock lock(mutex_);
  const ui::DialogRequest* found = nullptr;
  auto ready = [&] {
    found = nullptr;
    for (const auto& [id, d] : dialogs_) {
      if (d.kind == ui::DialogKind::Message && d.text.find(contains) != std::string::npos) {
        found = &d;
      }
    }
    return found != nullptr;
  };
  if (!wait_locked(lock, timeout, ready)) {
    return Status::Error("no message box containing " + quoted(contains) + " within " +
                         ms(timeout) + "\n" + describe_locked());
  }
  if (out) *out = *found;
  return Status::Ok();
}

Status HeadlessPresenter::answer(
    ui::DialogKind kind, Timeout timeout,
    const std::function<std::string(const ui::DialogRequest&, ui::DialogAnswer&)>& fill) {
  ui::DialogRequest request;
  if (Status s = wait_dialog(kind, timeout, &request); !s.ok()) return s;
  ui::DialogAnswer a;
  a.dialog = request.id;
  if (std::string problem = fill(request, a); !problem.empty()) return Status::Error(problem);
  {
    std::lock_guard lock(mutex_);
    if (dialogs_.erase(request.id) == 0) {
      return Status::Error(std::string("the ") + kind_name(kind) + " went away unanswered");
    }
    a.seq = ++next_seq_;
    threads_[request.thread].sent = a.seq;
  }
  send(a);
  return wait_taken(request.thread, a.seq, timeout, std::string("answer to ") + kind_name(kind));
}

Status HeadlessPresenter::answer_message(std::string_view button, Timeout timeout) {
  std::string want = without_amp(button);
  return answer(ui::DialogKind::Message, timeout,
                [&want](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  if (!r.button_texts.empty()) {
                    std::vector<std::string> texts = ui::ask_buttons(r.button_texts);
                    for (size_t i = 0; i < texts.size(); ++i) {
                      if (same_ascii(without_amp(texts[i]), want)) {
                        a.button = static_cast<unsigned>(i + 1);
                        return {};
                      }
                    }
                  } else {
                    for (data::Button b : ui::buttons_of(r.buttons)) {
                      if (same_ascii(without_amp(ui::button_text(b)), want)) {
                        a.button = b;
                        return {};
                      }
                    }
                  }
                  return "the message box " + quoted(r.caption + ": " + r.text) +
                         " has no button " + quoted(want) + " (it has " + button_list(r) + ")";
                });
}

Status HeadlessPresenter::answer_popup(std::optional<std::string_view> item, Timeout timeout) {
  return answer(ui::DialogKind::Popup, timeout,
                [&item](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  if (!item) {
                    a.cancelled = true;
                    return {};
                  }
                  std::vector<ui::PopupItem> items = ui::popup_items(r.text);
                  for (size_t i = 0; i < items.size(); ++i) {
                    if (without_amp(items[i].text) == without_amp(*item)) {
                      if (!items[i].enabled)
                        return "popup item " + quoted(*item) + " is greyed out";
                      a.item = static_cast<int>(i) + 1;
                      return {};
                    }
                  }
                  return "the popup menu " + quoted(r.text) + " has no item " + quoted(*item);
                });
}

Status HeadlessPresenter::answer_file(std::optional<std::string_view> path, Timeout timeout) {
  return answer(ui::DialogKind::File, timeout,
                [&path](const ui::DialogRequest&, ui::DialogAnswer& a) -> std::string {
                  if (path && !path->empty()) {
                    a.path = std::string(*path);
                  } else {
                    a.cancelled = true;
                  }
                  return {};
                });
}

Status HeadlessPresenter::answer_calendar(std::optional<int32_t> date, Timeout timeout) {
  return answer(ui::DialogKind::Calendar, timeout,
                [&date](const ui::DialogRequest&, ui::DialogAnswer& a) -> std::string {
                  if (date && *date > 0) {
                    a.date = *date;
                  } else {
                    a.cancelled = true;
                  }
                  return {};
                });
}

Status HeadlessPresenter::answer_printer(std::optional<std::string_view> name, Timeout timeout) {
  return answer(ui::DialogKind::Printer, timeout,
                [&name](const ui::DialogRequest& r, ui::DialogAnswer& a) -> std::string {
                  if (!name) {
                    a.cancelled = true;
                    return {};
                  }
                  const std::string offered = "|" + r.text + "|";
                  if (name->empty() || name->find('|') != std::string_view::npos ||
                      offered.find("|" + std::string(*name) + "|") == std::string::npos) {
                    return "the printer dialog " + quoted(r.caption) + " offers no printer " +
                           quoted(*name) + " (it offers " + printer_list(r) + ")";
                  }
                  a.path = std::string(*name);
                  return {};
                });
}

std::vector<ui::DialogRequest> HeadlessPresenter::dialogs() const {
  std::lock_guard lock(mutex_);
  std::vector<ui::DialogRequest> out;
  for (const auto& [id, d] : dialogs_) out.push_back(d);
  return out;
}

std::vector<std::string> HeadlessPresenter::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<std::string> HeadlessPresenter::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

std::string HeadlessPresenter::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

std::string HeadlessPresenter::status_line() const {
  std::lock_guard lock(mutex_);
  return status_;
}

HeadlessPresenter::Traffic HeadlessPresenter::traffic() const {
  std::lock_guard lock(mutex_);
  return traffic_;
}

std::vector<std::string> HeadlessPresenter::protocol_errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace tarnuvo::present
