// The report engine's page production: bands in order, groups with the previous record's values,
// page numbers, pages that fill, clipped bands and the page cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/runtime_report.h"

namespace tarnuvo::report {
namespace {

struct Row {
  std::string group;
  int n;
};

// A report over rows in memory, bound as G and N; the save and restore operations keep the
// current and previous row as a print procedure keeps its record images.
class MemoryReport : public RuntimeReport {
 public:
  explicit MemoryReport(std::vector<Row> rows) : rows_(std::move(rows)) {
    bindings().bind_var("G", g_);
    bindings().bind_var("N", n_);
  }
  std::string opened;

 protected:
  void OpenView() override { next_ = 0; }
  void FetchNext() override {
    if (next_ >= rows_.size()) {
      FETCHERRORCODE = 33;
      g_ = "garbage";  // the end leaves the record undefined
      return;
    }
    FETCHERRORCODE = 0;
    g_ = rows_[next_].group;
    n_ = rows_[next_].n;
    ++next_;
  }
  void SaveCurrent() override {
    previous_ = current_;
    current_ = {g_, n_};
  }
  void RestoreCurrent() override { g_ = current_.group, n_ = current_.n; }
  void RestorePrevious() override { g_ = previous_.group, n_ = previous_.n; }

 private:
  std::vector<Row> rows_;
  size_t next_ = 0;
  std::string g_;
  int32_t n_ = 0;
  Row current_{}, previous_{};
};

Item text_item(ItemType type, std::string what, double h = 5) {
  Item it;
  it.type = type;
  it.w = 100;
  it.h = h;
  if (type == ItemType::Field)
    it.name = what;
  else if (type == ItemType::Expr)
    it.expr = what;
  else
    it.text = what;
  return it;
}

Band band(BandKind kind, double height, std::vector<Item> items, std::string group = {}) {
  Band b;
  b.kind = kind;
  b.height = height;
  b.items = std::move(items);
  b.group = std::move(group);
  return b;
}

Layout page_layout(double page_height) {
  Layout l;
  l.page_width = 100;
  l.page_height = page_height;
  l.margin_left = l.margin_top = l.margin_right = l.margin_bottom = 10;
  return l;
}

// Every text drawn, page by page, in drawing order.
std::vector<std::string> texts(const Document& doc) {
  std::vector<std::string> out;
  for (const Page& p : doc.pages)
    for (const DrawOp& op : p.ops)
      if (op.kind == DrawOp::Text) out.push_back(op.text);
  return out;
}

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
