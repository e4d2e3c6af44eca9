// A data folder others may write to: what they plant there (symbolic links at the names the
// outputs write through, at the target itself, as a layout's image; a named pipe as an image)
// neither lets an output or a report write or read outside the folder nor hangs it. And every
// name a target may have can be written (the temporary name fits beside it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/present/headless/headless_presenter.h"
#include "platform/report/display_list.h"
#include "platform/report/layout.h"
#include "platform/report/memory_report.h"
#include "platform/report/pdf_output.h"
#include "platform/report/printer.h"
#include "platform/report/rtf_writer.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;
constexpr present::Timeout kWait = std::chrono::seconds(20);

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PlantedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    folder_ = root_ / "data";
    outside_ = root_ / "outside";
    fs::create_directories(folder_);
    fs::create_directories(outside_);
    reset_printers();
    user_ = present::HeadlessPresenter::connect();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait)) << "the printing thread did not end";
    user_->disconnect();
    reset_printers();
  }

  // The ways a document reaches a file: answers whether it was written, with the reason.
  struct Output {
    const char* what;
    std::function<bool(PlantedLinks&, const Document&, const std::string&, std::string&)> write;
  };
  static std::vector<Output> outputs() {
    return {
        {"PDF", [](PlantedLinks&, const Document& d, const std::string& p,
                   std::string& e) { return write_pdf(d, p, PdfTexts{}, e); }},
        {"RTF", [](PlantedLinks&, const Document& d, const std::string& p,
                   std::string& e) { return write_rtf(d, p, e); }},
        {"file printer", [](PlantedLinks& t, const Document& d, const std::string& p,
                            std::string& e) { return t.print_on_file_printer(d, p, e); }},
    };
  }

  bool print_on_file_printer(const Document& doc, const std::string& path, std::string& error) {
    add_file_printer("Planted", path);
    doc_ = doc;
    result_ = -1;
    if (ui::start([this] { result_ = static_cast<int>(print_document(doc_)); }, 0) == 0)
      return false;
    if (!user_->answer_printer("Planted", kWait).ok()) return false;
    if (!ui::join_procedure_threads(kWait)) return false;
    if (result_ == static_cast<int>(PrintResult::Printed)) return true;
    ui::DialogRequest said;
    if (user_->wait_message("could not be printed", kWait, &said).ok()) {
      error = said.text;
      user_->answer_message("OK", kWait);
    }
    return false;
  }

  // Files whose names mark them as temporary outputs, in the data folder.
  int part_files() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder_))
      n += is_part_file_name(e.path().filename().string()) ? 1 : 0;
    return n;
  }

  test_support::TempFolder temp_{"tarnuvo-planted"};
  fs::path root_, folder_, outside_;
  std::shared_ptr<present::HeadlessPresenter> user_;
  Document doc_;
  std::atomic<int> result_{-1};
};

// Links planted under the temporary names an output could take (an earlier version's
// "<target>.part-<pid>-<n>") and at the target itself: the output writes its own new file, the
// files the links name keep their bytes, and the target ends as a regular file.
TEST_F(PlantedLinks, OutputsNeverWriteThroughALink) {
  const Document doc = numbered_pages(2);
  for (const Output& o : outputs()) {
    SCOPED_TRACE(o.what);
    const fs::path target = folder_ / (std::string(o.what) + " job.out");
    const fs::path victim = outside_ / (std::string(o.what) + " victim");
    const fs::path at_target = outside_ / (std::string(o.what) + " at target");
    std::ofstream(victim) << "keep";
    std::ofstream(at_target) << "keep";
    for (int n = 0; n < 200; ++n)
      fs::create_symlink(
          victim, target.string() + ".part-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::create_symlink(at_target, target);
    std::string error;
    ASSERT_TRUE(o.write(*this, doc, target.string(), error)) << error;
    EXPECT_EQ(contents(victim), "keep");
    EXPECT_EQ(contents(at_target), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_GT(fs::file_size(target), 100u);
  }
}

// A layout's image is read only from a regular file of its own name in the layout's folder: a
// link (to a picture outside) is not embedded, and a named pipe neither hangs the report nor is
// drawn; a picture file beside the layout is.
TEST_F(PlantedLinks, LayoutImagesAreNeverReadThroughALinkOrFromAPipe) {
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((outside_ / "secret.png").string())));
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    bool drawn;
  };
  const Case cases[] = {
      {"a link to a picture outside",
       [&](const fs::path& p) { fs::create_symlink(outside_ / "secret.png", p); }, false},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      {"a picture file", [&](const fs::path& p) { fs::copy_file(outside_ / "secret.png", p); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder_ / "logo.png");
    c.plant(folder_ / "logo.png");
    Layout l = page_layout(100);
    l.folder = folder_.string();
    Item logo;
    logo.type = ItemType::Image;
    logo.text = "logo.png";
    logo.w = logo.h = 10;
    l.bands = {band(BandKind::Title, 20, {logo, text_item(ItemType::Text, "after")})};
    MemoryReport r({});
    r.REPORT = l;
    r.PROCESSDATA();  // (a pipe opened for reading would wait here for good)
    int images = 0;
    for (const Page& p : r.PRINTPREVIEWQUEUE.pages)
      for (const DrawOp& op : p.ops) images += op.kind == DrawOp::Image ? 1 : 0;
    EXPECT_EQ(images, c.drawn ? 1 : 0);
    EXPECT_EQ(texts(r.PRINTPREVIEWQUEUE), std::vector<std::string>{"after"});
  }
}

// A layout named by data is read only from a regular file of its own name: a link to a layout
// outside is refused naming the reason, and a named pipe is refused without waiting on it.
TEST_F(PlantedLinks, LayoutsAreNeverReadThroughALinkOrFromAPipe) {
  std::ofstream(outside_ / "other.rpt") << "{}";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* refusal;
  };
  const Case cases[] = {
      {"a link to a layout outside",
       [&](const fs::path& p) { fs::create_symlink(outside_ / "other.rpt", p); }, "symbolic link"},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "invoice.rpt");
    c.plant(folder_ / "invoice.rpt");
    std::string error;
    EXPECT_FALSE(load_layout((folder_ / "invoice.rpt").string(), error).has_value());
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  }
}

// Every name the file system allows can be printed to: the temporary file's name fits beside
// it. What crashes leave (temporary files nobody holds) goes at the next start; a live write's
// file, a link and other files stay.
TEST_F(PlantedLinks, EveryAllowedNameCanBeWrittenAndUnheldLitterGoes) {
  const Document doc = numbered_pages(1);
  for (const Output& o : outputs()) {
    for (size_t length : {1u, 211u, 212u, 254u, 255u}) {
      SCOPED_TRACE(std::string(o.what) + " " + std::to_string(length));
      const std::string name(length, 'n');
      std::string error;
      ASSERT_TRUE(o.write(*this, doc, (folder_ / name).string(), error)) << error;
      EXPECT_GT(fs::file_size(folder_ / name), 100u);
      EXPECT_EQ(part_files(), 0);
      fs::remove(folder_ / name);
    }
  }

  PartFile live;
  std::string error;
  ASSERT_TRUE(live.create((folder_ / "live.pdf").string(), error)) << error;
  const std::string dead_old = (folder_ / "old.pdf.part-4242-0").string();
  std::ofstream(dead_old) << "half";
  std::string dead_new;
  {
    PartFile killed;
    ASSERT_TRUE(killed.create((folder_ / "killed.pdf").string(), error)) << error;
    dead_new = killed.path() + ".copy";
    fs::copy_file(killed.path(), dead_new);  // what a killed write leaves: unheld
  }
  fs::rename(dead_new, dead_new.substr(0, dead_new.size() - 5));
  dead_new.resize(dead_new.size() - 5);
  fs::create_directories(folder_ / "Invoices");
  const std::string nested = (folder_ / "Invoices" / ".a.pdf.part-ABCDEFGHIJ").string();
  std::ofstream(nested) << "half";
  std::ofstream(outside_ / "keep.part-1-1") << "keep";
  fs::create_symlink(outside_ / "keep.part-1-1", folder_ / "link.pdf.part-1-1");
  std::ofstream(folder_ / "notes.part-one") << "a file of the user's";

  EXPECT_EQ(remove_part_litter(folder_.string()), 3);
  EXPECT_FALSE(fs::exists(dead_old));
  EXPECT_FALSE(fs::exists(dead_new));
  EXPECT_FALSE(fs::exists(nested));
  EXPECT_TRUE(fs::exists(live.path()));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.pdf.part-1-1"));
  EXPECT_EQ(contents(outside_ / "keep.part-1-1"), "keep");
  EXPECT_TRUE(fs::exists(folder_ / "notes.part-one"));
}

}  // namespace
}  // namespace tarnuvo::report
