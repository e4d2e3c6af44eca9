// The scripted user: plays one script against the program running with the headless presenter,
// in the current folder (the data folder), and reports the first line that does not hold.
#pragma once

#include <chrono>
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

// Test hook: runs on the program's thread before the program starts (a scenario-only build
// uses it to make a start hang).
extern void (*g_program_start_hook)();

}  // namespace tarnuvo::drive
