// The layout loader takes every layout as untrusted input.
#include "platform/report/layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/report/runtime_report.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

const char* const kGood = R"({
  "format": "tarnuvo-report", "name": "Lines", "type": "Invoice",
  "filter": "=N > 0", "order": "-N, +G",
  "page": {"width": 148, "height": 210, "left": 10, "top": 10, "right": 10, "bottom": 10},
  "bands": [
    {"kind": "title", "height": 20, "items": [{"type": "text", "x": 0, "y": 0, "w": 50, "h": 8, "text": "Hello", "font": {"size": 14, "bold": true}}]},
    {"kind": "group_header", "height": 5, "group": "G", "items": [{"type": "field", "name": "G", "w": 40, "h": 5, "border": "lb"}]},
    {"kind": "detail", "height": 5, "items": [
      {"type": "expr", "expr": "N * 2", "picture": "@n-10.2", "w": 30, "h": 5, "align": "right", "hide_if": "N = 3"},
      {"type": "line", "x": 0, "y": 5, "w": 100, "h": 0},
      {"type": "box", "w": 10, "h": 5, "fill": "#aabbcc"},
      {"type": "image", "text": "logo.png", "w": 10, "h": 10}]},
    {"kind": "group_footer", "height": 5, "group": "G"},
    {"kind": "page_footer", "height": 5, "items": [{"type": "page", "w": 40, "h": 5}, {"type": "date", "x": 50, "w": 40, "h": 5}]}
  ]})";

TEST(Layout, ReadsEveryPartOfAGoodLayout) {
  std::string error;
  auto l = parse_layout(kGood, error);
  ASSERT_TRUE(l) << error;
  EXPECT_EQ(l->type, "Invoice");
  EXPECT_EQ(l->filter, "=N > 0");
  EXPECT_EQ(l->order, "-N, +G");
  EXPECT_EQ(l->page_width, 148);
  ASSERT_EQ(l->bands.size(), 5u);
  EXPECT_EQ(l->bands[1].kind, BandKind::GroupHeader);
  EXPECT_TRUE(l->bands[1].items[0].border_left);
  EXPECT_TRUE(l->bands[1].items[0].border_bottom);
  EXPECT_FALSE(l->bands[1].items[0].border_top);
  EXPECT_EQ(l->bands[2].items[0].align, HAlign::Right);
  EXPECT_TRUE(l->bands[0].items[0].font.bold);
  EXPECT_EQ(l->bands[0].items[0].font.size, 14);
}

TEST(Layout, RefusesWhatItCannotTrustWithAReason) {
  const std::string many_items = [] {
    std::string s = R"({"format":"tarnuvo-report","bands":[{"kind":"detail","items":[)";
    for (size_t i = 0; i <= kMaxItemsPerBand; ++i)
      s += std::string(i ? "," : "") + R"({"type":"line"})";
    return s + "]}]}";
  }();
  const struct {
    std::string json;
    const char* reason;
  } cases[] = {
      {"not json", "not a report layout"},
      {R"({"format":"something else"})", "not a report layout"},
      {std::string(40, '[') + std::string(40, ']'), "nested too deeply"},
      {many_items, "too many items"},
      {R"({"format":"tarnuvo-report","page":{"width":1e308}})", "out of range"},
      {R"({"format":"tarnuvo-report","page":{"left":110,"right":100}})", "no room"},
      {R"({"format":"tarnuvo-report","bands":[{"kind":"detail","items":[{"type":"script"}]}]})",
       "unknown type"},
      {R"({"format":"tarnuvo-report","bands":[{"kind":"detail","items":[{"type":"image","text":"../../etc/passwd"}]}]})",
       "beside the layout"},
      {R"({"format":"tarnuvo-report","bands":[{"kind":"group_header"}]})", "group"},
      {R"({"format":"tarnuvo-report","bands":[{"kind":"detail","items":[{"type":"text","w":-5}]}]})",
       "negative size"},
      {R"({"format":"tarnuvo-report","name":7})", "not a text"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_layout(c.json, error)) << c.json.substr(0, 80);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The image item exactly as layout.h documents it ("file"), and as older layouts wrote it
// ("text"): both load, and the picture beside the layout is on the page; a path in either
// is refused.
TEST(Layout, AnImageNamedAsDocumentedLoadsAndPrints) {
  const test_support::TempFolder temp("layout_image");
  const std::filesystem::path& folder = temp.path();
  QImage logo(40, 16, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString((folder / "logo.png").string()), "PNG"));
  for (const char* item : {R"({"type":"image","file":"logo.png","w":30,"h":12})",
                           R"({"type":"image","text":"logo.png","w":30,"h":12})"}) {
    {
      std::ofstream(folder / "logo.rpt")
          << R"({"format":"tarnuvo-report","bands":[{"kind":"title","height":20,"items":[)"
          << item << "]}]}";
    }
    std::string error;
    auto l = load_layout((folder / "logo.rpt").string(), error);
    ASSERT_TRUE(l) << item << ": " << error;
    ASSERT_EQ(l->bands.at(0).items.size(), 1u);
    EXPECT_EQ(l->bands[0].items[0].text, "logo.png");
    RuntimeReport r;
    r.REPORT = *l;
    r.PROCESSDATA();
    ASSERT_EQ(r.PRINTPREVIEWQUEUE.pages.size(), 1u);
    const auto& ops = r.PRINTPREVIEWQUEUE.pages[0].ops;
    const auto image = std::find_if(ops.begin(), ops.end(),
                                    [](const DrawOp& op) { return op.kind == DrawOp::Image; });
    ASSERT_NE(image, ops.end()) << item;
    EXPECT_EQ(image->image.size(), QSize(40, 16));
    EXPECT_NEAR(image->rect.width(), 30, 1e-9);
  }
  std::string error;
  EXPECT_FALSE(parse_layout(
      R"({"format":"tarnuvo-report","bands":[{"kind":"title","items":[{"type":"image","file":"../logo.png"}]}]})",
      error));
  EXPECT_NE(error.find("beside the layout"), std::string::npos) << error;
}

// A detail band printed over a few rows, so that what the loader lets through is also produced.
class Rows : public RuntimeReport {
 public:
  Rows() {
    bindings().bind_var("N", n_);
    bindings().bind_var("G", g_);
  }

 protected:
  void FetchNext() override {
    FETCHERRORCODE = n_ >= 3 ? 1 : 0;
    ++n_;
  }

 private:
  int32_t n_ = 0;
  std::string g_ = "g";
};

TEST(Layout, MutatedLayoutsNeverCrashTheLoaderOrThePageProduction) {
  std::mt19937 random(20261214);
  const std::string good = kGood;
  const std::string pieces[] = {"{",         "}",     "[",    "]",      ",",        "\"",
                                ":",         "1e999", "-1",   "null",   "\"kind\"", "\"detail\"",
                                "\"items\"", "9999",  "true", "\\u0000"};
  int parsed = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = random() % s.size();
      switch (random() % 4) {
        case 0:
          s[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          s.erase(at, 1 + random() % 20);
          break;
        case 2:
          s.insert(at, pieces[random() % std::size(pieces)]);
          break;
        case 3:
          s.resize(at);
          break;
      }
    }
    std::string error;
    auto l = parse_layout(s, error);
    if (!l) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++parsed;
    Rows r;
    r.REPORT = *l;
    r.PROCESSDATA();
    EXPECT_LE(r.PRINTPREVIEWQUEUE.pages.size(), kMaxPages);
  }
  EXPECT_GT(parsed, 0);  // some mutations keep a valid layout, and those are produced too
}

}  // namespace
}  // namespace tarnuvo::report
