// The invoice form Update_Invoices: the header on its tabs, the lines with their totals, the
// assisted insert of products, discount lines, the customer and project lookups.
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/window_buttons.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/form.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "sales/document_rules.h"
#include "sales/form_helpers.h"
#include "sales/invoice_form_globals.h"
#include "sales/invoice_form_support.h"
#include "sales/invoice_forms.h"
#include "sales/quote_form_support.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// Called procedures of the form, by number.
enum Called : int { kProjects = 1, kCustomers = 2, kLineForm = 3, kTerms = 4, kCurrencies = 5 };

// The Update_Invoices form over the thread's IN buffer. It keeps the number the invoice's lines
// are stored under, recomputes the header totals from the stored lines after each line form,
// product insert or discount line, copies customer data into the header, and refuses OK while the
// totals do not fit their fields.
class InvoiceForm : public ui::FormWindow {
 public:
  InvoiceForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Invoices", primary) {}

  // File managers, lists and drop lists set by Update_Invoices before Run; the form dereferences
  // them without checking.
  data::FileManager* Lines = nullptr;  // Invoices_Detail
  data::FileManager* CustomersFile = nullptr;
  data::FileManager* ProjectsFile = nullptr;
  data::FileManager* ShippingFile = nullptr;
  ui::ListBrowser* LineList = nullptr;
  ui::DropInsertList* TermDrop = nullptr;
  ui::DropInsertList* CurrencyDrop = nullptr;

  // Control numbers set by Update_Invoices; HandleAccepted dispatches on them.
  int InvoiceNumber = 0, ProjectNumber = 0, CustomerId = 0, CustomerLookup = 0, ProjectLookup = 0,
      Discount = 0, ShipCombo = 0, ShipText = 0, TermCombo = 0, TermText = 0, AssistedInsert = 0,
      DiscountButton = 0;
  std::vector<int> Totals;
  std::vector<int> ViewReadOnly, ViewDisabled;
  // Texts picked in the shipping and term combos, written by the bindings made in Update_Invoices
  // and handed to copy_choice.
  std::string ShipChoice, TermChoice;

  // The number the invoice's lines are stored under: the stored one, until a changed number is
  // written (the lines follow it then, through the cascade).
  int32_t LinesNumber() const { return stored_number_; }

  // Both drop lists load before the line list; a Program-level failure of either returns at once,
  // so the line list is not initialised then.
  Level InitLists() override {
    if (TermDrop->Load() == Level::Program) return Level::Program;
    if (CurrencyDrop->Load() == Level::Program) return Level::Program;
    return LineList->Init();
  }

  // A new invoice gets only its date.
  void PrimeNewFields() override { store_date(IN.Date, today()); }

  void InitOpened() override {
    FormWindow::InitOpened();
    // Taken after the base opening has the record in IN; stored_number_ is set only here, so the
    // lines stay under this number even when the user changes the invoice number.
    stored_number_ = IN.Invoice_Number;
    // Starting from the stored customer means accepting the unchanged ID does not copy the
    // customer again over an edited name or discount.
    copied_customer_ = IN.Customer_ID;
    // A new invoice got its number when it was primed, after the lists were set up.
    LineList->ResetFromTop();
    // The shipping combo lists the addresses of IN.Customer_ID, so it is filled once the record is
    // in IN.
    LoadShippingAddresses();
    ui::Window& w = window();
    // The number of an invoice being added is the one reserved for it.
    if (Request == ui::InsertRecord) w.at(InvoiceNumber).read_only = true;
    if (Request == ui::ViewRecord) {
      for (int id : ViewReadOnly) w.at(id).read_only = true;
      for (int id : ViewDisabled) w.at(id).disabled = true;
    }
    // A view shows the totals as stored; other requests recompute them from the lines, which also
    // gives line_count_ its first count.
    if (Request != ui::ViewRecord) RecomputeTotals();
    UpdateWindow();
  }

  // Tax and total follow whenever the screen values are taken.
  bool Update() override {
    bool ok = FormWindow::Update();
    // The subtotal is not reread from the lines here: tax and total follow from IN.SubTotal as it
    // stands.
    if (Request != ui::ViewRecord) compute_invoice_tax_and_total();
    return ok;
  }

  void Reset(bool force) override {
    FormWindow::Reset(force);
    // Skipped during the pass that accepts all fields, and for views, whose totals are shown as
    // stored.
    if (!window().accepting_all() && Request != ui::ViewRecord) {
      compute_invoice_tax_and_total();
      DisplayTotals();
    }
  }

  uint8_t RunCalledProcedure(int number, uint8_t request) override {
    const uint8_t response = FormWindow::RunCalledProcedure(number, request);
    // Any run of the line form may have written lines, so the totals follow whatever it answered.
    if (number == kLineForm) RecomputeTotals();
    return response;
  }

  Level TakeCompleted() override {
    if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
      // Totals that do not fit their fields would be saved stale: OK is refused (message 18)
      // and nothing is written until they fit; Cancel stays possible.
      if (!totals_fit_) RecomputeTotals();
      // After a good pass, tax and total are computed again from IN.SubTotal; each failing
      // function raises its own message (none for a closed lines file), so Notify only refuses the
      // accept.
      if (!totals_fit_ || !compute_invoice_tax_and_total()) return Level::Notify;
    }
    return FormWindow::TakeCompleted();
  }

  Level HandleCloseRequest() override {
    const Level l = FormWindow::HandleCloseRequest();
    // A change given up after lines were written: the stored header gets the totals of the
    // lines now stored, and nothing else of the edit.
    if (l == Level::Benign && Request == ui::ChangeRecord && Response != ui::RequestCompleted &&
        ChildChanged()) {
      StoreTotalsOfStoredInvoice();
    }
    return l;
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return FormWindow::HandleAccepted();
    if (c == CustomerId) return TakeCustomerNumber();
    if (c == CustomerLookup) return LookUpCustomer();
    if (c == ProjectNumber) return TakeProjectNumber();
    if (c == ProjectLookup) return LookUpProject();
    if (c == Discount) {
      // Out of range: refused without a message; the focus stays and OK does not save.
      if (Primary.file().ValidateField(std::string_view("IN:Discount"), false) != Level::Benign) {
        window().select(Discount);
        return Level::Notify;
      }
      return Level::Benign;
    }
    if (c == ShipCombo) {
      // copy_choice is given the pick, the header field, its text control and last_ship_, which
      // keeps its state between picks.
      copy_choice(window(), ShipChoice, last_ship_, IN.SHIPPING_ADDRESS, ShipText);
      return Level::Benign;
    }
    if (c == TermCombo) {
      copy_choice(window(), TermChoice, last_term_, IN.TERM, TermText);
      return Level::Benign;
    }
    if (c == AssistedInsert) return AddProducts();
    if (c == DiscountButton) return AddDiscount();
    return FormWindow::HandleAccepted();
  }

 private:
  void DisplayTotals() {
    for (int id : Totals) window().display(id);
  }

  // The totals pass over every line of the invoice; records written lines as a change of the
  // invoice.
  void RecomputeTotals() {
    // Lines are summed under stored_number_, not IN.Invoice_Number, because a changed number
    // reaches the lines only when the header is written. line_count_ starts at -1, so the first
    // pass only records the count; later a moved count (3 lines before the line form, 4 after)
    // marks the invoice changed.
    int count = 0;
    totals_fit_ = compute_invoice_totals(*Lines, stored_number_, &count);
    if (line_count_ >= 0 && count != line_count_) MarkChildChanged();
    line_count_ = count;
    DisplayTotals();
  }

  // After lines were written by this form: the list reads again and the totals follow.
  void LinesWritten() {
    // Refresh first so the list shows the new lines; Reset(false) last so the screen takes the new
    // totals, and outside the accept pass Reset also recomputes tax and total.
    LineList->Refresh();
    RecomputeTotals();
    Reset(false);
  }

  // Refetches the stored header into IN by the stored number, which drops the edits on screen,
  // then stores the totals of the stored lines and updates the record. A missing key, a failed
  // fetch or totals that do not fit leave the record as it is.
  void StoreTotalsOfStoredInvoice() {
    data::FileManager& invoices = Primary.file();
    const int key = key_of(invoices, "Invoice_Number_Key");
    IN.Invoice_Number = stored_number_;
    if (key < 0 || invoices.TryFetch(key) != Level::Benign) return;
    if (!compute_invoice_totals(*Lines, stored_number_)) return;
    invoices.TryUpdate();
  }

  // --- Customer ---------------------------------------------------------------------------
  void CopyCustomer() {
    // Copies from CUS, filled by the key fetch or by the Customers selection, including the
    // customer's discount; copied_customer_ then stops a repeated accept of the same ID from
    // copying again.
    IN.Name = CUS.Name.view();
    IN.Contact = CUS.Contact.view();
    IN.TAX_ID = CUS.TAX_ID.view();
    IN.Address = CUS.Address.view();
    IN.EMAIL = CUS.Email.view();
    IN.PHONE = CUS.Phone.view();
    IN.PHONE2 = CUS.Phone2.view();
    IN.FAX = CUS.Fax.view();
    IN.Discount = CUS.Discount;
    copied_customer_ = IN.Customer_ID;
    LoadShippingAddresses();
    UpdateWindow();
  }

  void ClearCustomer() {
    IN.Name = "";
    IN.Contact = "";
    IN.TAX_ID = "";
    IN.Address = "";
    IN.EMAIL = "";
    IN.PHONE = "";
    IN.PHONE2 = "";
    IN.FAX = "";
    std::memset(&IN.Discount, 0, sizeof IN.Discount);
    UpdateWindow();
  }

  Level TakeCustomerNumber() {
    // ID 0 means no customer: the copied fields stay, and the shipping combo empties since
    // LoadShippingAddresses reads none for 0.
    if (IN.Customer_ID == 0) {
      copied_customer_ = 0;
      LoadShippingAddresses();
      return Level::Benign;
    }
    // Copied already: the user's edits of the name or discount are kept.
    if (IN.Customer_ID == copied_customer_) return Level::Benign;
    const int key = key_of(*CustomersFile, "Customer_ID_Key");
    CUS.ID = IN.Customer_ID;
    // A direct fetch by key comes first; only an ID not found opens the Customers list to pick
    // one.
    if (key >= 0 && CustomersFile->TryFetch(key) == Level::Benign) {
      CopyCustomer();
      return Level::Benign;
    }
    if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
      IN.Customer_ID = CUS.ID;
      CopyCustomer();
      return Level::Benign;
    }
    // Neither found nor picked: the copied fields are blanked, the focus goes back to the ID and
    // Notify refuses the accept.
    ClearCustomer();
    window().select(CustomerId);
    return Level::Notify;
  }

  Level LookUpCustomer() {
    // Update takes the typed ID into IN before it seeds CUS.ID; Reset(true) redisplays after the
    // selection. Unlike TakeCustomerNumber, a picked customer is copied even when it is the one
    // copied already.
    Update();
    CUS.ID = IN.Customer_ID;
    if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
      IN.Customer_ID = CUS.ID;
      CopyCustomer();
    }
    Reset(true);
    return Level::Notify;
  }

  // The shipping addresses of the invoice's customer, in the order of Shipping_Address_ID_Key.
  void LoadShippingAddresses() {
    std::vector<std::string> out;
    const int32_t customer = IN.Customer_ID;
    data::FileManager& fm = *ShippingFile;
    const int key = key_of(fm, "Shipping_Address_ID_Key");
    if (customer != 0 && key >= 0) {
      data::FileManager::Snapshot saved(fm);
      // The buffer is cleared and given only the customer ID, so set_at starts at that customer's
      // first address; the loop ends at another customer's address or when next fails.
      data::clear_record(fm.def(), fm.buffer());
      SHIP.ID = customer;
      storage::File& file = fm.file();
      if (file.set_at(key) == storage::kNoError) {
        while (file.next() == storage::kNoError && SHIP.ID == customer) {
          out.emplace_back(clip(SHIP.ADDRESS.view()));
        }
      }
    }
    // Assigned even for no customer or no key, so addresses of a previous customer do not stay
    // listed.
    window().at(ShipCombo).items = std::move(out);
  }

  // --- Project ----------------------------------------------------------------------------
  Level TakeProjectNumber() {
    if (IN.PROJECT_NUMBER == 0) return Level::Benign;
    const int key = key_of(*ProjectsFile, "Project_Number_Key");
    PROJ.Project_Number = IN.PROJECT_NUMBER;
    if (key >= 0 && ProjectsFile->TryFetch(key) == Level::Benign) return Level::Benign;
    if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
      IN.PROJECT_NUMBER = PROJ.Project_Number;
      window().display(ProjectNumber);
      return Level::Benign;
    }
    // Unknown and not picked: the number stays, the focus returns to it and the accept is refused.
    window().select(ProjectNumber);
    return Level::Notify;
  }

  Level LookUpProject() {
    // Only the number comes back from the Projects list; nothing else of the project is copied.
    Update();
    PROJ.Project_Number = IN.PROJECT_NUMBER;
    if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
      IN.PROJECT_NUMBER = PROJ.Project_Number;
    }
    Reset(true);
    return Level::Notify;
  }

  // --- Lines ------------------------------------------------------------------------------
  Level AddProducts() {
    // Update first, so the header is in IN; the dialog writes its lines under stored_number_
    // through Current_Invoice_Number. The list and totals are refreshed whatever the dialog
    // answered.
    Update();
    run_add_products("Add_Product_to_Invoice_Detail", Current_Invoice_Number, stored_number_);
    LinesWritten();
    return Level::Notify;
  }

  Level AddDiscount() {
    Update();
    // General takes the header's Discount percent of IN.SubTotal, Individual the same percent of
    // the selected line's subtotal; None, or closing the question, adds nothing.
    const DiscountKind kind = ask_discount_kind();
    if (kind == DiscountKind::None) return Level::Notify;
    const DiscountPercent percent = DiscountPercent::load(IN.Discount);
    std::string item;
    std::optional<Money> subtotal;
    if (kind == DiscountKind::General) {
      // The item names IN.Invoice_Number, the number on screen, while the line itself is stored
      // under stored_number_.
      item = general_invoice_discount_item(IN.Invoice_Number);
      subtotal = discount_of(percent, Money::load(IN.SubTotal));
    } else {
      const ui::BrowseView& v = LineList->view();
      // An empty list gives an empty record only to keep line defined; it is refused below before
      // any use.
      const Invoices_Detail_Record line =
          v.empty() ? Invoices_Detail_Record{}
                    : record_of<Invoices_Detail_Record>(v.image(v.selected()));
      if (v.empty() || clip(line.Unit.view()) == kDiscountUnit) {
        ui::message("Please select a line that is not a discount line for an individual discount.",
                    "Discount", data::Icon::Exclamation);
        return Level::Notify;
      }
      item = individual_discount_item(line.Item.view());
      subtotal = discount_of(percent, Money::load(line.SubTotal));
    }
    // No value from discount_of: the range message is raised on IND:SubTotal and nothing is
    // inserted.
    if (!subtotal) {
      errors().SetField("IND:SubTotal");
      errors().Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
      return Level::Notify;
    }
    // An empty line but for the number, the item, the subtotal, unit "Discount", quantity 1,
    // unit price 0 and the invoice's currency.
    data::clear_record(Lines->def(), Lines->buffer());
    IND.Invoice_Number = stored_number_;
    IND.Item = item;
    subtotal->store(IND.SubTotal);
    IND.Unit = std::string(kDiscountUnit);
    IND.Qnty = 1;
    Money().store(IND.UnitPrice);
    IND.CURRENCY = IN.Currency.view();
    // Only a successful insert marks the invoice changed here; LinesWritten runs either way, and
    // its recount marks it as well when the count grew.
    if (Lines->TryInsert() == Level::Benign) MarkChildChanged();
    LinesWritten();
    return Level::Notify;
  }

  // The number the invoice had when the form opened; it keys the line list, new lines, discount
  // lines and the totals passes.
  int32_t stored_number_ = 0;
  int32_t copied_customer_ = 0;
  // Lines counted by the last totals pass; -1 before the first.
  int line_count_ = -1;
  bool totals_fit_ = true;  // the last totals pass stored its results
  // State kept for copy_choice between picks of the shipping and term combos.
  std::string last_ship_, last_term_;
};

}  // namespace

// Looks up each file and relation manager by label and answers cancelled, with no window, when any
// is missing. Otherwise it builds the window, binds the header controls to IN fields, adds the
// called procedures in the order of the Called numbers, sets up the drop lists and the line list,
// and runs the form on this thread.
void Update_Invoices() {
  data::RelationManager* invoices_rm = dictionary::RelationManager_of("Invoices");
  data::FileManager* invoices = dictionary::FileManager_of("Invoices");
  data::FileManager* lines = dictionary::FileManager_of("Invoices_Detail");
  data::FileManager* customers = dictionary::FileManager_of("Customers");
  data::FileManager* projects = dictionary::FileManager_of("Projects");
  data::FileManager* shipping = dictionary::FileManager_of("Shipping_Address");
  data::FileManager* terms = dictionary::FileManager_of("Terms");
  data::FileManager* currency = dictionary::FileManager_of("Currency");
  const char* kOthers[] = {"Invoices_Detail",  "Customers", "Projects",
                           "Shipping_Address", "Terms",     "Currency"};
  std::vector<data::RelationManager*> others;
  for (const char* label : kOthers) others.push_back(dictionary::RelationManager_of(label));
  bool missing = invoices_rm == nullptr || invoices == nullptr || lines == nullptr ||
                 customers == nullptr || projects == nullptr || shipping == nullptr ||
                 terms == nullptr || currency == nullptr;
  for (data::RelationManager* rm : others) missing = missing || rm == nullptr;
  if (missing) {
    // Request_Code is cleared and the answer cancelled, so a caller sees the request was not
    // carried out.
    ui::Request_Code = 0;
    ui::Response_Code = ui::RequestCancelled;
    return;
  }

  ui::Window w("Update_Invoices", "Invoices");
  int invoice_number = 0, date = 0, calendar = 0, project = 0, project_lookup = 0, customer = 0,
      customer_lookup = 0, name = 0, discount = 0, ship_combo = 0, ship_text = 0, term_combo = 0,
      term_text = 0, note = 0, reference = 0, payment_method = 0;
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) Invoice and Customer Information", [&] {
      invoice_number = labelled(w, "?IN:INVOICE_NUMBER", "Invoice Number:", "@P###-###P");
      date = labelled(w, "?IN:DATE", "Date:", "@D17");
      calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
      project = labelled(w, "?IN:PROJECT_NUMBER", "Project Number:", "@P###-###P");
      project_lookup = w.button("?CALLLOOKUP:2", "...");
      customer = labelled(w, "?IN:CUSTOMER_ID", "Customer ID:", "@n-14");
      customer_lookup = catalogs::icon_button(w, "?CALLLOOKUP", "clientes_small.ico");
      name = labelled(w, "?IN:NAME", "Name:", "@s100");
      w.prompt("?IN:DISCOUNT:Prompt", "Discount:");
      discount = w.spin("?IN:DISCOUNT", "@P### %P", 0, 100);
    });
    w.tab("?TAB:3", "&3) Shipping", [&] {
      ship_combo = w.drop_combo("?SHIP:ADDRESS", "@s255");
      w.prompt("?IN:SHIPPING_ADDRESS:Prompt", "Shipping Address:");
      ship_text = w.text("?IN:SHIPPING_ADDRESS", 3);
    });
    w.tab("?TAB:4", "&4) Terms", [&] {
      term_combo = w.drop_combo("?TERM:TERM", "@s255");
      w.prompt("?IN:TERM:Prompt", "Term:");
      term_text = w.text("?IN:TERM", 3);
    });
    w.tab("?TAB:5", "&5) Note and Reference", [&] {
      note = labelled(w, "?IN:NOTE", "Note:", "@s100");
      w.prompt("?IN:REFERENCE:Prompt", "Reference:");
      reference = w.text("?IN:REFERENCE", 4);
      payment_method = labelled(w, "?IN:PAYMENT_METHOD", "Payment Method:", "@s199");
    });
  });
  const int line_list = w.list("?LIST", {});
  const int assisted = catalogs::icon_button(w, "?ASSISTED_INSERT", "ab.png", "Add products");
  const int line_insert = catalogs::icon_button(w, "?INSERT:3", "ins_adv.png", "Insert a line");
  const int line_change = catalogs::icon_button(w, "?CHANGE:2", "cb.png", "Change the line");
  const int line_delete = catalogs::icon_button(w, "?DELETE:2", "db.png", "Delete the line");
  const int discount_button =
      catalogs::icon_button(w, "?DISCOUNT", "discountb.png", "Add a discount line");
  w.prompt("?CUR:CURRENCY:Prompt", "Currency:");
  const int currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7");
  std::vector<int> totals;
  totals.push_back(labelled(w, "?IN:SUBTOTAL", "SubTotal:", "@n$-14.2B").read_only());
  totals.push_back(labelled(w, "?IN:TAX", "TAX:", "@n$-14.2B").read_only());
  totals.push_back(labelled(w, "?IN:TOTAL", "Total:", "@n$-14.2B").read_only());
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  // The form, drop lists, line browser and picker live in this frame until Run returns, which the
  // lambdas capturing form by reference rely on.
  InvoiceForm form(w, *invoices_rm);
  for (data::RelationManager* rm : others) form.AddFile(*rm);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.FirstField = date;
  form.Lines = lines;
  form.CustomersFile = customers;
  form.ProjectsFile = projects;
  form.ShippingFile = shipping;
  form.InvoiceNumber = invoice_number;
  form.ProjectNumber = project;
  form.CustomerId = customer;
  form.CustomerLookup = customer_lookup;
  form.ProjectLookup = project_lookup;
  form.Discount = discount;
  form.ShipCombo = ship_combo;
  form.ShipText = ship_text;
  form.TermCombo = term_combo;
  form.TermText = term_text;
  form.AssistedInsert = assisted;
  form.DiscountButton = discount_button;
  form.Totals = totals;
  form.ViewReadOnly = {invoice_number, date, project, customer, name, note, payment_method};
  form.ViewDisabled = {calendar,    project_lookup,  customer_lookup, ship_combo,
                       term_combo,  assisted,        line_insert,     line_change,
                       line_delete, discount_button, currency_combo};

  // Header controls to IN fields; the totals and the currency are bound too but left out of the
  // history below.
  const std::pair<int, const char*> fields[] = {
      {invoice_number, "IN:Invoice_Number"},
      {date, "IN:Date"},
      {project, "IN:PROJECT_NUMBER"},
      {customer, "IN:Customer_ID"},
      {name, "IN:Name"},
      {discount, "IN:Discount"},
      {ship_text, "IN:SHIPPING_ADDRESS"},
      {term_text, "IN:TERM"},
      {note, "IN:NOTE"},
      {reference, "IN:Reference"},
      {payment_method, "IN:Payment_Method"},
      {totals[0], "IN:SubTotal"},
      {totals[1], "IN:Tax"},
      {totals[2], "IN:Total"},
      {currency_combo, "IN:Currency"},
  };
  for (auto [control, field] : fields) form.BindField(control, field);
  // The totals are computed, never typed: shown, not read back by OK's pass.
  for (auto [control, field] : {std::pair{totals[0], "IN:SubTotal"}, std::pair{totals[1], "IN:Tax"},
                                std::pair{totals[2], "IN:Total"}})
    form.ShowField(control, field);
  // History is kept only for typed fields: the computed totals and the currency combo, filled from
  // its drop list, are skipped.
  for (auto [control, field] : fields) {
    const bool total = control == totals[0] || control == totals[1] || control == totals[2];
    if (!total && control != currency_combo) form.AddHistoryField(control, field);
  }
  // The combos bind to the form's strings, not to a record field, so HandleAccepted reaches the
  // pick through ShipChoice or TermChoice.
  w.bind(ship_combo, ui::Binding{[&form] { return Value(form.ShipChoice); },
                                 [&form](const Value& v) {
                                   form.ShipChoice = v.text();
                                   return true;
                                 }});
  w.bind(term_combo, ui::Binding{[&form] { return Value(form.TermChoice); },
                                 [&form](const Value& v) {
                                   form.TermChoice = v.text();
                                   return true;
                                 }});

  form.AddCalledProcedure([] { call_by_name("Projects"); });
  form.AddCalledProcedure([] { call_by_name("Customers"); });
  // A new line belongs to this invoice and takes nothing else from it.
  form.AddCalledProcedure(
      [lines, &form] {
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(lines->def(), lines->buffer());
          // LinesNumber, not IN.Invoice_Number: a changed number not yet written would leave the
          // new line outside the list's range.
          IND.Invoice_Number = form.LinesNumber();
        }
        call_by_name("Update_Invoice_Detail");
      },
      /*child_form=*/true);
  form.AddCalledProcedure([] { call_by_name("Update_Terms"); });
  form.AddCalledProcedure([] { call_by_name("Update_Currencies"); });

  // Each drop list reads its file by its key; the last argument is the Called number of that
  // file's update procedure.
  ui::DropInsertList term_drop(form, term_combo, *terms, "TERM:Term", key_of(*terms, "Terms_Key"),
                               kTerms);
  ui::DropInsertList currency_drop(form, currency_combo, *currency, "CUR:Currency",
                                   key_of(*currency, "Currency_Key"), kCurrencies);
  form.TermDrop = &term_drop;
  form.CurrencyDrop = &currency_drop;

  ui::ListBrowser line_browser(form, line_list, *lines);
  // A click on a column header sorts the lines by it (again: reversed; a third time: back to
  // the line order). Invoice quantities are whole numbers.
  for (ui::ListColumn column :
       {line_column("Product Code", 60, "IND:Product_Code", "@s50"),
        line_column("Qnty", 40, "IND:Qnty", "@n-14B", ui::Align::Right),
        line_column("Unit", 40, "IND:Unit", "@s34"), line_column("Item", 160, "IND:Item", "@s169"),
        line_column("Description", 160, "IND:Description", "@s255"),
        line_column("Unit Price", 56, "IND:UnitPrice", "@n$-14.2B", ui::Align::Right),
        line_column("SubTotal", 56, "IND:SubTotal", "@n$-14.2B", ui::Align::Right),
        line_column("C", 28, "IND:CURRENCY", "@s7")}) {
    column.sortable = true;
    line_browser.AddColumn(std::move(column));
  }
  ui::KeyRange range;
  range.components = 1;
  // The range's single component, the invoice number, is filled from LinesNumber, so the list
  // holds only this invoice's lines.
  range.low = [&form](unsigned char* record) {
    reinterpret_cast<Invoices_Detail_Record*>(record)->Invoice_Number = form.LinesNumber();
  };
  line_browser.AddSortOrder(
      ui::SortOrder::by_key(key_of(*lines, "Invoice_Number_Key"), std::move(range)));
  line_browser.SetButtons({.insert = line_insert, .change = line_change, .remove = line_delete});
  // Insert, change and delete run called procedure kLineForm, and RunCalledProcedure recomputes
  // the totals after each.
  line_browser.SetUpdateProcedure(kLineForm);
  line_browser.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                          "Update_Invoices");
  form.LineList = &line_browser;

  std::unique_ptr<ui::DatePicker> picker;
  // The picker exists only when IN:Date can be bound; otherwise the calendar button has none.
  if (auto binding = ui::field_binding(invoices->def(), invoices->buffer(), "IN:Date")) {
    picker = std::make_unique<ui::DatePicker>(form, calendar, date, *binding, "Select a Date");
    form.AddItem(*picker);
  }
  form.AddItem(term_drop);
  form.AddItem(currency_drop);
  form.AddItem(line_browser);
  // Returns when the form closes, with the answer in Response_Code.
  form.Run();
}

}  // namespace tarnuvo::sales
