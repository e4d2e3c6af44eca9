// The invoice form Update_Invoices: what an invoice's form has of its own (its window, its
// header fields, its sortable line columns); the rest is DocumentForm.
#include <memory>
#include <string>
#include <utility>

#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "sales/document_form.h"
#include "sales/form_helpers.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/procedures.h"
#include "sales/invoices/totals.h"

namespace tarnuvo::sales {
namespace {

// Overrides DocumentForm's hooks with what is particular to invoices: how a new header and a new
// line are primed, which line columns the form shows, how a stored line image is read back, and
// how a discount line is written into the thread's IND buffer.
class InvoiceForm : public DocumentForm {
 public:
  using DocumentForm::DocumentForm;

  // A new invoice gets only its date.
  void PrimeNewFields() override { store_date(IN.Date, today()); }

  // A new line takes nothing else from the invoice.
  void PrimeNewLine(int32_t number) override { IND.Invoice_Number = number; }
  // A click on a column header sorts the lines by it (again: reversed; a third time: back to
  // the line order). Invoice quantities are whole numbers.
  void AddLineColumns(ui::ListBrowser& list) override {
    // Each column is built, marked sortable, then moved into the list, so every line column
    // answers a header click.
    for (ui::ListColumn column :
         {line_column("Product Code", 60, "IND:Product_Code", "@s50"),
          line_column("Qnty", 40, "IND:Qnty", "@n-14B", ui::Align::Right),
          line_column("Unit", 40, "IND:Unit", "@s34"),
          line_column("Item", 160, "IND:Item", "@s169"),
          line_column("Description", 160, "IND:Description", "@s255"),
          line_column("Unit Price", 56, "IND:UnitPrice", "@n$-14.2B", ui::Align::Right),
          line_column("SubTotal", 56, "IND:SubTotal", "@n$-14.2B", ui::Align::Right),
          line_column("C", 28, "IND:CURRENCY", "@s7")}) {
      column.sortable = true;
      list.AddColumn(std::move(column));
    }
  }
  // The list row's image is decoded into an Invoices_Detail_Record. The discount flag compares the
  // clipped unit with kDiscountUnit, and the item and subtotal are taken from the same record.
  LineFacts LineOf(const std::string& image) const override {
    const Invoices_Detail_Record line = record_of<Invoices_Detail_Record>(image);
    return {clip(line.Unit.view()) == kDiscountUnit, std::string(line.Item.view()),
            Money::load(line.SubTotal)};
  }
  // An empty line but for the number, the item, the subtotal, unit "Discount", quantity 1,
  // unit price 0 and the invoice's currency.
  void StoreDiscountLine(const std::string& item, const Money& amount) override {
    // The discount line belongs to the invoice whose lines are listed, as LinesNumber() gives it.
    IND.Invoice_Number = LinesNumber();
    IND.Item = item;
    // The amount is stored as given, so its sign is whatever the caller passed.
    amount.store(IND.SubTotal);
    IND.Unit = std::string(kDiscountUnit);
    IND.Qnty = 1;
    Money().store(IND.UnitPrice);
    // The currency is taken from the header buffer IN as it stands when the discount line is
    // added.
    IND.CURRENCY = IN.Currency.view();
  }
};

// These are the names the generic document code uses to find this document's files, keys, fields
// and called procedures. Header and lines each have their own key named Invoice_Number_Key.
// adding_to hands out a reference to this thread's Current_Invoice_Number, the number that
// Add_Product_to_Invoice_Detail stores on every line it writes. tax_and_total and totals point at
// the invoice computations.
const DocumentNames kInvoice = {
    .procedure = "Update_Invoices",
    .title = "Invoices",
    .header_file = "Invoices",
    .lines_file = "Invoices_Detail",
    .scan_file = "Invoices_Detail",
    .contacts_file = nullptr,
    .others = {"Invoices_Detail", "Customers", "Projects", "Shipping_Address", "Terms", "Currency"},
    .number_key = "Invoice_Number_Key",
    .lines_key = "Invoice_Number_Key",
    .number_field = "IN:Invoice_Number",
    .customer_field = "IN:Customer_ID",
    .project_field = "IN:PROJECT_NUMBER",
    .discount_field = "IN:Discount",
    .subtotal_field = "IN:SubTotal",
    .shipping_field = "IN:SHIPPING_ADDRESS",
    .term_field = "IN:TERM",
    .line_number_field = "IND:Invoice_Number",
    .line_subtotal_field = "IND:SubTotal",
    .add_products = "Add_Product_to_Invoice_Detail",
    .line_form = "Update_Invoice_Detail",
    .copy_customer = [] { copy_customer(CUS, IN); },
    .clear_customer = [] { clear_customer(IN); },
    .tax_and_total = &compute_invoice_tax_and_total,
    .totals = &compute_invoice_totals,
    .adding_to = []() -> int32_t& { return Current_Invoice_Number; },
    .general_discount_item = &general_invoice_discount_item,
    .redisplay_all_after_lookup = true,
};

// Creates the invoice window's controls tab by tab and records their ids in DocumentControls. The
// lists below (fields, history exclusions, date pickers, view-mode sets) can only be filled after
// every control has been created.
void declare_invoice_window(ui::Window& w, DocumentControls& c) {
  // These controls have no slot of their own in DocumentControls, so their ids are kept here and
  // used only in the lists below.
  int date = 0, calendar = 0, name = 0, note = 0, reference = 0, payment_method = 0;
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) Invoice and Customer Information", [&] {
      c.number = labelled(w, "?IN:INVOICE_NUMBER", "Invoice Number:", "@P###-###P");
      date = labelled(w, "?IN:DATE", "Date:", "@D17");
      calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
      c.project = labelled(w, "?IN:PROJECT_NUMBER", "Project Number:", "@P###-###P");
      c.project_lookup = w.button("?CALLLOOKUP:2", "...");
      c.customer = labelled(w, "?IN:CUSTOMER_ID", "Customer ID:", "@n-14");
      c.customer_lookup = catalogs::icon_button(w, "?CALLLOOKUP", "clientes_small.ico");
      name = labelled(w, "?IN:NAME", "Name:", "@s100");
      w.prompt("?IN:DISCOUNT:Prompt", "Discount:");
      // The spin limits the discount to 0..100, shown with a percent sign.
      c.discount = w.spin("?IN:DISCOUNT", "@P### %P", 0, 100);
    });
    w.tab("?TAB:3", "&3) Shipping", [&] {
      c.ship_combo = w.drop_combo("?SHIP:ADDRESS", "@s255");
      w.prompt("?IN:SHIPPING_ADDRESS:Prompt", "Shipping Address:");
      c.ship_text = w.text("?IN:SHIPPING_ADDRESS", 3);
    });
    w.tab("?TAB:4", "&4) Terms", [&] {
      c.term_combo = w.drop_combo("?TERM:TERM", "@s255");
      w.prompt("?IN:TERM:Prompt", "Term:");
      c.term_text = w.text("?IN:TERM", 3);
    });
    w.tab("?TAB:5", "&5) Note and Reference", [&] {
      note = labelled(w, "?IN:NOTE", "Note:", "@s100");
      w.prompt("?IN:REFERENCE:Prompt", "Reference:");
      reference = w.text("?IN:REFERENCE", 4);
      payment_method = labelled(w, "?IN:PAYMENT_METHOD", "Payment Method:", "@s199");
    });
  });
  // The line list is created with no columns; InvoiceForm::AddLineColumns supplies them.
  c.line_list = w.list("?LIST", {});
  c.assisted = catalogs::icon_button(w, "?ASSISTED_INSERT", "ab.png", "Add products");
  c.line_insert = catalogs::icon_button(w, "?INSERT:3", "ins_adv.png", "Insert a line");
  c.line_change = catalogs::icon_button(w, "?CHANGE:2", "cb.png", "Change the line");
  c.line_delete = catalogs::icon_button(w, "?DELETE:2", "db.png", "Delete the line");
  c.discount_button = catalogs::icon_button(w, "?DISCOUNT", "discountb.png", "Add a discount line");
  w.prompt("?CUR:CURRENCY:Prompt", "Currency:");
  c.currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7");
  // The totals are read-only because they are computed from the lines. Each is a control/field
  // pair that is reused by index in c.fields and c.no_history.
  c.totals = {{labelled(w, "?IN:SUBTOTAL", "SubTotal:", "@n$-14.2B").read_only(), "IN:SubTotal"},
              {labelled(w, "?IN:TAX", "TAX:", "@n$-14.2B").read_only(), "IN:Tax"},
              {labelled(w, "?IN:TOTAL", "Total:", "@n$-14.2B").read_only(), "IN:Total"}};
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);
  c.ok = buttons.ok;
  c.cancel = buttons.cancel;

  c.date = date;
  // Each control is bound to its IN field. The totals are taken from c.totals so both lists name
  // the same pairs.
  c.fields = {
      {c.number, "IN:Invoice_Number"},
      {date, "IN:Date"},
      {c.project, "IN:PROJECT_NUMBER"},
      {c.customer, "IN:Customer_ID"},
      {name, "IN:Name"},
      {c.discount, "IN:Discount"},
      {c.ship_text, "IN:SHIPPING_ADDRESS"},
      {c.term_text, "IN:TERM"},
      {note, "IN:NOTE"},
      {reference, "IN:Reference"},
      {payment_method, "IN:Payment_Method"},
      c.totals[0],
      c.totals[1],
      c.totals[2],
      {c.currency_combo, "IN:Currency"},
  };
  // The computed totals and the currency drop-down are kept out of the field history.
  c.no_history = {c.totals[0].first, c.totals[1].first, c.totals[2].first, c.currency_combo};
  // The calendar button fills the date entry through IN:Date.
  c.date_pickers = {{calendar, date, "IN:Date"}};
  // When the invoice is only viewed, these entries become read-only, and the buttons and
  // drop-downs in view_disabled are disabled.
  c.view_read_only = {c.number, date, c.project, c.customer, name, note, payment_method};
  c.view_disabled = {calendar,      c.project_lookup,  c.customer_lookup, c.ship_combo,
                     c.term_combo,  c.assisted,        c.line_insert,     c.line_change,
                     c.line_delete, c.discount_button, c.currency_combo};
}

}  // namespace

// Runs the generic document form with the invoice names and window. The factory lets
// run_document_form build the InvoiceForm once it has the window and the primary relation.
void Update_Invoices() {
  run_document_form(
      kInvoice, declare_invoice_window,
      [](ui::Window& w, data::RelationManager& primary) -> std::unique_ptr<DocumentForm> {
        return std::make_unique<InvoiceForm>(kInvoice, w, primary);
      });
}

}  // namespace tarnuvo::sales
