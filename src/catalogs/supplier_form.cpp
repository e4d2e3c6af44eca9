#include "catalogs/supplier_form.h"

#include <array>
#include <memory>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/suppliers.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

using data::Level;

namespace {

struct Entry {
  const char* control;
  const char* field;
  const char* picture;  // empty: the multi-line address box
  const char* prompt;
};

// The supplier's data, in tab order. Each entry is as wide as its stored field, so opening and
// saving a supplier never cuts what is stored (a 100-character fax, a long e-mail address).
constexpr std::array<Entry, 10> kEntries{{
    {"?SUP:NAME", "SUP:Name", "@s254", "Name:"},
    {"?SUP:CONTACT", "SUP:Contact", "@s99", "Contact:"},
    {"?SUP:TAX_ID", "SUP:TAX_ID", "@s24", "TAX ID:"},
    {"?SUP:ADDRESS", "SUP:Address", "", "Address:"},
    {"?SUP:NOTE", "SUP:Note", "@s100", "Note:"},
    {"?SUP:EMAIL", "SUP:Email", "@s254", "Email:"},
    {"?SUP:SITE", "SUP:Site", "@s254", "Site:"},
    {"?SUP:PHONE", "SUP:Phone", "@s19", "Phone:"},
    {"?SUP:PHONE2", "SUP:Phone2", "@s19", "Phone:"},
    {"?SUP:FAX", "SUP:Fax", "@s100", "Fax:"},
}};

}  // namespace

void declare_supplier_form(ui::Window& w) {
  w.sheet("?CURRENTTAB", [&w] {
    w.tab("?TAB:1", "&1) Supplier's Info", [&w] {
      for (const Entry& e : kEntries) {
        w.prompt(std::string(e.control) + ":Prompt", e.prompt);
        if (*e.picture == '\0') {
          w.text(e.control, 4);
        } else {
          w.entry(e.control, e.picture);
        }
      }
    });
    w.tab("?TAB1", "&2) Project Reports", [&w] {
      w.list("?LIST", {ui::Column{.header = "Report", .width = 120, .picture = "@s254"},
                       ui::Column{.header = "Description", .width = 200, .picture = "@s254"}});
      w.button("?INSERT", "").icon("ab.png").tooltip("Insert a Record");
      w.button("?CHANGE", "").icon("cb.png").tooltip("Change the Record");
      w.button("?DELETE", "").icon("db.png").tooltip("Delete the Record");
    });
  });
  declare_form_buttons(w);
}

SupplierForm::SupplierForm(ui::Window& w, data::RelationManager& suppliers,
                           data::RelationManager& reports)
    : FormWindow(w, "Update_Suppliers", suppliers),
      reports_(*this, w.id_of("?LIST"), reports.file()) {
  AddFile(reports);
  FirstField = w.id_of("?SUP:NAME");
  OkControl = w.id_of("?OK");
  CancelControl = w.id_of("?CANCEL");
  for (const Entry& e : kEntries) {
    int control = w.id_of(e.control);
    BindField(control, e.field);
    AddHistoryField(control, e.field);
  }

  // The rows of this supplier: PROREP:ID = SUP:ID, read when the list resets.
  const storage::FileDef& def = reports.file().def();
  const int id_field = data::find_field(def, "PROREP:ID");
  const int key = reports.file().key_index("PROREP:Project_Reports_Supplier_ID_key");
  ui::KeyRange range;
  range.components = 1;
  range.low = [&def, id_field](unsigned char* record) {
    data::set_field_integer(def.fields[static_cast<size_t>(id_field)], record, SUP.ID);
  };
  reports_.AddColumn(
      {.header = "Report", .width = 120, .picture = "@s254", .field = "PROREP:REPORT"});
  reports_.AddColumn(
      {.header = "Description", .width = 200, .picture = "@s254", .field = "PROREP:DESCRIPTION"});
  reports_.AddSortOrder(ui::SortOrder::by_key(key, std::move(range)));
  reports_.SetButtons(
      {.insert = w.id_of("?INSERT"), .change = w.id_of("?CHANGE"), .remove = w.id_of("?DELETE")});
  reports_.SetUpdateProcedure(1);
  reports_.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile), "Update_Suppliers");
  AddItem(reports_);
  AddCalledProcedure(
      [] {
        // A new row belongs to the supplier on the form.
        if (ui::Request_Code == ui::InsertRecord) {
          const data::FileManager* fm = dictionary::FileManager_of("Project_Reports");
          if (fm != nullptr) data::clear_record(fm->def(), fm->buffer());
          PROREP.ID = SUP.ID;
        }
        Update_Project_Reports();
      },
      /*child_form=*/true);
}

Level SupplierForm::InitLists() { return reports_.Init(); }

Level SupplierForm::PrimeFields() {
  data::FileManager& fm = Primary.file();
  if (Request == ui::InsertRecord && fm.primed()) {
    // The caller reserved the new record and filled in what it knows: edit it as it stands.
    // Priming again would reserve a second record and orphan the first.
    Request = ui::ChangeRecord;
    Level l = FormWindow::PrimeFields();
    Request = ui::InsertRecord;
    return l;
  }
  if (Request == ui::InsertRecord) {
    caller_name_ = data::get_field_text(fm.def(), fm.buffer(), "SUP:Name").value_or("");
  }
  return FormWindow::PrimeFields();
}

void SupplierForm::PrimeNewFields() {
  // A drop-down list's typed name survives the priming.
  data::FileManager& fm = Primary.file();
  data::set_field_text(fm.def(), fm.buffer(), "SUP:Name", caller_name_);
}

void SupplierForm::InitOpened() {
  FormWindow::InitOpened();
  // The record was primed after the rows' list first read: read it for this supplier's number.
  reports_.ResetFromTop();
}

uint8_t run_supplier_form() {
  const auto files = files_or_cancel("Suppliers", "Project_Reports");
  if (!files) return ui::RequestCancelled;
  data::RelationManager* suppliers = (*files)[0].relation;
  data::RelationManager* reports = (*files)[1].relation;
  ui::Window w("Update_Suppliers", "Suppliers");
  declare_supplier_form(w);
  SupplierForm form(w, *suppliers, *reports);
  return form.Run();
}

}  // namespace tarnuvo::catalogs
