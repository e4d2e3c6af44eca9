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
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/program.h"
#include "frame_support.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/ui/runtime.h"
#include "program_through_qt.h"

namespace tarnuvo::present {
namespace {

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

}  // namespace
}  // namespace tarnuvo::present
