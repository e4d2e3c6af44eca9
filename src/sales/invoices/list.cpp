// The invoice list Invoicing: the invoices newest first with the lines and totals of the
// highlighted one, its fuzzy search, the change that refreshes every open invoice list, and the
// payments of the highlighted invoice.
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"
#include "printing/print_procedures.h"
#include "sales/document_list.h"
#include "sales/document_totals.h"
#include "sales/form_helpers.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/payments.h"
#include "sales/invoices/procedures.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// Every searched field of an invoice, joined with one blank.
constexpr const char* kSearchText =
    "IN:Invoice_Number&' '&IN:Date&' '&IN:Name&' '&IN:Contact&' '&IN:Address&' '&IN:SubTotal&' "
    "'&IN:Tax&' '&IN:Total&' '&IN:Reference&' '&IN:Currency&' '&IN:Customer_ID&' '&IN:TAX_ID&' "
    "'&IN:Payment_Method&' '&IN:Amount_in_Words";

class InvoicingWindow : public catalogs::ListWindow {
 public:
  explicit InvoicingWindow(ui::Window& window) : ListWindow(window, "Invoicing") {}

  ui::ListBrowser* Lines = nullptr;
  int ChangeInvoice = 0;
  int PaymentsButton = 0;
  int PrintButton = 0;
  std::vector<int> Totals;

  // The number of the highlighted invoice; 0 when the list is empty.
  int32_t CurrentNumber() const {
    if (List == nullptr) return 0;
    return highlighted<Invoices_Record>(*List).Invoice_Number;
  }

  Level InitLists() override {
    // Both lists count as filled at the counter's value now.
    last_counter_ = Invoice_List_Refresh_Counter.load();
    Level l = ListWindow::InitLists();
    if (l != Level::Benign) return l;
    // The lines only show: never a view's or a lookup's list.
    l = InitFollowingLists({Lines});
    Follow(true);
    return l;
  }

  // After every event: the counter is looked at, and the lines and totals follow the highlight.
  Level TakeEvent() override {
    Level l = WindowManagerClass::TakeEvent();
    if (l != Level::Fatal && window().is_open()) Follow(false);
    return l;
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    if (CloseAccepted()) return Level::Notify;
    if (c == ChangeInvoice) {
      ChangeAndRefreshAll();
      return Level::Notify;
    }
    if (c == PaymentsButton) {
      ShowPayments();
      return Level::Notify;
    }
    if (c == PrintButton) {
      PrintCurrent();
      return Level::Notify;
    }
    return Level::Benign;
  }

 private:
  // The highlighted invoice as stored now, in the IN buffer; false when there is none.
  bool LoadCurrent() {
    if (List->view().empty()) return false;
    List->Refresh();
    if (List->view().empty()) return false;
    CopyCurrent();
    return true;
  }

  void ChangeAndRefreshAll() {
    Update();
    if (!LoadCurrent()) return;
    ui::Request_Code = ui::ChangeRecord;
    call_by_name("Update_Invoices");
    // Whatever the form answered: every open invoice list reads its rows again.
    ++Invoice_List_Refresh_Counter;
    Follow(false);
    UpdateWindow();
  }

  void ShowPayments() {
    Update();
    if (!LoadCurrent()) return;
    Payments();
    List->Refresh();
    Follow(true);
  }

  // The highlighted invoice printed with invoice.rpt.
  void PrintCurrent() {
    Update();
    if (!LoadCurrent()) {
      ui::message(printing::kNothingSelectedText, "Print", data::Icon::Exclamation);
      return;
    }
    const printing::InvoiceHandOff handoff = printing::hand_off_invoice(IN);
    printing::Print_Invoice(handoff);
    printing::download_after_print(printing::kInvoiceReadyText, handoff.pdf_name);
    Follow(false);
  }

  void CopyCurrent() {
    if (!copy_highlighted(*List, &IN, sizeof IN)) std::memset(&IN, 0, sizeof IN);
  }

  // Re-reads both lists when the refresh counter moved since their last fill; keeps the lines
  // and totals on the highlighted invoice as stored.
  void Follow(bool force) {
    if (catch_up(Invoice_List_Refresh_Counter.load(), last_counter_, *List)) force = true;
    const bool empty = List->view().empty();
    const std::string current = empty ? std::string() : List->view().image(List->view().selected());
    const int64_t id = empty ? 0 : List->view().selected_id();
    if (force || id != last_id_ || current != last_image_) {
      last_id_ = id;
      last_image_ = current;
      Lines->ResetFromTop();
    }
    // The totals shown are the highlighted invoice's (a called form may have left others).
    CopyCurrent();
    for (int t : Totals) window().display(t);
    const bool disabled = empty || List->view_only();
    window().at(ChangeInvoice).disabled = disabled;
    window().at(PaymentsButton).disabled = disabled;
    window().at(PrintButton).disabled = empty;
  }

  int32_t last_counter_ = 0;
  int64_t last_id_ = -1;
  std::string last_image_;
};

// The controls of the invoice list.
struct InvoicingControls {
  int list = 0, lines_list = 0, change = 0, print = 0, payments = 0, close = 0;
  ui::ListButtons buttons;
  std::vector<int> totals;
};

InvoicingControls declare_invoicing(ui::Window& w) {
  InvoicingControls c;
  c.list = w.list("?BROWSE:1", {});
  catalogs::declare_fuzzy_group(w);
  c.lines_list = w.list("?LIST", {});
  w.group("?GROUP1", "", [&] {
    c.totals.push_back(declare_total(w, "?IN:SUBTOTAL", "SubTotal:"));
    c.totals.push_back(declare_total(w, "?IN:TAX", "TAX:"));
    c.totals.push_back(declare_total(w, "?IN:TOTAL", "Total:"));
  });
  c.buttons.insert = catalogs::icon_button(w, "?INSERT:4", "ab.png", "Insert a Record");
  // The list's own change action (double click, the popup); the visible one is ?CHANGE_INVOICE.
  c.buttons.change = catalogs::icon_button(w, "?CHANGE:4", "cb.png", "Change the Record").hidden();
  c.buttons.remove = catalogs::icon_button(w, "?DELETE:4", "db.png", "Delete the Record");
  c.buttons.view = catalogs::icon_button(w, "?VIEW:3", "vb.png", "View Record");
  c.change = catalogs::icon_button(w, "?CHANGE_INVOICE", "cb.png", "Change the Invoice");
  c.print = catalogs::icon_button(w, "?PRINT_FRB", "pb.png", "Print the Invoice");
  c.payments = catalogs::icon_button(w, "?PAYMENTS", "payments.png", "Payments");
  c.close = catalogs::declare_close_button(w);
  return c;
}

void wire_invoicing(InvoicingWindow& manager, std::span<const catalogs::FileManagers> files,
                    const InvoicingControls& c) {
  for (const catalogs::FileManagers& f : files) manager.AddFile(*f.relation);
  manager.AddCalledProcedure([] { call_by_name("Update_Invoices"); });
  manager.ChangeInvoice = c.change;
  manager.PaymentsButton = c.payments;
  manager.PrintButton = c.print;
  manager.Totals = c.totals;
}

void set_up_invoice_list(ui::ListBrowser& browser, data::FileManager& invoices,
                         const ui::ListButtons& buttons) {
  browser.AddColumn(
      document_column("Invoice Number", 56, "IN:Invoice_Number", "@P###-###P", ui::Align::Center));
  browser.AddColumn(document_column("Date", 48, "IN:Date", "@D17", ui::Align::Center));
  browser.AddColumn(document_column("Name", 200, "IN:Name", "@s100"));
  browser.AddColumn(document_column("Contact", 120, "IN:Contact", "@s100"));
  browser.AddColumn(document_column("Address", 200, "IN:Address", "@s255"));
  const int number_key = key_of(invoices, "Invoice_Number_Key");
  browser.AddSortOrder(ui::SortOrder::by_key(number_key));
  // The search orders every invoice by its score and leaves none out.
  catalogs::set_up_list(
      browser, buttons, 1,
      catalogs::fuzzy_match_search("FuzzyQuery7", kSearchText, number_key, /*filter=*/false),
      "Invoicing");
}

// The lines of the highlighted invoice.
void set_up_invoice_lines_list(ui::ListBrowser& line_browser, data::FileManager& lines,
                               InvoicingWindow& manager) {
  // Invoice quantities are whole numbers.
  line_browser.AddColumn(line_column("Qnty", 40, "IND:Qnty", "@n-14B", ui::Align::Right));
  line_browser.AddColumn(line_column("Item", 200, "IND:Item", "@s169", ui::Align::Left));
  line_browser.AddColumn(
      line_column("U. Price", 56, "IND:UnitPrice", "@n$-14.2B", ui::Align::Right));
  line_browser.AddColumn(
      line_column("SubTotal", 56, "IND:SubTotal", "@n$-14.2B", ui::Align::Right));
  ui::KeyRange range;
  range.components = 1;
  range.low = [&manager](unsigned char* record) {
    reinterpret_cast<Invoices_Detail_Record*>(record)->Invoice_Number = manager.CurrentNumber();
  };
  line_browser.AddSortOrder(
      ui::SortOrder::by_key(key_of(lines, "Invoice_Number_Key"), std::move(range)));
  line_browser.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                          "Invoicing?LIST");
}

}  // namespace

void Invoicing() {
  const auto files = catalogs::files_or_cancel("Invoices", "Invoices_Detail", "Payments");
  if (!files) return;
  data::FileManager& invoices = *(*files)[0].file;
  data::FileManager& lines = *(*files)[1].file;

  ui::Window w("Invoicing", "Invoices");
  const InvoicingControls c = declare_invoicing(w);
  InvoicingWindow manager(w);
  wire_invoicing(manager, *files, c);

  ui::ListBrowser browser(manager, c.list, invoices);
  set_up_invoice_list(browser, invoices, c.buttons);
  ui::ListBrowser line_browser(manager, c.lines_list, lines);
  set_up_invoice_lines_list(line_browser, lines, manager);
  bind_totals(w, invoices, c.totals, {"IN:SubTotal", "IN:Tax", "IN:Total"});

  manager.Lines = &line_browser;
  manager.AttachList(browser, 0, c.close);
  manager.AddItem(line_browser);
  manager.Run();
}

}  // namespace tarnuvo::sales
