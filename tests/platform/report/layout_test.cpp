// The layout loader takes every layout as untrusted input.
#include "platform/report/layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "layout_corpus.h"
#include "platform/report/runtime_report.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

using test::kGoodLayout;
// Every test here reads the same good layout that the designer's tests use, which sets each part
// of the format once.
const char* const kGood = kGoodLayout;

TEST(Layout, ReadsEveryPartOfAGoodLayout) {
  std::string error;
  // A refused layout tests false and leaves its reason in `error`, which is why each assertion
  // prints `error`.
  auto l = parse_layout(kGood, error);
  ASSERT_TRUE(l) << error;
  EXPECT_EQ(l->type, "Invoice");
  EXPECT_EQ(l->filter, "=N > 0");
  EXPECT_EQ(l->order, "-N, +G");
  EXPECT_EQ(l->page_width, 148);
  // The good layout has title, group_header, detail, group_footer and page_footer, in that order.
  ASSERT_EQ(l->bands.size(), 5u);
  EXPECT_EQ(l->bands[1].kind, BandKind::GroupHeader);
  // The border text "lb" turns on the left and bottom borders only, so the top stays off.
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
    // The loop runs kMaxItemsPerBand + 1 times, because `i` goes up to the limit inclusive, so the
    // band holds exactly one item too many; only the first item has no comma before it.
    for (size_t i = 0; i <= kMaxItemsPerBand; ++i)
      s += std::string(i ? "," : "") + R"({"type":"line"})";
    return s + "]}]}";
  }();
  // Each case pairs an input with a word that its error must contain, so a refusal for the wrong
  // reason also fails.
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
    // The input is cut to 80 characters so that the long many-items case does not flood the
    // failure message.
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
  // The picture is 40 by 16 pixels, unlike the item's 30 by 12, so the check can tell the file's
  // own size from the size it is placed at.
  QImage logo(40, 16, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString((folder / "logo.png").string()), "PNG"));
  for (const char* item : {R"({"type":"image","file":"logo.png","w":30,"h":12})",
                           R"({"type":"image","text":"logo.png","w":30,"h":12})"}) {
    {
      // The stream is a temporary, closed at the end of its statement, so the file is complete
      // before load_layout reads it.
      std::ofstream(folder / "logo.rpt")
          << R"({"format":"tarnuvo-report","bands":[{"kind":"title","height":20,"items":[)" << item
          << "]}]}";
    }
    std::string error;
    // The layout is loaded from a path, not parsed from text, so "logo.png" is looked for in the
    // layout's own folder.
    auto l = load_layout((folder / "logo.rpt").string(), error);
    ASSERT_TRUE(l) << item << ": " << error;
    ASSERT_EQ(l->bands.at(0).items.size(), 1u);
    EXPECT_EQ(l->bands[0].items[0].text, "logo.png");
    RuntimeReport r;
    r.REPORT = *l;
    // No rows are bound, yet the title band still yields one page, and that page has to carry the
    // picture.
    r.PROCESSDATA();
    ASSERT_EQ(r.PRINTPREVIEWQUEUE.pages.size(), 1u);
    const auto& ops = r.PRINTPREVIEWQUEUE.pages[0].ops;
    const auto image = std::find_if(ops.begin(), ops.end(),
                                    [](const DrawOp& op) { return op.kind == DrawOp::Image; });
    ASSERT_NE(image, ops.end()) << item;
    // The picture keeps its pixel size, while its rectangle takes the item's width in millimetres.
    EXPECT_EQ(image->image.size(), QSize(40, 16));
    EXPECT_NEAR(image->rect.width(), 30, 1e-9);
  }
  std::string error;
  // A parent-folder path is refused under the documented "file" key as well.
  EXPECT_FALSE(parse_layout(
      R"({"format":"tarnuvo-report","bands":[{"kind":"title","items":[{"type":"image","file":"../logo.png"}]}]})",
      error));
  EXPECT_NE(error.find("beside the layout"), std::string::npos) << error;
}

// A detail band printed over a few rows, so that what the loader lets through is also produced.
class Rows : public RuntimeReport {
 public:
  // N and G are bound to the members, so the good layout's filter, order, expression and group
  // resolve against them.
  Rows() {
    bindings().bind_var("N", n_);
    bindings().bind_var("G", g_);
  }

 protected:
  void FetchNext() override {
    // Calls that find n_ at 0, 1 and 2 succeed, leaving N at 1, 2 and 3; the fourth call sets
    // FETCHERRORCODE to 1.
    FETCHERRORCODE = n_ >= 3 ? 1 : 0;
    ++n_;
  }

 private:
  int32_t n_ = 0;
  // G never changes, so a layout grouped on G always has one group.
  std::string g_ = "g";
};

TEST(Layout, MutatedLayoutsNeverCrashTheLoaderOrThePageProduction) {
  int parsed = 0;
  // The mutations are the same on every run, so a failure here repeats.
  for (const std::string& s : test::mutated_layouts(1500)) {
    std::string error;
    auto l = parse_layout(s, error);
    if (!l) {
      // Even a refusal of garbled input must give a reason.
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++parsed;
    Rows r;
    r.REPORT = *l;
    r.PROCESSDATA();
    // However a mutation sets heights and sizes, production stops at kMaxPages.
    EXPECT_LE(r.PRINTPREVIEWQUEUE.pages.size(), kMaxPages);
  }
  EXPECT_GT(parsed, 0);  // some mutations keep a valid layout, and those are produced too
}

}  // namespace
}  // namespace tarnuvo::report
