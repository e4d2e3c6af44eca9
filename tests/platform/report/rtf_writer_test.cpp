// RTF output: a produced report read back by a small RTF reader and by unrtf, the file written
// whole or not at all, and the ".RTF" rule for typed names.
#include "platform/report/rtf_writer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/memory_report.h"
#include "support/rtf_reader.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

// A report of three pages whose records carry braces, backslashes, accented letters, a letter
// outside the basic plane and a euro sign, with a line and a box on every page.
Document tricky_report() {
  Layout l = page_layout(100);
  Item rule;
  rule.type = ItemType::Line;
  rule.w = 80;
  Item frame;
  frame.type = ItemType::Box;
  frame.w = 80;
  frame.h = 8;
  frame.fill = "#e0e0e0";
  l.bands = {band(BandKind::PageHeader, 10, {frame, text_item(ItemType::Text, "Head {1} \\ x")}),
             band(BandKind::Detail, 10, {text_item(ItemType::Expr, "G & ' ' & N")}),
             band(BandKind::PageFooter, 10, {rule, text_item(ItemType::Page, "{n}/{m}")})};
  const std::array<std::string, 4> names = {"a{b}\\c", "Grüße Ñandú", "€ 12,50",
                                            "clef \xF0\x9D\x84\x9E"};
  std::vector<Row> rows;
  for (int i = 0; i < 13; ++i) rows.push_back({names[i % names.size()], i + 1});
  MemoryReport r(rows);
  r.REPORT = l;
  r.PROCESSDATA();
  return r.PRINTPREVIEWQUEUE;
}

// The texts of each page, in their order; only those of `region` when given.
std::vector<std::vector<std::string>> page_texts(const Document& doc,
                                                 std::optional<DrawOp::Region> region = {}) {
  std::vector<std::vector<std::string>> out;
  for (const Page& p : doc.pages) {
    out.emplace_back();
    for (const DrawOp& op : p.ops)
      if (op.kind == DrawOp::Text && (!region || op.region == *region))
        out.back().push_back(op.text);
  }
  return out;
}

// A fresh folder, removed when the tests end.
std::string temp_folder() { return tarnuvo::test_support::folder_until_exit("tarnuvo-rtf"); }

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RtfWriter, ThePagesReadBackAsFlowingParagraphsWithHeaderFooterAndPageBreaks) {
  const Document doc = tricky_report();
  ASSERT_EQ(doc.pages.size(), 3u);
  const std::string rtf = rtf_document(doc);
  const rtf_test::ReadRtf read = rtf_test::read_rtf(rtf);
  EXPECT_TRUE(read.balanced);
  EXPECT_EQ(read.page_breaks, 2);
  // The header's and the footer's paragraphs come first (the page number as fields, read as their
  // last result), then each page's own texts, one paragraph a line; rules are empty paragraphs.
  std::vector<std::vector<std::string>> pages = read.pages;
  for (auto& page : pages) std::erase(page, std::string());
  ASSERT_GE(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0], "Head {1} \\ x");
  EXPECT_EQ(pages[0][1], "1/3");
  pages[0].erase(pages[0].begin(), pages[0].begin() + 2);
  EXPECT_EQ(pages, page_texts(doc, DrawOp::Body));
  // Plain ASCII only; no frames or drawing objects: paragraphs, the word processor's header and
  // footer, page fields, the grey bar as shading and the rule as a border.
  for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  for (const char* absent : {"\\pvpg", "\\posx", "\\dpline", "\\dprect", "\\titlepg"})
    EXPECT_EQ(rtf.find(absent), std::string::npos) << absent;
  for (const char* present :
       {"{\\header ", "{\\footer ", "{\\field{\\*\\fldinst PAGE}", "{\\*\\fldinst NUMPAGES}",
        "{\\colortbl;\\red224\\green224\\blue224;}", "\\cbpat1\\cfpat1\\shading10000",
        "\\brdrb\\brdrs", "{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}"})
    EXPECT_NE(rtf.find(present), std::string::npos) << present;
}

// Columns as tab stops (right-aligned ones on right tabs), a text wrapped over lines beside
// another as a table row, a picture as PNG, and a title above the running header keeping the
// header in the first page's text.
TEST(RtfWriter, ColumnsBecomeTabStopsWrappedTextsTableCellsAndPicturesPng) {
  Layout l = page_layout(100);
  l.margin_left = 20;
  Item qnty = text_item(ItemType::Expr, "N");
  qnty.w = 20;
  qnty.align = HAlign::Right;
  Item name = text_item(ItemType::Field, "G");
  name.x = 25;
  name.w = 40;
  Item title = text_item(ItemType::Text, "Long words that wrap over several lines of the title");
  title.w = 30;
  title.grow = true;
  Item beside = text_item(ItemType::Text, "Beside");
  beside.x = 32;
  beside.w = 20;
  Item logo;
  logo.type = ItemType::Image;
  logo.x = 55;
  logo.w = 10;
  logo.h = 5;
  logo.text = "logo.png";
  const std::string dir = temp_folder();
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "/logo.png"), "PNG"));
  l.folder = dir;
  l.bands = {band(BandKind::Title, 10, {title, beside, logo}),
             band(BandKind::PageHeader, 6, {text_item(ItemType::Text, "Columns")}),
             band(BandKind::Detail, 6, {qnty, name})};
  MemoryReport r({{"Chair", 7}, {"Desk", 12}});
  r.REPORT = l;
  r.PROCESSDATA();
  const std::string rtf = rtf_document(r.PRINTPREVIEWQUEUE);
  // Qnty's right edge at 20 mm (1134 twips) from the margin, the name at 25 mm (1417).
  EXPECT_NE(rtf.find("\\tqr\\tx1134\\tx1417 \\tab{\\f0\\fs18 7}\\tab{\\f0\\fs18 Chair}\\par"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("\\trowd"), std::string::npos);
  EXPECT_NE(rtf.find("\\cellx1701"), std::string::npos);  // the wrapped title's cell: 30 mm
  EXPECT_NE(rtf.find("{\\pict\\pngblip\\picw8\\pich4\\picwgoal567\\pichgoal283\n89504e47"),
            std::string::npos);
  EXPECT_NE(rtf.find("\\titlepg"), std::string::npos);
  const rtf_test::ReadRtf read = rtf_test::read_rtf(rtf);
  EXPECT_TRUE(read.balanced);
  // The header's own paragraph, the first page's empty header, then the title, the header in
  // the first page's text and the lines.
  std::vector<std::string> texts = read.pages.at(0);
  std::erase(texts, std::string());
  EXPECT_EQ(texts, (std::vector<std::string>{"Columns",
                                             "Long words that wrap over several lines of the title",
                                             "Beside", "Columns", "\t7\tChair", "\t12\tDesk"}));
}

TEST(RtfWriter, UnrtfReadsTheWrittenFile) {
  const Document doc = tricky_report();
  const std::string path = temp_folder() + "/report.rtf";
  std::string error;
  ASSERT_TRUE(write_rtf(doc, path, error)) << error;
  // unrtf writes its text in Latin-1 and shows each UTF-16 unit beyond it as "?"; it leaves
  // the running header and footer out.
  const QString read = rtf_test::unrtf_text(path);
  for (const auto& page : page_texts(doc, DrawOp::Body)) {
    for (const std::string& t : page) {
      QString want = QString::fromStdString(t);
      for (QChar& c : want)
        if (c.unicode() > 0xFF) c = u'?';
      EXPECT_TRUE(read.contains(want)) << t << "\n" << read.toStdString();
    }
  }
}

TEST(RtfWriter, AFailedWriteNamesTheFileAndLeavesNothingBehind) {
  const std::string dir = temp_folder();
  const Document doc = tricky_report();
  std::string error;
  // A missing folder, and a name that is a folder (the rename at the end fails).
  for (const std::string& path : {dir + "/missing/out.rtf", dir + "/taken"}) {
    fs::create_directories(dir + "/taken");
    error.clear();
    EXPECT_FALSE(write_rtf(doc, path, error)) << path;
    EXPECT_NE(error.find("Cannot create the file " + path + " ("), std::string::npos) << error;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_empty(dir + "/taken"));
  }
  // An existing file is replaced whole.
  const std::string path = dir + "/old.rtf";
  std::ofstream(path) << "old";
  ASSERT_TRUE(write_rtf(doc, path, error)) << error;
  EXPECT_EQ(file_text(path), rtf_document(doc));
}

TEST(RtfWriter, RtfIsAppendedOnlyWhenTheFileItselfHasNoExtension) {
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {
      {"inv", "inv.RTF"},
      {"/home/ann/inv", "/home/ann/inv.RTF"},
      {"my.docs/inv", "my.docs/inv.RTF"},
      {"inv.rtf", "inv.rtf"},
      {"inv.2024.doc", "inv.2024.doc"},
      {"inv.", "inv."},
      {"/home/ann/.notes", "/home/ann/.notes"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtf_file_name(c.typed), c.written) << c.typed;
}

}  // namespace
}  // namespace tarnuvo::report
