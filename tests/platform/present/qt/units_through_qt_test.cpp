// The whole program's Units window and its form, driven through the desktop presenter with the
// keyboard and the mouse, in a fresh data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "dictionary/thread_dictionary.h"
#include "frame_support.h"
#include "platform/data/record_text.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/storage/isam.h"
#include "platform/ui/runtime.h"
#include "program_support.h"
#include "support/gate.h"
#include "support/lay_out.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

class UnitsThroughQt : public ProgramThroughQt {};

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
  test_support::lay_out();
  save(box, "units-save-question");
  // And the whole screen, the box over the frame (an X server's screen; offscreen has none).
  QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!screen.isNull()) {
    EXPECT_TRUE(screen.save(folder + "/units-save-question-screen.png"));
  }
  QTest::mouseClick(box->findChild<QPushButton*>("No"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
}

// The CSV import at the desktop: the file picked in the file dialog (".csv" in any letter case),
// a column assigned with the mouse and the rest by Auto, then a long run cancelled from its
// progress window, which keeps what was added. With TARNUVO_SCREENSHOTS=<folder> set it also saves
// the assignment window, the progress window and the closing message there.
TEST_F(UnitsThroughQt, ImportAssignWithTheMouseAndCancelTheRun) {
  const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  auto save = [&](QWidget* w, const char* name) {
    if (folder.isEmpty()) return;
    QString file = folder + "/" + name + ".png";
    EXPECT_TRUE(w->grab().save(file)) << "cannot write " << file.toStdString();
  };
  {
    std::ofstream csv("customers.csv", std::ios::binary);
    csv << "Name,Email,Phone\n";
    for (int i = 1; i <= 20000; ++i)
      csv << "Customer " << i << ",c" << i << "@shop.example,555-" << i << "\n";
  }
  ASSERT_NE(ui::start("Start_Import_Customer_Data", 25000), 0);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      kWaitMs));
  EXPECT_EQ(dialog->windowTitle(), "Import File");
  EXPECT_FALSE(dialog->filter() & QDir::CaseSensitive);
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, QString::fromStdString((folder_ / "customers.csv").string()));
  QTest::keyClick(name, Qt::Key_Return);

  ui::WindowId assign = wait_window("Assign fields for Import...");
  ASSERT_NE(assign, 0u);
  auto* columns = widget<QTableWidget>(assign, "?IMPORTFIELDSLIST");
  auto* targets = widget<QTableWidget>(assign, "?TARGETFIELDSLIST");
  ASSERT_TRUE(columns && targets);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(columns).size() == 3; }, kWaitMs));
  auto click_row = [&](QTableWidget* t, int row) {
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualItemRect(t->item(row, 0)).center());
    ASSERT_TRUE(settle());
  };
  click_row(columns, 2);  // Field_3, the phone
  // CUS:Phone is target 16: two pages down with the keys, then a click on its row.
  QTest::keyClick(targets, Qt::Key_PageDown);
  ASSERT_TRUE(settle());
  QTest::keyClick(targets, Qt::Key_PageDown);
  ASSERT_TRUE(settle());
  int phone = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int r = 0; r < targets->rowCount(); ++r)
          if (targets->item(r, 0) && targets->item(r, 0)->text().trimmed() == "CUS:Phone")
            phone = r;
        return phone >= 0;
      },
      kWaitMs));
  click_row(targets, phone);
  QTest::mouseClick(widget(assign, "?ASSIGNBUTTON"), Qt::LeftButton);
  ASSERT_TRUE(settle());
  QTest::mouseClick(widget(assign, "?AUTOASSIGNBUTTON"), Qt::LeftButton);
  ASSERT_TRUE(settle());
  // Auto gave CUS:Email (on the page shown) the column headed "Email".
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int r = 0; r < targets->rowCount(); ++r)
          if (targets->item(r, 0) && targets->item(r, 0)->text().trimmed() == "CUS:Email")
            return targets->item(r, 1)->text() == "=" && targets->item(r, 2)->text() == "Field_2";
        return false;
      },
      kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return widget<QCheckBox>(assign, "?STRIPHEADERRECORD")->isChecked(); }, kWaitMs));
  save(presenter_->frame(), "import-assign");

  // A picture typed in the picture dialog and cancelled: the column keeps its picture.
  click_row(columns, 1);
  QTest::mouseClick(widget(assign, "?PICTUREBUTTON"), Qt::LeftButton);
  ui::WindowId ask = wait_window("Format Picture");
  ASSERT_NE(ask, 0u);
  auto* entry = widget<QLineEdit>(ask, "?LOC:PICTURE");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text().trimmed(), "@N30.9");
  entry->selectAll();
  QTest::keyClicks(entry, "@D6");
  ASSERT_TRUE(settle());
  save(presenter_->frame(), "import-format-picture");
  QTest::mouseClick(widget(ask, "?CANCEL"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Format Picture"));
  EXPECT_EQ(columns->item(1, 1)->text(), "Numeric");

  // The run is held at its 500th record until Cancel is clicked, so it is still going then,
  // however fast the machine.
  static std::atomic<int> writes{0};
  static test_support::Gate gate;
  writes = 0;
  gate.shut();
  storage::g_before_write_hook = [](const std::string&) {
    if (++writes == 500) gate.wait();
  };
  // However the test ends, the run goes on and the hook goes.
  struct LetGo {
    ~LetGo() {
      storage::g_before_write_hook = nullptr;
      gate.open();
    }
  } let_go;
  QTest::mouseClick(widget(assign, "?OKBUTTON"), Qt::LeftButton);
  ui::WindowId progress = wait_window("Importing Records");
  ASSERT_NE(progress, 0u);
  auto* bar = widget<QProgressBar>(progress, "?PROGRESS:THERMOMETER");
  ASSERT_NE(bar, nullptr);
  // 500 records under the sanitizer on a loaded machine may take a while; nothing waits this
  // bound out when all is well.
  EXPECT_TRUE(QTest::qWaitFor([&] { return writes >= 500 && bar->value() > 0; }, 6 * kWaitMs))
      << writes << " records written, the bar at " << bar->value();
  test_support::lay_out();
  save(presenter_->frame(), "import-progress");
  QTest::mouseClick(widget(progress, "?PROGRESS:CANCEL"), Qt::LeftButton);
  gate.open();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs));
  EXPECT_TRUE(box->text().startsWith("Import cancelled:")) << box->text().toStdString();
  test_support::lay_out();
  save(box, "import-cancelled-message");
  QTest::mouseClick(box->findChild<QPushButton*>("OK"), Qt::LeftButton);
  EXPECT_TRUE(wait_gone("Assign fields for Import..."));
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
                      (void)fm->Insert();  // set-up: the test checks what follows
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
