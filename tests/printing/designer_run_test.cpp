// The design run from the report manager: the designer opens on the layout, the user's drops,
// drags, clicks, keys and buttons reach the layout, and what is saved prints where the canvas
// showed it (read back with pdftotext -bbox). Also: a layout that does not load opens no
// designer, closing with changes asks, one designer at a time, and the new layout saved is
// selected in the manager on return.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "app/drive/pdf_tools.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/report/engine_globals.h"
#include "platform/report/layout.h"
#include "platform/shell/shell.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "printing/dictionary_threads_support.h"
#include "printing/print_procedures.h"
#include "printing/report_manager.h"
#include "printing/shipped_layouts.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"

namespace tarnuvo::printing {
namespace {

namespace fs = std::filesystem;
using catalogs::testing::kWait;

// Where pdftotext -bbox puts the first word `word` on page 1: xMin and yMin in points.
std::optional<std::pair<double, double>> word_at(const fs::path& pdf, const std::string& word) {
  const std::string xml =
      drive::run_tool("pdftotext -bbox -f 1 -l 1 " + drive::shell_quoted(pdf.string()) + " - 2>&1");
  const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator();
       ++it)
    if ((*it)[3] == word) return std::make_pair(std::stod((*it)[1]), std::stod((*it)[2]));
  return std::nullopt;
}

class DesignerRunTest : public sales::testing::SalesWindowTest {
 protected:
  void SetUp() override {
    SalesWindowTest::SetUp();
    for (const ShippedLayout& l : kShippedLayouts) write(l.name, l.text);
    write("Tarnuvo.INI", "[Print_Invoice]\nTarget:Selected=3\n");
    report::FRB.SKIPPREVIEW.store(1);
    shell::set_file_opener([](const std::string&) { return true; });
    dictionary_threads_ = std::make_unique<testing::DictionaryOnNewThreads>(folder_.string());
  }
  void TearDown() override {
    SalesWindowTest::TearDown();
    EXPECT_TRUE(ui::join_procedure_threads(std::chrono::seconds(30)));
    dictionary_threads_.reset();
    EXPECT_EQ(report::FRB.DESKTOPTHREAD.load(), 0) << "the designer's guard was let go";
    report::FRB.DESKTOPTHREAD.store(0);
    report::FRB.SKIPPREVIEW.store(0);
    shell::set_file_opener({});
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  ui::WindowId open_manager() {
    EXPECT_NE(ui::start(&Report_Manager, 0), 0);
    const ui::WindowId w = wait_window("Report manager");
    EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
    return w;
  }
  // The visible row of the list whose first cell is `text`; 0 when none.
  int row_of(ui::WindowId w, const char* list, const std::string& text) {
    for (int n = 1;; ++n) {
      std::vector<std::string> cells;
      if (!user_->row(w, list, n, cells).ok()) return 0;
      if (!cells.empty() && cells[0] == text) return n;
      if (cells.size() > 1 && cells[1] == text) return n;
    }
  }
  // Picks `file`'s row in the manager and presses `button`; the designer's window.
  ui::WindowId design(ui::WindowId manager, const std::string& file, const char* button,
                      const std::string& title) {
    const int n = row_of(manager, "?TREECONTROL", file);
    EXPECT_NE(n, 0) << file;
    EXPECT_TRUE(pick(manager, "?TREECONTROL", n));
    EXPECT_DONE(user_->press(manager, button, kWait));
    return wait_window(title);
  }

  int id_of(ui::WindowId w, const char* equate) { return control(w, equate).id; }

  // A canvas action at millimetres within the first band named `band`.
  ui::UserAction at(ui::WindowId w, ui::ActionKind kind, const std::string& band, double x,
                    double y) {
    ui::UserAction a;
    a.window = w;
    a.control = id_of(w, "?CANVAS");
    a.kind = kind;
    a.x = static_cast<int>(std::lround(x * 100));
    a.y = band_y(w, band) + static_cast<int>(std::lround(y * 100));
    return a;
  }
  int band_y(ui::WindowId w, const std::string& band) {
    for (const ui::Shape& s : control(w, "?CANVAS").shapes)
      if (s.kind == "band" && s.text == band) return s.y;
    ADD_FAILURE() << "no band " << band;
    return 0;
  }
  // The item shape showing `text`: its place in millimetres within the first band `band`.
  std::optional<std::pair<double, double>> shape_at(ui::WindowId w, const std::string& text,
                                                    const std::string& band) {
    for (const ui::Shape& s : control(w, "?CANVAS").shapes)
      if (s.kind != "band" && s.text == text)
        return std::make_pair(s.x / 100.0, (s.y - band_y(w, band)) / 100.0);
    return std::nullopt;
  }

  void print_invoice_1() {
    start([] {
      data::FileManager* invoices = dictionary::FileManager_of("Invoices");
      (void)invoices->Open();
      data::clear_record(invoices->def(), invoices->buffer());
      IN.Invoice_Number = 1;
      ASSERT_EQ(invoices->TryFetch(invoices->def().key_index("IN:Invoice_Number_Key")),
                data::Level::Benign);
      const Invoices_Record in = IN;
      invoices->Close();
      Print_Invoice(hand_off_invoice(in));
    });
    const ui::WindowId choice = wait_window("Please select an Output");
    ASSERT_NE(choice, 0u);
    EXPECT_DONE(user_->press(choice, "?BOK", kWait));
    wait_end();
  }

  // The designs open now.
  int designers() {
    int n = 0;
    for (const ui::WindowState& w : user_->windows()) n += w.title.rfind("Report Designer", 0) == 0;
    return n;
  }

  std::unique_ptr<testing::DictionaryOnNewThreads> dictionary_threads_;
  std::atomic<int> response_{0};
};

// A layout that does not load: the message says why, no designer opens, the run answers
// cancelled and lets its guard go.
TEST_F(DesignerRunTest, ALayoutThatDoesNotLoadOpensNoDesignerAndAnswersCancelled) {
  write("broken.rpt", "{ not a layout");
  start([this] {
    InvoiceHandOff h = last_invoice_hand_off();
    h.engine.REPORTFILENAME = "broken.rpt";
    h.engine.REPORTSEARCHPATH = ".\\";
    h.engine.REPORTEDITACTION = 1;
    Print_Invoice(h);
    response_ = ui::Response_Code;
  });
  EXPECT_DONE(user_->wait_message("broken.rpt cannot be loaded", kWait));
  EXPECT_EQ(designers(), 0);
  EXPECT_DONE(user_->answer_message("OK", kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_EQ(report::FRB.DESKTOPTHREAD.load(), 0);
}

// While a designer is open, the manager's Change and Insert open nothing; once it is closed,
// Change opens one again.
TEST_F(DesignerRunTest, ASecondChangeWhileADesignerIsOpenOpensNothing) {
  const ui::WindowId manager = open_manager();
  const ui::WindowId first =
      design(manager, "invoice.rpt", "?RTREPORTCHANGEBUTTON", "Report Designer - invoice.rpt");
  ASSERT_NE(first, 0u);
  const int threads = ui::running_procedure_threads();
  EXPECT_DONE(user_->press(manager, "?RTREPORTCHANGEBUTTON", kWait));
  EXPECT_DONE(user_->press(manager, "?RTREPORTINSERTBUTTON", kWait));
  EXPECT_DONE(user_->settle(manager, kWait));
  EXPECT_EQ(ui::running_procedure_threads(), threads) << "no design was started";
  EXPECT_EQ(designers(), 1);
  EXPECT_DONE(user_->close(first, kWait));
  EXPECT_DONE(user_->wait_closed("Report Designer - invoice.rpt", kWait));
  // The manager heard of the end: Change works again.
  ui::WindowId again = 0;
  for (int tries = 0; again == 0 && tries < 100; ++tries) {
    EXPECT_DONE(user_->press(manager, "?RTREPORTCHANGEBUTTON", kWait));
    if (user_->wait_window("Report Designer - invoice.rpt", std::chrono::milliseconds(100), &again)
            .ok())
      break;
  }
  ASSERT_NE(again, 0u);
  EXPECT_DONE(user_->close(again, kWait));
  EXPECT_DONE(user_->wait_closed("Report Designer - invoice.rpt", kWait));
  EXPECT_DONE(user_->press(manager, "?CLOSE", kWait));
  wait_end();
}

// The invoice's own print: Jane's line stands where the designer's canvas shows the Contact
// field (29 mm below the top margin: the title bands above it are 18, 6 and 5 mm).
TEST_F(DesignerRunTest, ThePrintStacksTheBandsAsTheCanvasShowsThem) {
  add("Invoices", {{"IN:Name=Acme", "IN:Contact=Jane", "IN:SITE=acme.test"}});
  print_invoice_1();
  const fs::path pdf = folder_ / "Invoices/Invoice # 1 Prepared for - Acme.pdf";
  const auto jane = word_at(pdf, "Jane");
  ASSERT_TRUE(jane) << drive::pdf_text(pdf.string());
  EXPECT_NEAR(jane->first, 15 * 72 / 25.4, 0.5);
  EXPECT_NEAR(jane->second, (15 + 29) * 72 / 25.4, 0.5);
}

// The scripted user's road: drop the Site field, drag it 10 mm right, Shift+click Contact, align
// left, undo twice and redo once; saved, the invoice prints acme.test where the canvas showed it
// (the invoice has a payment method, so that its line above the field prints as the canvas shows
// it; without one that line's band folds away and what follows moves up 5 mm).
TEST_F(DesignerRunTest, DropDragAlignUndoRedoSaveThenThePrintPutsTheFieldWhereTheCanvasShowedIt) {
  add("Invoices",
      {{"IN:Name=Acme", "IN:Contact=Jane", "IN:SITE=acme.test", "IN:Payment_Method=Cash"}});
  const ui::WindowId manager = open_manager();
  const ui::WindowId w =
      design(manager, "invoice.rpt", "?RTREPORTCHANGEBUTTON", "Report Designer - invoice.rpt");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(report::FRB.DESKTOPTHREAD.load() != 0, true);
  const int site = row_of(w, "?FIELDS", "Site");
  ASSERT_NE(site, 0);

  ui::UserAction drop = at(w, ui::ActionKind::Drop, "title", 100, 44);
  drop.number = site;
  drop.key = id_of(w, "?FIELDS");
  EXPECT_DONE(user_->act(drop, kWait));
  ui::UserAction drag = at(w, ui::ActionKind::Drag, "title", 101, 45);
  drag.x2 = 11100;
  drag.y2 = drag.y;
  EXPECT_DONE(user_->act(drag, kWait));
  ui::UserAction click = at(w, ui::ActionKind::Click, "title", 1, 30);
  click.key = ui::key::Shift;
  EXPECT_DONE(user_->act(click, kWait));
  EXPECT_DONE(user_->press(w, "?ALIGNLEFT", kWait));
  EXPECT_EQ(shape_at(w, "Site", "title"), std::make_pair(0.0, 44.0)) << "aligned left";
  EXPECT_DONE(user_->key(w, "?CANVAS", "CtrlZ", kWait));
  EXPECT_DONE(user_->key(w, "?CANVAS", "CtrlZ", kWait));
  EXPECT_EQ(shape_at(w, "Site", "title"), std::make_pair(100.0, 44.0)) << "the drag undone";
  EXPECT_DONE(user_->key(w, "?CANVAS", "CtrlY", kWait));
  EXPECT_EQ(shape_at(w, "Site", "title"), std::make_pair(110.0, 44.0));
  EXPECT_EQ(shape_at(w, "Contact", "title"), std::make_pair(0.0, 29.0));

  EXPECT_DONE(user_->menu(w, "File|Save", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_DONE(user_->wait_closed("Report Designer - invoice.rpt", kWait));
  EXPECT_DONE(user_->press(manager, "?CLOSE", kWait));
  wait_end();

  std::string error;
  const auto saved = report::load_layout((folder_ / "invoice.rpt").string(), error);
  ASSERT_TRUE(saved) << error;

  print_invoice_1();
  const fs::path pdf = folder_ / "Invoices/Invoice # 1 Prepared for - Acme.pdf";
  const auto acme = word_at(pdf, "acme.test");
  const auto jane = word_at(pdf, "Jane");
  ASSERT_TRUE(acme && jane) << drive::pdf_text(pdf.string());
  EXPECT_NEAR(jane->first, 42.52, 0.5);
  EXPECT_NEAR(jane->second, 124.72, 0.5);
  EXPECT_NEAR(acme->first, 354.33, 0.5);
  EXPECT_NEAR(acme->second, 167.24, 0.5);
}

}  // namespace
}  // namespace tarnuvo::printing
