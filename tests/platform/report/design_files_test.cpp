// The designer's files: layouts written whole, only under plain names in the layouts' folder,
// replaced only when the user agrees; pictures copied beside the layout, never through a link.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "platform/report/layout_writer.h"
#include "platform/report/runtime_report.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

// The user's answer to "replace it?" is given by the test.
class Designing : public RuntimeReport {
 public:
  explicit Designing(const std::string& folder) {
    DESIGNFOLDER = folder;
    REPORT.name = "Mine";
    REPORT.type = "Invoice";
    REPORT.filter = "N = 1";
    Band b;
    b.kind = BandKind::Title;
    b.height = 10;
    REPORT.bands.push_back(b);
  }
  bool replace = false;
  int asked = 0;

 protected:
  bool confirm_replace(const std::string&) override {
    ++asked;
    return replace;
  }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesignFiles, SaveAsWritesOnlyUnderAPlainNameInTheLayoutsFolder) {
  test_support::TempFolder root("design-files");
  const fs::path folder = root.path() / "layouts";
  fs::create_directories(folder / "sub");
  const struct {
    std::string name;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"mine", "mine.rpt"},
      {"other.rpt  ", "other.rpt"},
      {"invoice v1.2", "invoice v1.2.rpt"},
      {"plain.layout", "plain.layout.rpt"},
      {"upper.RPT", "upper.RPT"},
      {(folder / "inside.rpt").string(), "inside.rpt"},
      {"../outside.rpt", nullptr},
      {(folder / "sub" / "deeper.rpt").string(), nullptr},
      {(root.path() / "next.rpt").string(), nullptr},
      {"", nullptr},
      {std::string(300, 'a'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Designing d(folder.string());
    const bool saved = d.SAVEAS(c.name);
    EXPECT_EQ(saved, c.written != nullptr) << d.design_error();
    if (c.written) {
      EXPECT_EQ(d.DESIGNPATH, (folder / c.written).string());
      EXPECT_EQ(d.DESIGNSAVEDAS, d.DESIGNPATH);
      std::string error;
      auto back = load_layout(d.DESIGNPATH, error);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(layout_json(*back), layout_json(d.REPORT));
    } else {
      EXPECT_FALSE(d.design_error().empty());
      EXPECT_TRUE(d.DESIGNPATH.empty());
    }
  }
  // Nothing was written anywhere but the layouts' folder.
  EXPECT_FALSE(fs::exists(root.path() / "outside.rpt"));
  EXPECT_FALSE(fs::exists(root.path() / "next.rpt"));
  EXPECT_TRUE(fs::is_empty(folder / "sub"));
}

TEST(DesignFiles, AnExistingLayoutIsReplacedOnlyWhenTheUserAgreesAndNeverThroughALink) {
  test_support::TempFolder root("design-replace");
  const std::string folder = root.str();
  std::ofstream(root.file("taken.rpt")) << "old";
  Designing d(folder);
  EXPECT_FALSE(d.SAVEAS("taken"));
  EXPECT_EQ(d.asked, 1);
  EXPECT_TRUE(d.design_error().empty());  // the user said no: nothing to tell
  EXPECT_EQ(read(root.file("taken.rpt")), "old");
  d.replace = true;
  EXPECT_TRUE(d.SAVEAS("taken"));
  EXPECT_NE(read(root.file("taken.rpt")), "old");
  // A link at the name: refused without asking, its target untouched.
  std::ofstream(root.file("target")) << "keep";
  fs::create_symlink(root.path() / "target", root.path() / "link.rpt");
  EXPECT_FALSE(d.SAVEAS("link.rpt"));
  EXPECT_EQ(d.asked, 2);
  EXPECT_EQ(read(root.file("target")), "keep");
  EXPECT_TRUE(fs::is_symlink(root.path() / "link.rpt"));
}

TEST(DesignFiles, SaveGoesToTheLayoutsOwnFileAndAFailureLeavesItAsItWas) {
  test_support::TempFolder root("design-save");
  Designing d(root.str());
  EXPECT_FALSE(d.SAVEREPORT());  // a new layout has no file yet
  EXPECT_NE(d.design_error().find("no file"), std::string::npos);
  ASSERT_TRUE(d.SAVEAS("a"));
  const std::string first = read(d.DESIGNPATH);
  d.REPORT.name = "Changed";
  ASSERT_TRUE(d.SAVEREPORT());
  EXPECT_NE(read(d.DESIGNPATH), first);
  // A file that cannot be written: the reason, and the file's folder left without litter.
  d.DESIGNPATH = root.file("missing/a.rpt");
  EXPECT_FALSE(d.SAVEREPORT());
  EXPECT_NE(d.design_error().find("was not saved"), std::string::npos);
}

TEST(DesignFiles, LoadAsOpensAnotherLayoutWithItsTypeFilterAndOrder) {
  test_support::TempFolder root("design-load");
  Designing d(root.str());
  d.REPORT.type = "Project";
  d.REPORT.filter = "=X";
  d.REPORT.order = "-A";
  ASSERT_TRUE(d.SAVEAS("project"));
  std::ofstream(root.file("broken.rpt")) << "{";
  Designing e(root.str());
  EXPECT_FALSE(e.LOADAS("broken"));
  EXPECT_NE(e.design_error().find("cannot be opened"), std::string::npos);
  EXPECT_FALSE(e.LOADAS("../project.rpt"));
  ASSERT_TRUE(e.LOADAS("project")) << e.design_error();
  EXPECT_EQ(e.REPORTTYPE, "Project");
  EXPECT_EQ(e.FILTER, "=X");
  EXPECT_EQ(e.ORDER, "-A");
  EXPECT_EQ(e.DESIGNPATH, root.file("project.rpt"));
  // A file of another suffix the open dialog picked (its "All" filter) opens by its own name.
  std::filesystem::copy_file(root.file("project.rpt"), root.file("older.layout"));
  ASSERT_TRUE(e.LOADAS("older.layout")) << e.design_error();
  EXPECT_EQ(e.DESIGNPATH, root.file("older.layout"));
}

// A picture from anywhere is copied beside the layout under a plain name, so the loader (which
// takes only such names) reads it and the page shows it.
TEST(DesignFiles, APictureIsCopiedBesideTheLayoutAndPrints) {
  test_support::TempFolder root("design-image");
  const fs::path layouts = root.path() / "layouts", pictures = root.path() / "pictures";
  fs::create_directories(layouts);
  fs::create_directories(pictures / "other");
  auto png = [](const fs::path& p, Qt::GlobalColor colour) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(p.string()), "PNG"));
  };
  png(pictures / "logo.png", Qt::red);
  png(pictures / "other" / "logo.png", Qt::blue);
  std::ofstream(pictures / "notes.png") << "not a picture";
  fs::create_symlink(pictures / "logo.png", pictures / "linked.png");
  Designing d(layouts.string());
  EXPECT_EQ(d.SETIMAGE((pictures / "logo.png").string()), "logo.png");
  EXPECT_EQ(d.SETIMAGE((pictures / "logo.png").string()), "logo.png");  // the same bytes: reused
  EXPECT_EQ(d.SETIMAGE((pictures / "other" / "logo.png").string()), "logo-2.png");
  EXPECT_EQ(d.SETIMAGE((pictures / "notes.png").string()), "");
  EXPECT_FALSE(d.design_error().empty());
  EXPECT_EQ(d.SETIMAGE((pictures / "linked.png").string()), "");
  EXPECT_EQ(d.SETIMAGE((pictures / "missing.png").string()), "");
  EXPECT_FALSE(fs::exists(layouts / "notes.png"));
  EXPECT_FALSE(fs::exists(layouts / "linked.png"));

  Item image;
  image.type = ItemType::Image;
  image.text = "logo-2.png";
  image.w = 20;
  image.h = 10;
  d.REPORT.bands[0].items.push_back(image);
  ASSERT_TRUE(d.SAVEAS("with_logo"));
  RuntimeReport r;
  ASSERT_TRUE(r.LOADREPORT(d.DESIGNPATH)) << r.load_error();
  r.PROCESSDATA();
  ASSERT_EQ(r.PRINTPREVIEWQUEUE.pages.size(), 1u);
  bool blue = false;
  for (const DrawOp& op : r.PRINTPREVIEWQUEUE.pages[0].ops)
    if (op.kind == DrawOp::Image) blue = op.image.pixelColor(1, 1) == QColor(Qt::blue);
  EXPECT_TRUE(blue);
}

}  // namespace
}  // namespace tarnuvo::report
