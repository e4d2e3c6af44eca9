// The quotation form Update_Quotes: the header on its tabs, the lines with their totals, the
// assisted insert of products, discount lines, the customer and project lookups.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
#include "sales/quote_form_support.h"
#include "sales/quote_globals.h"
#include "sales/quotes.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// Called procedures of the form, by number.
enum Called : int { kProjects = 1, kCustomers = 2, kLineForm = 3, kTerms = 4, kCurrencies = 5 };

// --- The form ----------------------------------------------------------------------------------

class QuoteForm : public ui::FormWindow {
 public:
  // Binds the window to the primary quotations manager under the procedure name Update_Quotes.
  // Every pointer and control id below keeps its null or 0 until Update_Quotes assigns it, and the
  // overrides use them directly, so all must be set before Run.
  QuoteForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Quotes", primary) {}

  // Written directly by AddDiscount and cleared and seeded for a new line. The line list browses
  // the same file.
  data::FileManager* Lines = nullptr;      // Quote_Details
  // Only the totals passes in RecomputeTotals and StoreTotalsOfStoredQuotation read through this
  // manager. Either manager works because both have the lines' layout.
  data::FileManager* LinesScan = nullptr;  // its alias, for the totals pass
  data::FileManager* CustomersFile = nullptr;
  data::FileManager* ProjectsFile = nullptr;
  data::FileManager* DirectoryFile = nullptr;
  data::FileManager* ShippingFile = nullptr;
  ui::ListBrowser* LineList = nullptr;
  ui::DropInsertList* TermDrop = nullptr;
  ui::DropInsertList* CurrencyDrop = nullptr;

  // Control ids of the window. HandleAccepted compares the accepted control with them only after
  // control 0 has been passed to the base, so a 0 left here never matches.
  int QuoteNumber = 0, ProjectNumber = 0, CustomerId = 0, CustomerLookup = 0, ProjectLookup = 0,
      Discount = 0, Contact = 0, ShipCombo = 0, ShipText = 0, TermCombo = 0, TermText = 0,
      AssistedInsert = 0, DiscountButton = 0;
  // SubTotal, Tax and Total, in that order, all read-only and redrawn together by DisplayTotals.
  std::vector<int> Totals;
  // The number the quotation's lines are stored under: the stored one, until a changed number
  // is written (the lines follow it then, through the cascade).
  int32_t LinesNumber() const { return stored_number_; }
  // Applied only when the form opens for viewing.
  std::vector<int> ViewReadOnly, ViewDisabled;
  // Values of the shipping and terms drop-downs. Picking one changes no record field until
  // HandleAccepted hands it to copy_choice with the matching last_ value.
  std::string ShipChoice, TermChoice;

  // Both drop lists load before the line list is initialised. A Program-level failure of either
  // returns at once.
  Level InitLists() override {
    if (TermDrop->Load() == Level::Program) return Level::Program;
    if (CurrencyDrop->Load() == Level::Program) return Level::Program;
    return LineList->Init();
  }

  void PrimeNewFields() override {
    // The preferences are read as one snapshot, so both dates come from the same values.
    const PreservedGlobals::Values prefs = GLO.snapshot();
    const int32_t day = today();
    store_date(QUO.Date, day);
    store_date(QUO.Valid_Until, days_after(day, prefs.DaysBeforeQuoteExpires));
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    // Lines are listed and summed under stored_number_. A customer number equal to
    // copied_customer_ is not copied again, so an existing quotation keeps its saved name and
    // discount when opened.
    stored_number_ = QUO.Quote_Number;
    copied_customer_ = QUO.Customer_ID;
    // A new quotation got its number when it was primed, after the lists were set up.
    LineList->ResetFromTop();
    // Fills the contact and shipping drop-downs for the customer already on the quotation. They
    // stay empty when it is 0.
    LoadCustomerCombos();
    ui::Window& w = window();
    // The number of a quotation being added is the one reserved for it.
    if (Request == ui::InsertRecord) w.at(QuoteNumber).read_only = true;
    // Viewing makes the listed fields read-only and disables the buttons, combos and the line
    // list's buttons.
    if (Request == ui::ViewRecord) {
      for (int id : ViewReadOnly) w.at(id).read_only = true;
      for (int id : ViewDisabled) w.at(id).disabled = true;
    }
    // A viewed quotation shows its stored totals. Otherwise this first pass sets line_count_ from
    // -1 to the current count without marking the quotation changed.
    if (Request != ui::ViewRecord) RecomputeTotals();
    UpdateWindow();
  }

  // Tax and total follow whenever the screen values are taken.
  bool Update() override {
    bool ok = FormWindow::Update();
    // The base result is returned even when tax and total did not fit and message 18 was shown.
    if (Request != ui::ViewRecord) compute_quote_tax_and_total();
    return ok;
  }

  void Reset(bool force) override {
    FormWindow::Reset(force);
    // Not done while the window accepts all its fields, or when viewing. Otherwise tax and total
    // follow the redrawn subtotal.
    if (!window().accepting_all() && Request != ui::ViewRecord) {
      compute_quote_tax_and_total();
      DisplayTotals();
    }
  }

  uint8_t RunCalledProcedure(int number, uint8_t request) override {
    const uint8_t response = FormWindow::RunCalledProcedure(number, request);
    // The line form may add, change or delete lines, so the totals are recomputed after it
    // whatever it answered. The other called procedures leave the totals alone.
    if (number == kLineForm) RecomputeTotals();
    return response;
  }

  Level TakeCompleted() override {
    // Only inserts and changes check the totals; other requests go straight to the base.
    if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
      // Totals that do not fit their fields would be saved stale: OK is refused (message 18)
      // and nothing is written until they fit; Cancel stays possible.
      if (!totals_fit_) RecomputeTotals();
      // A failed pass is retried once here, and tax and total are recomputed from the subtotal
      // just stored. Either failure refuses OK.
      if (!totals_fit_ || !compute_quote_tax_and_total()) return Level::Notify;
    }
    return FormWindow::TakeCompleted();
  }

  Level HandleCloseRequest() override {
    const Level l = FormWindow::HandleCloseRequest();
    // A change given up after lines were written: the stored header gets the totals of the
    // lines now stored, and nothing else of the edit.
    if (l == Level::Benign && Request == ui::ChangeRecord && Response != ui::RequestCompleted &&
        ChildChanged()) {
      StoreTotalsOfStoredQuotation();
    }
    return l;
  }

  Level HandleAccepted() override {
    const int c = event().control;
    // Control 0 (no particular control) is left to the base.
    if (c == 0) return FormWindow::HandleAccepted();
    if (c == CustomerId) return TakeCustomerNumber();
    if (c == CustomerLookup) return LookUpCustomer();
    if (c == ProjectNumber) return TakeProjectNumber();
    if (c == ProjectLookup) return LookUpProject();
    if (c == Discount) {
      // The discount is checked against the dictionary's rules for QUO:Discount. On failure the
      // field is selected again and Notify returned.
      if (Primary.file().ValidateField(std::string_view("QUO:Discount"), false) != Level::Benign) {
        window().select(Discount);
        return Level::Notify;
      }
      return Level::Benign;
    }
    if (c == ShipCombo) {
      copy_choice(window(), ShipChoice, last_ship_, QUO.Shipping_Address, ShipText);
      return Level::Benign;
    }
    if (c == TermCombo) {
      copy_choice(window(), TermChoice, last_term_, QUO.Term, TermText);
      return Level::Benign;
    }
    // Both buttons write lines and end in LinesWritten.
    if (c == AssistedInsert) return AddProducts();
    if (c == DiscountButton) return AddDiscount();
    return FormWindow::HandleAccepted();
  }

 private:
  void DisplayTotals() {
    for (int id : Totals) window().display(id);
  }

  // The totals pass over every line of the quotation; records written lines as a change of
  // the quotation.
  void RecomputeTotals() {
    // totals_fit_ stays false until a later pass stores its totals, and TakeCompleted refuses OK
    // meanwhile.
    int count = 0;
    totals_fit_ = compute_quote_totals(*LinesScan, stored_number_, &count);
    // For example, 3 lines at the previous pass and 4 now mark the quotation changed. The first
    // pass, with line_count_ still -1, only records the count.
    if (line_count_ >= 0 && count != line_count_) MarkChildChanged();
    line_count_ = count;
    DisplayTotals();
  }

  // After lines were written by this form: the list reads again and the totals follow.
  void LinesWritten() {
    // The list reads again before the totals. Reset(false) then redraws the header and, through
    // the override, recomputes tax and total.
    LineList->Refresh();
    RecomputeTotals();
    Reset(false);
  }

  // Rewrites the stored header of stored_number_ with the totals of the lines now stored. The
  // fetch replaces the QUO buffer with the stored record, discarding the edit, and only the totals
  // are put into it before TryUpdate. Nothing is written if the key is missing, the fetch fails or
  // the totals do not fit.
  void StoreTotalsOfStoredQuotation() {
    data::FileManager& quotes = Primary.file();
    const int key = key_of(quotes, "Quote_Number_Key");
    QUO.Quote_Number = stored_number_;
    if (key < 0 || quotes.TryFetch(key) != Level::Benign) return;
    if (!compute_quote_totals(*LinesScan, stored_number_)) return;
    quotes.TryUpdate();
  }

  // --- Customer ---------------------------------------------------------------------------
  void CopyCustomer() {
    // Takes the customer record just fetched into CUS: name, tax id, address and its discount
    // percent.
    QUO.Name = CUS.Name.view();
    QUO.TAX_ID = CUS.TAX_ID.view();
    QUO.Address = CUS.Address.view();
    QUO.Address2 = CUS.Address2.view();
    QUO.City = CUS.City.view();
    QUO.State = CUS.State.view();
    QUO.ZIP = CUS.ZIP.view();
    QUO.Discount = CUS.Discount;
    // Recording the copied id keeps TakeCustomerNumber from copying the same customer again over
    // later edits.
    copied_customer_ = QUO.Customer_ID;
    LoadCustomerCombos();
    UpdateWindow();
  }

  void ClearCustomer() {
    QUO.Name = "";
    QUO.TAX_ID = "";
    QUO.Address = "";
    QUO.Address2 = "";
    QUO.City = "";
    QUO.State = "";
    QUO.ZIP = "";
    // The discount is a decimal field, cleared byte by byte rather than assigned text.
    std::memset(&QUO.Discount, 0, sizeof QUO.Discount);
    UpdateWindow();
  }

  Level TakeCustomerNumber() {
    // Number 0 removes the link only: the combos empty, because ReadTexts returns nothing for
    // customer 0, and the copied fields stay as they are.
    if (QUO.Customer_ID == 0) {
      copied_customer_ = 0;
      LoadCustomerCombos();
      return Level::Benign;
    }
    // Copied already: the user's edits of the name or discount are kept.
    if (QUO.Customer_ID == copied_customer_) return Level::Benign;
    const int key = key_of(*CustomersFile, "Customer_ID_Key");
    CUS.ID = QUO.Customer_ID;
    // A number found in Customers is copied. Otherwise the customer list opens for a selection.
    if (key >= 0 && CustomersFile->TryFetch(key) == Level::Benign) {
      CopyCustomer();
      return Level::Benign;
    }
    if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
      QUO.Customer_ID = CUS.ID;
      CopyCustomer();
      return Level::Benign;
    }
    // Only a cancelled selection blanks the copied fields, puts the focus back on the number and
    // returns Notify.
    ClearCustomer();
    window().select(CustomerId);
    return Level::Notify;
  }

  Level LookUpCustomer() {
    // The screen is taken first so the list opens at the number typed.
    Update();
    CUS.ID = QUO.Customer_ID;
    // A selection is always copied, even the customer already copied, so unlike TakeCustomerNumber
    // it overwrites edited names and discounts.
    if (RunCalledProcedure(kCustomers, ui::SelectRecord) == ui::RequestCompleted) {
      QUO.Customer_ID = CUS.ID;
      CopyCustomer();
    }
    Reset(false);
    return Level::Notify;
  }

  // The contacts (with their job titles) and shipping addresses of the quotation's customer.
  void LoadCustomerCombos() {
    ui::ControlState& contact = window().at(Contact);
    contact.items.clear();
    contact.rows.clear();
    for (std::vector<std::string>& texts :
         ReadTexts(*DirectoryFile, "ID_Customers_Key", offsetof(Directory_Record, ID),
                   {{offsetof(Directory_Record, CONTACT), sizeof(Directory_Record::CONTACT)},
                    {offsetof(Directory_Record, JOBTITLE), sizeof(Directory_Record::JOBTITLE)}})) {
      // The contact text is the item, and both texts fill the Contact and Job Title columns
      // declared in Update_Quotes.
      contact.items.push_back(texts[0]);
      ui::Row& row = contact.rows.emplace_back();
      for (std::string& text : texts) row.cells.emplace_back().text = std::move(text);
    }
    window().at(ShipCombo).items.clear();
    for (std::vector<std::string>& texts : ReadTexts(
             *ShippingFile, "Shipping_Address_ID_Key", offsetof(Shipping_Address_Record, ID),
             {{offsetof(Shipping_Address_Record, ADDRESS),
               sizeof(Shipping_Address_Record::ADDRESS)}}))
      window().at(ShipCombo).items.push_back(std::move(texts[0]));
  }

  // The text fields at `texts` (offset, size) of every record whose int32 link at `link_at` is
  // the quotation's customer, in the order of key `key`.
  std::vector<std::vector<std::string>> ReadTexts(
      data::FileManager& fm, const char* key_name, size_t link_at,
      std::initializer_list<std::pair<size_t, size_t>> texts) {
    std::vector<std::vector<std::string>> out;
    const int32_t customer = QUO.Customer_ID;
    const int key = key_of(fm, key_name);
    // No customer or no such key gives an empty list, which empties the combos.
    if (customer == 0 || key < 0) return out;
    data::FileManager::Snapshot saved(fm);
    unsigned char* record = fm.buffer();
    data::clear_record(fm.def(), record);
    // The customer number written at the link offset of the cleared buffer is the key value set_at
    // positions at.
    std::memcpy(record + link_at, &customer, sizeof customer);
    storage::File& file = fm.file();
    if (file.set_at(key) != storage::kNoError) return out;
    while (file.next() == storage::kNoError) {
      int32_t link = 0;
      // next() reads into the same buffer, so each record's link is read back from it. The scan
      // ends at the first record of another customer or at any result other than kNoError.
      std::memcpy(&link, record + link_at, sizeof link);
      if (link != customer) break;
      std::vector<std::string>& row = out.emplace_back();
      for (auto [text_at, text_size] : texts) {
        const char* text = reinterpret_cast<const char*>(record + text_at);
        // Fixed-size text fields may have no terminator, so strnlen bounds each by its field size.
        row.emplace_back(clip(std::string_view(text, strnlen(text, text_size))));
      }
    }
    return out;
  }

  // --- Project ----------------------------------------------------------------------------
  Level TakeProjectNumber() {
    // 0 means no project and is accepted as is.
    if (QUO.PROJECT_NUMBER == 0) return Level::Benign;
    const int key = key_of(*ProjectsFile, "Project_Number_Key");
    PROJ.Project_Number = QUO.PROJECT_NUMBER;
    // A number found in Projects is kept as typed.
    if (key >= 0 && ProjectsFile->TryFetch(key) == Level::Benign) return Level::Benign;
    if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
      QUO.PROJECT_NUMBER = PROJ.Project_Number;
      window().display(ProjectNumber);
      return Level::Benign;
    }
    // A cancelled selection keeps the typed number but selects the field and returns Notify.
    window().select(ProjectNumber);
    return Level::Notify;
  }

  Level LookUpProject() {
    // The screen is taken first so the list opens at the number typed. A selection replaces the
    // number, and Reset(false) redraws either way.
    Update();
    PROJ.Project_Number = QUO.PROJECT_NUMBER;
    if (RunCalledProcedure(kProjects, ui::SelectRecord) == ui::RequestCompleted) {
      QUO.PROJECT_NUMBER = PROJ.Project_Number;
    }
    Reset(false);
    return Level::Notify;
  }

  // --- Lines ------------------------------------------------------------------------------
  Level AddProducts() {
    Update();
    // The dialog writes its lines under stored_number_ through Current_Quote_Number, which holds
    // it only while the dialog runs. The count change seen by LinesWritten then marks the
    // quotation changed.
    run_add_products("Add_Product_to_Quote_Detail", Current_Quote_Number, stored_number_);
    LinesWritten();
    return Level::Notify;
  }

  Level AddDiscount() {
    Update();
    const DiscountKind kind = ask_discount_kind();
    // None means the choice was cancelled; nothing is written.
    if (kind == DiscountKind::None) return Level::Notify;
    // The header's discount percent applies either to the whole quotation's subtotal (general) or
    // to the selected line's subtotal (individual).
    const DiscountPercent percent = DiscountPercent::load(QUO.Discount);
    std::string item;
    std::optional<Money> subtotal;
    if (kind == DiscountKind::General) {
      item = general_discount_item(QUO.Quote_Number);
      subtotal = discount_of(percent, Money::load(QUO.SubTotal));
    } else {
      const ui::BrowseView& v = LineList->view();
      const Quote_Details_Record line =
          v.empty() ? Quote_Details_Record{}
                    : record_of<Quote_Details_Record>(v.image(v.selected()));
      // The empty-list test comes first, so no line image is read from an empty list.
      if (v.empty() || is_discount_line(line)) {
        ui::message("Please select a line that is not a discount line for an individual discount.",
                    "Discount", data::Icon::Exclamation);
        return Level::Notify;
      }
      item = individual_discount_item(line.Item.view());
      subtotal = discount_of(percent, Money::load(line.SubTotal));
    }
    // discount_of gives nothing when the amount is out of range. That is reported on QDET:SubTotal
    // with the allowed range, and no line is written.
    if (!subtotal) {
      errors().SetField("QDET:SubTotal");
      errors().Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
      return Level::Notify;
    }
    // The line is made under stored_number_ in the header's currency. Its fields are copied into
    // the cleared QDET buffer, so nothing of a previously loaded line remains.
    const Quote_Details_Record d =
        make_discount_line(stored_number_, item, *subtotal, QUO.Currency.view());
    data::clear_record(Lines->def(), Lines->buffer());
    QDET.Quote_Number = d.Quote_Number;
    QDET.Item = d.Item.view();
    QDET.SubTotal = d.SubTotal;
    QDET.Unit = d.Unit.view();
    QDET.Qnty = d.Qnty;
    QDET.UnitPrice = d.UnitPrice;
    QDET.Currency = d.Currency.view();
    // A failed insert marks nothing, but the list and totals are refreshed either way.
    if (Lines->TryInsert() == Level::Benign) MarkChildChanged();
    LinesWritten();
    return Level::Notify;
  }

  // The quotation number as stored, which LinesNumber hands to the line list's range and to new
  // lines.
  int32_t stored_number_ = 0;
  int32_t copied_customer_ = 0;
  // -1 until the first totals pass, so that pass records the count without marking a change.
  int line_count_ = -1;
  bool totals_fit_ = true;  // the last totals pass stored its results
  // The previous choice of each combo, passed to copy_choice.
  std::string last_ship_, last_term_;
};

}  // namespace

// Builds the quotation window, the line list and the lookups, then runs the form.
void Update_Quotes() {
  data::RelationManager* quotes_rm = dictionary::RelationManager_of("Quotes");
  data::FileManager* quotes = dictionary::FileManager_of("Quotes");
  data::FileManager* lines = dictionary::FileManager_of("Quote_Details");
  data::FileManager* scan = dictionary::FileManager_of("ALIAS_Quote_Details");
  data::FileManager* customers = dictionary::FileManager_of("Customers");
  data::FileManager* directory = dictionary::FileManager_of("Directory");
  data::FileManager* projects = dictionary::FileManager_of("Projects");
  data::FileManager* shipping = dictionary::FileManager_of("Shipping_Address");
  data::FileManager* terms = dictionary::FileManager_of("Terms");
  data::FileManager* currency = dictionary::FileManager_of("Currency");
  const char* kOthers[] = {"Quote_Details", "ALIAS_Quote_Details", "Customers", "Directory",
                           "Projects",      "Shipping_Address",    "Terms",     "Units",
                           "Currency"};
  std::vector<data::RelationManager*> others;
  for (const char* label : kOthers) others.push_back(dictionary::RelationManager_of(label));
  // Every file and relation manager must be registered. Otherwise the request is cleared and
  // cancelled before any window is built.
  bool missing = quotes_rm == nullptr || quotes == nullptr || lines == nullptr || scan == nullptr ||
                 customers == nullptr || directory == nullptr || projects == nullptr ||
                 shipping == nullptr || terms == nullptr || currency == nullptr;
  for (data::RelationManager* rm : others) missing = missing || rm == nullptr;
  if (missing) {
    ui::Request_Code = 0;
    ui::Response_Code = ui::RequestCancelled;
    return;
  }

  ui::Window w("Update_Quotes", "Form Quotes");
  int quote_number = 0, date = 0, calendar_date = 0, valid_until = 0, calendar_valid = 0,
      project = 0, project_lookup = 0, customer = 0, customer_lookup = 0, name = 0, discount = 0,
      contact = 0, ship_combo = 0, ship_text = 0, term_combo = 0, term_text = 0, note = 0,
      reference = 0;
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) Validity and Customer Information", [&] {
      quote_number = labelled(w, "?QUO:QUOTE_NUMBER", "Quote Number:", "@P###-###P");
      date = labelled(w, "?QUO:DATE", "Date:", "@D17");
      calendar_date = catalogs::icon_button(w, "?CALENDAR:2", "calen.ico", "Select a Date");
      valid_until = labelled(w, "?QUO:VALID_UNTIL", "Valid Until:", "@D17");
      calendar_valid = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
      project = labelled(w, "?QUO:PROJECT_NUMBER", "Project Number:", "@P###-###P");
      project_lookup = w.button("?CALLLOOKUP:2", "...");
      customer = labelled(w, "?QUO:CUSTOMER_ID", "Customer ID:", "@n-14");
      customer_lookup = catalogs::icon_button(w, "?CALLLOOKUP", "clientes_small.ico");
      name = labelled(w, "?QUO:NAME", "Name:", "@s100");
      w.prompt("?QUO:DISCOUNT:Prompt", "Discount:");
      discount = w.spin("?QUO:DISCOUNT", "@P### %P", 0, 100);
      w.prompt("?DIRE:CONTACT:Prompt", "Contact:");
      // The drop-down shows each contact with its job title.
      contact = w.drop_combo("?DIRE:CONTACT", "@s99");
      // Two columns, matching the two cells LoadCustomerCombos fills for each contact.
      w.at(contact).columns = {ui::Column{.header = "Contact", .width = 120, .picture = "@s99"},
                               ui::Column{.header = "Job Title", .width = 120, .picture = "@s99"}};
    });
    w.tab("?TAB:3", "&3) Shipping", [&] {
      ship_combo = w.drop_combo("?SHIP:ADDRESS", "@s255");
      w.prompt("?QUO:SHIPPING_ADDRESS:Prompt", "Shipping Address:");
      ship_text = w.text("?QUO:SHIPPING_ADDRESS", 3);
    });
    w.tab("?TAB1", "&4) Terms", [&] {
      term_combo = w.drop_combo("?TERM:TERM", "@s255");
      w.prompt("?QUO:TERM:Prompt", "Terms:");
      term_text = w.text("?QUO:TERM", 3);
    });
    w.tab("?TAB2", "&5) Note and Reference", [&] {
      note = labelled(w, "?QUO:NOTE", "Note:", "@s100");
      w.prompt("?QUO:REFERENCE:Prompt", "Reference:");
      reference = w.text("?QUO:REFERENCE", 4);
    });
  });
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);
  const int assisted = catalogs::icon_button(w, "?ASSISTED_INSERT", "ab.png", "Add products");
  const int line_list = w.list("?LIST:3", {});
  const int line_insert = catalogs::icon_button(w, "?INSERT", "ins_adv.png", "Insert a line");
  const int line_change = catalogs::icon_button(w, "?CHANGE", "cb.png", "Change the line");
  const int line_delete = catalogs::icon_button(w, "?DELETE", "db.png", "Delete the line");
  const int discount_button =
      catalogs::icon_button(w, "?DISCOUNT", "discountb.png", "Add a discount line");
  std::vector<int> totals;
  w.group("?GROUP1", "", [&] {
    // The order SubTotal, Tax, Total is relied on by QuoteForm::Totals and by totals[0] to
    // totals[2] below.
    totals.push_back(labelled(w, "?QUO:SUBTOTAL", "SubTotal:", "@n$-14.2B").read_only());
    totals.push_back(labelled(w, "?QUO:TAX", "TAX:", "@n$-14.2B").read_only());
    totals.push_back(labelled(w, "?QUO:TOTAL", "Total:", "@n$-14.2B").read_only());
  });
  w.prompt("?CUR:CURRENCY:Prompt", "Currency:");
  const int currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7");

  QuoteForm form(w, *quotes_rm);
  for (data::RelationManager* rm : others) form.AddFile(*rm);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  // Date is the first field: the quotation number is read-only when inserting and viewing.
  form.FirstField = date;
  form.Lines = lines;
  form.LinesScan = scan;
  form.CustomersFile = customers;
  form.ProjectsFile = projects;
  form.DirectoryFile = directory;
  form.ShippingFile = shipping;
  form.QuoteNumber = quote_number;
  form.ProjectNumber = project;
  form.CustomerId = customer;
  form.CustomerLookup = customer_lookup;
  form.ProjectLookup = project_lookup;
  form.Discount = discount;
  form.Contact = contact;
  form.ShipCombo = ship_combo;
  form.ShipText = ship_text;
  form.TermCombo = term_combo;
  form.TermText = term_text;
  form.AssistedInsert = assisted;
  form.DiscountButton = discount_button;
  form.Totals = totals;
  // Controls restricted only when viewing; the discount, texts and totals are not in these lists.
  form.ViewReadOnly = {quote_number, date, valid_until, project, customer, name, note};
  form.ViewDisabled = {calendar_date, calendar_valid, project_lookup, customer_lookup, contact,
                       ship_combo,    term_combo,     currency_combo, assisted,        line_insert,
                       line_change,   line_delete,    discount_button};

  const std::pair<int, const char*> fields[] = {
      {quote_number, "QUO:Quote_Number"},
      {date, "QUO:Date"},
      {valid_until, "QUO:Valid_Until"},
      {project, "QUO:PROJECT_NUMBER"},
      {customer, "QUO:Customer_ID"},
      {name, "QUO:Name"},
      {discount, "QUO:Discount"},
      {contact, "QUO:Contact"},
      {ship_text, "QUO:Shipping_Address"},
      {term_text, "QUO:Term"},
      {note, "QUO:Note"},
      {reference, "QUO:Reference"},
      {totals[0], "QUO:SubTotal"},
      {totals[1], "QUO:Tax"},
      {totals[2], "QUO:Total"},
      {currency_combo, "QUO:Currency"},
  };
  for (auto [control, field] : fields) form.BindField(control, field);
  // The totals are computed, never typed: shown, not read back by OK's pass.
  for (auto [control, field] : {std::pair{totals[0], "QUO:SubTotal"}, std::pair{totals[1], "QUO:Tax"},
                                std::pair{totals[2], "QUO:Total"}})
    form.ShowField(control, field);
  for (auto [control, field] : fields) {
    // Every bound field except the contact and currency drop-downs gets history.
    if (control != contact && control != currency_combo) form.AddHistoryField(control, field);
  }
  // The combos bind to the form's choice strings, not to record fields.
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

  // Registered in the order of Called: 1 Projects, 2 Customers, 3 line form, 4 Terms, 5
  // Currencies. RunCalledProcedure, the drop lists and the browser refer to them by these numbers.
  form.AddCalledProcedure([] { call_by_name("Projects"); });
  form.AddCalledProcedure([] { call_by_name("Customers"); });
  // A new line belongs to this quotation and starts with a quantity of 1.
  form.AddCalledProcedure(
      [lines, &form] {
        // Only an insert clears and seeds QDET. Other requests reach the line form with the buffer
        // as it stands.
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(lines->def(), lines->buffer());
          QDET.Quote_Number = form.LinesNumber();
          QDET.Qnty = 1;
        }
        call_by_name("Update_Quote_Detail");
      },
      /*child_form=*/true);
  form.AddCalledProcedure([] { call_by_name("Update_Terms"); });
  form.AddCalledProcedure([] { call_by_name("Update_Currencies"); });

  // Each drop list reads its file by its key and refers to called procedure 4 or 5.
  ui::DropInsertList term_drop(form, term_combo, *terms, "TERM:Term", key_of(*terms, "Terms_Key"),
                               kTerms);
  ui::DropInsertList currency_drop(form, currency_combo, *currency, "CUR:Currency",
                                   key_of(*currency, "Currency_Key"), kCurrencies);
  form.TermDrop = &term_drop;
  form.CurrencyDrop = &currency_drop;

  ui::ListBrowser line_browser(form, line_list, *lines);
  line_browser.AddColumn(line_column("Product Code", 60, "QDET:Product_Code", "@s50"));
  line_browser.AddColumn(line_column("Qnty", 40, "QDET:Qnty", "@n-10.2B", ui::Align::Right));
  line_browser.AddColumn(line_column("Unit", 40, "QDET:Unit", "@s34"));
  // Two lines: the item over the description.
  ui::ListColumn item_column = line_column("Item/Description/Note", 200, "QDET:Item", "@s169");
  item_column.cell = [](const unsigned char* record) {
    const auto* line = reinterpret_cast<const Quote_Details_Record*>(record);
    return two_line_cell(line->Item.view(), "@s169", line->Description.view(), "@s255");
  };
  line_browser.AddColumn(std::move(item_column));
  line_browser.AddColumn(
      line_column("Unit Price", 56, "QDET:UnitPrice", "@n$-14.2B", ui::Align::Right));
  line_browser.AddColumn(
      line_column("SubTotal", 56, "QDET:SubTotal", "@n$-14.2B", ui::Align::Right));
  line_browser.AddColumn(line_column("Curr", 28, "QDET:Currency", "@s7"));
  ui::KeyRange range;
  range.components = 1;
  // One key component, the quotation number, read from LinesNumber when the lambda runs. After
  // ResetFromTop the list therefore follows stored_number_.
  range.low = [&form](unsigned char* record) {
    reinterpret_cast<Quote_Details_Record*>(record)->Quote_Number = form.LinesNumber();
  };
  line_browser.AddSortOrder(
      ui::SortOrder::by_key(key_of(*lines, "Quote_Number_Key"), std::move(range)));
  line_browser.SetButtons({.insert = line_insert, .change = line_change, .remove = line_delete});
  // The list's insert, change and delete run called procedure 3. RunCalledProcedure recomputes the
  // totals after it.
  line_browser.SetUpdateProcedure(kLineForm);
  line_browser.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                          "Update_Quotes");
  form.LineList = &line_browser;

  std::vector<std::unique_ptr<ui::DatePicker>> pickers;
  for (auto [button, control, field] :
       {std::tuple{calendar_date, date, "QUO:Date"},
        std::tuple{calendar_valid, valid_until, "QUO:Valid_Until"}}) {
    // A date picker is made only when the quotation's date field can be bound. pickers keeps each
    // alive until Run returns.
    if (auto binding = ui::field_binding(quotes->def(), quotes->buffer(), field)) {
      pickers.push_back(
          std::make_unique<ui::DatePicker>(form, button, control, *binding, "Select a Date"));
      form.AddItem(*pickers.back());
    }
  }
  form.AddItem(term_drop);
  form.AddItem(currency_drop);
  form.AddItem(line_browser);
  // Runs the form until it closes. Every item added above must outlive this call, which holds
  // because all are locals here.
  form.Run();
}

}  // namespace tarnuvo::sales
