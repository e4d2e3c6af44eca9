// The invoice line form Update_Invoice_Detail: one line of an invoice (the thread's IND buffer),
// with the subtotal rule (line_rules.h). Unlike the quotation line form it has no special price,
// decrement, profit or note, and a new line takes nothing from the invoice but its number.
#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/data/record_text.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/form.h"
#include "sales/form_helpers.h"
#include "sales/invoices/procedures.h"
#include "sales/line_form_helpers.h"
#include "sales/line_rules.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

constexpr const char* kMoneyPicture = catalogs::kMoneyEntryPicture;

class InvoiceDetailForm : public LineForm {
 public:
  InvoiceDetailForm(ui::Window& window, data::RelationManager& primary)
      : LineForm(window, "Update_Invoice_Detail", primary) {}

  Level PrimeFields() override {
    caller_number_ = IND.Invoice_Number;
    return FormWindow::PrimeFields();
  }

  // A new line keeps the invoice number the calling list primed (from its first write), and
  // nothing else: its currency is the user's choice.
  void PrimeLinks() override { IND.Invoice_Number = caller_number_; }

  void InitOpened() override {
    LineForm::InitOpened();
    ui::Window& w = window();
    // Only a discount line's subtotal is typed; every other line's follows its quantity and price.
    w.at(SubTotal).read_only = !is_discount_unit(IND.Unit.view()) || Request == ui::ViewRecord;
    if (Request == ui::ViewRecord) {
      for (int id : ViewDisabled) w.at(id).disabled = true;
    }
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    if (c == Qnty || c == UnitPrice || c == SubTotal) return TakeRuleControl(c);
    return Level::Benign;
  }

 private:
  // The subtotal rule: quantity × unit price, except on a discount line, whose typed subtotal
  // stays. One that does not fit: message 18, the focus to `control`, nothing stored.
  std::string RuleInputs() const override {
    return std::to_string(IND.Qnty) + " " + Money::load(IND.UnitPrice).to_string();
  }

  Level SubtotalRule(int control) override {
    std::optional<Money> s = subtotal_rule(IND.Unit.view(), IND.Qnty, Money::load(IND.UnitPrice),
                                           Money::load(IND.SubTotal));
    if (!s) return refuse_line_amount(*this, "SubTotal", control);
    s->store(IND.SubTotal);
    window().display(SubTotal);
    return Level::Benign;
  }

  int32_t caller_number_ = 0;
};

void run_invoice_detail_form() {
  const auto files = catalogs::files_or_cancel("Invoices_Detail", "Units", "Currency", "Suppliers");
  if (!files) return;
  const auto& [lines, units, currency, suppliers] = *files;

  ui::Window w("Update_Invoice_Detail", "Form Invoices_Detail");
  int code = 0, item = 0, description = 0, unit = 0, qnty = 0, unit_price = 0, subtotal = 0;
  int currency_combo = 0, purchase = 0, supplier = 0;
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) Invoice Detail", [&] {
      code = labelled(w, "?IND:PRODUCT_CODE", "Product Code:", "@s50").id();
      item = labelled(w, "?IND:ITEM", "Item:", "@s169").id();
      w.prompt("?IND:DESCRIPTION:Prompt", "Description:");
      description = w.text("?IND:DESCRIPTION", 4).id();
      w.prompt("?UNI:UNIT:Prompt", "Unit:");
      unit = w.drop_combo("?UNI:UNIT", "@s34").id();
      // Invoice quantities are whole numbers.
      w.prompt("?IND:QNTY:Prompt", "Qnty:");
      qnty = w.spin("?IND:QNTY", "@n-14", -2147483647, 2147483647).id();
      unit_price = labelled(w, "?IND:UNITPRICE", "Unit Price:", kMoneyPicture).id();
      subtotal = labelled(w, "?IND:SUBTOTAL", "SubTotal:", kMoneyPicture).id();
      w.prompt("?CUR:CURRENCY:Prompt", "Currency:");
      currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7").id();
    });
    w.tab("?TAB:2", "&2) My Cost", [&] {
      purchase = labelled(w, "?IND:PURCHASE_PRICE", "Purchase Price:", kMoneyPicture).id();
      w.prompt("?SUP:NAME:Prompt", "Supplier:");
      supplier = w.drop_combo("?SUP:NAME", "@s100").id();
    });
  });
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  InvoiceDetailForm form(w, *lines.relation);
  form.AddFile(*units.relation);
  form.AddFile(*currency.relation);
  form.AddFile(*suppliers.relation);
  form.FirstField = code;
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.SupplierFile = suppliers.file;
  form.Qnty = qnty;
  form.UnitPrice = unit_price;
  form.SubTotal = subtotal;
  form.SupplierCombo = supplier;
  form.ViewDisabled = {unit, currency_combo, supplier};

  const std::pair<int, const char*> fields[] = {
      {code, "IND:Product_Code"},       {item, "IND:Item"},
      {description, "IND:Description"}, {qnty, "IND:Qnty"},
      {unit_price, "IND:UnitPrice"},    {subtotal, "IND:SubTotal"},
      {purchase, "IND:Purchase_Price"},
  };
  for (auto [control, field] : fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  form.BindField(unit, "IND:Unit");
  form.BindField(currency_combo, "IND:CURRENCY");
  form.BindField(supplier, "IND:Supplier");

  // 1 Update_Units, 2 Update_Currencies: the insert procedures of the two drop-downs.
  form.AddCalledProcedure([] { catalogs::call_or_cancel("Update_Units"); });
  form.AddCalledProcedure([] { catalogs::call_or_cancel("Update_Currencies"); });

  LineUnitDrop unit_drop(form, unit, *units.file);
  ui::DropInsertList currency_drop(form, currency_combo, *currency.file, "CUR:Currency", -1, 2);
  form.UnitDrop = &unit_drop;
  form.CurrencyDrop = &currency_drop;
  form.AddItem(unit_drop);
  form.AddItem(currency_drop);
  form.Run();
}

}  // namespace

void Update_Invoice_Detail() { run_invoice_detail_form(); }

}  // namespace tarnuvo::sales
