// Payments (the payments of one invoice with their sum so far) and Update_Payments (one payment:
// amount, method, date and reference).
#include "sales/invoices/payments.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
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
#include "sales/document_totals.h"
#include "sales/invoices/payments_sum.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// As wide as PAY:AMOUNT (decimal(11,2)) with sign, currency and grouping.
constexpr const char* kAmountPicture = "@n$-16.2B";

// Builds a ListColumn with designated initializers. These must follow the member declaration
// order, and align defaults to Left.
ui::ListColumn column(std::string header, int width, std::string field, std::string picture,
                      ui::Align align = ui::Align::Left) {
  return {.header = std::move(header),
          .width = width,
          .align = align,
          .picture = std::move(picture),
          .field = std::move(field)};
}

// --- The list ----------------------------------------------------------------------------------

class PaymentsWindow : public catalogs::ListWindow {
 public:
  // Invoice is const, so a PaymentsWindow lists and sums the payments of one invoice for its whole
  // life.
  PaymentsWindow(ui::Window& window, int32_t invoice)
      : ListWindow(window, "Payments"), Invoice(invoice) {}

  const int32_t Invoice;
  // This must be set before Run, because Sum dereferences it on the first InitLists.
  data::FileManager* PaymentsFile = nullptr;
  int SoFarControl = 0;
  // LOC:PAYMENTS_SO_FAR; nullopt while the sum does not fit decimal(11,2).
  std::optional<Money> SoFar = Money{};

  // The sum is taken only when the base lists opened without error, so the first display follows
  // the first fill.
  Level InitLists() override {
    Level l = ListWindow::InitLists();
    if (l == Level::Benign) Sum();
    return l;
  }

  // The sum follows every read of the rows: after each event it is taken again.
  Level TakeEvent() override {
    // The sum is skipped after a fatal level or once the window is closed, so it never displays
    // into a closed window.
    Level l = WindowManagerClass::TakeEvent();
    if (l != Level::Fatal && window().is_open()) Sum();
    return l;
  }

 private:
  // Sums this invoice's payments and redisplays the field only when something changed: on the
  // first call, when the sum starts or stops fitting, or when its decimal value differs. For
  // example, 100.00 followed by 100.00 shows nothing new, while 100.00 followed by 150.00 displays
  // again.
  void Sum() {
    int n = 0;
    std::optional<Money> sum = payments_so_far(*PaymentsFile, Invoice, &n);
    // A missing sum while the file is closed is not reported as an overflow.
    if (!sum && PaymentsFile->file().is_open() && !overflow_reported_) {
      // Said once while it lasts; the field shows nothing rather than a cut amount.
      overflow_reported_ = true;
      errors().SetField("LOC:PAYMENTS_SO_FAR");
      errors().Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
    }
    // Once the sum fits again, a later overflow will be reported afresh.
    if (sum) overflow_reported_ = false;
    const bool changed = first_ || sum.has_value() != SoFar.has_value() ||
                         (sum && SoFar && sum->dec() != SoFar->dec());
    first_ = false;
    SoFar = sum;
    if (!changed) return;
    window().display(SoFarControl);
    // The binding yields Dec() when SoFar is empty, so the text is cleared after the display to
    // leave the field blank rather than showing a zero.
    if (!SoFar) window().at(SoFarControl).text.clear();
  }

  bool first_ = true;
  bool overflow_reported_ = false;
};

// Whether the thread's IN buffer holds an invoice that is in the file (read again from it).
bool load_selected_invoice() {
  // Looks IN.Invoice_Number up again in Invoices by Invoice_Number_Key. It returns false when
  // there is no file manager, the number is 0, the open fails, the key is missing or the fetch
  // fails. Once the open succeeds, the file is closed on every path.
  data::FileManager* invoices = dictionary::FileManager_of("Invoices");
  if (invoices == nullptr || IN.Invoice_Number == 0) return false;
  if (invoices->Open() != Level::Benign) return false;
  const int key = key_of(*invoices, "Invoice_Number_Key");
  const bool found = key >= 0 && invoices->TryFetch(key) == Level::Benign;
  invoices->Close();
  return found;
}

// --- The form ----------------------------------------------------------------------------------

class PaymentForm : public ui::FormWindow {
 public:
  PaymentForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Payments", primary) {}

  ui::DropInsertList* MethodDrop = nullptr;
  std::vector<int> ViewDisabled;

  // Run needs MethodDrop set before it starts; Update_Payments sets it.
  Level InitLists() override { return MethodDrop->Load(); }

  Level PrimeFields() override {
    // The invoice number the caller put in PAY is saved before the base priming, so PrimeLinks can
    // write it back afterwards.
    caller_invoice_ = PAY.Invoice_Number;
    return FormWindow::PrimeFields();
  }

  // A new payment belongs to the caller's invoice from its first write and is dated today;
  // nothing else is primed.
  void PrimeLinks() override { PAY.Invoice_Number = caller_invoice_; }
  void PrimeNewFields() override { store_date(PAY.DATE, today()); }

  void InitOpened() override {
    FormWindow::InitOpened();
    // In view mode the method drop-down and the calendar button are disabled.
    if (Request == ui::ViewRecord) {
      for (int id : ViewDisabled) window().at(id).disabled = true;
    }
  }

 private:
  int32_t caller_invoice_ = 0;
};

// The prompt's equate is the entry's equate with ":Prompt" appended.
ui::ControlRef labelled(ui::Window& w, const std::string& equate, const char* prompt,
                        const char* picture) {
  w.prompt(equate + ":Prompt", prompt);
  return w.entry(equate, picture);
}

}  // namespace

// Opens Invoices and Payments, checks that the highlighted invoice still exists, and then lists
// that invoice's payments with the invoice total and the running sum.
void Payments() {
  const auto files = catalogs::files_or_cancel("Invoices", "Payments");
  if (!files) return;
  const auto [invoices_rm, invoices] = (*files)[0];
  const auto [payments_rm, payments] = (*files)[1];
  // Payments belong to an invoice: without one there is nothing to list or add to.
  if (!load_selected_invoice()) {
    // The call is marked as cancelled before the message is shown.
    catalogs::answer_cancelled();
    ui::message("Please select an invoice to see its payments.", "Payments",
                data::Icon::Exclamation);
    return;
  }
  // The number is copied here, and the lambdas below capture this copy, so the range and insert
  // priming stay on this invoice whatever IN holds later.
  const int32_t invoice = IN.Invoice_Number;

  ui::Window w("Payments", "Payments");
  const int list = w.list("?BROWSE:1", {});
  ui::ListButtons buttons;
  buttons.insert = catalogs::icon_button(w, "?INSERT:4", "ab.png", "Insert a Record");
  buttons.change = catalogs::icon_button(w, "?CHANGE:4", "cb.png", "Change the Record");
  buttons.remove = catalogs::icon_button(w, "?DELETE:4", "db.png", "Delete the Record");
  const int close = catalogs::declare_close_button(w);
  const int total = labelled(w, "?IN:TOTAL", "This Invoice:", "@n$-14.2B").read_only();
  const int so_far =
      labelled(w, "?LOC:PAYMENTS_SO_FAR", "Payments so far:", "@N$-14.2").read_only();

  PaymentsWindow manager(w, invoice);
  manager.AddFile(*invoices_rm);
  manager.AddFile(*payments_rm);
  manager.PaymentsFile = payments;
  manager.SoFarControl = so_far;
  // A new payment belongs to this invoice.
  manager.AddCalledProcedure([payments, invoice] {
    // For an insert, the payment buffer is cleared and tied to this invoice before the form opens;
    // other requests reach Update_Payments untouched.
    if (ui::Request_Code == ui::InsertRecord) {
      data::clear_record(payments->def(), payments->buffer());
      PAY.Invoice_Number = invoice;
    }
    Update_Payments();
  });

  ui::ListBrowser browser(manager, list, *payments);
  browser.AddColumn(column("Method", 120, "PAY:METHOD", "@s69"));
  browser.AddColumn(column("Date", 48, "PAY:DATE", "@d17", ui::Align::Center));
  browser.AddColumn(column("Reference", 120, "PAY:REFERENCE", "@s69"));
  browser.AddColumn(column("Amount", 60, "PAY:AMOUNT", "@n$-14.2B", ui::Align::Right));
  // One key component, the invoice number, is fixed by low, so the browse shows only this
  // invoice's payments.
  ui::KeyRange range;
  range.components = 1;
  range.low = [invoice](unsigned char* record) {
    reinterpret_cast<Payments_Record*>(record)->Invoice_Number = invoice;
  };
  browser.AddSortOrder(ui::SortOrder::by_key(key_of(*payments, "Invoice_Number_Payment_Method_Key"),
                                             std::move(range)));
  catalogs::set_up_list(browser, buttons, 1, std::nullopt, "Payments");

  // The total is shown only when IN:Total has a binding. Its setter ignores the value, which makes
  // the field display-only.
  if (auto b = ui::field_binding(invoices->def(), invoices->buffer(), "IN:Total")) {
    w.bind(total, ui::Binding{b->get, [](const Value&) { return true; }});
  }
  // The getter reads manager.SoFar by reference; manager outlives Run, where the binding is used.
  w.bind(so_far,
         ui::Binding{[&manager] { return Value(manager.SoFar ? manager.SoFar->dec() : Dec()); },
                     [](const Value&) { return true; }});

  manager.AttachList(browser, 0, close);
  manager.Run();
}

// Opens Payments and Payment_Methods and runs the form for one payment. Its amount, method, date
// and reference are bound to PAY fields, with a method drop-down and an optional date picker.
void Update_Payments() {
  const auto files = catalogs::files_or_cancel("Payments", "Payment_Methods");
  if (!files) return;
  const auto [payments_rm, payments] = (*files)[0];
  const auto [methods_rm, methods] = (*files)[1];

  ui::Window w("Update_Payments", "Payments");
  const int amount = labelled(w, "?PAY:AMOUNT", "Amount:", kAmountPicture);
  w.prompt("?PME:METHOD:Prompt", "Method:");
  const int method = w.drop_combo("?PME:METHOD", "@s69");
  const int date = labelled(w, "?PAY:DATE", "Date:", "@d17");
  const int calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
  const int reference = labelled(w, "?PAY:REFERENCE", "Reference:", "@s69");
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  PaymentForm form(w, *payments_rm);
  form.AddFile(*methods_rm);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.FirstField = amount;
  form.ViewDisabled = {method, calendar};
  // The method chosen or typed is the payment's (PME:METHOD and PAY:METHOD are alike).
  const std::pair<int, const char*> fields[] = {
      {amount, "PAY:AMOUNT"},
      {method, "PAY:METHOD"},
      {date, "PAY:DATE"},
      {reference, "PAY:REFERENCE"},
  };
  for (auto [control, field] : fields) form.BindField(control, field);
  // Every field except the method keeps a history.
  for (auto [control, field] : fields) {
    if (control != method) form.AddHistoryField(control, field);
  }
  form.AddCalledProcedure([] { call_by_name("Update_Payment_Methods"); });

  // The methods in the file's own order.
  ui::DropInsertList method_drop(form, method, *methods, "PME:METHOD", -1, 1);
  form.MethodDrop = &method_drop;
  // The picker is created only when PAY:DATE has a binding. The unique_ptr keeps it alive until
  // Run returns, because AddItem is given a reference.
  std::unique_ptr<ui::DatePicker> picker;
  if (auto binding = ui::field_binding(payments->def(), payments->buffer(), "PAY:DATE")) {
    picker = std::make_unique<ui::DatePicker>(form, calendar, date, *binding, "Select a Date");
    form.AddItem(*picker);
  }
  form.AddItem(method_drop);
  form.Run();
}

}  // namespace tarnuvo::sales
