// The layout writer and the tree of the layouts in a folder.
#include "platform/report/layout_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/core/datetime.h"
#include "platform/report/layout.h"
#include "platform/report/layout_writer.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

// --- The writer ----------------------------------------------------------------------------

Layout every_part() {
  // The layout sets each field the writer emits: a quote in the name to be escaped, fractional
  // numbers (50.25, 7.5) to keep their digits, and the flags that are off by default.
  Layout l;
  l.name = "Lines \"quoted\"";
  l.type = "Invoice";
  l.filter = "=N > 0";
  l.order = "-N, +G";
  l.page_width = 148;
  l.margin_bottom = 7.5;
  l.landscape = true;
  l.font.family = "DejaVu Serif";
  l.font.size = 11;
  // The band is built from its kind, height, group and items.
  Band title{BandKind::Title, 20, "", {}};
  Item t;
  t.type = ItemType::Text;
  t.text = "Hello";
  t.w = 50.25;
  t.font.bold = true;
  t.align = HAlign::Right;
  t.valign = VAlign::Bottom;
  t.border_left = t.border_bottom = true;
  t.hide_if = "N = 3";
  t.wrap = t.grow = true;
  title.items.push_back(t);
  Band group{BandKind::GroupHeader, 5, "G", {}};
  Item f;
  f.type = ItemType::Field;
  f.name = "G";
  f.picture = "@n-10.2";
  f.font.italic = f.font.underline = true;
  group.items.push_back(f);
  Item box;
  box.type = ItemType::Box;
  box.fill = "#aabbcc";
  box.pen = 0.5;
  group.items.push_back(box);
  Item image;
  image.type = ItemType::Image;
  image.text = "logo.png";
  group.items.push_back(image);
  // The group footer repeats the group name "G" and has a height of 4.
  l.bands = {title, group, Band{BandKind::GroupFooter, 4, "G", {}}};
  return l;
}

TEST(LayoutWriter, WhatItWritesReadsBackToTheSameLayout) {
  const Layout l = every_part();
  std::string error;
  const auto back = parse_layout(layout_json(l), error);
  ASSERT_TRUE(back) << error;
  // Writing the read-back layout must give the same text again, so nothing is lost or added on a
  // round trip.
  EXPECT_EQ(layout_json(*back), layout_json(l));
  EXPECT_EQ(back->name, l.name);
  EXPECT_TRUE(back->landscape);
  EXPECT_EQ(back->margin_bottom, 7.5);
  ASSERT_EQ(back->bands.size(), 3u);
  const Item& t = back->bands[0].items[0];
  EXPECT_EQ(t.align, HAlign::Right);
  EXPECT_EQ(t.valign, VAlign::Bottom);
  EXPECT_TRUE(t.border_left && t.border_bottom && !t.border_top && !t.border_right);
  EXPECT_TRUE(t.font.bold);
  EXPECT_EQ(back->font.family, "DejaVu Serif");
  EXPECT_TRUE(back->bands[1].items[0].font.italic && back->bands[1].items[0].font.underline);
  EXPECT_EQ(back->bands[1].items[1].fill, "#aabbcc");
  EXPECT_EQ(back->bands[2].group, "G");
}

TEST(LayoutWriter, ShippedLayoutReadsBackAfterItIsWritten) {
  // The font here is set on the band, not on the item, and the type is a file-like name.
  const char* const json = R"({"format":"tarnuvo-report","name":"Q","type":"Quotations.rpt",
    "bands":[{"kind":"detail","height":5,"font":{"size":7},
              "items":[{"type":"field","name":"QDET:Item","w":10,"h":5}]}]})";
  std::string error;
  const auto l = parse_layout(json, error);
  ASSERT_TRUE(l) << error;
  const auto back = parse_layout(layout_json(*l), error);
  ASSERT_TRUE(back) << error;
  // The band's font reached the item and stays with it.
  EXPECT_EQ(back->bands[0].items[0].font.size, 7);
}

// --- The tree ------------------------------------------------------------------------------

class LayoutTree : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    // BASEFOLDER points the tree at the temporary folder.
    tree_.BASEFOLDER = folder_.string();
    // REPORTTYPES pairs each type with its folder's display name; the expected rows show the
    // folders in this order.
    tree_.REPORTTYPES = {
        {"Quotations.rpt", "Quotations"}, {"Invoice", "Invoice"}, {"Project", "Project"}};
  }

  // A layout file of this name and type, changed at this date and time.
  void layout(const std::string& file, const std::string& name, const std::string& type,
              int day = 1, int hour = 9, int minute = 30) {
    Layout l;
    l.name = name;
    l.type = type;
    std::string error;
    // The file is written first and then stamped, so its modification time is the requested one
    // rather than now.
    ASSERT_TRUE(save_layout(l, (folder_ / file).string(), error)) << error;
    stamp(file, day, hour, minute);
  }
  void text_file(const std::string& file, const std::string& text) {
    std::ofstream(folder_ / file) << text;
    stamp(file, 1, 9, 30);
  }
  void stamp(const std::string& file, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = 2020 - 1900;
    // tm_mon counts from zero, so 2 is March, which matches day_number(2020, 3, 1) below.
    tm.tm_mon = 2;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A value of -1 lets mktime decide whether daylight saving applies to that local time.
    tm.tm_isdst = -1;
    const auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // The system-clock time is converted to the file clock, which last_write_time takes.
    fs::last_write_time(folder_ / file, std::chrono::file_clock::from_sys(sys));
  }

  // The rows shown, each "display|file|level".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (int r : tree_.visible_rows()) {
      // visible_rows gives 1-based row numbers, hence the minus one to index the queue.
      const ReportTreeRow& row = tree_.REPORTTREEQUEUE[static_cast<size_t>(r - 1)];
      out.push_back(row.DISPLAY + "|" + row.FILENAME + "|" + std::to_string(row.LEVEL));
    }
    return out;
  }

  test_support::TempFolder temp_{"tarnuvo-tree"};
  fs::path folder_;
  CREPORTMANAGER tree_;
};

TEST_F(LayoutTree, GoodBrokenAndOtherTypeFilesFindTheirPlaces) {
  layout("invoice.rpt", "Invoice", "Invoice");
  layout("quotation.rpt", "Standard quotation", "Quotations.rpt");
  layout("odd.rpt", "Odd one", "Labels");
  text_file("broken.rpt", "not a layout");
  text_file("notes.txt", "not a layout file at all");
  tree_.REFRESHTREE();
  // The root is level 0 and each type folder level 1, with each layout at level 2 under its type.
  // The unknown type "Labels" gets a folder after the known ones, and the unreadable .rpt sits at
  // level 1 under its file name. The .txt file is not listed.
  const std::vector<std::string> expected = {
      "Reports||0", "Quotations||1",         "Standard quotation|quotation.rpt|2",
      "Invoice||1", "Invoice|invoice.rpt|2", "Project||1",
      "Labels||1",  "Odd one|odd.rpt|2",     "broken.rpt|broken.rpt|1"};
  EXPECT_EQ(shown(), expected);
  // The broken file's row is the last one, and it is marked read-only.
  const ReportTreeRow& broken = tree_.REPORTTREEQUEUE.back();
  EXPECT_EQ(broken.READONLY, 1);
  EXPECT_EQ(broken.ICON, kIconReport);
  // Index 4 is the fifth row: Reports, Quotations, Standard quotation, Invoice, invoice.rpt.
  const ReportTreeRow& invoice = tree_.REPORTTREEQUEUE[4];
  EXPECT_EQ(invoice.FILEDATE, day_number(2020, 3, 1));
  EXPECT_EQ(invoice.FILETIME, time_number(9, 30, 0));
  EXPECT_EQ(invoice.REPORTTYPE, "Invoice");
  EXPECT_EQ(invoice.ICON, kIconReport);
}

TEST_F(LayoutTree, ContractedFoldersHideTheirLayoutsAndTheRootNeverContracts) {
  layout("a.rpt", "A", "Invoice");
  layout("b.rpt", "B", "Invoice");
  tree_.REFRESHTREE();
  // Contracted folders show level -1 and their layouts are hidden, while the root stays at 0.
  tree_.CONTRACTALL();
  EXPECT_EQ(shown(), (std::vector<std::string>{"Reports||0", "Quotations||-1", "Invoice||-1",
                                               "Project||-1"}));
  EXPECT_FALSE(tree_.toggle(1)) << "the root";
  // Expanding Invoice (row 3) shows a.rpt and b.rpt, so row 5 is also the fifth row shown.
  EXPECT_TRUE(tree_.toggle(3));
  EXPECT_EQ(tree_.visible_number(5), 5);
  EXPECT_TRUE(tree_.has_children(3));
  // Quotations holds no layout, so it has no children.
  EXPECT_FALSE(tree_.has_children(2)) << "an empty folder";
  // A refresh keeps the folders as they were.
  tree_.REFRESHTREE();
  // Six rows are shown: the root, three folders and two layouts, so Invoice stayed expanded
  // through the refresh.
  EXPECT_EQ(shown().size(), 6u);
  tree_.CONTRACTALL();
  // show_row expands what hides row 4, so a.rpt becomes the fourth row shown.
  tree_.show_row(4);
  EXPECT_EQ(tree_.visible_number(4), 4);
  tree_.EXPANDALL();
  EXPECT_EQ(shown().size(), 6u);
}

TEST_F(LayoutTree, HeaderClicksSortWithinTheFoldersAndReverseOnTheSecondClick) {
  // File names, display names and days each give a different order, so each column's sort can be
  // told apart.
  layout("a.rpt", "Zeta", "Invoice", 3);
  layout("b.rpt", "Alpha", "Invoice", 1);
  layout("c.rpt", "Mid", "Invoice", 2);
  tree_.REFRESHTREE();
  auto invoice_files = [&] {
    std::string out;
    for (const ReportTreeRow& r : tree_.REPORTTREEQUEUE)
      if (r.REPORTTYPE == "Invoice" && !r.FILENAME.empty()) out += r.FILENAME;
    return out;
  };
  EXPECT_EQ(invoice_files(), "a.rptb.rptc.rpt") << "by file name at first";
  const struct {
    int column;
    const char* order;
    int sort_order, direction;
  } clicks[] = {{1, "b.rptc.rpta.rpt", 1, 0},
                {1, "a.rptc.rptb.rpt", 1, 1},
                {3, "b.rptc.rpta.rpt", 3, 0},
                {3, "a.rptc.rptb.rpt", 3, 1},
                {2, "a.rptb.rptc.rpt", 2, 0}};
  for (const auto& c : clicks) {
    EXPECT_TRUE(tree_.SETSORTORDER(c.column));
    EXPECT_EQ(invoice_files(), c.order) << "column " << c.column;
    EXPECT_EQ(tree_.SORTORDER, c.sort_order);
    EXPECT_EQ(tree_.SORTDIRECTION, c.direction);
  }
  // Column 6 is not a column, so the click is refused.
  EXPECT_FALSE(tree_.SETSORTORDER(6));
}

TEST_F(LayoutTree, NavigationMovesOverTheRowsShown) {
  layout("i1.rpt", "I1", "Invoice");
  layout("i2.rpt", "I2", "Invoice");
  layout("p1.rpt", "P1", "Project");
  tree_.REFRESHTREE();
  // 1 Reports, 2 Quotations, 3 Invoice, 4 i1, 5 i2, 6 Project, 7 p1
  const struct {
    const char* name;
    // Each move takes a row number and returns the row it lands on.
    int (CREPORTMANAGER::*op)(int) const;
    int from, to;
  } cases[] = {
      {"next record", &CREPORTMANAGER::NEXTRECORD, 3, 4},
      {"next record at the end", &CREPORTMANAGER::NEXTRECORD, 7, 7},
      {"previous record", &CREPORTMANAGER::PREVIOUSRECORD, 4, 3},
      {"next level", &CREPORTMANAGER::NEXTLEVEL, 5, 7},
      {"previous level", &CREPORTMANAGER::PREVIOUSLEVEL, 7, 5},
      {"next parent of a layout", &CREPORTMANAGER::NEXTPARENT, 4, 6},
      {"next parent of a folder", &CREPORTMANAGER::NEXTPARENT, 3, 6},
      {"previous parent of a layout", &CREPORTMANAGER::PREVIOUSPARENT, 5, 3},
      {"previous parent of a folder", &CREPORTMANAGER::PREVIOUSPARENT, 3, 2},
      {"no row", &CREPORTMANAGER::NEXTRECORD, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ((tree_.*c.op)(c.from), c.to) << c.name;
  // Hidden rows are passed over: from Invoice the next row is Project, and p1 has no earlier row
  // at its level that is shown.
  tree_.toggle(3);  // Invoice contracted: its layouts are skipped
  EXPECT_EQ(tree_.NEXTRECORD(3), 6);
  EXPECT_EQ(tree_.PREVIOUSLEVEL(7), 7);
}

TEST_F(LayoutTree, NewestLayoutIsTheFirstInTreeOrderOnATie) {
  layout("q.rpt", "Q", "Quotations.rpt", 1, 8, 0);
  layout("i.rpt", "I", "Invoice", 2, 10, 0);
  layout("p.rpt", "P", "Project", 2, 10, 0);
  tree_.REFRESHTREE();
  EXPECT_EQ(tree_.REPORTTREEQUEUE[static_cast<size_t>(tree_.newest_row() - 1)].FILENAME, "i.rpt");
  layout("p.rpt", "P", "Project", 2, 10, 1);
  tree_.REFRESHTREE();
  EXPECT_EQ(tree_.REPORTTREEQUEUE[static_cast<size_t>(tree_.newest_row() - 1)].FILENAME, "p.rpt");
  CREPORTMANAGER empty;
  // A tree with no rows has no newest row, and 0 is returned.
  EXPECT_EQ(empty.newest_row(), 0);
}

TEST_F(LayoutTree, FilesKnownBySizeAndTimeAreNotReadAgain) {
  for (int i = 0; i < 5; ++i) layout("l" + std::to_string(i) + ".rpt", "L", "Invoice");
  tree_.REFRESHTREE();
  // files_read counts the files parsed by the last refresh.
  EXPECT_EQ(tree_.files_read(), 5);
  tree_.REFRESHTREE();
  // Sizes and times are unchanged, so no file is read again.
  EXPECT_EQ(tree_.files_read(), 0);
  // The new name and a time one minute later make l2 differ, so only it is read again.
  layout("l2.rpt", "Changed name", "Invoice", 1, 9, 31);
  tree_.REFRESHTREE();
  EXPECT_EQ(tree_.files_read(), 1);
  // Index 5 is the sixth row shown: Reports, Quotations, Invoice, l0, l1, l2.
  EXPECT_EQ(shown()[5], "Changed name|l2.rpt|2");
}

// A tree whose printer dialog answers what the test says.
class AnsweringTree : public CREPORTMANAGER {
 public:
  std::string answer;
  std::string proposed;

 protected:
  // The override records the printer that was offered and returns the test's answer; an empty
  // answer counts as cancelled.
  std::string choose_printer_for(const std::string& p) override {
    proposed = p;
    return answer;
  }
};

TEST_F(LayoutTree, SavedPrinterIsKeptBesideTheLayoutAndGoesWithIt) {
  layout("i.rpt", "I", "Invoice");
  AnsweringTree tree;
  tree.BASEFOLDER = folder_.string();
  tree.REPORTTYPES = tree_.REPORTTYPES;
  tree.REFRESHTREE();
  const int row = 4;  // Reports, Quotations, Invoice, i.rpt
  ASSERT_EQ(tree.REPORTTREEQUEUE[row - 1].FILENAME, "i.rpt");
  tree.answer = "Office";
  // Mode 1 asks for a printer, stores it in the row and keeps it in a file beside the layout,
  // which is why a refresh reads it back.
  EXPECT_TRUE(tree.UPDATEDEVMODE(row, 1));
  EXPECT_EQ(tree.REPORTTREEQUEUE[row - 1].DEVICENAME, "Office");
  tree.REFRESHTREE();
  EXPECT_EQ(tree.REPORTTREEQUEUE[row - 1].DEVICENAME, "Office") << "read back from its file";
  tree.answer.clear();
  EXPECT_FALSE(tree.UPDATEDEVMODE(row, 1)) << "cancelled";
  // The dialog was offered the printer that is already saved.
  EXPECT_EQ(tree.proposed, "Office");
  EXPECT_FALSE(tree.UPDATEDEVMODE(2, 1)) << "a folder has no printer";
  // Mode 0 deletes the printer file; once it is gone, another reset has nothing to do and returns
  // false.
  EXPECT_TRUE(tree.UPDATEDEVMODE(row, 0));
  EXPECT_FALSE(fs::exists(folder_ / "i.rpt.printer"));
  EXPECT_FALSE(tree.UPDATEDEVMODE(row, 0)) << "nothing left to reset";
  tree.answer = "Office";
  tree.UPDATEDEVMODE(row, 1);
  std::string error;
  // Removing the layout also removes its printer file, which leaves the root and the three
  // folders.
  EXPECT_TRUE(tree.REMOVEENTRY(row, error)) << error;
  EXPECT_FALSE(fs::exists(folder_ / "i.rpt"));
  EXPECT_FALSE(fs::exists(folder_ / "i.rpt.printer"));
  EXPECT_EQ(tree.REPORTTREEQUEUE.size(), 4u);
}

TEST_F(LayoutTree, MissingFolderGivesTheRootAndTheFoldersOnly) {
  // FINDPATH names a folder that does not exist, and the tree still lists the root and every type
  // folder.
  tree_.FINDPATH = ".\\nowhere\\";
  tree_.REFRESHTREE();
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"Reports||0", "Quotations||1", "Invoice||1", "Project||1"}));
}

}  // namespace
}  // namespace tarnuvo::report
