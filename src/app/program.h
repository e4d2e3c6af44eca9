// The program's life: the process-wide objects, the entry sequence on thread 1, and shutdown.
//
// run_program constructs the process-wide objects (ProcessGlobals), runs Program_Entry on the
// calling thread as thread 1, runs thread 1's end, and destroys the objects in reverse order.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "dictionary/globals.h"
#include "platform/backup/backup_manager.h"
#include "platform/core/fuzzy.h"
#include "platform/core/ini.h"
#include "platform/report/report_style.h"
#include "platform/thinclient/net_manager.h"

namespace tarnuvo::app {

// The process-wide objects, constructed in this order and destroyed in reverse. The error
// manager is the data layer's GlobalErrorManager, which lives for the whole process.
struct ProcessGlobals {
  ProcessGlobals(int argc, char** argv);
  ~ProcessGlobals();
  ProcessGlobals(const ProcessGlobals&) = delete;
  ProcessGlobals& operator=(const ProcessGlobals&) = delete;

  thinclient::NetManager GlobalNetManager;
  std::recursive_mutex GlobalThreadLock;
  report::GlobalReportStyle GlobalReportStyle;
  backup::BackupManager GlobalBackupManager;
  FuzzyMatcher GlobalFuzzyMatcher;
  // Opened by the entry sequence on ".\Tarnuvo.INI", released at its end.
  std::unique_ptr<IniFile> GlobalIniManager;
};

// The objects of the running process; nullptr outside run_program.
ProcessGlobals* process_globals();

using ::tarnuvo::kSettingsFile;

// The frame's procedure: `Main` in the program; the scripted-user tool puts its own in its place.
using MainProcedure = std::function<void(thinclient::NetManager&)>;

// The entry sequence: returns when the program is to end. An empty `main` runs `Main`.
void Program_Entry(ProcessGlobals& globals, const MainProcedure& main = {});

// The thread-start and thread-end hooks installed in the runtime.
void Init_Thread_Dictionary();
void Kill_Thread_Dictionary();

// Runs the whole program in the current folder; answers the process exit status.
int run_program(int argc, char** argv, const MainProcedure& main = {});

}  // namespace tarnuvo::app
