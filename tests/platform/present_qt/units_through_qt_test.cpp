// The whole program's Units window and its form, driven through the desktop presenter with the
// keyboard and the mouse, in a fresh data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "frame_support.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = 10000;

class UnitsThroughQt : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnuvo-qt-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl;
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // the program keeps its files in the current folder
    presenter_ = std::make_unique<QtPresenter>();
    presenter_->frame()->resize(900, 700);
    program_ = std::thread([this] {
      char name[] = "tarnuvo";
      char* argv[] = {name, nullptr};
      app::run_program(1, argv, [this](thinclient::NetManager&) {
        // In place of the frame: wait until the test is done.
        std::unique_lock lock(mutex_);
        ready_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return stop_; });
      });
    });
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return ready_; });
    }
    // The program's windows open inside the application frame.
    ASSERT_NE(ui::start([] { frametest::frame_procedure({}); }, 0), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return presenter_->frame_window() != 0 && presenter_->settled(); }, kWaitMs));
  }

  void TearDown() override {
    ui::close_down_all_windows();
    if (!ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs))) {
      ADD_FAILURE() << "a procedure thread did not end on close-down";
      ui::end_all_procedures(std::chrono::milliseconds(kWaitMs));
    }
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    program_.join();
    EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
    presenter_.reset();
    std::filesystem::current_path(old_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The window with this title, once it is its thread's input window.
  ui::WindowId wait_window(std::string_view title) {
    ui::WindowId id = 0;
    bool found = QTest::qWaitFor(
        [&] {
          id = presenter_->find_window(title);
          return id != 0 && presenter_->window_widget(id)->isEnabled() && presenter_->settled();
        },
        kWaitMs);
    EXPECT_TRUE(found) << "no window \"" << title << "\" taking input";
    return found ? id : 0;
  }
  bool wait_gone(std::string_view title) {
    return QTest::qWaitFor([&] { return presenter_->find_window(title) == 0; }, kWaitMs);
  }
  template <typename W = QWidget>
  W* widget(ui::WindowId window, std::string_view equate) {
    auto* w = qobject_cast<W*>(presenter_->control(window, equate));
    EXPECT_NE(w, nullptr) << "no widget of the right kind for " << equate;
    return w;
  }
  bool settle() {
    return QTest::qWaitFor([&] { return presenter_->settled(); }, kWaitMs);
  }
  // The first column of the list's rows as shown.
  static QStringList shown(QTableWidget* table) {
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      if (table->item(r, 0) && !table->item(r, 0)->text().isEmpty()) {
        rows << table->item(r, 0)->text().trimmed();
      }
    }
    return rows;
  }

  std::unique_ptr<QtPresenter> presenter_;
  std::filesystem::path folder_, old_dir_;
  std::thread program_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool stop_ = false;
};

TEST_F(UnitsThroughQt, InsertAndChangeAUnitWithKeyboardAndMouseAndAnswerTheSaveQuestion) {
  ASSERT_NE(ui::start("Units", 25000), 0);
  ui::WindowId units = wait_window("Units");
  ASSERT_NE(units, 0u);
  auto* list = widget<QTableWidget>(units, "?BROWSE:1");
  ASSERT_NE(list, nullptr);

  // Insert "box": the mouse on Insert, the keyboard in the form.
  QTest::mouseClick(widget(units, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  EXPECT_FALSE(presenter_->window_widget(units)->isEnabled()) << "the list waits for its form";
  auto* unit = widget<QLineEdit>(form, "?UNI:UNIT");
  ASSERT_NE(unit, nullptr);
  QTest::keyClicks(unit, "box");
  QTest::keyClick(unit, Qt::Key_Return);
  ASSERT_TRUE(settle());
  QTest::mouseClick(widget(form, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(list).contains("box"); }, kWaitMs))
      << "rows: " << shown(list).join(",").toStdString();

  // Change it to "pcs" and close the form: the save question is answered Yes.
  int row = static_cast<int>(shown(list).indexOf("box"));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row, 0)).center());
  ASSERT_TRUE(settle());
  QTest::mouseClick(widget(units, "?CHANGE:4"), Qt::LeftButton);
  form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  unit = widget<QLineEdit>(form, "?UNI:UNIT");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->text().trimmed(), "box");
  unit->selectAll();
  QTest::keyClicks(unit, "pcs");
  QTest::keyClick(unit, Qt::Key_Return);
  ASSERT_TRUE(settle());
  presenter_->mdi_area()->activeSubWindow()->close();  // the title-bar button
  QMessageBox* box = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs));
  EXPECT_TRUE(box->text().contains("Do you want to save the changes to this record?"))
      << box->text().toStdString();
  QTest::mouseClick(box->findChild<QPushButton*>("Yes"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Changed"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shown(list).contains("pcs") && !shown(list).contains("box"); }, kWaitMs))
      << "rows: " << shown(list).join(",").toStdString();

  QTest::mouseClick(widget(units, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(wait_gone("Units"));
}

// For a look, not a check: with TARNUVO_SCREENSHOTS=<folder> set, saves the frame (menus, toolbar,
// wallpaper) with the Units list of a few units, its form and the save question as PNGs there
// (run under a real X server to see real fonts: QT_QPA_PLATFORM=xcb xvfb-run -a). Skipped
// otherwise.
TEST_F(UnitsThroughQt, ScreenshotsOfTheUnitsListItsFormAndAMessageBox) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set TARNUVO_SCREENSHOTS=<folder> to save screenshots";
  auto save = [&](QWidget* w, const char* name) {
    QString file = folder + "/" + name + ".png";
    EXPECT_TRUE(w->grab().save(file)) << "cannot write " << file.toStdString();
  };
  ASSERT_NE(ui::start("Units", 25000), 0);
  ui::WindowId units = wait_window("Units");
  ASSERT_NE(units, 0u);
  auto* list = widget<QTableWidget>(units, "?BROWSE:1");
  ASSERT_NE(list, nullptr);
  for (const char* name : {"box", "kg", "m", "pcs", "hour"}) {
    QTest::mouseClick(widget(units, "?INSERT:4"), Qt::LeftButton);
    ui::WindowId form = wait_window("Record Will Be Added");
    ASSERT_NE(form, 0u);
    QTest::keyClicks(widget(form, "?UNI:UNIT"), name);
    QTest::keyClick(widget(form, "?UNI:UNIT"), Qt::Key_Return);
    ASSERT_TRUE(settle());
    QTest::mouseClick(widget(form, "?OK"), Qt::LeftButton);
    ASSERT_TRUE(wait_gone("Record Will Be Added"));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(list).size() == 5; }, kWaitMs));
  ASSERT_TRUE(settle());
  save(presenter_->frame(), "units-list");

  QTest::mouseClick(widget(units, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  QTest::keyClicks(widget(form, "?UNI:UNIT"), "litre");
  QTest::keyClick(widget(form, "?UNI:UNIT"), Qt::Key_Return);
  ASSERT_TRUE(settle());
  save(presenter_->frame(), "units-form");

  presenter_->mdi_area()->activeSubWindow()->close();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs));
  QTest::qWait(50);  // let it lay itself out
  save(box, "units-save-question");
  // And the whole screen, the box over the frame (an X server's screen; offscreen has none).
  QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!screen.isNull()) {
    EXPECT_TRUE(screen.save(folder + "/units-save-question-screen.png"));
  }
  QTest::mouseClick(box->findChild<QPushButton*>("No"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
}

// For a look, as above: the quotation form over a quotation whose lines show their item over the
// description and whose contact drop-down shows job titles, and the product form with a price
// that fills its entry (money entries as wide as their fields).
TEST_F(UnitsThroughQt, ScreenshotsOfTheQuotationAndProductForms) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set TARNUVO_SCREENSHOTS=<folder> to save screenshots";
  // Records put in as the scripted user's `add` does, on a thread of their own.
  using Records = std::vector<std::vector<std::string>>;
  const std::vector<std::pair<const char*, Records>> data = {
      {"Customers", {{"CUS:Name=Acme"}}},
      {"Directory",
       {{"DIRE:ID=1", "DIRE:CONTACT=Ann Lee", "DIRE:JOBTITLE=Buyer"},
        {"DIRE:ID=1", "DIRE:CONTACT=Bob Ray", "DIRE:JOBTITLE=Engineer"}}},
      {"Quotes", {{"QUO:Name=Acme", "QUO:Customer_ID=1", "QUO:SubTotal=230.00"}}},
      {"Quote_Details",
       {{"QDET:Quote_Number=1", "QDET:Product_Code=A1", "QDET:Item=Chair",
         "QDET:Description=Oak, four legs", "QDET:Qnty=2", "QDET:UnitPrice=15.00",
         "QDET:SubTotal=30.00"},
        {"QDET:Quote_Number=1", "QDET:Product_Code=D1", "QDET:Item=Desk", "QDET:Qnty=1",
         "QDET:UnitPrice=200.00", "QDET:SubTotal=200.00"}}},
      {"Products",
       {{"PRO:Product_Code=YACHT", "PRO:Item=Yacht", "PRO:UnitPrice=150000000.00",
         "PRO:Purchase_Price=120000000.00", "PRO:Profit=25.00"}}},
  };
  std::atomic<bool> added{false};
  ASSERT_NE(ui::start(
                [&data, &added] {
                  for (const auto& [label, records] : data) {
                    data::FileManager* fm = dictionary::FileManager_of(label);
                    if (fm == nullptr || fm->Open() != data::Level::Benign) continue;
                    for (const auto& pairs : records) {
                      data::clear_record(fm->def(), fm->buffer());
                      for (const std::string& p : pairs) {
                        const size_t eq = p.find('=');
                        data::set_field_text(fm->def(), fm->buffer(), p.substr(0, eq),
                                             p.substr(eq + 1));
                      }
                      fm->Insert();
                    }
                    fm->Close();
                  }
                  added = true;
                },
                0),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return added.load(); }, kWaitMs));
  auto save = [&](const char* name) {
    ASSERT_TRUE(settle());
    QString file = folder + "/" + name + ".png";
    EXPECT_TRUE(presenter_->frame()->grab().save(file)) << "cannot write " << file.toStdString();
  };

  ASSERT_NE(ui::start("Quotations", 25000), 0);
  ui::WindowId quotations = wait_window("Quotations");
  ASSERT_NE(quotations, 0u);
  QTest::mouseClick(widget(quotations, "?CHANGE_QUOTATION_BUTTON"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  presenter_->mdi_area()->activeSubWindow()->showMaximized();
  save("quotation-form");
  QTest::mouseClick(widget(form, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Changed"));
  QTest::mouseClick(widget(quotations, "?CLOSE"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Quotations"));

  ASSERT_NE(ui::start("Products", 25000), 0);
  ui::WindowId products = wait_window("Products");
  ASSERT_NE(products, 0u);
  QTest::mouseClick(widget(products, "?CHANGE:4"), Qt::LeftButton);
  form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  save("product-form");
  QTest::mouseClick(widget(form, "?CANCEL"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Changed"));
}

}  // namespace
}  // namespace tarnuvo::present
