// The quotation list Quotations: the quotations newest first with the lines and totals of the
// highlighted one, its fuzzy search, its print with the chosen theme, and Print_This_Quotation
// behind its hidden button.
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/data/error_manager.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"
#include "printing/print_procedures.h"
#include "printing/shipped_layouts.h"
#include "sales/clone_convert.h"
#include "sales/document_list.h"
#include "sales/document_totals.h"
#include "sales/quotes/procedures.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// Background of the quotation list's rows in even positions.
constexpr int32_t kStripe = 0x0F9F9F4;

// Every searched field of a quotation, joined with one blank.
constexpr const char* kSearchText =
    "QUO:Quote_Number&' '&QUO:Date&' '&QUO:Valid_Until&' '&QUO:Name&' '&QUO:Contact&' '&"
    "QUO:TAX_ID&' '&QUO:Address&' '&QUO:Address2&' '&QUO:City&' '&QUO:State&' '&QUO:Note&' '&"
    "QUO:Email&' '&QUO:ZIP&' '&QUO:Phone&' '&QUO:SubTotal&' '&QUO:Tax&' '&QUO:Total&' '&"
    "QUO:Term&' '&QUO:Shipping_Address&' '&QUO:Invoice_Number&' '&QUO:Currency&' '&"
    "QUO:Reference";

class QuotationsWindow : public catalogs::ListWindow {
 public:
  explicit QuotationsWindow(ui::Window& window) : ListWindow(window, "Quotations") {}

  ui::ListBrowser* Details = nullptr;
  ui::ListBrowser* Themes = nullptr;
  int ChangeButton = 0;
  int CloneButton = 0;
  int ToInvoiceButton = 0;
  int PrintPlaceholder = 0;
  int PrintButton = 0;
  std::vector<int> Totals;
  // Added to by a change (and by the clone and the conversion); both lists re-read at the next
  // reset when it moved.
  int32_t RefreshCounter = 0;

  // The number of the highlighted quotation; 0 when the list is empty.
  int32_t CurrentNumber() const {
    if (List == nullptr) return 0;
    return highlighted<Quotes_Record>(*List).Quote_Number;
  }

  Level InitLists() override {
    Level l = ListWindow::InitLists();
    if (l != Level::Benign) return l;
    // The lines and themes lists only show: never the lookup's list nor a view's.
    l = InitFollowingLists({Details, Themes});
    Follow(true);
    return l;
  }

  Level TakeEvent() override {
    Level l = WindowManagerClass::TakeEvent();
    if (l != Level::Fatal) Follow(false);
    return l;
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    if (CloseAccepted()) return Level::Notify;
    if (c == ChangeButton) {
      ChangeCurrent();
      return Level::Notify;
    }
    if (c == CloneButton) {
      CloneCurrent();
      return Level::Notify;
    }
    if (c == ToInvoiceButton) {
      ConvertCurrent();
      return Level::Notify;
    }
    if (c == PrintButton) {
      PrintCurrent();
      return Level::Notify;
    }
    if (c == PrintPlaceholder) {
      Update();
      Print_This_Quotation();
      return Level::Notify;
    }
    return Level::Benign;
  }

 private:
  void ChangeCurrent() {
    Update();
    if (List->view().empty()) return;
    List->Refresh();  // the highlighted quotation as stored now, in the QUO buffer
    ui::Request_Code = ui::ChangeRecord;
    Update_Quotes();
    ++RefreshCounter;
    Follow(false);
  }

  // The highlighted quotation cloned; the list then shows its first page, where the clone, having
  // the highest number, stands in number order.
  void CloneCurrent() {
    Update();
    if (List->view().empty()) return;
    List->Refresh();  // the highlighted quotation in the QUO buffer
    if (Clone_Quotation(quote_document_files(), RefreshCounter)) {
      last_counter_ = RefreshCounter;
      List->ResetFromTop();
      Follow(true);
    } else {
      Follow(false);
    }
  }

  // The highlighted quotation printed with the highlighted theme's layout.
  void PrintCurrent() {
    Update();
    if (List->view().empty()) {
      ui::message(printing::kNothingSelectedText, "Print", data::Icon::Exclamation);
      return;
    }
    List->Refresh();                                 // the highlighted quotation in the QUO buffer
    if (!Themes->view().empty()) Themes->Refresh();  // and the highlighted theme in QREP
    const printing::QuotationHandOff handoff =
        printing::hand_off_quotation(QUO, QREP.REPORT.view());
    printing::Print_Quotations(handoff);
    printing::download_after_print(printing::kQuotationReadyText, handoff.pdf_name);
    Follow(false);
  }

  void ConvertCurrent() {
    Update();
    if (List->view().empty()) return;
    List->Refresh();
    Convert_To_Invoice(quote_document_files(), RefreshCounter);
    Follow(false);
  }

  // Keeps the lines and totals on the highlighted quotation, re-reads both lists when the
  // refresh counter moved, and paints the stripes. The totals follow the highlighted row as the
  // list last read it: also when another window or desk saved the quotation.
  void Follow(bool force) {
    if (catch_up(RefreshCounter, last_counter_, *List)) force = true;
    const bool empty = List->view().empty();
    const int64_t current = empty ? 0 : List->view().selected_id();
    const std::string image = empty ? std::string() : List->view().image(List->view().selected());
    const bool moved = force || current != last_quote_;
    if (moved) {
      last_quote_ = current;
      Details->ResetFromTop();
    }
    if (moved || image != last_image_) {
      last_image_ = image;
      // The lines list leaves the QUO buffer alone: the totals shown are the highlighted one's.
      copy_highlighted(*List, &QUO, sizeof QUO);
      for (int id : Totals) window().display(id);
    }
    const bool none = List->view().empty() || List->view_only();
    for (int button : {ChangeButton, CloneButton, ToInvoiceButton})
      window().at(button).disabled = none;
    window().at(PrintButton).disabled = List->view().empty();
    Stripe();
  }

  void Stripe() {
    ui::ControlState& list = window().at(List->control());
    for (size_t r = 0; r < list.rows.size(); ++r) {
      const int32_t background = r % 2 == 1 ? kStripe : ui::kDefaultColor;
      for (ui::Cell& cell : list.rows[r].cells) cell.background = background;
    }
  }

  int32_t last_counter_ = 0;
  int64_t last_quote_ = -1;
  std::string last_image_;
};

// The controls of the quotation list.
struct QuotationsControls {
  int list = 0, close = 0, placeholder = 0, clone = 0, change = 0, to_invoice = 0;
  int details_list = 0, themes_list = 0, print = 0;
  ui::ListButtons buttons;
  std::vector<int> totals;
};

QuotationsControls declare_quotations(ui::Window& w) {
  QuotationsControls c;
  c.list = w.list("?QUOTATIONS_LIST", {});
  c.buttons = catalogs::declare_record_buttons(w);
  w.at(c.buttons.change).hidden = true;  // the list's own change action; the visible one is below
  c.close = catalogs::declare_close_button(w);
  catalogs::declare_fuzzy_group(w);
  c.placeholder = catalogs::icon_button(w, "?PRINT_QUOTATION_CPCS", "pb.png").hidden();
  c.clone = catalogs::icon_button(w, "?DUPLICATE_QUOTATION", "clone.png", "Clone the Quotation");
  c.change = catalogs::icon_button(w, "?CHANGE_QUOTATION_BUTTON", "cb.png", "Change the Quotation");
  c.to_invoice =
      catalogs::icon_button(w, "?TO_INVOICE", "to_invoice.png", "Convert into an Invoice");
  w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "Quotations Detail", [&] {
      c.details_list = w.list("?LIST_QUOTATION_DETAILS", {});
      w.group("?GROUP1", "", [&] {
        c.totals.push_back(declare_total(w, "?QUO:SUBTOTAL:2", "SubTotal:"));
        c.totals.push_back(declare_total(w, "?QUO:TAX:2", "TAX:"));
        c.totals.push_back(declare_total(w, "?QUO:TOTAL:2", "Grand Total:"));
      });
    });
    w.tab("?TAB2", "Printing", [&] {
      c.print = catalogs::icon_button(w, "?PRINT_FRB", "pb.png", "Print the Quotation");
      c.themes_list = w.list("?LIST", {});
    });
  });
  return c;
}

void wire_quotations(QuotationsWindow& manager, std::span<const catalogs::FileManagers> files,
                     const QuotationsControls& c) {
  for (const catalogs::FileManagers& f : files) manager.AddFile(*f.relation);
  manager.AddCalledProcedure(&Update_Quotes);
  manager.ChangeButton = c.change;
  manager.CloneButton = c.clone;
  manager.ToInvoiceButton = c.to_invoice;
  manager.PrintPlaceholder = c.placeholder;
  manager.PrintButton = c.print;
  manager.Totals = c.totals;
}

void set_up_quotation_list(ui::ListBrowser& browser, data::FileManager& quotes,
                           const ui::ListButtons& buttons) {
  browser.AddColumn(
      document_column("Quote Number", 56, "QUO:Quote_Number", "@P###-###P", ui::Align::Center));
  browser.AddColumn(document_column("Date", 48, "QUO:Date", "@D17", ui::Align::Center));
  browser.AddColumn(
      document_column("Valid Until", 48, "QUO:Valid_Until", "@D17", ui::Align::Center));
  browser.AddColumn(document_column("Name", 200, "QUO:Name", "@s100"));
  browser.AddColumn(document_column("Contact", 120, "QUO:Contact", "@s100"));
  const int number_key = key_of(quotes, "Quote_Number_Key");
  browser.AddSortOrder(ui::SortOrder::by_key(number_key));
  catalogs::set_up_list(browser, buttons, 1,
                        catalogs::fuzzy_match_search("FuzzyQuery11", kSearchText, number_key),
                        "Quotations");
}

// The lines of the highlighted quotation.
void set_up_quotation_details_list(ui::ListBrowser& details, data::FileManager& lines,
                                   QuotationsWindow& manager) {
  details.AddColumn(document_column("Qnty", 40, "QDET:Qnty", "@n-10.2B", ui::Align::Right));
  details.AddColumn(document_column("Item", 200, "QDET:Item", "@s169"));
  details.AddColumn(
      document_column("Unit Price", 56, "QDET:UnitPrice", "@n$-14.2B", ui::Align::Right));
  details.AddColumn(
      document_column("SubTotal", 56, "QDET:SubTotal", "@n$-14.2B", ui::Align::Right));
  ui::KeyRange range;
  range.components = 1;
  range.low = [&manager](unsigned char* record) {
    reinterpret_cast<Quote_Details_Record*>(record)->Quote_Number = manager.CurrentNumber();
  };
  details.AddSortOrder(ui::SortOrder::by_key(key_of(lines, "Quote_Number_Key"), std::move(range)));
  details.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                     "Quotations?LIST_QUOTATION_DETAILS");
}

void set_up_theme_list(ui::ListBrowser& themes_list, data::FileManager& themes) {
  themes_list.AddColumn(
      document_column("Report", 120, "QREP:REPORT", "@s254", ui::Align::Left, false));
  themes_list.AddColumn(
      document_column("Description", 200, "QREP:DESCRIPTION", "@s254", ui::Align::Left, false));
  themes_list.AddSortOrder(ui::SortOrder::by_key(key_of(themes, "Quotations_Reports_ID_Key")));
  themes_list.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                         "Quotations?LIST");
}

}  // namespace

void Quotations() {
  const auto files = catalogs::files_or_cancel("Quotes", "Quote_Details", "ALIAS_Quote_Details",
                                               "Invoices", "Invoices_Detail", "Quotations_Reports");
  if (!files) return;
  data::FileManager& quotes = *(*files)[0].file;
  data::FileManager& lines = *(*files)[1].file;
  data::FileManager& themes = *(*files)[5].file;

  printing::Ensure_First_Quotation_Theme();
  ui::Window w("Quotations", "Quotations");
  const QuotationsControls c = declare_quotations(w);
  QuotationsWindow manager(w);
  wire_quotations(manager, *files, c);

  ui::ListBrowser browser(manager, c.list, quotes);
  set_up_quotation_list(browser, quotes, c.buttons);
  ui::ListBrowser details(manager, c.details_list, lines);
  set_up_quotation_details_list(details, lines, manager);
  ui::ListBrowser theme_browser(manager, c.themes_list, themes);
  set_up_theme_list(theme_browser, themes);
  // Totals of the highlighted quotation.
  bind_totals(w, quotes, c.totals, {"QUO:SubTotal", "QUO:Tax", "QUO:Total"});

  manager.Details = &details;
  manager.Themes = &theme_browser;
  manager.AttachList(browser, c.buttons.select, c.close);
  manager.AddItem(details);
  manager.AddItem(theme_browser);
  manager.Run();
}

void Print_This_Quotation() {
  data::GlobalErrorManager.Throw(data::Msg_ProcedureNotDefined, "Print_This_Quotation");
  catalogs::answer_cancelled();
}

}  // namespace tarnuvo::sales
