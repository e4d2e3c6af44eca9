// Inside the window runtime: each thread's input queue and open windows, and the process-wide
// table that routes a presenter's actions and answers to the thread that owns their window or
// dialog. Not for use outside platform/ui.
//
// Locks: the route table's mutex is taken before a context's, never the other way; no lock is
// held while a presenter receives a message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/events.h"
#include "platform/ui/presenter.h"

namespace tarnuvo::ui {
class Window;
}

namespace tarnuvo::ui::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

struct Inbound {
  enum class Kind : uint8_t {
    Action,  // a user action for one of the thread's windows
    Answer,  // a dialog answer
    Post,    // an event posted from another thread to one of its windows
    Resend,  // a presenter connected: send everything again
    Wake,    // look again (a presenter left, the runtime ends the loops)
  };
  Kind kind = Kind::Wake;
  UserAction action;
  DialogAnswer answer;
  WindowId window = 0;  // Post
  Event event;          // Post
};

// User actions a thread may have waiting unread; a client sending more is refused the rest.
inline constexpr size_t kMaxQueuedActions = 1000;

class ThreadContext {
 public:
  explicit ThreadContext(int number) : number_(number) {}
  int number() const { return number_; }

  // Any thread: queue an inbound item and wake the owner.
  void push(Inbound in);
  // The same for a user action, unless kMaxQueuedActions wait unread already (false: refused).
  bool push_action(Inbound in);

  // --- The owning thread only ------------------------------------------------------------
  // The next inbound item, waiting until `deadline` when given (false when it passes). Resend
  // items are dealt with here (the next flush sends everything whole).
  bool pop(Inbound& out, std::optional<SteadyTime> deadline);
  // Takes the items that `want` accepts out of the queue, in order.
  template <typename F>
  std::vector<Inbound> take_if(F want) {
    std::lock_guard lock(mutex_);
    std::vector<Inbound> taken;
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (want(*it)) {
        if (it->kind == Inbound::Kind::Action) --queued_actions_;
        taken.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

  std::vector<Window*>& windows() { return windows_; }
  Window* top() const { return windows_.empty() ? nullptr : windows_.back(); }
  void add_window(Window* w);
  void remove_window(Window* w);

  // Sent with the next batch.
  void queue_message(ToPresenter m) { outbox_.push_back(std::move(m)); }
  void refuse(uint64_t seq, std::string reason);
  void consume(uint64_t seq) {
    if (seq > consumed_) consumed_ = seq;
  }
  uint64_t consumed() const { return consumed_; }
  // The dialog this thread is waiting on, asked again after a presenter connects.
  void set_dialog(const DialogRequest* request) {
    dialog_ = request ? std::optional<DialogRequest>(*request) : std::nullopt;
    std::lock_guard lock(mutex_);
    in_dialog_ = request != nullptr;
  }
  // Any thread: the owner waits for input with nothing queued and no dialog open.
  bool idle();
  // Sends every window's changes, the queued messages and a changed top window; then
  // ThreadWaiting when `waiting`.
  void flush(bool waiting);
  // The thread ends: flush, ThreadEnded.
  void finish();

 private:
  const int number_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Inbound> queue_;
  size_t queued_actions_ = 0;  // Action items in queue_

  std::vector<Window*> windows_;
  std::vector<ToPresenter> outbox_;
  uint64_t consumed_ = 0;
  WindowId sent_top_ = 0;
  bool resend_ = false;
  std::optional<DialogRequest> dialog_;
  bool waiting_ = false;    // in pop(), under mutex_
  bool in_dialog_ = false;  // under mutex_
};

// The calling thread's context, made (and the thread numbered, when it has no number yet) on
// first use.
std::shared_ptr<ThreadContext> current_context();
// The calling thread's context has ended: its last batch and ThreadEnded are sent and it is
// removed from the route table. Nothing when it has none.
void end_current_context();

// --- Route table -------------------------------------------------------------------------------
WindowId new_window_id();
DialogId new_dialog_id();
void route_window(WindowId window, int thread);
void unroute_window(WindowId window);
void route_dialog(DialogId dialog, int thread);
void unroute_dialog(DialogId dialog);
// Posts an event to a window of another thread (or this one). False when it is not open.
bool post_to_window(WindowId window, const Event& event);
// Open windows and the thread of each, for the close-down of every window.
std::vector<std::pair<WindowId, int>> open_windows();
// The thread waits for input with nothing to do (false when it has no context).
bool thread_idle(int thread);

// --- Presenter -------------------------------------------------------------------------------
std::shared_ptr<Presenter> presenter();
void send(const std::vector<ToPresenter>& messages);

// --- Ending every loop -------------------------------------------------------------------------
bool ending();
void set_ending(bool on);

// The thread numbering of runtime.cpp: the calling thread's number, given one when it has none.
int ensure_thread_number();

}  // namespace tarnuvo::ui::detail
