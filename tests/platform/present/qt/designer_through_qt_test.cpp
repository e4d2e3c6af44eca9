// The report designer at the desktop on invoice.rpt, opened from the report manager's Change:
// the window fits the frame at its default size without scrolling. A screenshot when
// TARNUVO_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

using DesignerThroughQt = ProgramThroughQt;

TEST_F(DesignerThroughQt, TheDesignerOnTheInvoiceLayoutFitsTheFrame) {
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (detail::kind_of(ui::ControlType::Canvas) == nullptr && shots.isEmpty())
    GTEST_SKIP() << "the desktop draws no canvas yet";
  presenter_->frame()->resize(1360, 850);
  ASSERT_NE(ui::start("Report_Manager", 25000), 0);
  const ui::WindowId manager = wait_window("Report manager");
  ASSERT_NE(manager, 0u);
  auto* tree = widget<QTableWidget>(manager, "?TREECONTROL");
  ASSERT_NE(tree, nullptr);
  QTest::mouseClick(widget<QAbstractButton>(manager, "?EXPAND"), Qt::LeftButton);
  int row = -1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int r = 0; r < tree->rowCount(); ++r)
          if (tree->item(r, 1) && tree->item(r, 1)->text() == "invoice.rpt") row = r;
        return row >= 0;
      },
      kProgramWaitMs));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->model()->index(row, 1)).center());
  ASSERT_TRUE(settle());
  QTest::mouseClick(widget<QAbstractButton>(manager, "?RTREPORTCHANGEBUTTON"), Qt::LeftButton);
  const ui::WindowId designer = wait_window("Report Designer - invoice.rpt");
  ASSERT_NE(designer, 0u);
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  ASSERT_TRUE(settle());
  QWidget* body = presenter_->window_widget(designer);
  ASSERT_TRUE(body && body->parentWidget());
  if (auto* area = qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget())) {
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "the designer scrolls up and down";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the designer scrolls sideways";
  }
  // The fields, the canvas and the item's panel stand side by side, the canvas taking the room.
  QWidget* fields = widget<QWidget>(designer, "?FIELDS");
  QWidget* canvas = widget<QWidget>(designer, "?CANVAS");
  QWidget* panel = widget<QWidget>(designer, "?ITEMGROUP");
  ASSERT_TRUE(fields && canvas && panel);
  auto in_body = [&](QWidget* w) { return QRect(w->mapTo(body, QPoint(0, 0)), w->size()); };
  const QRect f = in_body(fields), c = in_body(canvas), p = in_body(panel);
  EXPECT_LT(f.right(), c.left());
  EXPECT_LT(c.right(), p.left());
  EXPECT_GT(c.width(), body->width() / 2) << "the canvas is the widest";
  EXPECT_GT(c.height(), body->height() / 2) << "the canvas takes the spare height";
  if (!shots.isEmpty())
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/report-designer.png"));
  EXPECT_TRUE(close_all());
}

}  // namespace
}  // namespace tarnuvo::present
