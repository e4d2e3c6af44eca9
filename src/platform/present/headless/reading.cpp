// The headless presenter: reading the mirror of the windows, and waiting on it.
#include <algorithm>

#include "platform/present/headless/headless_parts.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
using namespace headless;  // the parts every file of the presenter shares

namespace {

// What a control shows as its text: an option box without a text of its own shows the number of
// its chosen radio button.
std::string shown_text(const ui::ControlState& c) {
  // An option box with choice 2 and empty text reads as "2".
  if (c.type == ui::ControlType::Option && c.text.empty()) return std::to_string(c.choice);
  return c.text;
}

}  // namespace

// The pointer stays valid only while mutex_ is held and windows_ is not changed.
const ui::WindowState* HeadlessPresenter::find_window(ui::WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

// This is a linear search by equate; if several controls share one, the first in id order wins.
const ui::ControlState* HeadlessPresenter::find_control(const ui::WindowState& w,
                                                        std::string_view equate) const {
  for (const auto& c : w.controls) {
    if (c.equate == equate) return &c;
  }
  return nullptr;
}

// The caller holds mutex_. A missing window is reported together with the full description of open
// windows and dialogs, while a missing control names only its window's title.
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

// Prints one line per window in id order, marking the top window of its thread, then one line per
// waiting dialog. A message box shows "caption: text" and its buttons, a printer dialog shows its
// caption and the printers it offers, and any other dialog shows caption and text run together.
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
  // found is reset on each check, so it never keeps a window that has since stopped being top. If
  // windows 4 and 9 both carry the title and are each top of their thread, 9 is returned.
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
    // An ended thread counts as shown, so waiting on a thread that quits without any UI does not
    // time out.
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
  // Any open window with the title keeps this waiting, whether it is top of its thread or not.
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
    // A window that is not open returns Ok at once, without waiting.
    if (!w) return Status::Ok();  // closed: nothing is left to settle
    thread = w->thread;
    // operator[] creates an entry with sent 0 for a thread that has none yet.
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
  // control_locked succeeded under the same lock, so the window exists here.
  const ui::WindowState& w = *find_window(window);
  out = ControlFlags{};
  out.read_only = c->read_only;
  // Walks from the control up through its containers. Hidden and disabled are ORed, so any hidden
  // or disabled ancestor marks the control as well.
  for (int id = c->id; id >= 1 && id <= static_cast<int>(w.controls.size());) {
    const ui::ControlState& x = w.controls[static_cast<size_t>(id - 1)];
    out.hidden = out.hidden || x.hidden;
    out.disabled = out.disabled || x.disabled;
    // Requiring a smaller parent id means each step moves to a lower id, so the walk always ends,
    // even on a malformed parent chain.
    if (x.parent < 1 || x.parent >= id) break;  // parents come first, or it is no tree
    const ui::ControlState& up = w.controls[static_cast<size_t>(x.parent - 1)];
    // A tab counts as hidden unless its sheet's choice is its 1-based position among that sheet's
    // tabs, in id order. For tabs 5, 8 and 12 with choice 2, tab 8 is shown and tabs 5 and 12 are
    // hidden.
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
  // Rows are the visible ones, 1-based: with 3 rows, n 4 or n 0 fails and the message gives the
  // row count.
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
  // last holds the outcome of the most recent check, so a timeout can report a missing window or
  // control instead of a wrong value.
  Status last;
  auto ready = [&] {
    const ui::ControlState* c = nullptr;
    last = control_locked(window, equate, &c);
    return last.ok() && holds(*c);
  };
  if (wait_locked(lock, timeout, ready)) return Status::Ok();
  if (!last.ok()) return last;
  const ui::ControlState* c = nullptr;
  // The control was found at the last check, so its current shown text goes into the failure
  // message.
  control_locked(window, equate, &c);
  return Status::Error(std::string(equate) + " is not " + std::string(what) + " after " +
                       ms(timeout) + ": it shows " + quoted(shown_text(*c)));
}

Status HeadlessPresenter::wait_text(ui::WindowId window, std::string_view equate,
                                    std::string_view text, Timeout timeout) {
  // The text is copied into a std::string before the lambda captures it, so the comparison and the
  // failure description both use that owned copy.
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
  // A window is top only if its thread's entry in top_ names this very id.
  return top != top_.end() && top->second == window;
}

std::vector<ui::WindowState> HeadlessPresenter::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<ui::WindowState> out;
  // Windows are copied out in id order.
  for (const auto& [id, w] : windows_) out.push_back(w);
  return out;
}

}  // namespace tarnuvo::present
