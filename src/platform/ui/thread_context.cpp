/*
 * Routes messages between procedure threads and the presenter. A process-wide route table, guarded
 * by one mutex, maps thread numbers to their contexts and window and dialog ids to the threads
 * that own them. deliver() finds the owning thread and pushes an Inbound onto that context's
 * queue; the thread takes it with pop(). flush() gathers window changes, refusals, the top window
 * and a waiting report into one batch for the presenter. connect_presenter and
 * disconnect_presenter push Resend or Wake to every context; a context is made on a thread's first
 * current_context() call and removed, with its window routes, by end_current_context().
 */
#include "platform/ui/thread_context.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui::detail {
namespace {

// Window and dialog ids start at 1, so 0 stays free to mean no window, as TopWindow and
// DialogRequest use it.
struct Routes {
  std::mutex mutex;
  std::unordered_map<int, std::shared_ptr<ThreadContext>> threads;
  std::unordered_map<WindowId, int> windows;
  std::unordered_map<DialogId, int> dialogs;
  std::shared_ptr<Presenter> presenter;
  std::atomic<WindowId> next_window{1};
  std::atomic<DialogId> next_dialog{1};
  std::atomic<bool> ending{false};
};

Routes& routes() {
  static Routes r;
  return r;
}

// Caller holds routes().mutex.
void push_to_all(Routes& r, Inbound::Kind kind) {
  for (auto& [number, ctx] : r.threads) {
    Inbound in;
    in.kind = kind;
    ctx->push(std::move(in));
  }
}

// If a thread exits without end_thread(), this thread_local's destructor still ends its context:
// its windows are unrouted and ThreadEnded is sent.
struct ContextHolder {
  std::shared_ptr<ThreadContext> ctx;
  ~ContextHolder() {
    if (ctx) end_current_context();
  }
};
thread_local ContextHolder t_holder;

}  // namespace

// --- ThreadContext ----------------------------------------------------------------------------

void ThreadContext::push(Inbound in) {
  {
    std::lock_guard lock(mutex_);
    // Actions pushed here are counted too, so push_action's limit sees every action in the queue.
    if (in.kind == Inbound::Kind::Action) ++queued_actions_;
    queue_.push_back(std::move(in));
  }
  cv_.notify_all();
}

bool ThreadContext::push_action(Inbound in) {
  {
    std::lock_guard lock(mutex_);
    // At the limit the action is not queued; false lets deliver() refuse it instead of growing the
    // queue without bound.
    if (queued_actions_ >= kMaxQueuedActions) return false;
    ++queued_actions_;
    queue_.push_back(std::move(in));
  }
  cv_.notify_all();
  return true;
}

bool ThreadContext::pop(Inbound& out, std::optional<SteadyTime> deadline) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      auto ready = [this] { return !queue_.empty(); };
      // Set only while blocked, under the same mutex that idle() reads it with.
      waiting_ = true;
      bool got = true;
      if (deadline) {
        got = cv_.wait_until(lock, *deadline, ready);
      } else {
        cv_.wait(lock, ready);
      }
      waiting_ = false;
      if (!got) return false;
      out = std::move(queue_.front());
      queue_.pop_front();
      // Keeps queued_actions_ equal to the number of actions still in the queue.
      if (out.kind == Inbound::Kind::Action) --queued_actions_;
    }
    // Resend is handled here and never returned: consumed restarts at 0, resend_ makes flush()
    // send every window whole and the pending dialog again, then the loop waits once more.
    if (out.kind != Inbound::Kind::Resend) return true;
    // A new presenter numbers its actions afresh.
    consumed_ = 0;
    resend_ = true;
    flush(true);
  }
}

bool ThreadContext::idle() {
  std::lock_guard lock(mutex_);
  // close_down_other_threads treats a window still open on a thread idle in this sense as refused.
  return waiting_ && queue_.empty() && !in_dialog_;
}

void ThreadContext::add_window(Window* w) { windows_.push_back(w); }

void ThreadContext::remove_window(Window* w) { std::erase(windows_, w); }

void ThreadContext::refuse(uint64_t seq, std::string reason) {
  outbox_.push_back(ActionRefused{seq, std::move(reason)});
}

// Order of the batch: window changes, then refusals, the top window and a resent dialog, with
// ThreadWaiting last so it follows everything it reports on.
void ThreadContext::flush(bool waiting) {
  std::vector<ToPresenter> out;
  bool resend = resend_;
  resend_ = false;
  if (resend) {
    // forget_sent() makes collect() below emit each window whole; sent_top_ is set so the
    // comparison below differs from the real top and TopWindow is sent again.
    for (Window* w : windows_) w->forget_sent();
    sent_top_ = static_cast<WindowId>(-1);
  }
  for (Window* w : windows_) w->collect(out);
  for (auto& m : outbox_) out.push_back(std::move(m));
  outbox_.clear();
  // The window added last is the top one; 0 when the thread has none open.
  WindowId top = windows_.empty() ? 0 : windows_.back()->id();
  if (top != sent_top_) {
    out.push_back(TopWindow{number_, top});
    sent_top_ = top;
  }
  if (resend && dialog_) out.push_back(*dialog_);
  if (waiting) out.push_back(ThreadWaiting{number_, consumed_});
  send(out);
}

// A last flush without ThreadWaiting, then ThreadEnded carrying the last sequence number taken.
void ThreadContext::finish() {
  flush(false);
  send({ThreadEnded{number_, consumed_}});
}

std::shared_ptr<ThreadContext> current_context() {
  if (!t_holder.ctx) {
    auto ctx = std::make_shared<ThreadContext>(ensure_thread_number());
    Routes& r = routes();
    std::lock_guard lock(r.mutex);
    r.threads[ctx->number()] = ctx;
    t_holder.ctx = ctx;
  }
  return t_holder.ctx;
}

void end_current_context() {
  // Cleared before anything else, so a second call on this thread, such as from ContextHolder's
  // destructor, finds no context.
  std::shared_ptr<ThreadContext> ctx = std::move(t_holder.ctx);
  t_holder.ctx.reset();
  if (!ctx) {
    // A thread that never showed anything ends too: a presenter waiting for its first window
    // learns that none will come.
    if (int number = thread_number(); number != 0) send({ThreadEnded{number, 0}});
    return;
  }
  {
    Routes& r = routes();
    std::lock_guard lock(r.mutex);
    auto it = r.threads.find(ctx->number());
    // Erased only when the entry is this very context, leaving any other context under the same
    // number in place.
    if (it != r.threads.end() && it->second == ctx) r.threads.erase(it);
    // With the routes gone, deliver() refuses further actions for these windows and
    // post_to_window() answers false.
    for (auto w = r.windows.begin(); w != r.windows.end();) {
      w = w->second == ctx->number() ? r.windows.erase(w) : std::next(w);
    }
  }
  // Called outside the route lock, since it calls the presenter's receive().
  ctx->finish();
}

// --- Route table -------------------------------------------------------------------------------

WindowId new_window_id() { return routes().next_window.fetch_add(1); }

DialogId new_dialog_id() { return routes().next_dialog.fetch_add(1); }

void route_window(WindowId window, int thread) {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  r.windows[window] = thread;
}

void unroute_window(WindowId window) {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  r.windows.erase(window);
}

void route_dialog(DialogId dialog, int thread) {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  r.dialogs[dialog] = thread;
}

void unroute_dialog(DialogId dialog) {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  r.dialogs.erase(dialog);
}

bool post_to_window(WindowId window, const Event& event) {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  auto w = r.windows.find(window);
  if (w == r.windows.end()) return false;
  auto t = r.threads.find(w->second);
  if (t == r.threads.end()) return false;
  Inbound in;
  in.kind = Inbound::Kind::Post;
  in.window = window;
  in.event = event;
  t->second->push(std::move(in));
  return true;
}

std::vector<std::pair<WindowId, int>> open_windows() {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  std::vector<std::pair<WindowId, int>> out(r.windows.begin(), r.windows.end());
  // Ids grow as windows open, so sorting by id gives opening order; callers take the highest id of
  // a thread as its top window.
  std::sort(out.begin(), out.end());
  return out;
}

bool thread_idle(int thread) {
  std::shared_ptr<ThreadContext> ctx;
  {
    Routes& r = routes();
    std::lock_guard lock(r.mutex);
    auto t = r.threads.find(thread);
    // A thread without a context is reported as not idle.
    if (t == r.threads.end()) return false;
    ctx = t->second;
  }
  return ctx->idle();
}

// --- Presenter -------------------------------------------------------------------------------

std::shared_ptr<Presenter> presenter() {
  Routes& r = routes();
  std::lock_guard lock(r.mutex);
  return r.presenter;
}

// The presenter is copied under the lock and called without it.
void send(const std::vector<ToPresenter>& messages) {
  if (messages.empty()) return;
  std::shared_ptr<Presenter> p = presenter();
  if (!p) return;
  for (const auto& m : messages) p->receive(m);
}

bool ending() { return routes().ending.load(); }

void set_ending(bool on) {
  Routes& r = routes();
  r.ending.store(on);
  // Wake makes every thread blocked in pop() return, so it can see the ending flag.
  if (on) {
    std::lock_guard lock(r.mutex);
    push_to_all(r, Inbound::Kind::Wake);
  }
}

}  // namespace tarnuvo::ui::detail

namespace tarnuvo::ui {

void connect_presenter(std::shared_ptr<Presenter> presenter) {
  auto& r = detail::routes();
  std::lock_guard lock(r.mutex);
  r.presenter = std::move(presenter);
  // Each thread acts on Resend at its next pop(), on its own thread.
  detail::push_to_all(r, detail::Inbound::Kind::Resend);
}

void disconnect_presenter(const Presenter* presenter) {
  auto& r = detail::routes();
  // Declared before the lock guard, so it is destroyed after the lock is released, and the
  // presenter's last reference is dropped outside it.
  std::shared_ptr<Presenter> gone;  // released outside the lock
  std::lock_guard lock(r.mutex);
  if (!r.presenter || r.presenter.get() != presenter) return;
  gone = std::move(r.presenter);
  r.presenter.reset();
  detail::push_to_all(r, detail::Inbound::Kind::Wake);
}

bool presenter_connected() { return detail::presenter() != nullptr; }

void deliver(const FromPresenter& message) {
  auto& r = detail::routes();
  if (const auto* a = std::get_if<UserAction>(&message)) {
    bool full = false;
    {
      std::lock_guard lock(r.mutex);
      auto w = r.windows.find(a->window);
      if (w != r.windows.end()) {
        auto t = r.threads.find(w->second);
        if (t != r.threads.end()) {
          detail::Inbound in;
          in.kind = detail::Inbound::Kind::Action;
          in.action = *a;
          // On success the action is queued; when the queue is full, the refusal is sent after the
          // route lock is released.
          if (t->second->push_action(std::move(in))) return;
          full = true;
        }
      }
    }
    if (full) {
      // A presenter far ahead of its thread: the rest is refused, not kept without bound.
      detail::send(
          {ActionRefused{a->seq, "too many actions wait for window " + std::to_string(a->window)}});
      return;
    }
    detail::send({ActionRefused{a->seq, "window " + std::to_string(a->window) + " is not open"}});
    return;
  }
  const auto& d = std::get<DialogAnswer>(message);
  std::lock_guard lock(r.mutex);
  auto dl = r.dialogs.find(d.dialog);
  // An answer for a dialog that is no longer routed is dropped without a reply, unlike an action.
  if (dl == r.dialogs.end()) return;
  auto t = r.threads.find(dl->second);
  if (t == r.threads.end()) return;
  detail::Inbound in;
  in.kind = detail::Inbound::Kind::Answer;
  in.answer = d;
  t->second->push(std::move(in));
}

}  // namespace tarnuvo::ui
