// The headless presenter: the user's actions, each waited for until its thread has taken it.
#include <algorithm>

#include "platform/present/headless/headless_parts.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {
using namespace headless;  // the parts every file of the presenter shares

// Blocks under mutex_ until the thread has consumed `seq`, has refused it, or has ended. An ended
// thread counts as having taken it, so this answers Ok even if the action was never handled.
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
  // A refusal is reported once and removed, so the same seq is never reported twice.
  auto r = refused_.find(seq);
  if (r != refused_.end()) {
    std::string reason = r->second;
    refused_.erase(r);
    return Status::Error(std::string(what) + ": " + reason);
  }
  return Status::Ok();
}

// Only the window currently on top of its thread's stack takes input. An action aimed at a window
// under a modal one fails with both titles named.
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
    // The seq and the thread's `sent` mark are set under the lock, before send(). That lets
    // wait_taken compare the thread's `consumed` counter against it. send() runs after the lock is
    // released.
    action.seq = ++next_seq_;
    threads_[thread].sent = action.seq;
  }
  send(action);
  return wait_taken(thread, action.seq, timeout, "action");
}

// Builds the action from the plain arguments and routes it.
Status HeadlessPresenter::act_on(ui::WindowId window, std::string_view equate, ui::ActionKind kind,
                                 std::string text, int number, int key, Timeout timeout) {
  ui::UserAction a;
  a.window = window;
  a.kind = kind;
  a.text = std::move(text);
  a.number = number;
  a.key = key;
  // Close targets the window itself, so it skips control lookup. Every other kind resolves
  // `equate` to a control through act_at.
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

// The key name is turned into a code first; an unknown name fails before anything is sent.
Status HeadlessPresenter::key(ui::WindowId window, std::string_view equate, std::string_view key,
                              Timeout timeout) {
  std::optional<int> code = ui::key_from_name(key);
  if (!code) return Status::Error("no key named " + quoted(key));
  // Character keys also carry their name as text ("a" sends text "a"); other keys send empty text.
  std::string text = ui::is_character_key(*code) ? std::string(key) : std::string();
  return act_on(window, equate, ui::ActionKind::Key, text, 0, *code, timeout);
}

Status HeadlessPresenter::pick(ui::WindowId window, std::string_view equate, int row,
                               Timeout timeout) {
  return act_on(window, equate, ui::ActionKind::Pick, {}, row, 0, timeout);
}

// The control is looked up under the lock, and the lock is released before act(), which checks the
// window again.
Status HeadlessPresenter::pick(ui::WindowId window, std::string_view equate, std::string_view item,
                               Timeout timeout) {
  // In an option box: a press on its radio with this text (without '&').
  ui::UserAction a;
  {
    std::lock_guard lock(mutex_);
    const ui::ControlState* c = nullptr;
    Status s = control_locked(window, equate, &c);
    if (!s.ok()) return s;
    // When several radios of the option box share the text, the last one wins. `offered` lists
    // them all for the failure message.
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
  // No radio was chosen, so the control is not an option box, and the text goes as a Choose action
  // to the control itself.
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

// With an empty equate the wheel goes to the window without a control; otherwise it goes to the
// named control.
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
  // Only the Shift and Ctrl bits of `modifiers` are kept; any other bits are dropped. They travel
  // in `key`.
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

Status HeadlessPresenter::drag(ui::WindowId window, std::string_view equate, int x1, int y1, int x2,
                               int y2, Timeout timeout) {
  ui::UserAction a;
  a.kind = ui::ActionKind::Drag;
  a.x = x1;
  a.y = y1;
  a.x2 = x2;
  a.y2 = y2;
  return act_at(window, equate, std::move(a), timeout);
}

// Drags the row of `list` whose first cell reads `row_text` onto control `canvas` at (x, y). The
// action carries the 1-based row in `number` and the source control's id in `key`.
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
    // The loop stops at the first matching row. On failure it has walked every row, so `shown`
    // lists them all.
    for (size_t r = 0; r < from->rows.size() && a.number == 0; ++r) {
      const std::string first = from->rows[r].cells.empty() ? "" : from->rows[r].cells[0].text;
      // Rows are reported 1-based: the third row gives number 3.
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

// Resolves `equate` to a control id under the lock, then hands the action to act(), which checks
// the window is on top.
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

// Finds the menu item whose chain of texts, from the outermost menu in, equals the '|'-separated
// path exactly. "File|Save" matches Save inside File only, never a top-level Save.
Status HeadlessPresenter::menu(ui::WindowId window, std::string_view path, Timeout timeout) {
  std::vector<std::string> want;
  // Splitting keeps empty pieces: "A||B" gives {"A", "", "B"}, and an empty path gives {""}.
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
      // Control id p is read at controls[p - 1]. The walk climbs only through Menu parents with
      // smaller ids, so it always ends. A non-Menu parent stops the chain.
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

}  // namespace tarnuvo::present
