// The output choice on the desktop: its four choices stand in one row, a click on a radio and on
// OK choose the PDF and remember it. With TARNUVO_SCREENSHOTS=<folder> the window is saved as
// output_choice.png.
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>

#include "platform/core/ini.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/runtime.h"
#include "printing/output_choice.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

// Every wait in this file uses the same limit as the shared program waits.
constexpr int kWaitMs = kProgramWaitMs;

using OutputChoiceThroughQt = ProgramThroughQt;

// Clicks PDF and its "Open Output File" box, presses OK, and checks both the selector's fields and
// what the INI keeps for the section.
TEST_F(OutputChoiceThroughQt, ClickedPdfAndOkAreRemembered) {
  IniFile ini(folder_ / "Tarnuvo.INI");
  printing::OutputSelector selector;
  selector.QPLUGIN = printing::standard_targets();
  selector.INIMANAGER = &ini;
  selector.SECTION = "Print_Quotations";
  report::FRB.SKIPPREVIEW.store(0);
  // -1 means ChooseOutput has not returned yet; the value is written on the procedure thread and
  // read here, so it is atomic.
  std::atomic<int> answer{-1};
  // ChooseOutput runs on a procedure thread that ui::start begins; a 0 return means no thread was
  // started.
  ASSERT_NE(ui::start([&] { answer = printing::ChooseOutput(selector, true); }, 0), 0);
  ui::WindowId w = wait_window("Please select an Output");
  ASSERT_NE(w, 0u);
  // Settling first lets the layout finish, so the positions compared below are final.
  ASSERT_TRUE(settle());

  std::vector<QRadioButton*> radios;
  // The radios are named from 1, but the vector counts from 0: radios[2] is
  // "?LPLUGINCHOICE:Radio3", the PDF.
  for (int n = 1; n <= 4; ++n) {
    radios.push_back(widget<QRadioButton>(w, "?LPLUGINCHOICE:Radio" + std::to_string(n)));
    ASSERT_NE(radios.back(), nullptr);
  }
  // One row, left to right, each with its picture; the printer chosen.
  for (size_t i = 1; i < radios.size(); ++i) {
    // The same y means one row; a larger x than the left neighbour means left to right.
    EXPECT_EQ(radios[i]->y(), radios[0]->y());
    EXPECT_GT(radios[i]->x(), radios[i - 1]->x());
  }
  for (QRadioButton* r : radios) EXPECT_FALSE(r->icon().isNull()) << r->text().toStdString();
  EXPECT_TRUE(radios[0]->isChecked());
  auto* open_file = widget<QCheckBox>(w, "?LOPENFILE");
  ASSERT_NE(open_file, nullptr);
  // With the printer chosen, the box is disabled; only after a click on PDF does it become
  // enabled.
  EXPECT_FALSE(open_file->isEnabled());

  click_box(radios[2]);  // PDF
  ASSERT_TRUE(QTest::qWaitFor([&] { return open_file->isEnabled(); }, kWaitMs));
  click_box(open_file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return open_file->isChecked(); }, kWaitMs));
  ASSERT_TRUE(settle());
  if (!qEnvironmentVariable("TARNUVO_SCREENSHOTS").isEmpty()) {
    const QString file = qEnvironmentVariable("TARNUVO_SCREENSHOTS") + "/output_choice.png";
    EXPECT_TRUE(presenter_->outer_widget(w)->grab().save(file));
  }
  QTest::mouseClick(widget<QPushButton>(w, "?BOK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Please select an Output"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, kWaitMs));
  EXPECT_EQ(answer.load(), 1);
  // The selector keeps the 0-based index while the INI keeps the 1-based radio: radios[2] gives
  // PLUGINSELECTED 2 and "Target:Selected" "3".
  EXPECT_EQ(selector.PLUGINSELECTED, 2);
  EXPECT_EQ(selector.OPENFILE, 1);
  EXPECT_EQ(ini.fetch("Print_Quotations", "Target:Selected"), "3");
  EXPECT_EQ(ini.fetch("Print_Quotations", "Target:OpenFileOption"), "1");
}

// Alt+F while the output choice is in front ticks its "Open Output &File", not the frame's File
// menu; a letter the window does not use (Alt+E) still opens the frame's menu.
TEST_F(OutputChoiceThroughQt, AltLetterGoesToTheWindowsOwnMnemonicBeforeTheFramesMenu) {
  IniFile ini(folder_ / "Tarnuvo.INI");
  printing::OutputSelector selector;
  selector.QPLUGIN = printing::standard_targets();
  selector.INIMANAGER = &ini;
  selector.SECTION = "Print_Quotations";
  std::atomic<int> answer{-1};
  ASSERT_NE(ui::start([&] { answer = printing::ChooseOutput(selector, true); }, 0), 0);
  ui::WindowId w = wait_window("Please select an Output");
  ASSERT_NE(w, 0u);
  auto* pdf = widget<QRadioButton>(w, "?LPLUGINCHOICE:Radio3");
  auto* open_file = widget<QCheckBox>(w, "?LOPENFILE");
  ASSERT_TRUE(pdf && open_file);
  click_box(pdf);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settle() && open_file->isEnabled(); }, kWaitMs));
  // Alt+F is pressed twice; the first press ticks the box and the second unticks it, which shows
  // the window's mnemonic toggles it each time.
  for (bool ticked : {true, false}) {
    // Keys go to the focused widget, so the focus is read again on each round.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
    EXPECT_EQ(presenter_->frame()->menuBar()->activeAction(), nullptr) << "the menu bar took it";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return settle() && open_file->isChecked() == ticked; }, kWaitMs))
        << "Alt+F did not " << (ticked ? "tick" : "untick") << " Open Output File";
    // A menu left open would take the next keys, so it is closed before the next round.
    if (QApplication::activePopupWidget())
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
  QWidget* menu = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (menu = QApplication::activePopupWidget()) != nullptr; },
                              kWaitMs))
      << "Alt+E no longer opens the frame's Edit menu";
  // Esc closes the Edit menu so the Cancel click reaches the window.
  if (menu) QTest::keyClick(menu, Qt::Key_Escape);
  QTest::mouseClick(widget<QPushButton>(w, "?BCANCEL"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Please select an Output"));
}

}  // namespace
}  // namespace tarnuvo::present
