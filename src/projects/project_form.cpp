// The project form Update_Projects: dates with their calendars, the customer by number or
// lookup, the supplier drop-down with its insert procedure, the requirement texts.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/customers.h"
#include "catalogs/procedures.h"
#include "catalogs/suppliers.h"
#include "catalogs/window_buttons.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/form.h"
#include "projects/project_rules.h"
#include "projects/projects.h"

namespace tarnuvo::projects {
namespace {

using data::Level;

// kCustomers is passed to RunCalledProcedure for the customer lookup, and kSuppliers to the
// supplier drop-down. They follow the order in which Update_Projects adds Customers and then
// Insert_Named_Supplier, so that order has to stay as it is.
enum Called : int { kCustomers = 1, kSuppliers = 2 };

// Drops only trailing blanks, so a space-padded field matches typed text. For example "Acme  "
// becomes "Acme", while leading spaces stay.
std::string clipped(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// wire_project_form and Update_Projects set the fields below before Run, and the overrides
// dereference them, so none may be left null. InitLists, for instance, uses SupplierDrop.
class ProjectForm : public ui::FormWindow {
 public:
  ProjectForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Projects", primary) {}

  data::FileManager* CustomersFile = nullptr;
  data::FileManager* SuppliersFile = nullptr;
  data::FileManager* QuotesFile = nullptr;
  data::FileManager* InvoicesFile = nullptr;
  ui::DropInsertList* SupplierDrop = nullptr;
  // These are control ids, compared with the accepted event's control in HandleAccepted.
  int Number = 0, CustomerId = 0, CustomerLookup = 0, SupplierCombo = 0;
  // Texts are the multi-line entries, made read-only in view mode. ViewDisabled holds the
  // calendars, the lookup and the supplier drop-down, which are disabled then.
  std::vector<int> Texts, ViewDisabled;
  std::string SupplierText;  // what the supplier drop-down shows

  // Loads the drop-down's supplier names when the form sets up its lists.
  Level InitLists() override { return SupplierDrop->Load(); }

  Level PrimeFields() override {
    if (Request == ui::DeleteRecord) {
      // Its documents would keep a number that names no project: refused, with their counts.
      const ProjectDocuments docs =
          project_documents(*QuotesFile, *InvoicesFile, PROJ.Project_Number);
      // The delete is refused when any() finds documents, and also when a count is negative. A
      // negative count means that file could not be read, and it gets the read-failure message
      // instead of delete_refusal.
      if (docs.any() || docs.quotations < 0 || docs.invoices < 0) {
        ui::message(docs.any() ? delete_refusal(PROJ.Project_Number, docs)
                               : "The project's quotations and invoices could not be read.",
                    "Delete Project", data::Icon::Exclamation);
        // The request is marked cancelled and Notify is returned before the base class primes the
        // delete.
        Response = ui::RequestCancelled;
        return Level::Notify;
      }
    }
    return FormWindow::PrimeFields();
  }

  void PrimeNewFields() override {
    // A new project starts today, and project_deadline derives the deadline from today and the
    // global DaysBeforeDeadline.
    const int32_t day = today();
    store_date(PROJ.StartDate, day);
    store_date(PROJ.Deadline, project_deadline(day, GLO.DaysBeforeDeadline()));
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    ui::Window& w = window();
    // The number comes from the autonumbering; a changed one would strand its documents.
    w.at(Number).read_only = true;
    if (Request == ui::ViewRecord) {
      for (int id : Texts) w.at(id).read_only = true;
      for (int id : ViewDisabled) w.at(id).disabled = true;
    }
    // The drop-down is bound to SupplierText rather than to a record field, so SupplierText is
    // filled from the trimmed project supplier and then redisplayed.
    SupplierText = clipped(PROJ.Supplier.view());
    w.display(SupplierCombo);
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return FormWindow::HandleAccepted();
    if (c == CustomerId) return TakeCustomerNumber();
    if (c == CustomerLookup) return LookUpCustomer();
    if (c == SupplierCombo) return TakeSupplier();
    return FormWindow::HandleAccepted();
  }

 private:
  Level TakeCustomerNumber() {
    // While the window accepts every control, or when the ID is 0, no customer is looked up and
    // the form is only reset.
    if (window().accepting_all() || PROJ.ID == 0) {
      Reset(false);
      return Level::Benign;
    }
    CUS.ID = PROJ.ID;
    // A key that is not found (index below 0) or a failed fetch opens the customer list for
    // selection instead.
    const int key = CustomersFile->key_index("CUS:Customer_ID_Key");
    if (key < 0 || CustomersFile->TryFetch(key) != Level::Benign) {
      // When nothing is selected, the project's customer fields are cleared and focus goes back to
      // the ID entry.
      if (RunCalledProcedure(kCustomers, ui::SelectRecord) != ui::RequestCompleted) {
        clear_customer(PROJ);
        UpdateWindow();
        window().select(CustomerId);
        return Level::Notify;
      }
      // The selected customer's ID replaces the one that was typed.
      PROJ.ID = CUS.ID;
    }
    // Runs for both a fetched and a selected customer, copying CUS into PROJ.
    copy_customer(CUS, PROJ);
    Reset(false);
    return Level::Benign;
  }

  Level LookUpCustomer() {
    // Update moves the window's entries into PROJ, so the customer list starts from the current
    // ID. The project changes only when a customer is selected.
    Update();
    CUS.ID = PROJ.ID;
    if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
      PROJ.ID = CUS.ID;
      copy_customer(CUS, PROJ);
    }
    Reset(false);
    return Level::Notify;
  }

  // The drop-down's text names the project's supplier (a new one was added by its insert
  // procedure already); an emptied drop-down leaves the project without a supplier.
  Level TakeSupplier() {
    // Pulls the drop-down's text into SupplierText through the binding set up in
    // wire_project_form.
    window().update(SupplierCombo);
    const std::string name = clipped(SupplierText);
    // Unchanged (OK's pass over every control included): the project keeps its supplier's
    // number even when that supplier was renamed since.
    if (name == clipped(PROJ.Supplier.view())) return Level::Benign;
    // id stays 0 for an emptied drop-down and for a name that is not in Suppliers.
    int32_t id = 0;
    if (!name.empty()) {
      // When the SUP buffer already holds this name, for example a supplier just inserted, its ID
      // is taken without a fetch.
      if (clipped(SUP.Name.view()) == name) {
        id = SUP.ID;
      } else {
        // keep holds a Snapshot of the Suppliers file for the span of the name lookup.
        data::FileManager::Snapshot keep(*SuppliersFile);
        SUP.Name = name;
        const int key = SuppliersFile->key_index("SUP:Supplier_Name_Key");
        if (key >= 0 && SuppliersFile->TryFetch(key) == Level::Benign) id = SUP.ID;
      }
    }
    PROJ.Supplier = name;
    PROJ.Supplier_ID = id;
    return Level::Benign;
  }
};

// One labelled entry. An empty picture makes a text control instead of a single-line entry.
struct Entry {
  const char* control;
  const char* field;
  const char* picture;  // empty: a multi-line text
  const char* prompt;
};

// The controls of the project form.
struct ProjectFormControls {
  int number = 0, start = 0, start_calendar = 0, deadline = 0, deadline_calendar = 0, customer = 0,
      lookup = 0, supplier = 0, requirements = 0, demo = 0;
  catalogs::FormButtons buttons;
  // Only controls declared through the entry helper land here, each paired with its PROJ field.
  // The drop-down and the icon buttons do not.
  std::vector<std::pair<int, const char*>> fields;  // bound to the project, with history
};

ProjectFormControls declare_project_form(ui::Window& w) {
  ProjectFormControls c;
  // Declares the prompt (the control name plus ":Prompt") and then the control, records the pair
  // for binding and returns the id.
  auto entry = [&w, &c](const Entry& e) {
    w.prompt(std::string(e.control) + ":Prompt", e.prompt);
    const int id =
        *e.picture == '\0' ? w.text(e.control, 4).id() : w.entry(e.control, e.picture).id();
    c.fields.emplace_back(id, e.field);
    return id;
  };
  // Entries whose id is not kept in c, such as the title, name and contact, are reached only
  // through fields.
  c.number =
      entry({"?PROJ:PROJECT_NUMBER", "PROJ:Project_Number", "@P###-###P", "Project Number:"});
  c.start = entry({"?PROJ:STARTDATE", "PROJ:StartDate", "@D17", "Start Date:"});
  c.start_calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
  c.deadline = entry({"?PROJ:DEADLINE", "PROJ:Deadline", "@D17", "Deadline:"});
  c.deadline_calendar = catalogs::icon_button(w, "?CALENDAR:2", "calen.ico", "Select a Deadline");
  entry({"?PROJ:PROJECTTITLE", "PROJ:ProjectTitle", "@s100", "Project Title:"});
  c.customer = entry({"?PROJ:ID", "PROJ:ID", "@n-14", "Customer ID:"});
  c.lookup = catalogs::icon_button(w, "?CALLLOOKUP", "clientes_small.ico");
  entry({"?PROJ:NAME", "PROJ:Name", "@s100", "Name:"});
  entry({"?PROJ:CONTACT", "PROJ:Contact", "@s99", "Contact:"});
  w.prompt("?SUP:NAME:Prompt", "Supplier");
  c.supplier = w.drop_combo("?SUP:NAME", "@s100");
  entry({"?PROJ:NUMBEROFUSERS", "PROJ:NumberOfUsers", "@s49", "Number Of Users:"});
  entry({"?PROJ:STATUS:2", "PROJ:Status", "@s99", "Status:"});
  entry({"?PROJ:REFERENCE:2", "PROJ:Reference", "@s99", "Reference:"});
  c.requirements =
      entry({"?PROJ:INITIALREQUIREMENTS", "PROJ:InitialRequirements", "", "Initial Requirements:"});
  c.demo = entry({"?PROJ:DEMOCONDUCTEDREQUIRED", "PROJ:DemoConductedRequired", "",
                  "Demo Conducted/Required:"});
  c.buttons = catalogs::declare_form_buttons(w);
  return c;
}

// Projects, Customers, Suppliers, Quotes and Invoices.
using ProjectFormFiles = std::array<catalogs::FileManagers, 5>;

// The form's files and controls, the project's fields bound with their history, and the
// supplier drop-down's text.
void wire_project_form(ui::Window& w, ProjectForm& form, const ProjectFormControls& c,
                       const ProjectFormFiles& files) {
  const auto& [projects, customers, suppliers, quotes, invoices] = files;
  // Projects is the form's primary relation, so only the other four files are added.
  for (const catalogs::FileManagers* f : {&customers, &suppliers, &quotes, &invoices})
    form.AddFile(*f->relation);
  form.OkControl = c.buttons.ok;
  form.CancelControl = c.buttons.cancel;
  // Focus starts on the start date because the number is read-only.
  form.FirstField = c.start;
  form.CustomersFile = customers.file;
  form.SuppliersFile = suppliers.file;
  form.QuotesFile = quotes.file;
  form.InvoicesFile = invoices.file;
  form.Number = c.number;
  form.CustomerId = c.customer;
  form.CustomerLookup = c.lookup;
  form.SupplierCombo = c.supplier;
  form.Texts = {c.requirements, c.demo};
  // These controls could change the record, so they are disabled in view mode.
  form.ViewDisabled = {c.start_calendar, c.deadline_calendar, c.lookup, c.supplier};
  for (auto [control, field] : c.fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  // The lambdas capture form by reference, so form must outlive the window's use of this binding.
  // TakeSupplier decides what reaches PROJ.Supplier.
  w.bind(c.supplier, ui::Binding{[&form] { return Value(form.SupplierText); },
                                 [&form](const Value& v) {
                                   form.SupplierText = v.text();
                                   return true;
                                 }});
}

}  // namespace

void Update_Projects() {
  const auto files =
      catalogs::files_or_cancel("Projects", "Customers", "Suppliers", "Quotes", "Invoices");
  if (!files) return;
  const auto& [projects, customers, suppliers, quotes, invoices] = *files;

  ui::Window w("Update_Projects", "Projects");
  const ProjectFormControls c = declare_project_form(w);
  ProjectForm form(w, *projects.relation);
  wire_project_form(w, form, c, *files);

  form.AddCalledProcedure(&catalogs::Customers);
  form.AddCalledProcedure(&catalogs::Insert_Named_Supplier);
  // Lists supplier names in name-key order, and kSuppliers ties its insert to
  // Insert_Named_Supplier.
  ui::DropInsertList supplier_drop(form, c.supplier, *suppliers.file, "SUP:Name",
                                   suppliers.file->key_index("SUP:Supplier_Name_Key"), kSuppliers);
  // The form keeps this address for InitLists, so supplier_drop must stay alive until Run returns.
  form.SupplierDrop = &supplier_drop;

  // Each picker is held by unique_ptr, so its address stays fixed after AddItem even as the vector
  // grows.
  std::vector<std::unique_ptr<ui::DatePicker>> pickers;
  for (auto [button, control, field, picker_title] :
       {std::tuple{c.start_calendar, c.start, "PROJ:StartDate", "Select a Date"},
        std::tuple{c.deadline_calendar, c.deadline, "PROJ:Deadline", "Select a Deadline"}}) {
    // A date field that field_binding cannot resolve gets no picker, and its calendar button is
    // left without one.
    if (auto binding = ui::field_binding(projects.file->def(), projects.file->buffer(), field)) {
      pickers.push_back(
          std::make_unique<ui::DatePicker>(form, button, control, *binding, picker_title));
      form.AddItem(*pickers.back());
    }
  }
  form.AddItem(supplier_drop);
  form.Run();
}

}  // namespace tarnuvo::projects
