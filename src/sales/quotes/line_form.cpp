// The quotation line form Update_Quote_Detail: one line of the quotation in QUO, with the
// subtotal rule, the special price and its note, the decrement and the profit rule
// (line_rules.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/form.h"
#include "sales/form_helpers.h"
#include "sales/line_form_helpers.h"
#include "sales/line_rules.h"
#include "sales/quotes/procedures.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// Entry pictures shared with the catalog forms, one for money fields and one for percentage
// fields.
constexpr const char* kMoneyPicture = catalogs::kMoneyEntryPicture;
constexpr const char* kPercentPicture = catalogs::kPercentEntryPicture;

// Adds to LineForm the special-price, decrement and profit actions of a quotation line and the
// hiding of amount controls by the line's unit. The caller's line number and quantity are captured
// at priming.
class QuoteDetailForm : public LineForm {
 public:
  QuoteDetailForm(ui::Window& window, data::RelationManager& primary)
      : LineForm(window, "Update_Quote_Detail", primary) {}

  int Special = 0, SpecialGroup = 0;
  int ApplySpecial = 0, ApplyDecrement = 0, PercentControl = 0, ApplyProfit = 0, Profit = 0;
  std::vector<int> QntyControls, PriceControls, SubTotalControls;  // each with its prompt
  // The decrement percentage typed in the form; it is not a QDET field and lives only as long as
  // the form.
  Percent LOC_PERCENT;

  // Saves the quotation number and quantity the caller left in QDET before FormWindow::PrimeFields
  // runs. The priming hooks below then use the caller's values, not the buffer as it stands during
  // priming.
  Level PrimeFields() override {
    caller_number_ = QDET.Quote_Number;
    caller_qnty_ = QDET.Qnty;
    return FormWindow::PrimeFields();
  }

  // A new line belongs to the calling list's quotation from its first write.
  void PrimeLinks() override { QDET.Quote_Number = caller_number_; }

  // A new line keeps the quantity the calling list primed (1) and takes the quotation's
  // currency.
  void PrimeNewFields() override {
    // A caller that primed 1 or 5 keeps that quantity; a caller that left 0 gets 1.
    QDET.Qnty = caller_qnty_ != 0 ? caller_qnty_ : 1;
    QDET.Currency = QUO.Currency.view();
  }

  void InitOpened() override {
    LineForm::InitOpened();
    ui::Window& w = window();
    // The kind of line is looked at once, when the window opens.
    const std::string unit(QDET.Unit.view());
    // The unit decides the line kind. A discount line hides quantity and price, and a bundle line
    // also hides the subtotal. Changing the unit after opening leaves this layout as it is.
    const bool discount = is_discount_unit(unit);
    const bool bundle = is_bundle_unit(unit);
    for (int id : QntyControls) w.at(id).hidden = discount || bundle;
    for (int id : PriceControls) w.at(id).hidden = discount || bundle;
    for (int id : SubTotalControls) w.at(id).hidden = bundle;
    // The subtotal takes input only on a discount line outside a view request; on every other line
    // it is read-only.
    w.at(SubTotal).read_only = !discount || Request == ui::ViewRecord;
    w.at(SpecialGroup).hidden = QDET.SPECIAL == 0;
    // Records the starting tick state, so HandleAccepted can tell a newly ticked box from one that
    // was already on.
    special_was_ = QDET.SPECIAL != 0;
    if (Request == ui::ViewRecord) {
      for (int id : ViewDisabled) w.at(id).disabled = true;
    }
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    // Quantity and unit price are handed to LineForm's TakeRuleControl together with the control
    // that changed.
    if (c == Qnty || c == UnitPrice) return TakeRuleControl(c);
    if (c == Special) {
      // Ticking it (not the accept-all pass of OK) makes today the validity date.
      if (QDET.SPECIAL != 0 && !special_was_) store_date(QDET.SPECIALPRICEVALIDUNTIL, today());
      special_was_ = QDET.SPECIAL != 0;
      window().at(SpecialGroup).hidden = QDET.SPECIAL == 0;
      Reset(true);
      return Level::Benign;
    }
    if (c == ApplySpecial) return TakeApplySpecial();
    if (c == ApplyDecrement) return TakeApplyDecrement();
    if (c == ApplyProfit) return TakeApplyProfit();
    return Level::Benign;
  }

 private:
  // Message 18 for a line amount that does not fit; the focus goes to `control`.
  Level Refuse(const char* field, int control) { return refuse_line_amount(*this, field, control); }

  // Asks subtotal_rule for the subtotal at a candidate price, given the line's unit, quantity and
  // current subtotal. An empty result means the amount cannot be stored, and every caller then
  // refuses.
  std::optional<Money> Subtotal(Money unit_price) const {
    return subtotal_rule(QDET.Unit.view(), QDET.Qnty, unit_price, Money::load(QDET.SubTotal));
  }

  // The quantity and unit price as one string; for example, a quantity of 3 gives "3 " followed by
  // the price's text.
  std::string RuleInputs() const override {
    return std::to_string(QDET.Qnty) + " " + Money::load(QDET.UnitPrice).to_string();
  }

  // Stores and redisplays the subtotal only when the rule yields one; a refusal leaves
  // QDET.SubTotal as it was.
  Level SubtotalRule(int control) override {
    std::optional<Money> s = Subtotal(Money::load(QDET.UnitPrice));
    if (!s) return Refuse("SubTotal", control);
    s->store(QDET.SubTotal);
    window().display(SubTotal);
    return Level::Benign;
  }

  Level TakeApplySpecial() {
    // Update() must succeed before any field is read; otherwise the action stops with Notify and
    // QDET is left untouched.
    if (!Update()) return Level::Notify;
    const Money special = Money::load(QDET.SPECIALPRICE);
    // The subtotal is checked before anything is stored, so a refusal leaves the note, price and
    // subtotal unchanged.
    std::optional<Money> s = Subtotal(special);
    if (!s) return Refuse("SubTotal", ApplySpecial);
    // The note is built from the unit price before the next line overwrites it; swapping the two
    // steps would note the special price against itself.
    QDET.Note =
        price_note(Money::load(QDET.UnitPrice), special, load_date(QDET.SPECIALPRICEVALIDUNTIL));
    special.store(QDET.UnitPrice);
    s->store(QDET.SubTotal);
    UpdateWindow();
    return Level::Benign;
  }

  Level TakeApplyDecrement() {
    if (!Update()) return Level::Notify;
    // Both the decremented price and its subtotal are checked before any store, and either failure
    // refuses with the focus on the percent control.
    std::optional<Decrement> d = apply_decrement(Money::load(QDET.UnitPrice), LOC_PERCENT,
                                                 load_date(QDET.SPECIALPRICEVALIDUNTIL));
    if (!d) return Refuse("Unit Price", PercentControl);
    std::optional<Money> s = Subtotal(d->price);
    if (!s) return Refuse("SubTotal", PercentControl);
    QDET.Note = d->note;
    // The decremented price becomes both the unit price and the special price, and its note
    // replaces the line's note.
    d->price.store(QDET.UnitPrice);
    d->price.store(QDET.SPECIALPRICE);
    s->store(QDET.SubTotal);
    UpdateWindow();
    return Level::Benign;
  }

  Level TakeApplyProfit() {
    if (!Update()) return Level::Notify;
    // The price comes from the purchase price and the line's profit percentage; unlike the other
    // two actions, this one leaves the note alone.
    std::optional<Money> price =
        price_from_profit(Money::load(QDET.PURCHASE_PRICE), Percent::load(QDET.PROFIT));
    if (!price) return Refuse("Unit Price", Profit);
    std::optional<Money> s = Subtotal(*price);
    if (!s) return Refuse("SubTotal", Profit);
    price->store(QDET.UnitPrice);
    s->store(QDET.SubTotal);
    UpdateWindow();
    return Level::Benign;
  }

  // special_was_ tracks the box between events; caller_number_ and caller_qnty_ hold what
  // PrimeFields saw.
  bool special_was_ = false;
  int32_t caller_number_ = 0;
  int32_t caller_qnty_ = 0;
};

// The controls of "Quotation Details" the form works with.
struct QuoteDetailControls {
  int code = 0, item = 0, description = 0, qnty = 0, qnty_prompt = 0, subtotal = 0;
  int subtotal_prompt = 0, unit_price = 0, price_prompt = 0, note = 0, eta = 0, unit = 0;
  int currency_combo = 0, special = 0, group = 0, special_price = 0, valid_until = 0;
  int calendar = 0, apply_special = 0, percent = 0, apply_decrement = 0, purchase = 0;
  int supplier = 0, profit = 0, apply_profit = 0;
};

// The special price group of the first tab: the special price and its date, and the decrement.
void declare_special_price_group(ui::Window& w, QuoteDetailControls& c) {
  // A prompt's equate is its control's equate plus ":Prompt"; the id is returned so callers can
  // keep it where the form needs it.
  auto prompt = [&w](const char* equate, const char* text) {
    return w.prompt(std::string(equate) + ":Prompt", text).id();
  };
  // This group's id is what SpecialGroup hides and shows.
  c.group = w.group("?SPECIAL_PRICE_GROUP", "", [&] {
               c.special_price = w.entry("?QDET:SPECIALPRICE", kMoneyPicture).id();
               prompt("?QDET:SPECIALPRICEVALIDUNTIL", "Special Price Valid Until:");
               c.valid_until = w.entry("?QDET:SPECIALPRICEVALIDUNTIL", "@D6").id();
               c.calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico").id();
               c.apply_special = catalogs::icon_button(w, "?APPLY_SPECIALPRICE", "apply.png").id();
               prompt("?LOC:PERCENT", "Decrement by:");
               // The decrement percentage is spun between -99999 and 99999 in the shared percent
               // picture.
               c.percent = w.spin("?LOC:PERCENT", kPercentPicture, -99999, 99999).id();
               c.apply_decrement =
                   catalogs::icon_button(w, "?APPLY_SPECIALPRICEDECREMENT", "apply.png").id();
               w.string("?APPLY_SPECIALPRICEDECREMENT:Text", "New Price:");
             }).id();
}

// Declares the two tabs and returns every control id the wiring needs; the caller declares the OK
// and Cancel buttons separately.
QuoteDetailControls declare_quote_detail_form(ui::Window& w) {
  auto prompt = [&w](const char* equate, const char* text) {
    return w.prompt(std::string(equate) + ":Prompt", text).id();
  };
  QuoteDetailControls c;
  w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "&1) Quotation Detail", [&] {
      prompt("?QDET:PRODUCT_CODE", "Product Code:");
      c.code = w.entry("?QDET:PRODUCT_CODE", "@s50").id();
      prompt("?QDET:ITEM", "Item:");
      c.item = w.entry("?QDET:ITEM", "@s169").id();
      prompt("?QDET:DESCRIPTION", "Description:");
      c.description = w.text("?QDET:DESCRIPTION", 4).id();
      // The quantity, subtotal and unit price prompts are kept so InitOpened can hide each of them
      // together with its control.
      c.qnty_prompt = prompt("?QDET:QNTY", "Qnty:");
      // Accepts any 32-bit quantity except the lowest value.
      c.qnty = w.spin("?QDET:QNTY", "@n-14", -2147483647, 2147483647).id();
      c.subtotal_prompt = prompt("?QDET:SUBTOTAL", "SubTotal:");
      c.subtotal = w.entry("?QDET:SUBTOTAL", kMoneyPicture).id();
      c.price_prompt = prompt("?QDET:UNITPRICE", "Unit Price:");
      c.unit_price = w.entry("?QDET:UNITPRICE", kMoneyPicture).id();
      prompt("?QDET:NOTE", "Note:");
      c.note = w.text("?QDET:NOTE", 3).id();
      prompt("?QDET:ETA", "ETA:");
      c.eta = w.entry("?QDET:ETA", "@s119").id();
      prompt("?UNI:UNIT", "Unit:");
      c.unit = w.drop_combo("?UNI:UNIT", "@s34").id();
      prompt("?CUR:CURRENCY", "Currency:");
      c.currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7").id();
      c.special = w.check("?QDET:SPECIAL", "Special Price").id();
      declare_special_price_group(w, c);
    });
    w.tab("?TAB2", "&2) My Cost", [&] {
      prompt("?QDET:PURCHASE_PRICE", "Purchase Price:");
      c.purchase = w.entry("?QDET:PURCHASE_PRICE", kMoneyPicture).id();
      w.string("?SUP:NAME:Text", "Supplier");
      c.supplier = w.drop_combo("?SUP:NAME", "@s100").id();
      prompt("?QDET:PROFIT", "Profit:");
      c.profit = w.spin("?QDET:PROFIT", kPercentPicture, -99999, 99999).id();
      c.apply_profit = catalogs::icon_button(w, "?APPLY_PROFIT", "apply.png").id();
    });
  });
  return c;
}

// The form's own controls, and the line's fields bound to their controls (the drop-downs keep
// no history); the decrement percent is the form's own variable.
void wire_quote_detail_form(ui::Window& w, QuoteDetailForm& form, const QuoteDetailControls& c) {
  form.FirstField = c.code;
  form.Qnty = c.qnty;
  form.UnitPrice = c.unit_price;
  form.SubTotal = c.subtotal;
  form.Special = c.special;
  form.SpecialGroup = c.group;
  form.ApplySpecial = c.apply_special;
  form.ApplyDecrement = c.apply_decrement;
  form.PercentControl = c.percent;
  form.ApplyProfit = c.apply_profit;
  form.Profit = c.profit;
  form.SupplierCombo = c.supplier;
  form.QntyControls = {c.qnty, c.qnty_prompt};
  form.PriceControls = {c.unit_price, c.price_prompt};
  form.SubTotalControls = {c.subtotal, c.subtotal_prompt};
  form.ViewDisabled = {c.calendar,       c.apply_special, c.apply_decrement, c.unit,
                       c.currency_combo, c.supplier,      c.apply_profit};

  // These thirteen controls are bound to their QDET fields and also keep entry history; the three
  // drop-downs after the loop are bound without history.
  const std::pair<int, const char*> fields[] = {
      {c.code, "QDET:Product_Code"},
      {c.item, "QDET:Item"},
      {c.description, "QDET:Description"},
      {c.qnty, "QDET:Qnty"},
      {c.subtotal, "QDET:SubTotal"},
      {c.unit_price, "QDET:UnitPrice"},
      {c.note, "QDET:Note"},
      {c.eta, "QDET:ETA"},
      {c.special, "QDET:SPECIAL"},
      {c.special_price, "QDET:SPECIALPRICE"},
      {c.valid_until, "QDET:SPECIALPRICEVALIDUNTIL"},
      {c.purchase, "QDET:PURCHASE_PRICE"},
      {c.profit, "QDET:PROFIT"},
  };
  for (auto [control, field] : fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  form.BindField(c.unit, "QDET:Unit");
  form.BindField(c.currency_combo, "QDET:Currency");
  form.BindField(c.supplier, "QDET:SUPPLIER");
  // The percent spin is bound to LOC_PERCENT instead of a field. The getter shows its decimal
  // value, and the setter refuses any number Percent::from rejects, leaving LOC_PERCENT as it was.
  w.bind(c.percent, ui::Binding{
                        [&form] { return Value(form.LOC_PERCENT.dec()); },
                        [&form](const Value& v) {
                          std::optional<Percent> p = Percent::from(v.number());
                          if (!p) return false;
                          form.LOC_PERCENT = *p;
                          return true;
                        },
                    });
}

void run_quote_detail_form() {
  // Opens the four files; when files_or_cancel yields nothing, the function returns without
  // building a window.
  const auto files = catalogs::files_or_cancel("Quote_Details", "Units", "Currency", "Suppliers");
  if (!files) return;
  const auto& [lines, units, currency, suppliers] = *files;

  ui::Window w("Update_Quote_Detail", "Quotation Details");
  const QuoteDetailControls c = declare_quote_detail_form(w);
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  // Quote_Details is the primary file; units, currency and suppliers are added after it.
  QuoteDetailForm form(w, *lines.relation);
  form.AddFile(*units.relation);
  form.AddFile(*currency.relation);
  form.AddFile(*suppliers.relation);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.SupplierFile = suppliers.file;
  wire_quote_detail_form(w, form, c);

  // 1 Update_Units, 2 Update_Currencies: the insert procedures of the two drop-downs.
  form.AddCalledProcedure([] { catalogs::call_or_cancel("Update_Units"); });
  form.AddCalledProcedure([] { catalogs::call_or_cancel("Update_Currencies"); });

  // The drop handlers are locals, so the pointers given to the form stay valid only while this
  // function runs, which covers form.Run().
  LineUnitDrop unit_drop(form, c.unit, *units.file);
  ui::DropInsertList currency_drop(form, c.currency_combo, *currency.file, "CUR:Currency", -1, 2);
  form.UnitDrop = &unit_drop;
  form.CurrencyDrop = &currency_drop;

  std::unique_ptr<ui::DatePicker> picker;
  // The calendar button gets a date picker only when the valid-until field can be bound; otherwise
  // no picker is attached to it.
  if (auto date = ui::field_binding(lines.file->def(), lines.file->buffer(),
                                    "QDET:SPECIALPRICEVALIDUNTIL")) {
    picker =
        std::make_unique<ui::DatePicker>(form, c.calendar, c.valid_until, *date, "Select a Date");
    form.AddItem(*picker);
  }
  form.AddItem(unit_drop);
  form.AddItem(currency_drop);
  form.Run();
}

}  // namespace

// All the work is done in run_quote_detail_form.
void Update_Quote_Detail() { run_quote_detail_form(); }

}  // namespace tarnuvo::sales
