// The data-file conversion's progress window and its messages on the desktop presenter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "import/conversion_window.h"
#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/present/qt/qt_metrics.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/storage/isam.h"
#include "platform/ui/runtime.h"
#include "support/gate.h"
#include "support/lay_out.h"
#include "support/temp_folder.h"

namespace tarnuvo::present {
namespace {

// Upper bound for each wait in this file. Every wait returns as soon as its condition holds, so
// the bound only matters when the conversion thread stalls or a window never appears.
constexpr int kWaitMs = 20000;

// Counts the storage writes the before-write hook sees. It is set to zero just before each run, so
// the count starts with the conversion's own writes.
std::atomic<int> g_writes{0};
test_support::Gate g_gate;  // the copy waits there at record 3,000

// Each test gets a fresh temp folder and presenter. The tests change the globals the conversion
// reads (records per tick, the before-write hook), and TearDown puts them back so later tests in
// the process run without them.
class ConversionThroughQt : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    // An empty path means the TempFolder member, built before SetUp runs, could not make its
    // folder.
    ASSERT_FALSE(folder_.empty()) << "no test folder";
    presenter_ = std::make_unique<QtPresenter>();
  }
  void TearDown() override {
    // The gate is opened before the threads are joined. Otherwise a conversion blocked in
    // g_gate.wait() would keep join_procedure_threads waiting until its timeout.
    g_gate.open();  // a copy held by a failed test goes on and ends
    import::g_records_per_tick = 0;
    // Later storage writes in the process must not call a hook that counts into g_writes and may
    // block on the gate.
    storage::g_before_write_hook = nullptr;
    ui::close_down_all_windows();
    ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs));
    // The presenter is dropped last, after the windows are closed and the procedure threads
    // joined.
    presenter_.reset();
  }
  // Writes `n` records of the named layout into the test folder. Record i gets id i + 1, copied as
  // a 32-bit integer into its first four bytes, so 10,000 records carry ids 1 to 10,000.
  void write_products(const char* layout, int n) {
    std::string error;
    ASSERT_EQ(import::Write_Layout_Records(
                  *import::Find_Layout(layout), folder_.string(), n,
                  [](int64_t i, unsigned char* r, storage::File&) {
                    int32_t id = static_cast<int32_t>(i + 1);
                    std::memcpy(r, &id, sizeof id);
                  },
                  error),
              storage::kNoError)
        << error;
  }
  void start() {
    // The folder is copied into the lambda by value, so the procedure thread reads its own string
    // and not the fixture's member.
    std::string folder = folder_.string();
    ASSERT_NE(ui::start([folder] { import::Convert_Data_Files(1, 1, {}, {}, folder); }, 0), 0);
  }
  // Polls for a message box whose text contains `contains`. The wait's own result is ignored, and
  // the box is checked again afterwards, so a timeout or a different message gives nullptr.
  QMessageBox* wait_box(const QString& contains) {
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          box = presenter_->message_box();
          return box && box->text().contains(contains);
        },
        kWaitMs);
    // Lays out the box before it is returned, so a screenshot or a button click sees its final
    // geometry.
    if (box) test_support::lay_out();
    return box && box->text().contains(contains) ? box : nullptr;
  }
  // Does nothing unless TARNUVO_SCREENSHOTS is set. Otherwise it saves the widget's grab as
  // <folder>/<name>.png.
  void save(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QString file = folder + "/" + name + ".png";
    EXPECT_TRUE(w->grab().save(file)) << "cannot write " << file.toStdString();
  }

  // Declared before folder_ and presenter_, so it is built first (SetUp reads its path) and
  // destroyed last.
  test_support::TempFolder temp_{"tarnuvo-conv"};
  std::filesystem::path folder_;
  std::unique_ptr<QtPresenter> presenter_;
};

// The progress window while the copy is held at record 3,000 of 10,000, then the closing
// message; saved as PNGs when TARNUVO_SCREENSHOTS names a folder. A tick copies 100 records, so
// the window has shown 2,900 before the hold, however fast the machine.
TEST_F(ConversionThroughQt, ProgressWindowAndClosingMessage) {
  // The records are written before the hook is installed, so these writes never reach g_writes.
  write_products("PRODUCTSVER1", 10000);
  g_writes = 0;
  g_gate.shut();
  import::g_records_per_tick = 100;
  // Runs before every storage write of the conversion. The 3,000th write blocks in the gate until
  // the test opens it.
  storage::g_before_write_hook = [](const std::string&) {
    if (++g_writes == 3000) g_gate.wait();
  };
  start();
  ui::WindowId w = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w = presenter_->find_window("File Conversion - Products");
        auto* bar =
            w ? qobject_cast<QProgressBar*>(presenter_->control(w, "?RECORDPROCESSED")) : nullptr;
        // 2,000 stays safely below the 2,900 the window must have shown before the hold, so the
        // wait cannot race the copy.
        return bar && bar->value() >= 2000 && presenter_->settled();
      },
      kWaitMs));
  QWidget* window = presenter_->window_widget(w);
  ASSERT_NE(window, nullptr);
  test_support::lay_out();
  auto* bar = qobject_cast<QProgressBar*>(presenter_->control(w, "?RECORDPROCESSED"));
  EXPECT_EQ(bar->maximum(), 10000);
  // Its title, longer once the file is named, shows whole.
  QWidget* outer = presenter_->outer_widget(w);
  EXPECT_GE(outer->width(), detail::title_width(outer, "File Conversion - Products"))
      << "the title is cut";
  save(window, "conversion-progress");
  // Releases the held write, so the copy goes on through the remaining records to its closing
  // message.
  g_gate.open();

  QMessageBox* box = wait_box("Records converted: 10000");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Conversion Completed");
  save(box, "conversion-completed");
  QTest::mouseClick(box->findChild<QPushButton*>("OK"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return presenter_->find_window("File Conversion - Products") == 0; }, kWaitMs));
}

// The messages that stop a conversion: a file of no known layout, and a locked file.
TEST_F(ConversionThroughQt, ConversionImpossibleAndLockedFileMessages) {
  // A file with the products' physical name but a one-field layout labelled OTHER. The conversion
  // finds it under that name and can match it to no known layout.
  storage::FileDef foreign;
  foreign.label = foreign.prefix = "OTHER";
  foreign.physical_name = "Products";
  foreign.record_size = 4;
  foreign.fields = {{"OTHER:A", storage::FieldType::Int32, 0, 4}};
  std::string error;
  ASSERT_EQ(
      import::Write_Layout_Records(
          foreign, folder_.string(), 1, [](int64_t, unsigned char*, storage::File&) {}, error),
      storage::kNoError);
  start();
  QMessageBox* box = wait_box("No match file structure");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Conversion Error");
  save(box, "conversion-impossible");
  QTest::mouseClick(box->findChild<QPushButton*>("Abort"), Qt::LeftButton);
  // The aborted conversion's thread must have ended before its file is removed below.
  ASSERT_TRUE(ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs)));

  std::filesystem::remove(folder_ / "Products.isam");
  write_products("PRODUCTSVER1", 1);
  storage::Connection c;
  std::vector<unsigned char> record(import::Find_Layout("PRODUCTSVER1")->record_size);
  // A second open of the file, on its own Connection in shared mode, acts as another station
  // holding it. The conversion therefore reports it locked.
  storage::File other(*import::Find_Layout("PRODUCTSVER1"), record.data(), c,
                      (folder_ / "Products.isam").string());
  ASSERT_EQ(other.open(storage::OpenMode::Shared), storage::kNoError);
  start();
  box = wait_box("is locked by other station");
  ASSERT_NE(box, nullptr);
  save(box, "conversion-locked");
  // The file is closed before Retry, so the retried conversion finds it free and converts its one
  // record.
  other.close();
  QTest::mouseClick(box->findChild<QPushButton*>("Retry"), Qt::LeftButton);
  box = wait_box("Records converted: 1");
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box->findChild<QPushButton*>("OK"), Qt::LeftButton);
  ASSERT_TRUE(ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs)));
}

}  // namespace
}  // namespace tarnuvo::present
