#include "app/program.h"

#include <atomic>
#include <cstdio>

#include "app/main_frame.h"
#include "app/preferences.h"
#include "app/splash.h"
#include "app/thread_lock.h"
#include "catalogs/procedures.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "import/import_procedures.h"
#include "platform/data/error_manager.h"
#include "platform/report/printer.h"
#include "platform/shell/shell.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "printing/print_procedures.h"
#include "printing/report_data.h"
#include "printing/report_manager.h"
#include "printing/shipped_layouts.h"
#include "projects/projects.h"
#include "sales/invoices/procedures.h"
#include "sales/quotes/procedures.h"
#include "ui_common/window_behaviours.h"

namespace tarnuvo::app {
namespace {
std::atomic<ProcessGlobals*> g_globals{nullptr};
}  // namespace

ProcessGlobals::ProcessGlobals(int argc, char** argv) : GlobalNetManager(argc, argv) {
  printing::Construct_Report_Globals();
  g_globals.store(this);
}

ProcessGlobals::~ProcessGlobals() {
  set_global_fuzzy_matcher(nullptr);
  g_globals.store(nullptr);
}

ProcessGlobals* process_globals() { return g_globals.load(); }

void Init_Thread_Dictionary() {
  reset_thread_lock_state();
  // Thread 1 builds its managers in the entry sequence, after the settings are read.
  if (ui::thread_number() != 1) dictionary::Init_Dictionary();
}

void Kill_Thread_Dictionary() {
  dictionary::Kill_Dictionary();
  data::GlobalErrorManager.forget_thread();
}

void Program_Entry(ProcessGlobals& g, const MainProcedure& main) {
  // 1. The error manager keeps thread 1's status from here on; its messages go to the presenter.
  data::GlobalErrorManager.ClearErrors();
  data::GlobalErrorManager.set_sink(std::make_shared<ui::PresenterMessageSink>());
  // 2. Thread-lock hooks (with the thread hooks) in the runtime.
  set_global_thread_lock(&g.GlobalThreadLock);
  ui::RuntimeHooks hooks = ui::runtime_hooks();
  hooks.lock = &ThreadLockHook;
  hooks.unlock = &ThreadUnlockHook;
  hooks.is_locked = &ThreadLockedHook;
  ui::install_runtime_hooks(hooks);
  // 3. The fuzzy matcher: ignore case, not whole words only.
  g.GlobalFuzzyMatcher.set_options(FuzzyOptions{.ignore_case = true, .whole_words = false});
  set_global_fuzzy_matcher(&g.GlobalFuzzyMatcher);
  // 4. The settings file and the preserved globals.
  g.GlobalIniManager = std::make_unique<IniFile>(kSettingsFile);
  GLO.FetchPreserved(*g.GlobalIniManager);
  const bool settings_refused = !g.GlobalIniManager->readable();
  if (settings_refused) {
    data::GlobalErrorManager.SetFile(kSettingsFile);
    data::GlobalErrorManager.SetErrors(storage::kDriverError, g.GlobalIniManager->last_error());
    data::GlobalErrorManager.ThrowAt(data::Msg_OpenFailed, data::Level::Notify);
  }
  // 5. Thread 1's data-file managers; no file is opened.
  dictionary::Init_Dictionary();
  // The shipped report layouts (and the first quotation theme) into the data folder.
  printing::Install_Shipped_Layouts();
  // 6-7. The thin-client kit; in server mode the client's presenter must be up, else the
  // frame does not run.
  const bool client_up = g.GlobalNetManager.Start("2.2", 0) == 0;
  if (g.GlobalNetManager.ACTIVE) {
    // Nothing opens on the server: a link goes to the client's desktop, a file is refused.
    shell::set_opener([](const std::string& url) {
      ui::open_url(url);
      return true;
    });
    shell::set_file_opener([](const std::string& path) {
      std::fprintf(stderr, "tarnuvo session: not opened on the server: %s\n", path.c_str());
      return false;
    });
    g.GlobalNetManager.SetDefaultTabStyle(2);
    g.GlobalNetManager.SetDefaultListboxHeaderColors(
        {1, -1, 0xDADADA, 0xDADADA, 0xFFFFFF, 0x808080, 0, 0xDADADA, 0});
  }
  // 8-9. Application icon; the report designer's style object to the report engine.
  ui::set_application_icon("velmarind.ico");
  report::FRB.STYLECLASS.store(&g.GlobalReportStyle);
  // 11. The frame.
  if (!client_up) {
    // No client: nothing to show the frame to.
  } else if (main) {
    main(g.GlobalNetManager);
  } else {
    Main(g.GlobalNetManager, g.GlobalBackupManager);
  }
  // 12. The preserved globals back to the settings file; not to one refused at the start (that
  // was said then, once, and what is in its place stays as it is).
  if (!settings_refused && !GLO.UpdatePreserved(*g.GlobalIniManager)) {
    data::GlobalErrorManager.SetFile(kSettingsFile);
    data::GlobalErrorManager.SetErrors(storage::kDriverError, g.GlobalIniManager->last_error());
    data::GlobalErrorManager.ThrowAt(data::Msg_CreateFailed, data::Level::Notify,
                                     "The settings could not be saved.");
  }
  // 14. Release the settings file and the matcher.
  g.GlobalIniManager.reset();
  report::FRB.STYLECLASS.store(nullptr);
}

int run_program(int argc, char** argv, const MainProcedure& main) {
  ui::RuntimeHooks hooks;
  hooks.thread_start = &Init_Thread_Dictionary;
  hooks.thread_end = &Kill_Thread_Dictionary;
  ui::install_runtime_hooks(hooks);
  ProcessGlobals globals(argc, argv);
  catalogs::register_catalog_procedures();
  sales::register_quote_procedures();
  sales::register_quote_line_procedures();
  sales::register_invoice_form_procedures();
  sales::register_invoicing_procedures();
  import::register_import_procedures();
  ui::register_procedure("Print_Quotations", [] { printing::Print_Quotations(); });
  ui::register_procedure("Print_Invoice", [] { printing::Print_Invoice(); });
  ui::register_procedure("Project", [] { printing::Project(); });
  ui::register_procedure("Print_Setup", &report::Print_Setup);
  printing::register_report_procedures();
  projects::register_project_procedures();
  ui::register_procedure("Preferences", &Preferences);
  ui::register_procedure("Splash", &Splash);
  // The focus highlight and the mouse wheel, on every window.
  ui_common::install_window_behaviours();
  ui::begin_thread();  // thread 1
  Program_Entry(globals, main);
  ui::end_thread();
  return 0;
}

}  // namespace tarnuvo::app
