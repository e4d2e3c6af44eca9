// The report manager window over a data folder of layouts: what closing writes to the settings
// file, server mode, and the prints it starts.
#include "printing/report_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/drive/pdf_tools.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/ini.h"
#include "platform/report/engine_globals.h"
#include "platform/report/layout_writer.h"
#include "platform/report/printer.h"
#include "platform/ui/runtime.h"
#include "printing/dictionary_threads_support.h"
#include "printing/shipped_layouts.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"
#include "ui_common/window_behaviours.h"

namespace tarnuvo::printing {
namespace {

namespace fs = std::filesystem;
using catalogs::testing::kWait;

class ReportManagerTest : public sales::testing::SalesWindowTest {
 protected:
  void SetUp() override {
    SalesWindowTest::SetUp();
    for (const ShippedLayout& l : kShippedLayouts) write(l.name, l.text);
  }
  void TearDown() override {
    GLO.set_Mode("LOCAL");
    SalesWindowTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Opens the window; its id.
  ui::WindowId open_manager() {
    start([] { Report_Manager(); });
    return wait_window("Report manager");
  }
  void close(ui::WindowId w) {
    EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
    wait_end();
  }
  std::string row(ui::WindowId w, int n) {
    std::vector<std::string> cells;
    if (!user_->row(w, "?TREECONTROL", n, cells).ok()) return "(no row)";
    std::string joined;
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "|" : "") + cells[i];
    return joined;
  }
};

TEST_F(ReportManagerTest, ClosingWithoutChangesLeavesTheSettingsFileByteForByte) {
  // Spacing, a comment and the keys as another program left them.
  const std::string settings =
      "; kept by hand\r\n[Tarnuvo]\r\nReport_ManagerFileColumnWidth = 70\r\n"
      "Report_ManagerSelectedReport=3\r\n\r\n[Other]\r\nx=1\r\n";
  write("Tarnuvo.INI", settings);
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(wait_control(w, "?TREECONTROL", [](const ui::ControlState& c) {
    return c.columns.size() == 5 && c.columns[1].width == 70 && c.choice == 3;
  }));
  // Moving away and back changes nothing that is kept.
  EXPECT_TRUE(pick(w, "?TREECONTROL", 2));
  EXPECT_TRUE(pick(w, "?TREECONTROL", 3));
  close(w);
  EXPECT_EQ(read("Tarnuvo.INI"), settings);
}

TEST_F(ReportManagerTest, ClosingWritesOnlyWhatChanged) {
  write("Tarnuvo.INI", "[Tarnuvo]\nReport_ManagerSortOrder=0\n");
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->header(w, "?TREECONTROL", 3, kWait));
  EXPECT_TRUE(pick(w, "?TREECONTROL", 2));
  close(w);
  IniFile ini(folder_ / "Tarnuvo.INI");
  EXPECT_EQ(ini.fetch("Tarnuvo", "Report_ManagerSortOrder"), "3");
  EXPECT_EQ(ini.fetch("Tarnuvo", "Report_ManagerSortDirection"), "0");
  EXPECT_EQ(ini.fetch("Tarnuvo", "Report_ManagerSelectedReport"), "2");
  EXPECT_FALSE(ini.contains("Tarnuvo", "Report_ManagerReportColumnWidth"));
}

TEST_F(ReportManagerTest, ServerModeShowsNoRowsAndItsButtonsDoNothing) {
  GLO.set_Mode("SERVER");
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(row(w, 1), "(no row)");
  EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
  EXPECT_DONE(user_->press(w, "?RTREPORTSELECTBUTTON", kWait));
  EXPECT_EQ(row(w, 1), "(no row)");
  close(w);
  EXPECT_FALSE(fs::exists(folder_ / "Tarnuvo.INI")) << "server mode keeps nothing";
}

TEST_F(ReportManagerTest, BrokenAndOtherTypeLayoutsShowAfterTheFolders) {
  write("broken.rpt", "{ not a layout");
  report::Layout odd;
  odd.name = "Labels";
  odd.type = "Labels";
  std::string error;
  ASSERT_TRUE(report::save_layout(odd, (folder_ / "labels.rpt").string(), error)) << error;
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
  EXPECT_EQ(row(w, 8), "Labels||||");
  EXPECT_EQ(row(w, 9).substr(0, 17), "Labels|labels.rpt");
  EXPECT_EQ(row(w, 10).substr(0, 21), "broken.rpt|broken.rpt");
  // Neither may be designed or removed.
  EXPECT_TRUE(pick(w, "?TREECONTROL", 10));
  EXPECT_TRUE(wait_control(w, "?RTREPORTCHANGEBUTTON",
                           [](const ui::ControlState& c) { return c.disabled; }));
  close(w);
}

// The selected layout's file, with the list's sort mark: "invoice.rpt 1 asc".
std::string selected_file_and_sort(const ui::ControlState& c) {
  std::string file = "(none)";
  if (c.choice >= 1 && c.choice <= static_cast<int>(c.rows.size()) &&
      c.rows[static_cast<size_t>(c.choice - 1)].cells.size() > 1)
    file = c.rows[static_cast<size_t>(c.choice - 1)].cells[1].text;
  return file + " " + std::to_string(c.sort_column) + (c.sort_descending ? " desc" : " asc");
}

// A header click sorts the layouts and the highlight stays on the layout it was on (the one a
// Delete then names), not on the row number; the header shows the order's mark.
TEST_F(ReportManagerTest, SortingKeepsTheHighlightOnItsLayoutAndMarksTheHeader) {
  report::Layout alpha;
  alpha.name = "Alpha invoice";
  alpha.type = "Invoice";
  std::string error;
  ASSERT_TRUE(report::save_layout(alpha, (folder_ / "zeta.rpt").string(), error)) << error;
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
  // By file name: Reports, Quotations, quotation.rpt, Invoice, invoice.rpt, zeta.rpt.
  ASSERT_EQ(row(w, 5).substr(0, 19), "Invoice|invoice.rpt");
  EXPECT_TRUE(pick(w, "?TREECONTROL", 5));
  const std::pair<int, std::string> clicks[] = {
      {1, "invoice.rpt 1 asc"}, {1, "invoice.rpt 1 desc"}, {3, "invoice.rpt 3 asc"}};
  for (const auto& [column, expected] : clicks) {
    SCOPED_TRACE("header " + std::to_string(column));
    EXPECT_DONE(user_->header(w, "?TREECONTROL", column, kWait));
    std::string seen;
    EXPECT_TRUE(wait_control(w, "?TREECONTROL", [&](const ui::ControlState& c) {
      return (seen = selected_file_and_sort(c)) == expected;
    })) << seen;
  }
  EXPECT_DONE(user_->press(w, "?RTREPORTDELETEBUTTON", kWait));
  ui::DialogRequest question;
  EXPECT_DONE(user_->wait_message("Remove the report layout", kWait, &question));
  EXPECT_EQ(question.text, "Remove the report layout invoice.rpt?");
  EXPECT_DONE(user_->answer_message("No", kWait));
  close(w);
}

// The report manager has the window behaviours every window has: the wheel over its tree moves
// the highlight a row per notch.
TEST_F(ReportManagerTest, TheWheelMovesTheHighlight) {
  struct Behaviours {
    Behaviours() { ui_common::install_window_behaviours(); }
    ~Behaviours() { ui_common::remove_window_behaviours(); }
  } installed;
  const ui::WindowId w = open_manager();
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
  EXPECT_TRUE(pick(w, "?TREECONTROL", 2));
  EXPECT_DONE(user_->wheel(w, "?TREECONTROL", -2, kWait));
  EXPECT_TRUE(
      wait_control(w, "?TREECONTROL", [](const ui::ControlState& c) { return c.choice == 4; }));
  EXPECT_DONE(user_->wheel(w, "?TREECONTROL", 1, kWait));
  EXPECT_TRUE(
      wait_control(w, "?TREECONTROL", [](const ui::ControlState& c) { return c.choice == 3; }));
  close(w);
}

// Two prints started one right after the other, each of a layout with its own saved printer: each
// prints its own layout (the second start does not change what the first one prints).
TEST_F(ReportManagerTest, TwoQuickStartsPrintTheirOwnLayouts) {
  for (const char* name : {"invoice.rpt", "project.rpt", "quotation.rpt"})
    fs::remove(folder_ / name);
  auto layout = [&](const std::string& file, const std::string& title, const std::string& printer) {
    report::Layout l;
    l.name = title;
    l.type = "Invoice";
    report::Band band{report::BandKind::Title, 20, "", {}};
    report::Item text;
    text.type = report::ItemType::Text;
    text.text = title;
    text.w = 100;
    text.h = 10;
    band.items.push_back(text);
    l.bands.push_back(band);
    std::string error;
    ASSERT_TRUE(report::save_layout(l, (folder_ / file).string(), error)) << error;
    write(file + ".printer", printer + "\n");
  };
  layout("first.rpt", "First layout", "P1");
  layout("second.rpt", "Second layout", "P2");
  report::add_file_printer("P1", (folder_ / "one.pdf").string());
  report::add_file_printer("P2", (folder_ / "two.pdf").string());
  report::FRB.USESAVEDDEVMODE.store(1);
  report::FRB.SKIPPREVIEW.store(1);
  // The prints the window starts open the dictionary on the test's folder.
  const testing::DictionaryOnNewThreads dictionary_threads(folder_.string());
  ASSERT_NE(ui::start(&Report_Manager, 0), 0);
  const ui::WindowId w = wait_window("Report manager");
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->press(w, "?EXPAND", kWait));
  // Reports, Quotations, Invoice, first.rpt, second.rpt
  EXPECT_EQ(row(w, 4).substr(0, 23), "First layout|first.rpt|");
  EXPECT_EQ(row(w, 5).substr(0, 25), "Second layout|second.rpt|");
  EXPECT_TRUE(pick(w, "?TREECONTROL", 4));
  EXPECT_DONE(user_->press(w, "?RTREPORTSELECTBUTTON", kWait));
  EXPECT_TRUE(pick(w, "?TREECONTROL", 5));
  EXPECT_DONE(user_->press(w, "?RTREPORTSELECTBUTTON", kWait));
  close(w);
  ASSERT_TRUE(ui::join_procedure_threads(std::chrono::seconds(30))) << "the prints did not end";
  EXPECT_EQ(report::FRB.USESAVEDDEVMODE.load(), 1) << "put back as it was at opening";
  const std::string one = drive::pdf_text((folder_ / "one.pdf").string());
  const std::string two = drive::pdf_text((folder_ / "two.pdf").string());
  EXPECT_NE(one.find("First layout"), std::string::npos) << one;
  EXPECT_NE(two.find("Second layout"), std::string::npos) << two;
  report::FRB.USESAVEDDEVMODE.store(0);
  report::FRB.SKIPPREVIEW.store(0);
  report::reset_printers();
}

}  // namespace
}  // namespace tarnuvo::printing
