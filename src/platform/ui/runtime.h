// The runtime's per-thread values and the hooks the program installs in it.
//
// Every procedure thread (thread 1 included) runs the thread-start hook before its procedure and
// the thread-end hook after it; the program's hooks build and tear down that thread's data-file
// managers. Thread numbers start at 1 for the thread that runs start-up and the frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// 1), reset its codes, run the start hook; and the end hook. A procedure thread calls these
// around its procedure; start-up calls them on thread 1.
void begin_thread();
void end_thread();

}  // namespace tarnuvo::ui
