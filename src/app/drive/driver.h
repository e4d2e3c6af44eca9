// The scripted user: plays one script against the program running with the headless presenter,
// in the current folder (the data folder), and reports the first line that does not hold.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/drive/script.h"

namespace tarnuvo::drive {

struct Outcome {
  bool passed = true;
  std::string failure;  // "FAIL file:line: <line> -- <what was seen>"
  std::string output;   // what `dump` printed
};

// Runs `script` in this process: starts the program when a line first needs it and ends it
// when the script ends. Every wait is bounded by `timeout`. Call once per process.
// `progress` (optional) runs after each line, so that a watcher can tell a script that hangs.
Outcome run_script(const Script& script, std::chrono::milliseconds timeout,
                   const std::function<void()>& progress = {});

// Where the program runs. By default in this process; otherwise in a server session, this tool
// being its client: through a listener the tool starts in the data folder (with a test user and
// the pinned fingerprint), or through one given. Set-up verbs and the data-file verbs (`add`,
// `expect record`) act on the data folder here; `start P` presses the frame's entry for P.
struct Remote {
  bool through_server = false;
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
  std::string fingerprint;
  bool active() const { return through_server || port != 0; }
};
void set_remote(const Remote& remote);

// Test hook: runs on the program's thread before the program starts (a scenario-only build
// uses it to make a start hang).
extern void (*g_program_start_hook)();

}  // namespace tarnuvo::drive
