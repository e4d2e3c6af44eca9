// The headless presenter: a presenter without a screen, for tests and the scripted-user tool.
//
// It connects to the window runtime like any presenter, but every message it receives or sends
// is encoded to bytes and decoded again first, so whatever works here also works over the wire.
// From the messages it keeps a mirror of every open window, each thread's top window and the
// dialogs waiting for an answer, and offers a scripted user's operations over it.
//
// Every operation is thread-safe and every wait is bounded by its timeout; a failure answers a
// Status whose message says what was expected and what was seen (the open windows and dialogs).
// Acting operations return once the window's thread has taken the action (and blocked again, or
// ended) or refused it, so a following read sees its effect.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/present/protocol.h"
#include "platform/ui/presenter.h"

namespace tarnuvo::present {

using Timeout = std::chrono::milliseconds;

// Success, or what went wrong.
class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

// What a control's state says, its containers included.
struct ControlFlags {
  bool hidden = false;    // it or a container is hidden, or it lies on a tab behind its sheet's
  bool disabled = false;  // it or a container is disabled
  bool read_only = false;
};

class HeadlessPresenter {
 public:
  // A presenter connected to the runtime (replacing any other); it disconnects when destroyed.
  static std::shared_ptr<HeadlessPresenter> connect();
  // A presenter of a runtime elsewhere (a session over the wire): what it sends goes to `link`,
  // what the runtime says comes through receive().
  static std::shared_ptr<HeadlessPresenter> connect_remote(
      std::function<void(const ui::FromPresenter&)> link);
  struct Key {
   private:
    explicit Key() = default;
    friend class HeadlessPresenter;
  };
  explicit HeadlessPresenter(Key) {}
  ~HeadlessPresenter();
  HeadlessPresenter(const HeadlessPresenter&) = delete;
  HeadlessPresenter& operator=(const HeadlessPresenter&) = delete;

  void disconnect();
  // A message from the runtime (through encode and decode).
  void receive(const ui::ToPresenter& message);

  // --- Windows ---------------------------------------------------------------------------------
  // Waits until a window with this title is the top window of its thread (the newest such
  // window when several are); its id in `window`.
  Status wait_window(std::string_view title, Timeout timeout, ui::WindowId* window = nullptr);
  // Waits until no open window has this title.
  Status wait_closed(std::string_view title, Timeout timeout);
  // Waits until thread `thread` shows something to the user (a window or a dialog) or has ended.
  Status wait_thread_shows(int thread, Timeout timeout);
  // Waits until the thread of `window` has taken every action and answer sent to it.
  Status settle(ui::WindowId window, Timeout timeout);

  Status window(ui::WindowId window, ui::WindowState& out) const;
  Status control(ui::WindowId window, std::string_view equate, ui::ControlState& out) const;
  Status text(ui::WindowId window, std::string_view equate, std::string& out) const;
  Status flags(ui::WindowId window, std::string_view equate, ControlFlags& out) const;
  // The cells of visible row `n` (1-based) of a list.
  Status row(ui::WindowId window, std::string_view equate, int n,
             std::vector<std::string>& cells) const;
  // Waits until the control shows exactly `text`.
  Status wait_text(ui::WindowId window, std::string_view equate, std::string_view text,
                   Timeout timeout);
  // Waits until `holds` is true of the control; `what` describes it for the failure message.
  Status wait_control(ui::WindowId window, std::string_view equate,
                      const std::function<bool(const ui::ControlState&)>& holds,
                      std::string_view what, Timeout timeout);
  bool is_open(ui::WindowId window) const;
  bool is_top(ui::WindowId window) const;
  std::vector<ui::WindowState> windows() const;
  // The open windows and waiting dialogs, one per line, for failure messages.
  std::string describe() const;

  // --- Acting ----------------------------------------------------------------------------------
  Status type(ui::WindowId window, std::string_view equate, std::string_view text, Timeout timeout);
  Status press(ui::WindowId window, std::string_view equate, Timeout timeout);
  // `key` as key_from_name reads it: "Enter", "Tab", "Esc", "CtrlH", "Up", ..., one character.
  Status key(ui::WindowId window, std::string_view equate, std::string_view key, Timeout timeout);
  Status pick(ui::WindowId window, std::string_view equate, int row, Timeout timeout);
  Status pick(ui::WindowId window, std::string_view equate, std::string_view item, Timeout timeout);
  Status open(ui::WindowId window, std::string_view equate, int row, Timeout timeout);
  Status check(ui::WindowId window, std::string_view equate, bool on, Timeout timeout);
  Status tab(ui::WindowId window, std::string_view equate, Timeout timeout);
  Status close(ui::WindowId window, Timeout timeout);
  Status focus(ui::WindowId window, std::string_view equate, Timeout timeout);
  Status header(ui::WindowId window, std::string_view equate, int column, Timeout timeout);
  Status right_click(ui::WindowId window, std::string_view equate, int row, Timeout timeout);
  // Clicks the expand box of tree row `row` (visible, 1-based).
  Status expand(ui::WindowId window, std::string_view equate, int row, Timeout timeout);
  // Turns the mouse wheel `notches` notches (up > 0, down < 0) with the pointer over the control
  // `equate`, or over no control when `equate` is empty.
  Status wheel(ui::WindowId window, std::string_view equate, int notches, Timeout timeout);
  // A canvas: points in hundredths of a millimetre from its top left corner; `modifiers` holds
  // ui::key::Shift and ui::key::Ctrl as the user held them.
  Status click(ui::WindowId window, std::string_view equate, int x, int y, int modifiers,
               Timeout timeout);
  Status double_click(ui::WindowId window, std::string_view equate, int x, int y, Timeout timeout);
  // A press at (x1, y1) let go at (x2, y2): one action, as the desktop sends it at the release.
  Status drag(ui::WindowId window, std::string_view equate, int x1, int y1, int x2, int y2,
              Timeout timeout);
  // The visible row of the list `list` whose first cell shows `row_text`, dropped on the canvas
  // at (x, y).
  Status drop(ui::WindowId window, std::string_view list, std::string_view row_text,
              std::string_view canvas, int x, int y, Timeout timeout);
  // A menu item by its texts, without "&": "Administrator|Catalogs|Units".
  Status menu(ui::WindowId window, std::string_view path, Timeout timeout);
  // Any action (seq is filled in); the control is given by its id.
  Status act(ui::UserAction action, Timeout timeout);

  // --- Dialogs ---------------------------------------------------------------------------------
  // Waits for a dialog of this kind (the newest when several wait).
  Status wait_dialog(ui::DialogKind kind, Timeout timeout, ui::DialogRequest* out = nullptr);
  // Waits for a dialog of any kind (the newest when several wait).
  Status wait_any_dialog(Timeout timeout, ui::DialogRequest* out = nullptr);
  // Waits for a message box whose text contains `contains`.
  Status wait_message(std::string_view contains, Timeout timeout, ui::DialogRequest* out = nullptr);
  // Presses the button of the message box now shown whose caption, without "&", is `button`
  // (letter case aside: "Yes", "OK", "Cancel"; for a box with buttons of its own texts, one of
  // those: "General").
  Status answer_message(std::string_view button, Timeout timeout);
  // The item by its text without markers and "&"; nullopt cancels.
  Status answer_popup(std::optional<std::string_view> item, Timeout timeout);
  Status answer_file(std::optional<std::string_view> path, Timeout timeout);
  Status answer_calendar(std::optional<int32_t> date, Timeout timeout);
  // The printer by its name, which the dialog must offer; nullopt cancels.
  Status answer_printer(std::optional<std::string_view> name, Timeout timeout);
  std::vector<ui::DialogRequest> dialogs() const;
  // What the program asked to open or download on the user's machine, in order.
  std::vector<std::string> opened_urls() const;
  std::vector<std::string> downloads() const;
  // What the program last put on the user's clipboard.
  std::string clipboard() const;
  // The frame's status line as the program last set it.
  std::string status_line() const;

  // --- The wire ----------------------------------------------------------------------------
  struct Traffic {
    uint64_t messages = 0;
    uint64_t bytes = 0;
  };
  Traffic traffic() const;
  // Messages that did not decode or did not fit the mirror (empty when all is well).
  std::vector<std::string> protocol_errors() const;

 private:
  class Link;

  struct ThreadInfo {
    uint64_t consumed = 0;
    uint64_t sent = 0;  // the last seq sent to it
    bool ended = false;
  };

  // Caller holds mutex_.
  void apply(const ui::ToPresenter& m);
  const ui::WindowState* find_window(ui::WindowId window) const;
  const ui::ControlState* find_control(const ui::WindowState& w, std::string_view equate) const;
  Status control_locked(ui::WindowId window, std::string_view equate,
                        const ui::ControlState** out) const;
  std::string describe_locked() const;
  template <typename Pred>
  bool wait_locked(std::unique_lock<std::mutex>& lock, Timeout timeout, Pred pred);
  // Sends through encode and decode to the runtime; no lock held.
  void send(const ui::FromPresenter& m);
  Status act_on(ui::WindowId window, std::string_view equate, ui::ActionKind kind, std::string text,
                int number, int key, Timeout timeout);
  // `a` on the control `equate` of `window`.
  Status act_at(ui::WindowId window, std::string_view equate, ui::UserAction a, Timeout timeout);
  Status answer(
      ui::DialogKind kind, Timeout timeout,
      const std::function<std::string(const ui::DialogRequest&, ui::DialogAnswer&)>& fill);
  Status wait_taken(int thread, uint64_t seq, Timeout timeout, std::string_view what);
  // Waits for the latest open dialog `match` takes; else fails as "no <what> within ...".
  Status wait_dialog_where(const std::function<bool(const ui::DialogRequest&)>& match,
                           Timeout timeout, ui::DialogRequest* out, std::string_view what);

  std::shared_ptr<Link> link_;
  std::function<void(const ui::FromPresenter&)> remote_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<ui::WindowId, ui::WindowState> windows_;
  std::map<int, ui::WindowId> top_;
  std::map<int, ThreadInfo> threads_;
  std::map<ui::DialogId, ui::DialogRequest> dialogs_;
  std::map<uint64_t, std::string> refused_;
  std::vector<std::string> urls_;
  std::vector<std::string> downloads_;
  std::string clipboard_;
  std::string status_;
  std::vector<std::string> errors_;
  Traffic traffic_;
  uint64_t next_seq_ = 0;
};

}  // namespace tarnuvo::present
