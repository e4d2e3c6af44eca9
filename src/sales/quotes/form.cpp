// The quotation form Update_Quotes: what a quotation's form has of its own (its window, its
// header fields, its two-line item column, a line's quantity of 1); the rest is DocumentForm.
#include <memory>
#include <string>
#include <utility>

#include "catalogs/window_buttons.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "sales/document_form.h"
#include "sales/form_helpers.h"
#include "sales/quotes/globals.h"
#include "sales/quotes/procedures.h"
#include "sales/quotes/totals.h"

namespace tarnuvo::sales {
namespace {

// Supplies DocumentForm's quotation hooks: priming a new quotation's dates, priming a new line,
// the line list's columns, reading a stored line and writing a discount line into the QDET buffer.
class QuoteForm : public DocumentForm {
 public:
  using DocumentForm::DocumentForm;

  void PrimeNewFields() override {
    // The preferences are read once, and the expiry count is taken from that snapshot.
    const PreservedGlobals::Values prefs = GLO.snapshot();
    const int32_t day = today();
    // Both dates come from one call to today(). With DaysBeforeQuoteExpires at 30, Date is today
    // and Valid_Until is days_after(today, 30), so the two dates cannot fall on opposite sides of
    // a midnight.
    store_date(QUO.Date, day);
    store_date(QUO.Valid_Until, days_after(day, prefs.DaysBeforeQuoteExpires));
  }

  // A new line starts with a quantity of 1.
  void PrimeNewLine(int32_t number) override {
    // Ties the new line to the quotation number the shared code passes in.
    QDET.Quote_Number = number;
    QDET.Qnty = 1;
  }
  // Seven columns on the line list; every column except the item column shows one field through
  // line_column.
  void AddLineColumns(ui::ListBrowser& list) override {
    list.AddColumn(line_column("Product Code", 60, "QDET:Product_Code", "@s50"));
    list.AddColumn(line_column("Qnty", 40, "QDET:Qnty", "@n-10.2B", ui::Align::Right));
    list.AddColumn(line_column("Unit", 40, "QDET:Unit", "@s34"));
    // Two lines: the item over the description.
    ui::ListColumn item_column = line_column("Item/Description/Note", 200, "QDET:Item", "@s169");
    // Replaces the column's single-field cell with one built from the whole record: the item in
    // @s169 above the description in @s255.
    item_column.cell = [](const unsigned char* record) {
      // Relies on the list handing over the bytes of a Quote_Details record, because the column
      // sits on the Quote_Details lines list.
      const auto* line = reinterpret_cast<const Quote_Details_Record*>(record);
      return two_line_cell(line->Item.view(), "@s169", line->Description.view(), "@s255");
    };
    list.AddColumn(std::move(item_column));
    list.AddColumn(line_column("Unit Price", 56, "QDET:UnitPrice", "@n$-14.2B", ui::Align::Right));
    list.AddColumn(line_column("SubTotal", 56, "QDET:SubTotal", "@n$-14.2B", ui::Align::Right));
    list.AddColumn(line_column("Curr", 28, "QDET:Currency", "@s7"));
  }
  // Decodes a stored line image into a Quote_Details record and reports three things: whether it
  // is a discount line, its item text and its subtotal as Money.
  LineFacts LineOf(const std::string& image) const override {
    const Quote_Details_Record line = record_of<Quote_Details_Record>(image);
    return {is_discount_line(line), std::string(line.Item.view()), Money::load(line.SubTotal)};
  }
  // make_discount_line builds the line from LinesNumber(), the item, the amount and the
  // quotation's currency. Only seven of its fields are then copied into QDET; every other QDET
  // field keeps whatever the buffer already held.
  void StoreDiscountLine(const std::string& item, const Money& amount) override {
    const Quote_Details_Record d =
        make_discount_line(LinesNumber(), item, amount, QUO.Currency.view());
    QDET.Quote_Number = d.Quote_Number;
    QDET.Item = d.Item.view();
    QDET.SubTotal = d.SubTotal;
    QDET.Unit = d.Unit.view();
    QDET.Qnty = d.Qnty;
    QDET.UnitPrice = d.UnitPrice;
    QDET.Currency = d.Currency.view();
  }
};

// Names every file, key and field the shared DocumentForm code needs for quotations. The header
// and lines files are both searched by a key named Quote_Number_Key, and adding_to returns this
// thread's Current_Quote_Number by reference so the caller can write to it.
const DocumentNames kQuote = {
    .procedure = "Update_Quotes",
    .title = "Form Quotes",
    .header_file = "Quotes",
    .lines_file = "Quote_Details",
    .scan_file = "ALIAS_Quote_Details",
    .contacts_file = "Directory",
    .others = {"Quote_Details", "ALIAS_Quote_Details", "Customers", "Directory", "Projects",
               "Shipping_Address", "Terms", "Units", "Currency"},
    .number_key = "Quote_Number_Key",
    .lines_key = "Quote_Number_Key",
    .number_field = "QUO:Quote_Number",
    .customer_field = "QUO:Customer_ID",
    .project_field = "QUO:PROJECT_NUMBER",
    .discount_field = "QUO:Discount",
    .subtotal_field = "QUO:SubTotal",
    .shipping_field = "QUO:Shipping_Address",
    .term_field = "QUO:Term",
    .line_number_field = "QDET:Quote_Number",
    .line_subtotal_field = "QDET:SubTotal",
    .add_products = "Add_Product_to_Quote_Detail",
    .line_form = "Update_Quote_Detail",
    .copy_customer = [] { copy_customer(CUS, QUO); },
    .clear_customer = [] { clear_customer(QUO); },
    .tax_and_total = &compute_quote_tax_and_total,
    .totals = &compute_quote_totals,
    .adding_to = []() -> int32_t& { return Current_Quote_Number; },
    .general_discount_item = &general_discount_item,
    .redisplay_all_after_lookup = false,
};

// Declares the quotation window's controls tab by tab and fills DocumentControls with their ids.
// Controls with no role of their own in DocumentControls stay in local ints and reach it only
// through the lists assigned at the end.
void declare_quote_window(ui::Window& w, DocumentControls& c) {
  int date = 0, calendar_date = 0, valid_until = 0, calendar_valid = 0, name = 0, note = 0,
      reference = 0;
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) Validity and Customer Information", [&] {
      c.number = labelled(w, "?QUO:QUOTE_NUMBER", "Quote Number:", "@P###-###P");
      date = labelled(w, "?QUO:DATE", "Date:", "@D17");
      calendar_date = catalogs::icon_button(w, "?CALENDAR:2", "calen.ico", "Select a Date");
      valid_until = labelled(w, "?QUO:VALID_UNTIL", "Valid Until:", "@D17");
      calendar_valid = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
      c.project = labelled(w, "?QUO:PROJECT_NUMBER", "Project Number:", "@P###-###P");
      c.project_lookup = w.button("?CALLLOOKUP:2", "...");
      c.customer = labelled(w, "?QUO:CUSTOMER_ID", "Customer ID:", "@n-14");
      c.customer_lookup = catalogs::icon_button(w, "?CALLLOOKUP", "clientes_small.ico");
      name = labelled(w, "?QUO:NAME", "Name:", "@s100");
      w.prompt("?QUO:DISCOUNT:Prompt", "Discount:");
      // The discount is spun between 0 and 100.
      c.discount = w.spin("?QUO:DISCOUNT", "@P### %P", 0, 100);
      w.prompt("?DIRE:CONTACT:Prompt", "Contact:");
      // The drop-down shows each contact with its job title.
      c.contact = w.drop_combo("?DIRE:CONTACT", "@s99");
      w.at(c.contact).columns = {
          ui::Column{.header = "Contact", .width = 120, .picture = "@s99"},
          ui::Column{.header = "Job Title", .width = 120, .picture = "@s99"}};
    });
    w.tab("?TAB:3", "&3) Shipping", [&] {
      c.ship_combo = w.drop_combo("?SHIP:ADDRESS", "@s255");
      w.prompt("?QUO:SHIPPING_ADDRESS:Prompt", "Shipping Address:");
      c.ship_text = w.text("?QUO:SHIPPING_ADDRESS", 3);
    });
    w.tab("?TAB1", "&4) Terms", [&] {
      c.term_combo = w.drop_combo("?TERM:TERM", "@s255");
      w.prompt("?QUO:TERM:Prompt", "Terms:");
      c.term_text = w.text("?QUO:TERM", 3);
    });
    w.tab("?TAB2", "&5) Note and Reference", [&] {
      note = labelled(w, "?QUO:NOTE", "Note:", "@s100");
      w.prompt("?QUO:REFERENCE:Prompt", "Reference:");
      reference = w.text("?QUO:REFERENCE", 4);
    });
  });
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);
  c.ok = buttons.ok;
  c.cancel = buttons.cancel;
  c.assisted = catalogs::icon_button(w, "?ASSISTED_INSERT", "ab.png", "Add products");
  c.line_list = w.list("?LIST:3", {});
  c.line_insert = catalogs::icon_button(w, "?INSERT", "ins_adv.png", "Insert a line");
  c.line_change = catalogs::icon_button(w, "?CHANGE", "cb.png", "Change the line");
  c.line_delete = catalogs::icon_button(w, "?DELETE", "db.png", "Delete the line");
  c.discount_button = catalogs::icon_button(w, "?DISCOUNT", "discountb.png", "Add a discount line");
  w.group("?GROUP1", "", [&] {
    // The three totals are read-only on the form, and each pairs its control with its QUO field;
    // the same pairs reappear at the end of c.fields.
    c.totals = {
        {labelled(w, "?QUO:SUBTOTAL", "SubTotal:", "@n$-14.2B").read_only(), "QUO:SubTotal"},
        {labelled(w, "?QUO:TAX", "TAX:", "@n$-14.2B").read_only(), "QUO:Tax"},
        {labelled(w, "?QUO:TOTAL", "Total:", "@n$-14.2B").read_only(), "QUO:Total"}};
  });
  w.prompt("?CUR:CURRENCY:Prompt", "Currency:");
  c.currency_combo = w.drop_combo("?CUR:CURRENCY", "@s7");

  c.date = date;
  // Pairs every control that holds a QUO field with that field's name; the calendar buttons,
  // lookups and line buttons are absent because they hold no field.
  c.fields = {
      {c.number, "QUO:Quote_Number"},
      {date, "QUO:Date"},
      {valid_until, "QUO:Valid_Until"},
      {c.project, "QUO:PROJECT_NUMBER"},
      {c.customer, "QUO:Customer_ID"},
      {name, "QUO:Name"},
      {c.discount, "QUO:Discount"},
      {c.contact, "QUO:Contact"},
      {c.ship_text, "QUO:Shipping_Address"},
      {c.term_text, "QUO:Term"},
      {note, "QUO:Note"},
      {reference, "QUO:Reference"},
      c.totals[0],
      c.totals[1],
      c.totals[2],
      {c.currency_combo, "QUO:Currency"},
  };
  // The contact and currency drop-downs are left out of entry history.
  c.no_history = {c.contact, c.currency_combo};
  // Each calendar button is paired with the date control it fills and with that control's field.
  c.date_pickers = {{calendar_date, date, "QUO:Date"},
                    {calendar_valid, valid_until, "QUO:Valid_Until"}};
  // Controls that show but take no input on a view request; the buttons, lookups and drop-downs
  // are listed separately in view_disabled.
  c.view_read_only = {c.number, date, valid_until, c.project, c.customer, name, note};
  c.view_disabled = {calendar_date,    calendar_valid, c.project_lookup, c.customer_lookup,
                     c.contact,        c.ship_combo,   c.term_combo,     c.currency_combo,
                     c.assisted,       c.line_insert,  c.line_change,    c.line_delete,
                     c.discount_button};
}

}  // namespace

// Runs the shared document form with the quotation names, the window declaration above and a
// factory that builds a QuoteForm on the window and primary relation manager it is given.
void Update_Quotes() {
  run_document_form(
      kQuote, declare_quote_window,
      [](ui::Window& w, data::RelationManager& primary) -> std::unique_ptr<DocumentForm> {
        return std::make_unique<QuoteForm>(kQuote, w, primary);
      });
}

}  // namespace tarnuvo::sales
