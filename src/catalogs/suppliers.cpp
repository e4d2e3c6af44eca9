#include "catalogs/suppliers.h"

#include <string>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/project_reports.h"
#include "catalogs/supplier_form.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

using data::Level;

void Suppliers() {
  const auto files = files_or_cancel("Suppliers");
  if (!files) return;
  const auto [relation, file] = (*files)[0];

  ui::Window w("Suppliers", "Suppliers");
  int list = w.list("?BROWSE:1", {ui::Column{.header = "Name", .width = 200, .picture = "@s100"},
                                  ui::Column{.header = "Contact", .width = 200, .picture = "@s100"},
                                  ui::Column{.header = "Address", .width = 140, .picture = "@s255"},
                                  ui::Column{.header = "Note", .width = 120, .picture = "@s100"}});
  const ui::ListButtons buttons = declare_record_buttons(w);
  const int close = declare_close_button(w);
  declare_fuzzy_group(w);

  ListWindow manager(w, "Suppliers");
  manager.AddFile(*relation);
  manager.AddCalledProcedure([file, relation] {
    // A new supplier is reserved here, under the next number, before its form opens.
    const bool insert = ui::Request_Code == ui::InsertRecord;
    if (insert && file->PrimeRecord() != Level::Benign) {
      answer_cancelled();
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
  set_up_list(browser, buttons, 1,
              ui::FuzzySearch{
                  .query_name = "FuzzyQuery11", .order = kSupplierFuzzyOrder, .tie_key = name_key},
              "Suppliers");
  manager.AttachList(browser, buttons.select, close);
  manager.Run();
}

void Update_Suppliers() { run_supplier_form(); }

void Update_Project_Reports() { run_project_report_form(); }

void Insert_Named_Supplier() {
  // Found by name, as the frame and the scripted user find it (a test may stand in for it).
  const ui::Procedure update = ui::find_procedure("Update_Suppliers");
  const FileManagers suppliers = managers_of("Suppliers");
  if (!update || !suppliers.found()) {
    answer_cancelled();
    return;
  }
  const std::string typed =
      data::get_field_text(suppliers.file->def(), suppliers.file->buffer(), "SUP:Name")
          .value_or("");
  // Primed, numbered and named by the text typed in one write.
  data::FileManager& fm = *suppliers.file;
  if (fm.PrimeRecord([&] { data::set_field_text(fm.def(), fm.buffer(), "SUP:Name", typed); }) !=
      Level::Benign) {
    answer_cancelled();
    return;
  }
  update();
  // A supplier the form did not keep must not stay behind under its reserved number.
  if (ui::Response_Code != ui::RequestCompleted && suppliers.file->primed()) {
    suppliers.relation->CancelAutoInc();
  }
}

void register_supplier_procedures() {
  ui::register_procedure("Suppliers", &Suppliers);
  ui::register_procedure("Update_Suppliers", &Update_Suppliers);
  ui::register_procedure("Update_Project_Reports", &Update_Project_Reports);
}

}  // namespace tarnuvo::catalogs
