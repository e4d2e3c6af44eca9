// The product form Update_Products (kit lines, purchase details, the profit rule) and the kit
// line form Update_Kit_Details.
#include <memory>
#include <string>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/product_rules.h"
#include "catalogs/product_support.h"
#include "catalogs/products.h"
#include "catalogs/suppliers.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/data/record_text.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/form.h"
#include "platform/ui/list_browser.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

// Short names for the entry pictures of the money and percent fields, shared by both forms in this
// file.
constexpr const char* kMoneyPicture = kMoneyEntryPicture;
constexpr const char* kPercentPicture = kPercentEntryPicture;

// --- Update_Products ---------------------------------------------------------------------------

class ProductForm : public ui::FormWindow {
 public:
  // Products is the primary file. run_product_form adds the kit, supplier and unit files before
  // Run.
  ProductForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Products", primary) {}

  // These point at objects on run_product_form's stack and must be set before Run, because
  // InitLists dereferences all three.
  ui::ListBrowser* Kits = nullptr;
  ui::DropInsertList* UnitDrop = nullptr;
  ui::DropInsertList* SupplierDrop = nullptr;
  // Control ids copied in by wire_product_form. Any id left unset is 0, which is why
  // HandleAccepted ignores events on control 0.
  int Sheet = 0, Tab1 = 0, Tab2 = 0;
  int IsKit = 0, HidePrice = 0, Special = 0, ApplyProfit = 0, Profit = 0, UnitPrice = 0;
  std::vector<int> SpecialControls;  // special price, valid until, its prompt, the calendar
  // The controls InitOpened locks for a ViewRecord request: the first list's entries become
  // read-only, the second list's controls become disabled.
  std::vector<int> ViewReadOnly, ViewDisabled;

  // A drop-down load stops the set-up only when it returns Level::Program; any other level is
  // ignored. The kit list's Init then gives the answer.
  Level InitLists() override {
    if (UnitDrop->Load() == Level::Program) return Level::Program;
    if (SupplierDrop->Load() == Level::Program) return Level::Program;
    return Kits->Init();
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    // The record is primed now (a new product has its number): the kit lines of this product.
    Kits->ResetFromTop();
    // Viewing leaves the description, check boxes and sheet editable on screen; only the listed
    // controls are locked.
    if (Request == ui::ViewRecord) {
      for (int id : ViewReadOnly) window().at(id).read_only = true;
      for (int id : ViewDisabled) window().at(id).disabled = true;
    }
    // The three rules run once against the loaded record, so the kit tab, the price and the
    // special-price controls match it before the first event.
    ApplyKitRule();
    ApplyHidePriceRule();
    ApplySpecialRule();
  }

  // Each check box reapplies its rule and redraws the window. Only the apply-profit button can
  // return anything but Benign.
  Level HandleAccepted() override {
    const int c = event().control;
    // Without this test, an event on control 0 would match any control id still left at 0.
    if (c == 0) return Level::Benign;
    if (c == IsKit) {
      ApplyKitRule();
      UpdateWindow();
    } else if (c == HidePrice) {
      ApplyHidePriceRule();
      UpdateWindow();
    } else if (c == Special) {
      ApplySpecialRule();
      UpdateWindow();
    } else if (c == ApplyProfit) {
      return ApplyProfitRule();
    }
    return Level::Benign;
  }

 private:
  // "Is Kit or Bundle" shows the kit tab; the lines stay when it is hidden.
  void ApplyKitRule() {
    // Choice 1 or less means the first tab (or none) is showing. With the kit tab hidden, the
    // sheet switches to choice 2 so that a hidden tab is never the one displayed.
    ui::Window& w = window();
    const bool kit = PRO.IsKit != 0;
    w.at(Tab1).hidden = !kit;
    if (!kit && w.at(Sheet).choice <= 1) w.at(Sheet).choice = 2;
  }

  // "Hide Price" on: the product's price is 0 (so a quotation and an invoice agree on it); OK's
  // pass runs it again after the price entry, so a price typed meanwhile is 0 again. Turning it
  // off restores nothing.
  void ApplyHidePriceRule() {
    // With Hide Price off nothing is written. With it on, a default Price is stored and only the
    // unit-price entry is redisplayed.
    if (PRO.HidePrice == 0) return;
    Price().store(PRO.UnitPrice);
    window().display(UnitPrice);
  }

  // "Special Price" shows the special price, its date, the date's prompt and the calendar.
  void ApplySpecialRule() {
    // All four controls hide exactly when PRO.Special is 0, and show again as soon as it is not.
    for (int id : SpecialControls) window().at(id).hidden = PRO.Special == 0;
  }

  // Update copies the screen into the record first, so the purchase price and profit just typed
  // are used. If Update fails, the form stays open with Notify.
  Level ApplyProfitRule() {
    if (!Update()) return Level::Notify;
    std::optional<Price> price =
        apply_profit(Price::load(PRO.Purchase_Price), Percent::load(PRO.Profit));
    // No price back from apply_profit means the result is reported out of kPriceRange.
    // PRO.UnitPrice keeps its old value and focus moves to Profit for correction.
    if (!price) {
      errors().SetField("Unit Price");
      errors().Throw(data::Msg_FieldOutOfRange, kPriceRange);
      window().select(Profit);
      return Level::Notify;
    }
    price->store(PRO.UnitPrice);
    // The whole window is redrawn because the unit price sits outside the Purchase Details tab
    // that holds the button.
    UpdateWindow();
    return Level::Benign;
  }
};

// The controls of "Form Products" the form works with.
struct ProductFormControls {
  // Each field holds the id returned when declare_product_form creates that control. 0 marks a
  // control that was never declared.
  int code = 0, item = 0, unit = 0, description = 0, unit_price = 0, special = 0;
  int special_price = 0, valid_prompt = 0, valid_until = 0, calendar = 0;
  int is_kit = 0, hide_price = 0, hide_qnty = 0, eta = 0;
  int sheet = 0, tab1 = 0, tab2 = 0, kit_list = 0, kit_insert = 0, kit_change = 0, kit_delete = 0;
  int supplier = 0, purchase = 0, apply = 0, profit = 0;
};

// The lambda declares the equate's ":Prompt" label and returns only the entry's id. valid_prompt
// is declared separately because ApplySpecialRule hides that prompt.
ProductFormControls declare_product_form(ui::Window& w) {
  auto labelled_entry = [&w](const char* equate, const char* prompt, const char* picture) {
    w.prompt(std::string(equate) + ":Prompt", prompt);
    return w.entry(equate, picture).id();
  };
  ProductFormControls c;
  c.code = labelled_entry("?PRO:PRODUCT_CODE", "Product Code:", "@s50");
  c.item = labelled_entry("?PRO:ITEM", "Item:", "@s169");
  w.prompt("?UNI:UNIT:Prompt", "Unit:");
  c.unit = w.drop_combo("?UNI:UNIT", "@s34").id();
  w.prompt("?PRO:DESCRIPTION:2:Prompt", "Description:");
  c.description = w.text("?PRO:DESCRIPTION:2", 4).id();
  c.unit_price = labelled_entry("?PRO:UNITPRICE", "Unit Price:", kMoneyPicture);
  c.special = w.check("?PRO:SPECIAL", "Special Price").id();
  c.special_price = w.entry("?PRO:SPECIALPRICE", kMoneyPicture).id();
  c.valid_prompt =
      w.prompt("?PRO:SPECIALPRICEVALIDUNTIL:Prompt", "Special Price Valid Until:").id();
  c.valid_until = w.entry("?PRO:SPECIALPRICEVALIDUNTIL", "@D6").id();
  c.calendar = w.button("?CALENDAR", "").icon("calen.ico").id();
  c.is_kit = w.check("?PRO:ISKIT", "Is Kit or Bundle").id();
  c.hide_price = w.check("?PRO:HIDEPRICE", "Hide Price").id();
  c.hide_qnty = w.check("?PRO:HIDEQNTY", "Hide Qnty").id();
  c.eta = labelled_entry("?PRO:ETA", "ETA:", "@s119");
  // The sheet and tab builders take closures that declare their contents. Those closures fill
  // c.tab1's controls and c.tab2's controls through the captured c.
  c.sheet = w.sheet("?SHEET1", [&] {
               c.tab1 = w.tab("?TAB1", "&1) Kit Details", [&] {
                           c.kit_list = w.list("?LIST", {}).id();
                           c.kit_insert = w.button("?INSERT", "").icon("ab.png").id();
                           c.kit_change = w.button("?CHANGE", "").icon("cb.png").id();
                           c.kit_delete = w.button("?DELETE", "").icon("db.png").id();
                         }).id();
               c.tab2 = w.tab("?TAB2", "&2) Purchase Details", [&] {
                           w.prompt("?SUP:NAME:Prompt", "Supplier:");
                           c.supplier = w.drop_combo("?SUP:NAME", "@s100").id();
                           c.purchase = labelled_entry("?PRO:PURCHASE_PRICE",
                                                       "Purchase Price:", kMoneyPicture);
                           c.apply = w.button("?APPLY_PROFIT", "").icon("apply.png").id();
                           // The apply button has only an icon; this string gives it the text
                           // "Unit Price", the field it fills.
                           w.string("?APPLY_PROFIT:Text", "Unit Price");
                           c.profit = labelled_entry("?PRO:PROFIT", "Profit:", kPercentPicture);
                         }).id();
             }).id();
  return c;
}

// The form's own controls, and the record's fields bound to their controls (all but the two
// drop-downs keep a history).
void wire_product_form(ProductForm& form, const ProductFormControls& c) {
  // FirstField is the product code, which comes first in the declaration order.
  form.FirstField = c.code;
  form.Sheet = c.sheet;
  form.Tab1 = c.tab1;
  form.Tab2 = c.tab2;
  form.IsKit = c.is_kit;
  form.HidePrice = c.hide_price;
  form.UnitPrice = c.unit_price;
  form.Special = c.special;
  form.ApplyProfit = c.apply;
  form.Profit = c.profit;
  // ApplySpecialRule treats these four alike, so their order here does not matter.
  form.SpecialControls = {c.special_price, c.valid_until, c.valid_prompt, c.calendar};
  form.ViewReadOnly = {c.code,        c.item, c.unit_price, c.special_price,
                       c.valid_until, c.eta,  c.purchase};
  form.ViewDisabled = {c.unit,       c.calendar, c.kit_insert, c.kit_change,
                       c.kit_delete, c.supplier, c.apply};

  // One table drives both binding and history. A field added to it gets both, unless it is the
  // unit or supplier drop-down.
  const std::pair<int, const char*> fields[] = {
      {c.code, "PRO:Product_Code"},
      {c.item, "PRO:Item"},
      {c.unit, "PRO:UNIT"},
      {c.description, "PRO:Description"},
      {c.unit_price, "PRO:UnitPrice"},
      {c.special, "PRO:Special"},
      {c.special_price, "PRO:SpecialPrice"},
      {c.valid_until, "PRO:SpecialPriceValidUntil"},
      {c.is_kit, "PRO:IsKit"},
      {c.hide_price, "PRO:HidePrice"},
      {c.hide_qnty, "PRO:HideQnty"},
      {c.eta, "PRO:ETA"},
      {c.supplier, "PRO:Supplier"},
      {c.purchase, "PRO:Purchase_Price"},
      {c.profit, "PRO:Profit"},
  };
  for (auto [control, field] : fields) form.BindField(control, field);
  for (auto [control, field] : fields) {
    if (control != c.unit && control != c.supplier) form.AddHistoryField(control, field);
  }
}

// Called procedures are numbered in the order they are added, so these become 1, 2 and 3. The
// drop-downs use 1 and 2, and set_up_kit_list uses 3, so reordering these calls changes which
// procedure each of them runs.
void add_product_form_procedures(ProductForm& form, const FileManagers& kits) {
  // 1 Update_Units: the unit drop-down's insert procedure.
  form.AddCalledProcedure([] { call_or_cancel("Update_Units"); });
  // 2 Update_Suppliers: the supplier drop-down's insert procedure.
  form.AddCalledProcedure(&Insert_Named_Supplier);
  // 3 Update_Kit_Details: a new line belongs to the product on the form.
  form.AddCalledProcedure(
      [kits] {
        // For an insert, the kit buffer is cleared and linked to the product on the form before
        // the line form opens. KitForm::PrimeFields then keeps that PRODUCT_ID.
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(kits.file->def(), kits.file->buffer());
          KIT.PRODUCT_ID = PRO.Product_ID;
        }
        Update_Kit_Details();
      },
      /*child_form=*/true);
}

// The product's kit lines, updated by the form's third called procedure.
void set_up_kit_list(ui::ListBrowser& kit_browser, data::FileManager& kits,
                     const ProductFormControls& c) {
  kit_browser.AddColumn(product_column("Kit Product Code", 80, "KIT:Kit_Product_Code", "@s50",
                                       ui::Align::Center, /*sortable=*/false));
  kit_browser.AddColumn(
      product_column("Item", 150, "KIT:ITEM", "@s169", ui::Align::Left, /*sortable=*/false));
  kit_browser.AddColumn(product_column("Description", 150, "KIT:DESCRIPTION", "@s255",
                                       ui::Align::Left, /*sortable=*/false));
  kit_browser.AddColumn(product_column("Unit Price", 64, "KIT:UNITPRICE", "@n$-14.2B",
                                       ui::Align::Right, /*sortable=*/false));
  kit_browser.AddColumn(
      product_column("Qnty", 60, "KIT:QNTY", "@n-14", ui::Align::Center, /*sortable=*/false));
  kit_browser.AddColumn(product_column("SubTotal", 64, "KIT:SUBTOTAL", "@n$-14.2B",
                                       ui::Align::Right, /*sortable=*/false));
  // The range has one key component, and low writes PRO.Product_ID into the range record. PRO is
  // read each time low is called, so ResetFromTop in InitOpened sees the product number after
  // priming.
  ui::KeyRange range;
  range.components = 1;
  range.low = [](unsigned char* record) {
    reinterpret_cast<KitDetails_Record*>(record)->PRODUCT_ID = PRO.Product_ID;
  };
  kit_browser.AddSortOrder(ui::SortOrder::by_key(product_key(kits, "PRODUCT_ID_KEY"), range));
  kit_browser.SetButtons({.insert = c.kit_insert, .change = c.kit_change, .remove = c.kit_delete});
  // Procedure 3 is the Update_Kit_Details wrapper added in add_product_form_procedures.
  kit_browser.SetUpdateProcedure(3);
  // Reading kFormatsFile here fixes the file by the mode at this moment. The formats are kept
  // under the section "Update_Products".
  kit_browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile), "Update_Products");
}

void run_product_form() {
  // If any of the four labels is unknown, the request is already answered cancelled and no window
  // is created.
  const auto files = files_or_cancel("Products", "KitDetails", "Suppliers", "Units");
  if (!files) return;
  const auto& [products, kits, suppliers, units] = *files;

  ui::Window w("Update_Products", "Form Products");
  const ProductFormControls c = declare_product_form(w);
  const FormButtons buttons = declare_form_buttons(w);

  ProductForm form(w, *products.relation);
  form.AddFile(*kits.relation);
  form.AddFile(*suppliers.relation);
  form.AddFile(*units.relation);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  wire_product_form(form, c);
  add_product_form_procedures(form, kits);

  // The last arguments, 1 and 2, are called-procedure numbers. They make Update_Units and
  // Insert_Named_Supplier the insert procedures of these drop-downs.
  ui::DropInsertList unit_drop(form, c.unit, *units.file, "UNI:Unit",
                               product_key(*units.file, "Units_Key"), 1);
  ui::DropInsertList supplier_drop(form, c.supplier, *suppliers.file, "SUP:Name",
                                   product_key(*suppliers.file, "Supplier_Name_Key"), 2);
  form.UnitDrop = &unit_drop;
  form.SupplierDrop = &supplier_drop;

  ui::ListBrowser kit_browser(form, c.kit_list, *kits.file);
  set_up_kit_list(kit_browser, *kits.file, c);
  form.Kits = &kit_browser;

  // The date picker exists only when the special-price date field can be bound. The unique_ptr
  // keeps the picker alive until Run has returned.
  std::unique_ptr<ui::DatePicker> picker;
  if (auto date = ui::field_binding(products.file->def(), products.file->buffer(),
                                    "PRO:SpecialPriceValidUntil")) {
    picker =
        std::make_unique<ui::DatePicker>(form, c.calendar, c.valid_until, *date, "Select a Date");
    form.AddItem(*picker);
  }
  // The drop-downs and the kit list are locals registered by reference. They stay valid because
  // Run is the last call of this function.
  form.AddItem(unit_drop);
  form.AddItem(supplier_drop);
  form.AddItem(kit_browser);
  form.Run();
}

// --- Update_Kit_Details ------------------------------------------------------------------------

class KitForm : public ui::FormWindow {
 public:
  // alias_ is the ALIAS_Products file manager. FindComponent searches it through its own record,
  // APRO.
  KitForm(ui::Window& window, data::RelationManager& primary, data::FileManager& alias)
      : FormWindow(window, "Update_Kit_Details", primary), alias_(alias) {}

  int Code = 0, Lookup = 0, Qnty = 0, Subtotal = 0;
  std::vector<int> ViewReadOnly;

  // The product number the caller left in KIT.PRODUCT_ID is saved before the base priming runs.
  // PrimeLinks writes it back, so the line stays linked to that product.
  Level PrimeFields() override {
    caller_product_ = KIT.PRODUCT_ID;
    return FormWindow::PrimeFields();
  }
  void PrimeLinks() override { KIT.PRODUCT_ID = caller_product_; }
  // A new line starts at quantity 1. Its subtotal is recomputed once the quantity changes, or on
  // OK.
  void PrimeNewFields() override { KIT.QNTY = 1; }

  void InitOpened() override {
    FormWindow::InitOpened();
    // When viewing, the description and quantity are not in ViewReadOnly and stay editable on
    // screen. The lookup button is disabled, so no product can be chosen.
    if (Request == ui::ViewRecord) {
      for (int id : ViewReadOnly) window().at(id).read_only = true;
      window().at(Lookup).disabled = true;
    }
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    // The code is checked only when accepted on its own. During OK's accept-all pass,
    // TakeCompleted checks it instead.
    if (c == Code && !window().accepting_all()) return TakeCode();
    // Update copies the typed code into KIT, so KitCode reads it and seeds APRO's code for the
    // lookup. The chosen product is copied only when the lookup completes.
    if (c == Lookup) {
      Update();
      set_text(alias_, "APRO:Product_Code", KitCode());
      if (RunCalledProcedure(1, ui::SelectRecord) == ui::RequestCompleted) {
        KIT.Kit_Product_Code = APRO.Product_Code;
        CopyComponent();
      }
      Reset(true);
      return Level::Benign;
    }
    // Accepting the quantity recomputes the subtotal.
    if (c == Qnty) Recompute();
    return Level::Benign;
  }

  // Selecting the spin control, or changing its value, also recomputes, so the subtotal follows
  // the quantity before it is accepted.
  Level HandleSelected() override {
    if (event().control == Qnty) Recompute();
    return Level::Benign;
  }
  Level HandleNewSelection() override {
    if (event().control == Qnty) Recompute();
    return Level::Benign;
  }

  // OK: a line must name a product of the catalog (the lookup opens again when it does not),
  // and is stored with the subtotal of its final quantity and price.
  Level TakeCompleted() override {
    // Only an insert or a change is checked; any other request goes straight to the base
    // completion.
    if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
      // A blank or unknown code opens the lookup with the typed code. Even after a product is
      // chosen, the save is held back with Notify and focus on the code, so the user presses OK
      // again.
      if (!FindComponent(KitCode())) {
        set_text(alias_, "APRO:Product_Code", KitCode());
        if (RunCalledProcedure(1, ui::SelectRecord) == ui::RequestCompleted) {
          KIT.Kit_Product_Code = APRO.Product_Code;
          CopyComponent();
          Recompute();
        }
        window().select(Code);
        return Level::Notify;
      }
      // The subtotal is recomputed here from the final quantity and price, because Recompute runs
      // only on quantity events. Without a value from kit_line_subtotal, the save stops with focus
      // on Qnty.
      std::optional<Price> subtotal = kit_line_subtotal(KIT.QNTY, Price::load(KIT.UNITPRICE));
      if (!subtotal) {
        errors().SetField("SubTotal");
        errors().Throw(data::Msg_FieldOutOfRange, kPriceRange);
        window().select(Qnty);
        return Level::Notify;
      }
      subtotal->store(KIT.SUBTOTAL);
    }
    return FormWindow::TakeCompleted();
  }

 private:
  static void set_text(data::FileManager& fm, const char* field, const std::string& text) {
    data::set_field_text(fm.def(), fm.buffer(), field, text);
  }

  // The code is read as text from the primary's buffer. A missing field gives an empty string,
  // which the callers treat as blank.
  std::string KitCode() const {
    const data::FileManager& fm = Primary.file();
    return data::get_field_text(fm.def(), fm.buffer(), "KIT:Kit_Product_Code").value_or("");
  }

  // The first product with this code, into APRO; false when there is none.
  bool FindComponent(const std::string& code) {
    // Both an empty code and an all-space one, such as "   ", give npos, so neither is looked up.
    if (code.find_first_not_of(' ') == std::string::npos) return false;
    const int key = product_key(alias_, "Product_Product_Code_Key");
    // A negative key means the alias file has no key by this name, so the product is reported as
    // not found.
    if (key < 0) return false;
    // The record is cleared first so that the fetch key holds only the code. A Benign TryFetch
    // leaves the found product in APRO.
    data::clear_record(alias_.def(), alias_.buffer());
    set_text(alias_, "APRO:Product_Code", code);
    return alias_.TryFetch(key) == Level::Benign;
  }

  // Copies six fields from APRO. QNTY and SUBTOTAL are not touched here.
  void CopyComponent() {
    KIT.ITEM = APRO.Item;
    KIT.UNIT = APRO.Unit;
    KIT.DESCRIPTION = APRO.Description;
    KIT.UNITPRICE = APRO.UnitPrice;
    KIT.SUPPLIER = APRO.Supplier;
    KIT.PURCHASE_PRICE = APRO.Purchase_Price;
    UpdateWindow();
  }

  // Empties the six fields CopyComponent fills, so a code that matches nothing shows no details
  // from an earlier product.
  void ClearComponent() {
    data::FileManager& fm = Primary.file();
    for (const char* f : {"KIT:ITEM", "KIT:UNIT", "KIT:DESCRIPTION", "KIT:SUPPLIER",
                          "KIT:UNITPRICE", "KIT:PURCHASE_PRICE"}) {
      data::set_field_text(fm.def(), fm.buffer(), f, "");
    }
    UpdateWindow();
  }

  // Steps in order: a blank code does nothing; an exact match is copied; otherwise the lookup
  // opens; if the lookup is cancelled, the details are cleared and focus returns to the code.
  Level TakeCode() {
    const std::string code = KitCode();
    if (code.find_first_not_of(' ') == std::string::npos) return Level::Benign;
    if (FindComponent(code)) {
      CopyComponent();
      return Level::Benign;
    }
    // FindComponent has just left the typed code in APRO's record, so this lookup starts from it,
    // as the Lookup button's set_text does.
    if (RunCalledProcedure(1, ui::SelectRecord) == ui::RequestCompleted) {
      KIT.Kit_Product_Code = APRO.Product_Code;
      CopyComponent();
      return Level::Benign;
    }
    ClearComponent();
    window().select(Code);
    return Level::Notify;
  }

  // When kit_line_subtotal gives no value, the old subtotal stays without a message. Only
  // TakeCompleted reports the range error.
  void Recompute() {
    if (std::optional<Price> s = kit_line_subtotal(KIT.QNTY, Price::load(KIT.UNITPRICE))) {
      s->store(KIT.SUBTOTAL);
      window().display(Subtotal);
    }
  }

  // The manager is owned by the thread's dictionary through run_kit_form. caller_product_ is
  // filled by PrimeFields.
  data::FileManager& alias_;
  int32_t caller_product_ = 0;
};

void run_kit_form() {
  const auto files = files_or_cancel("KitDetails", "ALIAS_Products");
  if (!files) return;
  // KitDetails is the primary file. The alias relation is added as a file of the form, and its
  // file manager is the one FindComponent searches.
  data::RelationManager* kits_rm = (*files)[0].relation;
  data::RelationManager* alias_rm = (*files)[1].relation;
  data::FileManager* alias = (*files)[1].file;
  ui::Window w("Update_Kit_Details", "Form KitDetails");
  w.prompt("?KIT:KIT_PRODUCT_CODE:Prompt", "Product Code:");
  const int code = w.entry("?KIT:KIT_PRODUCT_CODE", "@s50").id();
  const int lookup = w.button("?CALLLOOKUP", "").icon("inv_small.ico").id();
  w.prompt("?KIT:ITEM:Prompt", "Item:");
  const int item = w.entry("?KIT:ITEM", "@s169").id();
  w.prompt("?KIT:DESCRIPTION:2:Prompt", "Description:");
  const int description = w.text("?KIT:DESCRIPTION:2", 4).id();
  w.prompt("?KIT:UNITPRICE:Prompt", "Unit Price:");
  const int price = w.entry("?KIT:UNITPRICE", kMoneyPicture).id();
  w.prompt("?KIT:QNTY:Prompt", "Qnty:");
  const int qnty = w.spin("?KIT:QNTY", "@n-14", 0, 2147483647).id();
  w.prompt("?KIT:SUBTOTAL:Prompt", "SubTotal:");
  const int subtotal = w.entry("?KIT:SUBTOTAL", kMoneyPicture).id();
  const FormButtons buttons = declare_form_buttons(w);

  KitForm form(w, *kits_rm, *alias);
  form.AddFile(*alias_rm);
  form.FirstField = code;
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.Code = code;
  form.Lookup = lookup;
  form.Qnty = qnty;
  form.Subtotal = subtotal;
  // Viewing leaves the description and quantity editable on screen; only these four and the lookup
  // are locked.
  form.ViewReadOnly = {code, item, price, subtotal};
  const std::pair<int, const char*> fields[] = {
      {code, "KIT:Kit_Product_Code"}, {item, "KIT:ITEM"}, {description, "KIT:DESCRIPTION"},
      {price, "KIT:UNITPRICE"},       {qnty, "KIT:QNTY"}, {subtotal, "KIT:SUBTOTAL"},
  };
  // Unlike the product form, every field here is both bound and given a history.
  for (auto [control, field] : fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  // 1 Products_List_for_Kit, always to select.
  form.AddCalledProcedure([] { Products_List_for_Kit(); });
  form.Run();
}

}  // namespace

// Update_Products is the first called procedure of the product lists. Update_Kit_Details is the
// third of the product form.
void Update_Products() { run_product_form(); }
void Update_Kit_Details() { run_kit_form(); }

}  // namespace tarnuvo::catalogs
