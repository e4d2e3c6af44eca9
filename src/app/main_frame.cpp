#include "app/main_frame.h"

#include <chrono>
#include <string>
#include <vector>

#include "app/program.h"
#include "dictionary/dictionary.h"
#include "dictionary/globals.h"
#include "import/convert_files.h"
#include "platform/core/casefold.h"
#include "platform/data/data_changed.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::app {
namespace {

using data::Level;

constexpr size_t kStack = 25000;
constexpr int kBackupManagerKey = 578;  // Ctrl+B
constexpr int kBackupNowKey = 590;      // Ctrl+N

// The menu items that start a procedure, by equate.
struct Starter {
  const char* equate;
  const char* procedure;
};
constexpr Starter kMenuStarters[] = {
    {"?PRINTSETUP", "Print_Setup"},
    {"?CURRENCIES", "Currencies"},
    {"?TERMS", "Terms"},
    {"?PAYMENT_METHODS_MENU", "Payment_Methods"},
    {"?UNITS", "Units"},
    {"?QUOTATIONS_REPORT_THEMES", "Quotations_Report_Themes"},
    {"?CUSTOMIZE_REPORTS", "Report_Manager"},
    {"?PREFERENCES", "Preferences"},
    {"?IMPORT_PRODUCT_DATA", "Start_Import_Product_Data"},
    {"?IMPORT_CUSTOMER_DATA", "Start_Import_Customer_Data"},
    {"?ABOUT", "Splash"},
};

struct ToolButton {
  const char* equate;
  const char* picture;
  const char* tooltip;
  const char* procedure;
};
constexpr ToolButton kToolButtons[] = {
    {"?PRODUCTS_BUTTON", "My_Products.jpg", "Products", "Products"},
    {"?QUOTATIONS", "quotations.jpg", "Quotations", "Quotations"},
    {"?CUSTOMERS", "customers.jpg", "Customers", "Customers"},
    {"?INVOICING", "invoicing.jpg", "Invoicing", "Invoicing"},
    {"?SUPPLIERS", "my_suppliers.jpg", "Suppliers", "Suppliers"},
    {"?PROJECTS", "projects.jpg", "Projects", "Projects"},
};

// The backed-up files and their keys, in the order they are registered; every other data file
// of the dictionary follows them.
struct BackedUp {
  const char* label;
  std::vector<const char*> keys;
};
const std::vector<BackedUp>& backed_up_files() {
  static const std::vector<BackedUp> files = {
      {"Customers",
       {"Customer_ID_Key", "Customer_Name_Key", "Customer_TAXID_Key", "Customer_Address_Key",
        "Customer_Searching_Key"}},
      {"Products", {"Product_ID_Key", "Product_Product_Code_Key"}},
      {"KitDetails", {"Kit_Product_Code_Key", "Product_ID_Key", "Product_Product_Code_Key"}},
      {"Quotes",
       {"Customer_Name_Key", "Customer_TAXID_Key", "Customer_Address_Key", "Customer_Searching_Key",
        "Quote_Number_Key", "Quotes_Invoice_Number_Key", "Quotes_Project_Number_Key"}},
      {"Quote_Details", {"Quote_Number_Key", "Quote_Detail_Transaction_ID_Key"}},
      {"Pictures", {"Picture_ID_Key", "Product_ID_Pictures_Key"}},
      {"Units", {"Units_Key"}},
      {"Terms", {"Terms_Key"}},
      {"Shipping_Address", {"Shipping_Address_ID_Key"}},
      {"SIE::Job", {"PrimaryKey", "ProcNameKey", "ProcUsedKey"}},
      {"SIE::JobField", {"PrimaryKey", "JobKey"}},
  };
  return files;
}

// A key's name without its prefix: "CUS:Customer_ID_Key" -> "Customer_ID_Key".
std::string bare_key_name(const std::string& name) {
  size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

void register_backup_files(backup::BackupManager& kit) {
  std::vector<std::string> physical_done;
  auto add = [&](const storage::FileDef& file) {
    for (const auto& p : physical_done)
      if (p == file.physical_name) return;
    physical_done.push_back(file.physical_name);
    // A restored copy may have the current layout or an earlier one the conversion knows.
    std::vector<storage::FileDef> layouts;
    for (const storage::FileDef* d : dictionary::layouts(file.label)) layouts.push_back(*d);
    if (layouts.empty()) layouts.push_back(file);
    kit.AddFile(file.physical_name, std::move(layouts));
    return;
  };
  for (const BackedUp& b : backed_up_files()) {
    const data::LabelDef* label = dictionary::find_label(b.label);
    if (label == nullptr || label->file == nullptr) continue;
    size_t before = physical_done.size();
    add(*label->file);
    if (physical_done.size() == before) continue;
    for (const char* key : b.keys) {
      for (size_t k = 0; k < label->file->keys.size(); ++k) {
        if (fold_case(bare_key_name(label->file->keys[k].name)) == fold_case(key)) {
          kit.AddKey(key, static_cast<int>(k) + 1);
          break;
        }
      }
    }
  }
  // Every other data file too: a restore must bring back invoices with their quotations.
  for (const data::LabelDef& label : dictionary::labels()) {
    if (label.file == nullptr || !label.alias_of.empty()) continue;
    size_t before = physical_done.size();
    add(*label.file);
    if (physical_done.size() == before) continue;
    for (size_t k = 0; k < label.file->keys.size(); ++k)
      kit.AddKey(bare_key_name(label.file->keys[k].name), static_cast<int>(k) + 1);
  }
}

// Windows of the program other than the frame's (thread 1) and the asking thread's (the
// backup manager's).
int other_open_windows() {
  int n = 0;
  const int me = ui::thread_number();
  for (const auto& [window, thread] : ui::open_windows())
    if (thread != 1 && thread != me) ++n;
  return n;
}

class MainFrame : public ui::WindowManagerClass {
 public:
  MainFrame(ui::Window& w, thinclient::NetManager& net, backup::BackupManager& kit)
      : WindowManagerClass(w, "Main"), net_(net), kit_(kit) {}

  Level Init() override {
    Level rv = WindowManagerClass::Init();
    if (rv != Level::Benign) return rv;
    kit_.Init("DataBackup.isam");
    kit_.SetTitle("Backup Manager");
    kit_.SetHeader("Backup of Quotations");
    kit_.SetChangedFlag(&DataChangedFlag);
    kit_.SetOpenWindowCounter(&other_open_windows);
    // The two items of the Backups submenu come at run time, at its end.
    ui::Window& w = window();
    w.begin(w.id_of("?BACKUPS_MENU"));
    backup_manager_ = w.menu_item("?BACKUP_MANAGER", "&Backup Manager\tCtrl+B");
    backup_now_ = w.menu_item("?BACKUP_NOW", "&Backup Now!\tCtrl+N");
    w.end();
    return Level::Benign;
  }

  void SetAlertKeys() override {
    // The frame has no Enter-as-Tab: only its own keys.
    window().unalert(ui::key::Enter);
    window().alert(kBackupManagerKey);
    window().alert(kBackupNowKey);
  }

  Level TakeEvent() override {
    const ui::Event& e = event();
    if ((e.code == ui::EventCode::Accepted && e.control == backup_manager_ && e.control != 0) ||
        (e.code == ui::EventCode::AlertKey && e.key == kBackupManagerKey)) {
      kit_.OpenManager();
      return Level::Notify;
    }
    if ((e.code == ui::EventCode::Accepted && e.control == backup_now_ && e.control != 0) ||
        (e.code == ui::EventCode::AlertKey && e.key == kBackupNowKey)) {
      kit_.BackupNow();
      return Level::Notify;
    }
    return WindowManagerClass::TakeEvent();
  }

  Level HandleAccepted() override {
    const ui::Window& w = window();
    const int c = event().control;
    for (const Starter& s : kMenuStarters)
      if (c == w.id_of(s.equate)) start_procedure(s.procedure);
    if (c == w.id_of("?EXIT")) window().post(ui::EventCode::CloseWindow);
    for (const ToolButton& b : kToolButtons) {
      if (c != w.id_of(b.equate)) continue;
      std::string name = b.procedure;
      if (name == "Products" && GLO.server_mode()) name = "Products_Server";
      start_procedure(name);
    }
    return Level::Benign;
  }

  Level HandleWindowEvent() override {
    Level rv = WindowManagerClass::HandleWindowEvent();
    if (rv != Level::Benign) return rv;
    if (event().code != ui::EventCode::OpenWindow) return Level::Benign;
    if (GLO.Max_Main() == 1) window().set_maximized();
    GLO.set_Mode(net_.ACTIVE ? "SERVER" : "LOCAL");
    if (GLO.local_mode()) {
      window().flush();
      // The about window beside the frame, on a thread of its own as from Help: the frame
      // takes the user's first click at once instead of waiting, greyed, until it closes.
      start_procedure("Splash");
    }
    if (GLO.server_mode()) window().set_maximized();
    if (kit_.BackupDueAtStart()) kit_.BackupAtStart();
    return Level::Benign;
  }

  // Every other thread's windows close first (each may refuse, which keeps the program
  // running) and their threads end; only then does the frame close.
  Level HandleCloseRequest() override {
    window().flush();
    if (!ui::close_down_other_threads(std::chrono::minutes(10))) return Level::Notify;
    return Level::Benign;
  }

  Level Kill() override {
    Level rv = WindowManagerClass::Kill();
    kit_.BackupAtEnd();
    kit_.SaveSettings();
    return rv;
  }

 private:
  thinclient::NetManager& net_;
  backup::BackupManager& kit_;
  int backup_manager_ = 0;
  int backup_now_ = 0;
};

// The frame's window: menus, toolbar and wallpaper.
void declare_frame(ui::Window& w) {
  w.set_frame();
  w.set_wallpaper(".\\Wallpaper.jpg");
  w.menu("?FILEMENU", "&File", [&] {
    w.menu_item("?PRINTSETUP", "&Print Setup ...").tooltip("Setup printer");
    w.menu_item("?SEPARATOR1", "-");
    w.menu_item("?EXIT", "E&xit").tooltip("Exit this application");
  });
  w.menu("?EDITMENU", "&Edit", [&] {
    w.menu_item("?CUT", "Cu&t").tooltip("Cut Selection To Clipboard");
    w.menu_item("?COPY", "&Copy").tooltip("Copy Selection To Clipboard");
    w.menu_item("?PASTE", "&Paste").tooltip("Paste From Clipboard");
  });
  w.menu("?MENU_ADMINISTRATOR", "Administrator", [&] {
    w.menu("?CATALOGS", "Catalogs", [&] {
      w.menu_item("?CURRENCIES", "Currencies");
      w.menu_item("?TERMS", "Terms");
      w.menu_item("?PAYMENT_METHODS_MENU", "Payment Methods");
      w.menu_item("?UNITS", "Units");
      w.menu_item("?QUOTATIONS_REPORT_THEMES", "Quotations - Report Themes");
    });
    w.menu_item("?CUSTOMIZE_REPORTS", "Customize Reports");
    w.menu_item("?PREFERENCES", "Preferences");
    w.menu("?BACKUPS_MENU", "Backups");
    w.menu("?IMPORTEXPORT_MENU", "Import / Export", [&] {
      w.menu_item("?IMPORT_PRODUCT_DATA", "Import Product Data");
      w.menu_item("?IMPORT_CUSTOMER_DATA", "Import Customer Data");
    });
  });
  w.menu("?WINDOWMENU", "&Window", [&] {
    w.menu_item("?TILE", "T&ile").tooltip("Arrange multiple opened windows");
    w.menu_item("?CASCADE", "&Cascade").tooltip("Arrange multiple opened windows");
    w.menu_item("?ARRANGE", "&Arrange Icons").tooltip("Arrange the icons for minimized windows");
  });
  w.menu("?HELPMENU", "&Help", [&] { w.menu_item("?ABOUT", "About..."); });
  w.toolbar("?MAINTOOLBAR", [&] {
     for (const ToolButton& b : kToolButtons) w.tool_item(b.equate, b.picture, b.tooltip);
   }).icon("blue_bg.jpg");
}

// A window that a later part of the program fills: until then, an empty window titled with
// the procedure's name.
void empty_window(const std::string& name) {
  ui::Window w(name, name);
  w.open();
  while (w.accept()) {
    const ui::EventCode c = w.event().code;
    if (c == ui::EventCode::CloseWindow || c == ui::EventCode::CloseDown) break;
  }
}

}  // namespace

int start_procedure(const std::string& name) {
  if (ui::procedure_registered(name)) return ui::start(name, kStack);
  return ui::start([name] { empty_window(name); }, kStack);
}

void Main(thinclient::NetManager& net, backup::BackupManager& kit) {
  // Data files of earlier record layouts are converted before anything opens them. Its answer
  // does not keep the frame from opening, except for a file that is not a data file at all:
  // the program does not start on it (the error was shown).
  // A restore a crash interrupted is finished or undone first (and the user told which); its
  // journal may name only the registered files.
  register_backup_files(kit);
  kit.FinishRestore();
  bool stop_start = false;
  import::Convert_Data_Files(1, 1, {}, {}, {}, &stop_start);
  if (stop_start) return;
  ui::Window w("Main", "Tarnuvo");
  declare_frame(w);
  MainFrame frame(w, net, kit);
  frame.Run();
}

std::string frame_entry_for(std::string_view procedure) {
  for (const ToolButton& b : kToolButtons)
    if (procedure == b.procedure ||
        (procedure == "Products_Server" && std::string_view(b.procedure) == "Products"))
      return b.equate;
  for (const Starter& s : kMenuStarters)
    if (procedure == s.procedure) return s.equate;
  return {};
}

}  // namespace tarnuvo::app
