// RTF output: a produced report read back by a small RTF reader and by unrtf, the file written
// whole or not at all, and the ".RTF" rule for typed names.
#include "platform/report/rtf_writer.h"

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
  const std::array<std::string, 4> names = {"a{b}\\c", "Grüße Ñandú", "€ 12,50", "clef \xF0\x9D\x84\x9E"};
  std::vector<Row> rows;
  for (int i = 0; i < 13; ++i) rows.push_back({names[i % names.size()], i + 1});
  MemoryReport r(rows);
  r.REPORT = l;
  r.PROCESSDATA();
  return r.PRINTPREVIEWQUEUE;
}

std::vector<std::vector<std::string>> page_texts(const Document& doc) {
  std::vector<std::vector<std::string>> out;
  for (const Page& p : doc.pages) {
    out.emplace_back();
    for (const DrawOp& op : p.ops)
      if (op.kind == DrawOp::Text) out.back().push_back(op.text);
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

TEST(RtfWriter, ThePagesReadBackWithTheirTextsAndOnePageBreakBetweenPages) {
  const Document doc = tricky_report();
  ASSERT_EQ(doc.pages.size(), 3u);
  const std::string rtf = rtf_document(doc);
  const rtf_test::ReadRtf read = rtf_test::read_rtf(rtf);
  EXPECT_TRUE(read.balanced);
  EXPECT_EQ(read.page_breaks, 2);
  EXPECT_EQ(read.pages, page_texts(doc));
  // Plain ASCII only, every text in a frame placed on the page, lines and boxes drawn.
  for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(rtf.find("\\pvpg\\phpg\\posx"), std::string::npos);
  EXPECT_NE(rtf.find("\\dpline"), std::string::npos);
  EXPECT_NE(rtf.find("\\dprect"), std::string::npos);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}"), std::string::npos);
}

TEST(RtfWriter, UnrtfReadsTheWrittenFile) {
  const Document doc = tricky_report();
  const std::string path = temp_folder() + "/report.rtf";
  std::string error;
  ASSERT_TRUE(write_rtf(doc, path, error)) << error;
  // unrtf writes its text in Latin-1 and shows each UTF-16 unit beyond it as "?".
  const QString read = rtf_test::unrtf_text(path);
  for (const auto& page : page_texts(doc)) {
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
