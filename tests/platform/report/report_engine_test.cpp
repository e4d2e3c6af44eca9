// The report engine's page production: bands in order, groups with the previous record's values,
// page numbers, pages that fill, clipped bands and the page cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/memory_report.h"
#include "support/peak_memory.h"

namespace tarnuvo::report {
namespace {

TEST(ReportEngine, GroupFootersSeeThePreviousRecordAndTheLastOneAtTheEnd) {
  Layout l = page_layout(297);
  l.bands = {
      band(BandKind::GroupHeader, 5, {text_item(ItemType::Expr, "'head ' & G")}, "G"),
      band(BandKind::Detail, 5, {text_item(ItemType::Field, "N")}),
      band(BandKind::GroupFooter, 5, {text_item(ItemType::Expr, "'foot ' & G & ' ' & N")}, "G"),
      band(BandKind::Summary, 5, {text_item(ItemType::Expr, "'summary ' & N")})};
  MemoryReport r({{"A", 1}, {"A", 2}, {"B", 3}});
  r.REPORT = l;
  r.PROCESSDATA();
  EXPECT_EQ(r.RESPONSE, 1);
  EXPECT_EQ(texts(r.PRINTPREVIEWQUEUE),
            (std::vector<std::string>{"head A", "1", "2", "foot A 2", "head B", "3", "foot B 3",
                                      "summary 3"}));
}

TEST(ReportEngine, ADocumentWithoutRecordsStillPrintsItsOtherBands) {
  Layout l = page_layout(297);
  Item page = text_item(ItemType::Page, "Page {n} of {m}");
  l.bands = {band(BandKind::Title, 10, {text_item(ItemType::Text, "Title")}),
             band(BandKind::PageHeader, 5, {text_item(ItemType::Text, "Header")}),
             band(BandKind::GroupHeader, 5, {text_item(ItemType::Text, "group")}, "G"),
             band(BandKind::Detail, 5, {text_item(ItemType::Field, "N")}),
             band(BandKind::Summary, 5, {text_item(ItemType::Text, "Summary")}),
             band(BandKind::PageFooter, 5, {page})};
  MemoryReport r({});
  r.REPORT = l;
  r.PROCESSDATA();
  ASSERT_EQ(r.PRINTPREVIEWQUEUE.pages.size(), 1u);
  EXPECT_EQ(texts(r.PRINTPREVIEWQUEUE),
            (std::vector<std::string>{"Title", "Header", "Summary", "Page 1 of 1"}));
}

TEST(ReportEngine, PagesFillUpWithTheHeaderOnEachAndTheirNumbersOfTheCount) {
  // 100 mm page, 10 mm margins, 10 mm footer: 70 mm of body; a 10 mm header leaves 6 rows.
  Layout l = page_layout(100);
  l.bands = {band(BandKind::PageHeader, 10, {text_item(ItemType::Text, "H")}),
             band(BandKind::Detail, 10, {text_item(ItemType::Field, "N")}),
             band(BandKind::PageFooter, 10, {text_item(ItemType::Page, "{n}/{m}")})};
  std::vector<Row> rows;
  for (int i = 1; i <= 13; ++i) rows.push_back({"", i});
  MemoryReport r(rows);
  r.REPORT = l;
  r.PROCESSDATA();
  const Document& d = r.PRINTPREVIEWQUEUE;
  ASSERT_EQ(d.pages.size(), 3u);
  const std::vector<std::string> t = texts(d);
  EXPECT_EQ(t, (std::vector<std::string>{"H", "1", "2", "3", "4", "5", "6", "1/3", "H", "7", "8",
                                         "9", "10", "11", "12", "2/3", "H", "13", "3/3"}));
  for (const Page& p : d.pages)
    for (const DrawOp& op : p.ops) EXPECT_LE(op.rect.bottom(), 90.0 + 1e-9);
}

TEST(ReportEngine, ABandTallerThanAPageIsClippedAndTheCapStopsProduction) {
  Layout l = page_layout(100);
  l.bands = {band(BandKind::Detail, 500, {text_item(ItemType::Field, "N", 450)})};
  MemoryReport r({{"", 1}, {"", 2}, {"", 3}});
  r.REPORT = l;
  r.PROCESSDATA();
  ASSERT_EQ(r.PRINTPREVIEWQUEUE.pages.size(), 3u);  // one clipped band per page, no endless paging
  for (const Page& p : r.PRINTPREVIEWQUEUE.pages)
    for (const DrawOp& op : p.ops) EXPECT_LE(op.rect.bottom(), 90.0 + 1e-9);
  EXPECT_TRUE(r.notes().empty());

  std::vector<Row> many(kMaxPages + 5, Row{"", 7});
  MemoryReport capped(many);
  capped.REPORT = l;
  capped.PROCESSDATA();
  EXPECT_EQ(capped.PRINTPREVIEWQUEUE.pages.size(), kMaxPages);
  ASSERT_EQ(capped.notes().size(), 1u);
  EXPECT_EQ(capped.notes()[0], "The report was stopped at 10000 pages.");
}

// A layout within the loader's caps can still ask for more than memory holds: ten detail bands
// of 400 bordered items over 250 records would hold about a GB of drawings. Production stops once
// the pages hold the bound (256 MB; 32 MB here, which takes an eighth of the time), says so as
// the page cap does, and the peak stays near the bound.
TEST(ReportEngine, PagesHoldAtMostTheBoundThenProductionStopsSayingSo) {
  static_assert(kMaxHeldBytes == size_t{256} << 20);
  const size_t bound = size_t{32} << 20;
  Layout l = page_layout(297);
  for (int b = 0; b < 10; ++b) {
    std::vector<Item> items;
    for (int i = 0; i < 400; ++i) {
      Item it = text_item(ItemType::Field, "N", 1);
      it.x = (i % 80) * 1.0;
      it.w = 1;
      it.border_left = it.border_top = it.border_right = it.border_bottom = true;
      items.push_back(it);
    }
    l.bands.push_back(band(BandKind::Detail, 2, items));
  }
  const std::vector<Row> rows(250, Row{"", 7});
  std::string note;
  const long long added = testing::peak_memory_of([&] {
    MemoryReport r(rows);
    r.REPORT = l;
    EXPECT_EQ(r.max_held_bytes, kMaxHeldBytes);
    r.max_held_bytes = bound;
    r.PROCESSDATA();
    return r.notes().size() == 1 &&
           r.notes()[0].find(": its pages hold more than 32 MB.") != std::string::npos;
  });
  EXPECT_GE(added, 0) << "production was not stopped with its note";
  EXPECT_LT(added, static_cast<long long>(2 * bound + (64 << 20)));
}

TEST(ReportEngine, GrowingTextPushesTheNextBandDownAndHideIfLeavesItemsOut) {
  Layout l = page_layout(297);
  Item long_text = text_item(ItemType::Expr,
                             "'word ' & 'word word word word word word word word "
                             "word word word word word word word word word word'");
  long_text.w = 20;
  long_text.grow = true;
  Item hidden = text_item(ItemType::Text, "never");
  hidden.hide_if = "N = 1";
  l.bands = {band(BandKind::Detail, 5, {long_text, hidden}),
             band(BandKind::Summary, 5, {text_item(ItemType::Text, "after")})};
  MemoryReport r({{"", 1}});
  r.REPORT = l;
  r.PROCESSDATA();
  const std::vector<DrawOp>& ops = r.PRINTPREVIEWQUEUE.pages.at(0).ops;
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_GT(ops[0].rect.height(), 10.0);  // several lines
  EXPECT_EQ(ops[1].text, "after");
  EXPECT_GE(ops[1].rect.top(), ops[0].rect.bottom() - 1e-9);
}

}  // namespace
}  // namespace tarnuvo::report
