// The report designer at the desktop on invoice.rpt, opened from the report manager's Change:
// the window fits the frame at its default size without scrolling. A screenshot when
// TARNUVO_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_canvas.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

// The designer on invoice.rpt, opened from the report manager's Change.
class DesignerThroughQt : public ProgramThroughQt {
 protected:
  using ProgramThroughQt::ProgramThroughQt;

  // Each step returns 0 on failure instead of asserting, and the tests ASSERT_NE on the result.
  // The frame is resized before the manager starts, so the designer opens at 1360x850.
  ui::WindowId open_designer() {
    presenter_->frame()->resize(1360, 850);
    if (ui::start("Report_Manager", 25000) == 0) return 0;
    const ui::WindowId manager = wait_window("Report manager");
    if (manager == 0) return 0;
    auto* tree = widget<QTableWidget>(manager, "?TREECONTROL");
    if (tree == nullptr) return 0;
    // Only after ?EXPAND does the tree list the layout files. The wait below scans column 1 until
    // invoice.rpt shows.
    QTest::mouseClick(widget<QAbstractButton>(manager, "?EXPAND"), Qt::LeftButton);
    int row = -1;
    if (!QTest::qWaitFor(
            [&] {
              for (int r = 0; r < tree->rowCount(); ++r)
                if (tree->item(r, 1) && tree->item(r, 1)->text() == "invoice.rpt") row = r;
              return row >= 0;
            },
            kProgramWaitMs))
      return 0;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->model()->index(row, 1)).center());
    // The click's selection must reach the manager before Change is pressed, or Change would act
    // on another row.
    if (!settle()) return 0;
    QTest::mouseClick(widget<QAbstractButton>(manager, "?RTREPORTCHANGEBUTTON"), Qt::LeftButton);
    const ui::WindowId designer = wait_window("Report Designer - invoice.rpt");
    // Three passes of the event loop let the designer's queued layout and show events run before
    // settle() checks the presenter.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    return designer != 0 && settle() ? designer : 0;
  }

  // Finds an action by its object name, the equate, among all of the frame's children; it gives
  // nullptr when none has it.
  QAction* action(std::string_view equate) {
    return presenter_->frame()->findChild<QAction*>(QString::fromUtf8(equate));
  }
};

TEST_F(DesignerThroughQt, TheDesignerOnTheInvoiceLayoutFitsTheFrame) {
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  // The test is skipped only when the desktop has no canvas kind and no screenshot was asked for.
  // With a screenshot folder it runs regardless.
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr && shots.isEmpty())
    GTEST_SKIP() << "the desktop draws no canvas yet";
  const ui::WindowId designer = open_designer();
  ASSERT_NE(designer, 0u);
  QWidget* body = presenter_->window_widget(designer);
  ASSERT_TRUE(body && body->parentWidget());
  // The check applies only when the body sits in a scroll area, two parents up; a body outside one
  // cannot scroll.
  if (auto* area = qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget())) {
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "the designer scrolls up and down";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the designer scrolls sideways";
  }
  // The fields, the canvas and the item's panel stand side by side, the canvas taking the room.
  QWidget* fields = widget<QWidget>(designer, "?FIELDS");
  QWidget* canvas = widget<QWidget>(designer, "?CANVAS");
  QWidget* panel = widget<QWidget>(designer, "?ITEMGROUP");
  ASSERT_TRUE(fields && canvas && panel);
  // Maps a widget's rectangle into body coordinates, so widgets with different parents are
  // compared in one system.
  auto in_body = [&](QWidget* w) { return QRect(w->mapTo(body, QPoint(0, 0)), w->size()); };
  const QRect f = in_body(fields), c = in_body(canvas), p = in_body(panel);
  // Strict comparisons: the fields end before the canvas begins and the canvas before the panel,
  // with no overlap.
  EXPECT_LT(f.right(), c.left());
  EXPECT_LT(c.right(), p.left());
  EXPECT_GT(c.width(), body->width() / 2) << "the canvas is the widest";
  EXPECT_GT(c.height(), body->height() / 2) << "the canvas takes the spare height";
  // The style's look: the fields in its list colour, the window over its background picture.
  EXPECT_EQ(fields->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xFF));
  EXPECT_FALSE(body->palette().brush(QPalette::Window).texture().isNull())
      << "no background picture";
  if (!shots.isEmpty())
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/report-designer.png"));
  EXPECT_TRUE(close_all());
}

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The menus show their keys, and Ctrl+S saves from the canvas as File > Save does.
TEST_F(DesignerThroughQt, TheMenusShowTheirKeysAndCtrlSSaves) {
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr) GTEST_SKIP() << "no canvas";
  const ui::WindowId designer = open_designer();
  ASSERT_NE(designer, 0u);
  // The keys are written in PortableText form, so "Ctrl" compares equal on every platform.
  const struct {
    const char* equate;
    const char* keys;
  } items[] = {{"?OPEN", "Ctrl+O"}, {"?SAVE", "Ctrl+S"}, {"?UNDO", "Ctrl+Z"},  {"?REDO", "Ctrl+Y"},
               {"?CUT", "Ctrl+X"},  {"?COPY", "Ctrl+C"}, {"?PASTE", "Ctrl+V"}, {"?DELETE", "Del"}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.equate);
    QAction* a = action(item.equate);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shortcut(), QKeySequence(item.keys, QKeySequence::PortableText));
  }
  const std::filesystem::path layout = folder_ / "invoice.rpt";
  const std::string before = file_text(layout);
  QWidget* canvas = widget<QWidget>(designer, "?CANVAS");
  ASSERT_NE(canvas, nullptr);
  // Select all followed by a Right arrow changes the layout. The saved file then differs from
  // `before`, which is how the wait below tells that Ctrl+S saved.
  action("?SELECTALL")->trigger();
  ASSERT_TRUE(settle());
  canvas->setFocus(Qt::MouseFocusReason);  // the canvas's scroll area takes the keys
  QTest::keyClick(canvas, Qt::Key_Right);
  ASSERT_TRUE(settle());
  QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  // Polls the file's contents until they differ from the text read before the keys.
  EXPECT_TRUE(QTest::qWaitFor([&] { return file_text(layout) != before; }, kProgramWaitMs))
      << "Ctrl+S did not save the layout";
  EXPECT_TRUE(close_all());
}

// The canvas's keys act as their menu items, round after round as a user repeats them all day:
// Ctrl+C and Ctrl+V add a copy of the selection, Del takes a selection away, Ctrl+Z and Ctrl+Y
// undo and redo that.
TEST_F(DesignerThroughQt, TheCanvasKeysActAsTheirMenuItemsRoundAfterRound) {
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr) GTEST_SKIP() << "no canvas";
  const ui::WindowId designer = open_designer();
  ASSERT_NE(designer, 0u);
  auto* canvas = dynamic_cast<QtCanvas*>(presenter_->control(designer, "?CANVAS"));
  ASSERT_NE(canvas, nullptr);
  // `shapes` counts what the canvas surface shows. `press` sends one key and waits until that
  // count equals `then`.
  auto shapes = [&] { return canvas->surface()->shapes().size(); };
  auto press = [&](int key, Qt::KeyboardModifiers mods, size_t then) {
    QTest::keyClick(canvas, static_cast<Qt::Key>(key), mods);
    return QTest::qWaitFor([&] { return shapes() == then; }, kProgramWaitMs);
  };
  const size_t before = shapes();
  action("?SELECTALL")->trigger();
  ASSERT_TRUE(settle());
  canvas->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(settle());
  QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
  // The paste adds shapes, so the count rises above `before`; `pasted` is that new count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shapes() > before; }, kProgramWaitMs))
      << "Ctrl+V pasted nothing";
  const size_t pasted = shapes();
  // Each round ends on the count it started with, so the next round's Del meets the same state:
  // Del goes back to `before`, Ctrl+Z to `pasted`, Ctrl+Y to `before`, Ctrl+Z to `pasted`.
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(press(Qt::Key_Delete, Qt::NoModifier, before)) << "Del left " << shapes();
    ASSERT_TRUE(press(Qt::Key_Z, Qt::ControlModifier, pasted)) << "Ctrl+Z left " << shapes();
    ASSERT_TRUE(press(Qt::Key_Y, Qt::ControlModifier, before)) << "Ctrl+Y left " << shapes();
    ASSERT_TRUE(press(Qt::Key_Z, Qt::ControlModifier, pasted)) << "Ctrl+Z left " << shapes();
  }
  EXPECT_TRUE(close_all());
}

// The designer runs off the frame's thread, where Alt pressed alone and F10 keep their meaning:
// the menu bar opens on its first menu, the designer's File.
TEST_F(DesignerThroughQt, AltAloneAndF10OpenTheMenuBar) {
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr) GTEST_SKIP() << "no canvas";
  const ui::WindowId designer = open_designer();
  ASSERT_NE(designer, 0u);
  QWidget* canvas = widget<QWidget>(designer, "?CANVAS");
  ASSERT_NE(canvas, nullptr);
  QAction* save = action("?SAVE");
  ASSERT_NE(save, nullptr);
  // The File menu is open when the active popup is a QMenu that holds the ?SAVE action.
  auto file_menu_open = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->actions().contains(save);
  };
  for (const char* how : {"F10", "Alt"}) {
    SCOPED_TRACE(how);
    canvas->setFocus(Qt::MouseFocusReason);
    if (std::string(how) == "F10") {
      QTest::keyClick(canvas, Qt::Key_F10);
    } else {
      // Alt is pressed and released with no key between them, which is what makes it "Alt alone".
      QTest::keyPress(canvas, Qt::Key_Alt, Qt::AltModifier);
      QTest::keyRelease(canvas, Qt::Key_Alt);
    }
    EXPECT_TRUE(QTest::qWaitFor(file_menu_open, kProgramWaitMs)) << "the File menu did not open";
    // Escape closes the open menu. The loop sends up to three more while a popup remains, so each
    // round starts with none open.
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }
    ASSERT_TRUE(settle());
  }
  EXPECT_TRUE(close_all());
}

// The maximised designer's menus are on the frame's one menu bar, each title once.
TEST_F(DesignerThroughQt, OneMenuBarHoldsTheDesignersMenus) {
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr) GTEST_SKIP() << "no canvas";
  const ui::WindowId designer = open_designer();
  ASSERT_NE(designer, 0u);
  QMenuBar* frame_bar = presenter_->frame()->menuBar();
  // Counts the visible menu bars anywhere under the frame. The test expects exactly one.
  auto shown_bars = [&] {
    int n = 0;
    for (QMenuBar* bar : presenter_->frame()->findChildren<QMenuBar*>())
      if (bar->isVisible()) ++n;
    return n;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_bars() == 1; }, kProgramWaitMs))
      << shown_bars() << " menu bars show";
  QAction* save = action("?SAVE");
  ASSERT_NE(save, nullptr);
  bool on_frame_bar = false;
  // The File menu is found by its content, the ?SAVE action, rather than by its title.
  for (QAction* menu : frame_bar->actions())
    if (menu->isVisible() && menu->menu() && menu->menu()->actions().contains(save))
      on_frame_bar = true;
  EXPECT_TRUE(on_frame_bar) << "the designer's File menu is not on the frame's bar";
  QStringList titles;
  for (QAction* menu : frame_bar->actions())
    if (menu->isVisible()) titles << menu->text().remove('&');
  EXPECT_EQ(titles.count("File"), 1) << titles.join(",").toStdString();
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty())
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/report-designer-one-menu-bar.png"));
  EXPECT_TRUE(close_all());
}

}  // namespace
}  // namespace tarnuvo::present
