#include "sales/document_form.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/linked_texts.h"
#include "platform/data/record_text.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/runtime.h"
#include "sales/document_totals.h"
#include "sales/form_helpers.h"

namespace tarnuvo::sales {

using data::Level;

namespace {

// Called procedures of the form, by number.
enum Called : int { kProjects = 1, kCustomers = 2, kLineForm = 3, kTerms = 4, kCurrencies = 5 };

// The field `name` of the file's record buffer; a name the layout lacks reads 0 and takes
// nothing.
ui::Binding named_field(const data::FileManager& file, const char* name) {
  if (std::optional<ui::Binding> b = ui::field_binding(file.def(), file.buffer(), name))
    return std::move(*b);
  return {[] { return Value(0); }, [](const Value&) { return false; }};
}

}  // namespace

DocumentForm::DocumentForm(const DocumentNames& names, ui::Window& window,
                           data::RelationManager& primary)
    : FormWindow(window, names.procedure, primary),
      names_(names),
      number_(named_field(primary.file(), names.number_field)),
      customer_(named_field(primary.file(), names.customer_field)),
      project_(named_field(primary.file(), names.project_field)),
      discount_(named_field(primary.file(), names.discount_field)),
      subtotal_(named_field(primary.file(), names.subtotal_field)),
      shipping_(named_field(primary.file(), names.shipping_field)),
      term_(named_field(primary.file(), names.term_field)) {}

int32_t DocumentForm::Number() const { return static_cast<int32_t>(number_.get().integer()); }
void DocumentForm::SetNumber(int32_t number) { (void)number_.set(Value(number)); }
int32_t DocumentForm::Customer() const { return static_cast<int32_t>(customer_.get().integer()); }
void DocumentForm::SetCustomer(int32_t id) { (void)customer_.set(Value(id)); }
int32_t DocumentForm::Project() const { return static_cast<int32_t>(project_.get().integer()); }
void DocumentForm::SetProject(int32_t number) { (void)project_.set(Value(number)); }

// Both read the stored decimal exactly and hold it at its own scale.
DiscountPercent DocumentForm::Discount() const {
  return DiscountPercent::from(discount_.get().number()).value_or(DiscountPercent());
}
Money DocumentForm::SubTotal() const {
  return Money::from(subtotal_.get().number()).value_or(Money());
}

// A choice is cut to the field as a typed text would be; the same choice again leaves the
// user's edits of the text alone.
void DocumentForm::TakeChoice(const std::string& choice, std::string& last,
                              const ui::Binding& field, int control) {
  if (choice.empty() || choice == last) return;
  last = choice;
  (void)field.set(Value(choice));  // a text is cut to fit, never refused
  window().display(control);
}

void DocumentForm::LinkLine(unsigned char* record) const {
  const int i = data::find_field(Lines->def(), names_.line_number_field);
  if (i >= 0) (void)data::set_field_integer(Lines->def().fields[i], record, stored_number_);
}

Level DocumentForm::InitLists() {
  if (TermDrop->Load() == Level::Program) return Level::Program;
  if (CurrencyDrop->Load() == Level::Program) return Level::Program;
  return LineList->Init();
}

void DocumentForm::InitOpened() {
  FormWindow::InitOpened();
  stored_number_ = Number();
  copied_customer_ = Customer();
  // A new document got its number when it was primed, after the lists were set up.
  LineList->ResetFromTop();
  LoadCustomerCombos();
  ui::Window& w = window();
  // The number of a document being added is the one reserved for it.
  if (Request == ui::InsertRecord) w.at(Controls.number).read_only = true;
  if (Request == ui::ViewRecord) {
    for (int id : Controls.view_read_only) w.at(id).read_only = true;
    for (int id : Controls.view_disabled) w.at(id).disabled = true;
  }
  if (Request != ui::ViewRecord) RecomputeTotals();
  UpdateWindow();
}

bool DocumentForm::Update() {
  bool ok = FormWindow::Update();
  if (Request != ui::ViewRecord) names_.tax_and_total();
  return ok;
}

void DocumentForm::Reset(bool force) {
  FormWindow::Reset(force);
  if (!window().accepting_all() && Request != ui::ViewRecord) {
    names_.tax_and_total();
    DisplayTotals();
  }
}

uint8_t DocumentForm::RunCalledProcedure(int number, uint8_t request) {
  const uint8_t response = FormWindow::RunCalledProcedure(number, request);
  if (number == kLineForm) RecomputeTotals();
  return response;
}

Level DocumentForm::TakeCompleted() {
  if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
    // Totals that do not fit their fields would be saved stale: OK is refused (message 18)
    // and nothing is written until they fit; Cancel stays possible.
    if (!totals_fit_) RecomputeTotals();
    if (!totals_fit_ || !names_.tax_and_total()) return Level::Notify;
  }
  return FormWindow::TakeCompleted();
}

Level DocumentForm::HandleCloseRequest() {
  const Level l = FormWindow::HandleCloseRequest();
  // A change given up after lines were written: the stored header gets the totals of the
  // lines now stored, and nothing else of the edit.
  if (l == Level::Benign && Request == ui::ChangeRecord && Response != ui::RequestCompleted &&
      ChildChanged()) {
    StoreTotalsOfStoredDocument();
  }
  return l;
}

Level DocumentForm::HandleAccepted() {
  const int c = event().control;
  if (c == 0) return FormWindow::HandleAccepted();
  if (c == Controls.customer) return TakeCustomerNumber();
  if (c == Controls.customer_lookup) return LookUpCustomer();
  if (c == Controls.project) return TakeProjectNumber();
  if (c == Controls.project_lookup) return LookUpProject();
  if (c == Controls.discount) {
    // Out of range: refused without a message; the focus stays and OK does not save.
    if (Primary.file().ValidateField(std::string_view(names_.discount_field), false) !=
        Level::Benign) {
      window().select(Controls.discount);
      return Level::Notify;
    }
    return Level::Benign;
  }
  if (c == Controls.ship_combo) {
    TakeChoice(ShipChoice, last_ship_, shipping_, Controls.ship_text);
    return Level::Benign;
  }
  if (c == Controls.term_combo) {
    TakeChoice(TermChoice, last_term_, term_, Controls.term_text);
    return Level::Benign;
  }
  if (c == Controls.assisted) return AddProducts();
  if (c == Controls.discount_button) return AddDiscount();
  return FormWindow::HandleAccepted();
}

void DocumentForm::DisplayTotals() {
  for (auto [id, field] : Controls.totals) window().display(id);
}

// The totals pass over every line of the document; records written lines as a change of the
// document.
void DocumentForm::RecomputeTotals() {
  int count = 0;
  totals_fit_ = names_.totals(*LinesScan, stored_number_, &count);
  if (line_count_ >= 0 && count != line_count_) MarkChildChanged();
  line_count_ = count;
  DisplayTotals();
}

// After lines were written by this form: the list reads again (on the line the buffer holds,
// the one written last, when `show_written`) and the totals follow.
void DocumentForm::LinesWritten(bool show_written) {
  if (show_written) {
    LineList->RefreshTo();
  } else {
    LineList->Refresh();
  }
  RecomputeTotals();
  Reset(false);
}

void DocumentForm::StoreTotalsOfStoredDocument() {
  data::FileManager& headers = Primary.file();
  const int key = key_of(headers, names_.number_key);
  SetNumber(stored_number_);
  if (key < 0 || headers.TryFetch(key) != Level::Benign) return;
  if (!names_.totals(*LinesScan, stored_number_, nullptr)) return;
  (void)headers.TryUpdate();  // best effort: the edit was given up; a failure was reported
}

// --- Customer -------------------------------------------------------------------------------
void DocumentForm::CopyCustomer() {
  names_.copy_customer();
  copied_customer_ = Customer();
  LoadCustomerCombos();
  UpdateWindow();
}

Level DocumentForm::TakeCustomerNumber() {
  if (Customer() == 0) {
    copied_customer_ = 0;
    LoadCustomerCombos();
    return Level::Benign;
  }
  // Copied already: the user's edits of the name or discount are kept.
  if (Customer() == copied_customer_) return Level::Benign;
  const int key = key_of(*CustomersFile, "Customer_ID_Key");
  CUS.ID = Customer();
  if (key >= 0 && CustomersFile->TryFetch(key) == Level::Benign) {
    CopyCustomer();
    return Level::Benign;
  }
  if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
    SetCustomer(CUS.ID);
    CopyCustomer();
    return Level::Benign;
  }
  names_.clear_customer();
  UpdateWindow();
  window().select(Controls.customer);
  return Level::Notify;
}

Level DocumentForm::LookUpCustomer() {
  Update();
  CUS.ID = Customer();
  if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
    SetCustomer(CUS.ID);
    CopyCustomer();
  }
  Reset(names_.redisplay_all_after_lookup);
  return Level::Notify;
}

// The contacts (with their job titles) and shipping addresses of the document's customer.
void DocumentForm::LoadCustomerCombos() {
  if (Controls.contact != 0 && ContactsFile != nullptr) {
    ui::ControlState& contact = window().at(Controls.contact);
    contact.items.clear();
    contact.rows.clear();
    for (std::vector<std::string>& texts : data::linked_texts(
             *ContactsFile, key_of(*ContactsFile, "ID_Customers_Key"),
             offsetof(Directory_Record, ID), Customer(),
             {{offsetof(Directory_Record, CONTACT), sizeof(Directory_Record::CONTACT)},
              {offsetof(Directory_Record, JOBTITLE), sizeof(Directory_Record::JOBTITLE)}})) {
      contact.items.push_back(texts[0]);
      ui::Row& row = contact.rows.emplace_back();
      for (std::string& text : texts) row.cells.emplace_back().text = std::move(text);
    }
  }
  std::vector<std::string>& ship = window().at(Controls.ship_combo).items;
  ship.clear();
  for (std::vector<std::string>& texts :
       data::linked_texts(*ShippingFile, key_of(*ShippingFile, "Shipping_Address_ID_Key"),
                          offsetof(Shipping_Address_Record, ID), Customer(),
                          {{offsetof(Shipping_Address_Record, ADDRESS),
                            sizeof(Shipping_Address_Record::ADDRESS)}}))
    ship.push_back(std::move(texts[0]));
}

// --- Project --------------------------------------------------------------------------------
Level DocumentForm::TakeProjectNumber() {
  if (Project() == 0) return Level::Benign;
  const int key = key_of(*ProjectsFile, "Project_Number_Key");
  PROJ.Project_Number = Project();
  if (key >= 0 && ProjectsFile->TryFetch(key) == Level::Benign) return Level::Benign;
  if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
    SetProject(PROJ.Project_Number);
    window().display(Controls.project);
    return Level::Benign;
  }
  window().select(Controls.project);
  return Level::Notify;
}

Level DocumentForm::LookUpProject() {
  Update();
  PROJ.Project_Number = Project();
  if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
    SetProject(PROJ.Project_Number);
  }
  Reset(names_.redisplay_all_after_lookup);
  return Level::Notify;
}

// --- Lines ----------------------------------------------------------------------------------
Level DocumentForm::AddProducts() {
  Update();
  LinesWritten(run_add_products(names_.add_products, names_.adding_to(), stored_number_) ==
               ui::RequestCompleted);
  return Level::Notify;
}

Level DocumentForm::AddDiscount() {
  Update();
  const DiscountKind kind = ask_discount_kind();
  if (kind == DiscountKind::None) return Level::Notify;
  const DiscountPercent percent = Discount();
  std::string item;
  std::optional<Money> subtotal;
  if (kind == DiscountKind::General) {
    item = names_.general_discount_item(Number());
    subtotal = discount_of(percent, SubTotal());
  } else {
    const ui::BrowseView& v = LineList->view();
    const LineFacts line = v.empty() ? LineFacts{} : LineOf(v.image(v.selected()));
    if (v.empty() || line.discount) {
      ui::message("Please select a line that is not a discount line for an individual discount.",
                  "Discount", data::Icon::Exclamation);
      return Level::Notify;
    }
    item = individual_discount_item(line.item);
    subtotal = discount_of(percent, line.subtotal);
  }
  if (!subtotal) {
    errors().SetField(names_.line_subtotal_field);
    errors().Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
    return Level::Notify;
  }
  data::clear_record(Lines->def(), Lines->buffer());
  StoreDiscountLine(item, *subtotal);
  const bool written = Lines->TryInsert() == Level::Benign;
  if (written) MarkChildChanged();
  LinesWritten(written);
  return Level::Notify;
}

// --- The window -----------------------------------------------------------------------------
namespace {

// The files of a document form.
struct DocumentFiles {
  data::RelationManager* header = nullptr;
  data::FileManager *header_file = nullptr, *lines = nullptr, *scan = nullptr, *customers = nullptr,
                    *projects = nullptr, *shipping = nullptr, *terms = nullptr, *currency = nullptr,
                    *contacts = nullptr;
  std::vector<catalogs::FileManagers> others;
};

// The side's files, or nothing when one is unknown (the request answered cancelled).
std::optional<DocumentFiles> find_document_files(const DocumentNames& names) {
  const auto files =
      catalogs::files_or_cancel(names.header_file, names.lines_file, names.scan_file, "Customers",
                                "Projects", "Shipping_Address", "Terms", "Currency");
  if (!files) return std::nullopt;
  std::optional<std::vector<catalogs::FileManagers>> others =
      catalogs::files_or_cancel(names.others);
  if (!others) return std::nullopt;
  const auto& [header, lines, scan, customers, projects, shipping, terms, currency] = *files;
  return DocumentFiles{
      .header = header.relation,
      .header_file = header.file,
      .lines = lines.file,
      .scan = scan.file,
      .customers = customers.file,
      .projects = projects.file,
      .shipping = shipping.file,
      .terms = terms.file,
      .currency = currency.file,
      // The contacts' file is one of the others.
      .contacts = names.contacts_file ? catalogs::managers_of(names.contacts_file).file : nullptr,
      .others = std::move(*others),
  };
}

// A drop-down's choice held by the form.
ui::Binding choice_binding(std::string& choice) {
  return ui::Binding{[&choice] { return Value(choice); },
                     [&choice](const Value& v) {
                       choice = v.text();
                       return true;
                     }};
}

// The form's files and controls, the header's fields bound with their history (the totals only
// shown), and the drop-downs' choices.
void wire_document_form(ui::Window& w, DocumentForm& form, const DocumentFiles& files,
                        const DocumentControls& c) {
  for (const catalogs::FileManagers& f : files.others) form.AddFile(*f.relation);
  form.OkControl = c.ok;
  form.CancelControl = c.cancel;
  form.FirstField = c.date;
  form.Lines = files.lines;
  form.LinesScan = files.scan;
  form.CustomersFile = files.customers;
  form.ProjectsFile = files.projects;
  form.ContactsFile = files.contacts;
  form.ShippingFile = files.shipping;
  form.Controls = c;

  for (auto [control, field] : c.fields) form.BindField(control, field);
  // The totals are computed, never typed: shown, not read back by OK's pass.
  for (auto [control, field] : c.totals) form.ShowField(control, field);
  for (auto [control, field] : c.fields) {
    if (std::find(c.no_history.begin(), c.no_history.end(), control) == c.no_history.end())
      form.AddHistoryField(control, field);
  }
  w.bind(c.ship_combo, choice_binding(form.ShipChoice));
  w.bind(c.term_combo, choice_binding(form.TermChoice));
}

// The called procedures by their numbers (Called): the lookups, the line form (a new line
// belongs to this document) and the drop-downs' insert procedures.
void add_called_procedures(DocumentForm& form, const DocumentNames& names,
                           data::FileManager* lines) {
  form.AddCalledProcedure([] { call_by_name("Projects"); });
  form.AddCalledProcedure([] { call_by_name("Customers"); });
  form.AddCalledProcedure(
      [lines, &form, line_form = names.line_form] {
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(lines->def(), lines->buffer());
          form.PrimeNewLine(form.LinesNumber());
        }
        call_by_name(line_form);
      },
      /*child_form=*/true);
  form.AddCalledProcedure([] { call_by_name("Update_Terms"); });
  form.AddCalledProcedure([] { call_by_name("Update_Currencies"); });
}

// The document's lines: the side's columns, in line order within the document, changed in the
// line form.
void set_up_line_list(ui::ListBrowser& list, DocumentForm& form, const DocumentNames& names,
                      data::FileManager& lines, const DocumentControls& c) {
  form.AddLineColumns(list);
  ui::KeyRange range;
  range.components = 1;
  range.low = [&form](unsigned char* record) { form.LinkLine(record); };
  list.AddSortOrder(ui::SortOrder::by_key(key_of(lines, names.lines_key), std::move(range)));
  list.SetButtons({.insert = c.line_insert, .change = c.line_change, .remove = c.line_delete});
  list.SetUpdateProcedure(kLineForm);
  list.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile), names.procedure);
}

}  // namespace

void run_document_form(const DocumentNames& names,
                       void (*declare)(ui::Window& w, DocumentControls& controls),
                       std::unique_ptr<DocumentForm> (*make)(ui::Window& w,
                                                             data::RelationManager& primary)) {
  const std::optional<DocumentFiles> files = find_document_files(names);
  if (!files) return;

  ui::Window w(names.procedure, names.title);
  DocumentControls c;
  declare(w, c);
  const std::unique_ptr<DocumentForm> made = make(w, *files->header);
  DocumentForm& form = *made;
  wire_document_form(w, form, *files, c);
  add_called_procedures(form, names, files->lines);

  ui::DropInsertList term_drop(form, c.term_combo, *files->terms, "TERM:Term",
                               key_of(*files->terms, "Terms_Key"), kTerms);
  ui::DropInsertList currency_drop(form, c.currency_combo, *files->currency, "CUR:Currency",
                                   key_of(*files->currency, "Currency_Key"), kCurrencies);
  form.TermDrop = &term_drop;
  form.CurrencyDrop = &currency_drop;
  ui::ListBrowser line_browser(form, c.line_list, *files->lines);
  set_up_line_list(line_browser, form, names, *files->lines, c);
  form.LineList = &line_browser;

  std::vector<std::unique_ptr<ui::DatePicker>> pickers;
  for (auto [button, control, field] : c.date_pickers) {
    data::FileManager& header = *files->header_file;
    if (auto binding = ui::field_binding(header.def(), header.buffer(), field)) {
      pickers.push_back(
          std::make_unique<ui::DatePicker>(form, button, control, *binding, "Select a Date"));
      form.AddItem(*pickers.back());
    }
  }
  form.AddItem(term_drop);
  form.AddItem(currency_drop);
  form.AddItem(line_browser);
  form.Run();
}

}  // namespace tarnuvo::sales
