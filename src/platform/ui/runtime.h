// The runtime's per-thread values, the hooks the program installs in it, and procedure threads.
//
// Every procedure thread (thread 1 included) runs the thread-start hook before its procedure and
// the thread-end hook after it; the program's hooks build and tear down that thread's data-file
// managers. Thread numbers start at 1 for the thread that runs start-up and the frame.
//
// start() runs a procedure on a new thread (as the frame starts its lists); a procedure called
// on the caller's thread is a plain call that passes Request_Code and reads Response_Code.
// Named procedures can be started by name. Shutdown asks every window to close
// (close_down_all_windows) and joins the threads (join_procedure_threads).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::ui {

// Codes a list passes to the form or lookup it calls on its own thread, and the answer.
enum RequestCode : uint8_t {
  InsertRecord = 1,
  ChangeRecord = 2,
  DeleteRecord = 3,
  SelectRecord = 4,
  ViewRecord = 6,
};
enum ResponseCode : uint8_t { RequestCompleted = 1, RequestCancelled = 2 };

extern thread_local uint8_t Request_Code;
extern thread_local uint8_t Response_Code;
extern thread_local int32_t Navigation_Request;

struct RuntimeHooks {
  void (*thread_start)() = nullptr;  // after the thread's values are set up
  void (*thread_end)() = nullptr;
  // Thread-lock hooks: the runtime's own locking goes through them when installed.
  void (*lock)() = nullptr;
  void (*unlock)() = nullptr;
  bool (*is_locked)() = nullptr;
};

void install_runtime_hooks(const RuntimeHooks& hooks);
const RuntimeHooks& runtime_hooks();

// The application icon windows take when they have none of their own.
void set_application_icon(std::string_view icon);
std::string application_icon();

// This thread's number (0 until begin_thread ran on it).
int thread_number();

// Thread start and end as the runtime does them: number the thread (the first thread to begin is
// 1), reset its codes, run the start hook; and the end hook, after which the thread's window
// runtime sends its last changes and tells the presenter the thread ended. A procedure thread
// calls these around its procedure; start-up calls them on thread 1.
void begin_thread();
void end_thread();

// --- Procedure threads ---------------------------------------------------------------------
// A procedure: runs on its thread with that thread's codes and data-file managers.
using Procedure = std::function<void()>;

// Stacks are at least this big, whatever is asked: the system's stack sizes were measured for
// another runtime.
inline constexpr size_t kMinimumStackBytes = size_t{8} << 20;

// Runs `procedure` on a new thread with a stack of max(stack_bytes, kMinimumStackBytes), between
// begin_thread() and end_thread(). Answers the new thread's number, or 0 when the thread could
// not be made. Returns at once; the thread runs beside the caller.
int start(Procedure procedure, size_t stack_bytes);

// Named procedures, for starting one by name (the frame, the scripted user). A name is matched
// without regard to letter case; registering a name again replaces its procedure.
void register_procedure(std::string_view name, Procedure procedure);
bool procedure_registered(std::string_view name);
// The procedure registered under `name` (empty when none): for calling a procedure of another
// part of the program on this thread, as a form calls a lookup.
Procedure find_procedure(std::string_view name);
std::vector<std::string> registered_procedures();
// Procedure threads that may run at once; start() answers 0 beyond them.
inline constexpr int kMaxProcedureThreads = 64;
// Starts the procedure registered under `name`; 0 when there is none (or no thread).
int start(std::string_view name, size_t stack_bytes);

// Started threads whose procedure has not returned yet.
int running_procedure_threads();
// Waits until every started thread has ended and joins them. False when some still run when
// `timeout` has passed (they go on running).
bool join_procedure_threads(std::chrono::milliseconds timeout);

// Posts CloseDown to the top window of every thread (the program is ending); each window's
// procedure may refuse.
void close_down_all_windows();
// Every open window of the program and the thread that owns it, in the order opened.
std::vector<std::pair<uint32_t, int>> open_windows();
// Posts `event` to the newest open window of procedure thread `thread` (the report manager told
// that a design it started has ended); false when the thread has no window open.
struct Event;
bool post_to_thread(int thread, const Event& event);
// Closes every other thread's windows, top window first, round by round, as the frame does
// before the program ends. Answers false as soon as a window refuses (it is still open while
// its thread waits for input with nothing to do) or `timeout` passes; true when no other
// thread has a window open and the started threads have ended.
bool close_down_other_threads(std::chrono::milliseconds timeout);
// Ends every event loop now, on every thread: accept() closes its window and answers false,
// waiting dialogs answer as cancelled, and so until every started thread has ended (or `timeout`
// has passed). Answers whether they all ended. For tests and a last resort at exit.
bool end_all_procedures(std::chrono::milliseconds timeout);
// The user is gone for good (a session's client disconnected): as end_all_procedures, but for
// the rest of the process, so that a window opened later (the frame after the start's
// questions) closes too. Waits up to `timeout` for the started threads; whether they ended.
bool end_for_good(std::chrono::milliseconds timeout);

}  // namespace tarnuvo::ui
