#include "platform/ui/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ui/thread_context.h"

namespace tarnuvo::ui {
namespace {
RuntimeHooks g_hooks;
std::atomic<int> g_next_thread{1};
thread_local int t_thread_number = 0;
std::mutex g_icon_mutex;
std::string g_icon;

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The threads start() made: joined by join_procedure_threads(), detached at exit.
struct StartedThread {
  pthread_t handle{};
  int number = 0;
  Procedure procedure;
  bool done = false;
};

struct Threads {
  std::mutex mutex;
  std::condition_variable ended;
  std::list<std::shared_ptr<StartedThread>> started;
  std::vector<std::pair<std::string, Procedure>> procedures;  // (folded name, procedure)
  std::vector<std::string> names;                             // as registered

  ~Threads() {
    for (auto& t : started) pthread_detach(t->handle);
  }
};

Threads& threads() {
  static Threads t;
  return t;
}

void begin_numbered_thread(int number) {
  t_thread_number = number;
  Request_Code = 0;
  Response_Code = 0;
  Navigation_Request = 0;
  if (g_hooks.thread_start) g_hooks.thread_start();
}

void* run_started(void* arg) {
  // The registry keeps the record alive until the thread is joined.
  auto* self = static_cast<StartedThread*>(arg);
  begin_numbered_thread(self->number);
  self->procedure();
  self->procedure = nullptr;
  end_thread();
  Threads& t = threads();
  {
    std::lock_guard lock(t.mutex);
    self->done = true;
  }
  t.ended.notify_all();
  return nullptr;
}

}  // namespace

thread_local uint8_t Request_Code = 0;
thread_local uint8_t Response_Code = 0;
thread_local int32_t Navigation_Request = 0;

void install_runtime_hooks(const RuntimeHooks& hooks) { g_hooks = hooks; }
const RuntimeHooks& runtime_hooks() { return g_hooks; }

void set_application_icon(std::string_view icon) {
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  g_icon = std::string(icon);
}

std::string application_icon() {
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  return g_icon;
}

int thread_number() { return t_thread_number; }

void begin_thread() { begin_numbered_thread(g_next_thread.fetch_add(1)); }

void end_thread() {
  if (g_hooks.thread_end) g_hooks.thread_end();
  detail::end_current_context();
}

namespace detail {
int ensure_thread_number() {
  if (t_thread_number == 0) t_thread_number = g_next_thread.fetch_add(1);
  return t_thread_number;
}
}  // namespace detail

// --- Procedure threads -----------------------------------------------------------------------

int start(Procedure procedure, size_t stack_bytes) {
  if (!procedure) return 0;
  auto record = std::make_shared<StartedThread>();
  record->number = g_next_thread.fetch_add(1);
  record->procedure = std::move(procedure);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  pthread_attr_setstacksize(&attr, std::max(stack_bytes, kMinimumStackBytes));
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  // A session may not grow threads without bound (a client pressing a toolbar for ever).
  if (std::count_if(t.started.begin(), t.started.end(), [](const auto& s) { return !s->done; }) >=
      kMaxProcedureThreads) {
    pthread_attr_destroy(&attr);
    return 0;
  }
  int rc = pthread_create(&record->handle, &attr, &run_started, record.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return 0;
  t.started.push_back(record);
  return record->number;
}

void register_procedure(std::string_view name, Procedure procedure) {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  std::string key = folded(name);
  for (size_t i = 0; i < t.procedures.size(); ++i) {
    if (t.procedures[i].first == key) {
      t.procedures[i].second = std::move(procedure);
      t.names[i] = std::string(name);
      return;
    }
  }
  t.procedures.emplace_back(key, std::move(procedure));
  t.names.emplace_back(name);
}

Procedure find_procedure(std::string_view name) {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  std::string key = folded(name);
  for (const auto& [n, p] : t.procedures) {
    if (n == key) return p;
  }
  return nullptr;
}

bool procedure_registered(std::string_view name) { return find_procedure(name) != nullptr; }

std::vector<std::string> registered_procedures() {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  return t.names;
}

int start(std::string_view name, size_t stack_bytes) {
  Procedure p = find_procedure(name);
  return p ? start(std::move(p), stack_bytes) : 0;
}

int running_procedure_threads() {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  return static_cast<int>(
      std::count_if(t.started.begin(), t.started.end(), [](const auto& s) { return !s->done; }));
}

bool join_procedure_threads(std::chrono::milliseconds timeout) {
  Threads& t = threads();
  std::unique_lock lock(t.mutex);
  auto all_done = [&t] {
    return std::all_of(t.started.begin(), t.started.end(), [](const auto& s) { return s->done; });
  };
  bool done = t.ended.wait_for(lock, timeout, all_done);
  for (auto it = t.started.begin(); it != t.started.end();) {
    if ((*it)->done) {
      pthread_join((*it)->handle, nullptr);
      it = t.started.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

void close_down_all_windows() {
  // The top window of each thread: the highest id the thread has open.
  std::vector<std::pair<WindowId, int>> open = detail::open_windows();
  std::vector<std::pair<int, WindowId>> top;
  for (auto [window, thread] : open) {
    auto it = std::find_if(top.begin(), top.end(), [t = thread](auto& p) { return p.first == t; });
    if (it == top.end()) {
      top.emplace_back(thread, window);
    } else {
      it->second = std::max(it->second, window);
    }
  }
  Event e;
  e.code = EventCode::CloseDown;
  for (auto [thread, window] : top) detail::post_to_window(window, e);
}

std::vector<std::pair<uint32_t, int>> open_windows() {
  std::vector<std::pair<uint32_t, int>> out;
  for (auto [window, thread] : detail::open_windows()) out.emplace_back(window, thread);
  return out;
}

namespace {
// Started threads still running, the calling one left out.
int running_threads_other_than(int me) {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  return static_cast<int>(std::count_if(t.started.begin(), t.started.end(), [me](const auto& s) {
    return !s->done && s->number != me;
  }));
}
}  // namespace

bool close_down_other_threads(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  const int me = thread_number();
  // This thread's windows wait too: what the presenter sent them so far is taken.
  if (me != 0) detail::current_context()->flush(true);
  for (;;) {
    // The top window of every other thread.
    std::map<int, WindowId> top;
    for (auto [window, thread] : detail::open_windows())
      if (thread != me) top[thread] = std::max(top[thread], window);
    if (top.empty()) {
      // No window left; a thread still starting may yet open one, which is closed in turn.
      if (running_threads_other_than(me) == 0) {
        if (running_procedure_threads() == 0) join_procedure_threads(std::chrono::seconds(5));
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    Event e;
    e.code = EventCode::CloseDown;
    for (auto [thread, window] : top) detail::post_to_window(window, e);
    // Wait until each of those windows has closed, or stays open on an idle thread (refused).
    for (;;) {
      if (Clock::now() >= deadline) return false;
      // Idle threads first, open windows after: a window still open after its thread was seen
      // idle was open while it idled. The other order takes a thread that closed its form and
      // went on waiting in the window under it for one that refused.
      std::set<int> idle;
      for (auto [thread, window] : top)
        if (detail::thread_idle(thread)) idle.insert(thread);
      std::set<WindowId> open;
      for (auto [window, thread] : detail::open_windows()) open.insert(window);
      bool all_closed = true;
      bool refused = false;
      for (auto [thread, window] : top) {
        if (!open.count(window)) continue;
        all_closed = false;
        if (idle.count(thread)) refused = true;
      }
      if (refused) return false;
      if (all_closed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

bool end_all_procedures(std::chrono::milliseconds timeout) {
  detail::set_ending(true);
  bool all = join_procedure_threads(timeout);
  detail::set_ending(false);
  return all;
}

bool end_for_good(std::chrono::milliseconds timeout) {
  detail::set_ending(true);
  return join_procedure_threads(timeout);
}

bool post_to_thread(int thread, const Event& event) {
  WindowId newest = 0;
  for (const auto& [window, owner] : detail::open_windows())
    if (owner == thread) newest = std::max(newest, window);
  return newest != 0 && detail::post_to_window(newest, event);
}

}  // namespace tarnuvo::ui
