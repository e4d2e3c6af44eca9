#include "catalogs/suppliers.h"

#include <memory>
#include <string>

#include "catalogs/project_reports.h"
#include "catalogs/supplier_form.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

// Where the lists keep their formats in local mode.
constexpr const char* kFormatsFile = "Tarnuvo.INI";

class SupplierListWindow : public ui::WindowManagerClass {
 public:
  explicit SupplierListWindow(ui::Window& window) : WindowManagerClass(window, "Suppliers") {}

  ui::ListBrowser* List = nullptr;
  int SelectButton = 0;
  int CloseButton = 0;

  Level InitLists() override {
    Level l = List->Init();
    if (window().valid(SelectButton)) window().at(SelectButton).hidden = !List->lookup();
    return l;
  }

  Level HandleAccepted() override {
    if (event().control != 0 && event().control == CloseButton) {
      Response = List->lookup() ? ui::RequestCancelled : ui::RequestCompleted;
      window().post(ui::EventCode::CloseWindow);
      return Level::Notify;
    }
    return Level::Benign;
  }
};

}  // namespace

void Suppliers() {
  data::RelationManager* relation = dictionary::RelationManager_of("Suppliers");
  data::FileManager* file = dictionary::FileManager_of("Suppliers");
  if (relation == nullptr || file == nullptr) {
    ui::Request_Code = 0;
    ui::Response_Code = ui::RequestCancelled;
    return;
  }

  ui::Window w("Suppliers", "Suppliers");
  int list = w.list("?BROWSE:1", {ui::Column{.header = "Name", .width = 200, .picture = "@s100"},
                                  ui::Column{.header = "Contact", .width = 200, .picture = "@s100"},
                                  ui::Column{.header = "Address", .width = 140, .picture = "@s255"},
                                  ui::Column{.header = "Note", .width = 120, .picture = "@s100"}});
  int select = w.button("?SELECT:2", "").icon("sb.png").tooltip("Select the Record");
  int view = w.button("?VIEW:3", "").icon("vb.png").tooltip("View Record");
  int insert = w.button("?INSERT:4", "").icon("ab.png").tooltip("Insert a Record");
  int change = w.button("?CHANGE:4", "").icon("cb.png").tooltip("Change the Record");
  int remove = w.button("?DELETE:4", "").icon("db.png").tooltip("Delete the Record");
  int close = w.button("?CLOSE", "").icon("xb.png").tooltip("Close Window");
  w.group("?FUZZYGROUP", "", [&w] {
    w.entry("?FUZZYQUERY", "@S255");
    w.button("?FUZZYGO", "").icon("searchb.png");
    w.button("?FUZZYCLEAR", "").icon("cancelsb.png");
  });

  SupplierListWindow manager(w);
  manager.AddFile(*relation);
  manager.AddCalledProcedure([file, relation] {
    // A new supplier is reserved here, under the next number, before its form opens.
    const bool insert = ui::Request_Code == ui::InsertRecord;
    if (insert && file->PrimeRecord() != Level::Benign) {
      ui::Request_Code = 0;
      ui::Response_Code = ui::RequestCancelled;
      return;
    }
    Update_Suppliers();
    // A form that ended without taking the reserved record (it could not open) leaves none.
    if (insert && ui::Response_Code != ui::RequestCompleted && file->primed()) {
      relation->CancelAutoInc();
    }
  });

  ui::ListBrowser browser(manager, list, *file);
  const int name_key = file->key_index("SUP:Supplier_Name_Key");
  browser.AddColumn({.header = "Name", .width = 200, .picture = "@s100", .field = "SUP:Name"});
  browser.AddColumn(
      {.header = "Contact", .width = 200, .picture = "@s100", .field = "SUP:Contact"});
  browser.AddColumn(
      {.header = "Address", .width = 140, .picture = "@s255", .field = "SUP:Address"});
  browser.AddColumn({.header = "Note", .width = 120, .picture = "@s100", .field = "SUP:Note"});
  browser.AddSortOrder(ui::SortOrder::by_key(name_key));
  browser.SetStepLocator(0);
  browser.SetButtons(
      {.select = select, .view = view, .insert = insert, .change = change, .remove = remove});
  browser.SetUpdateProcedure(1);
  browser.SetFuzzySearch(
      {.query_name = "FuzzyQuery11", .order = kSupplierFuzzyOrder, .tie_key = name_key});
  browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile), "Suppliers");
  manager.List = &browser;
  manager.SelectButton = select;
  manager.CloseButton = close;
  manager.AddItem(browser);
  manager.Run();
}

void Update_Suppliers() { run_supplier_form(); }

void Update_Project_Reports() { run_project_report_form(); }

void register_supplier_procedures() {
  ui::register_procedure("Suppliers", &Suppliers);
  ui::register_procedure("Update_Suppliers", &Update_Suppliers);
  ui::register_procedure("Update_Project_Reports", &Update_Project_Reports);
}

}  // namespace tarnuvo::catalogs
