// The report manager at the desktop: a click on a folder's expand box opens and closes it, and
// the rows carry their icons and show whole; the themes list shows the shipped theme.
// Screenshots of both when TARNUVO_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

void shoot(QtPresenter& presenter, const char* name) {
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (shots.isEmpty()) return;
  // The frame at its default size on the user's screen.
  QWidget* frame = presenter.frame();
  frame->resize(1360, 850);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->grab().save(shots + "/" + name + ".png"));
}

// Where the expand box of row `row` of a tree list is drawn (as the list's drawing places it).
QPoint box_centre(QTableWidget* table, int row, int level) {
  const QRect cell = table->visualRect(table->model()->index(row, 0));
  const QFontMetrics fm = table->fontMetrics();
  const int side = std::max(9, fm.height() / 2 + 1);
  return QPoint(cell.left() + 2 + level * (fm.averageCharWidth() * 2 + 4) + side / 2,
                cell.center().y());
}

using ReportManagerThroughQt = ProgramThroughQt;

// In the frame at its default size; a layout's file, date, time and saved printer show whole.
TEST_F(ReportManagerThroughQt, ExpandBoxClicksOpenAndCloseAFolder) {
  presenter_->frame()->resize(1360, 850);
  std::ofstream(folder_ / "invoice.rpt.printer") << "Office laser, 2nd floor\n";
  ASSERT_NE(ui::start("Report_Manager", 25000), 0);
  const ui::WindowId manager = wait_window("Report manager");
  ASSERT_NE(manager, 0u);
  auto* tree = widget<QTableWidget>(manager, "?TREECONTROL");
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->rowCount() == 4; }, kWaitMs));
  EXPECT_EQ(shown(tree), (QStringList{"Reports", "Quotations", "Invoice", "Project"}));
  EXPECT_FALSE(tree->item(0, 0)->icon().isNull()) << "the root's icon";
  EXPECT_FALSE(tree->item(2, 0)->icon().isNull()) << "a folder's icon";
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box_centre(tree, 2, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->rowCount() == 5; }, kWaitMs)) << round;
    EXPECT_EQ(tree->item(3, 1)->text(), "invoice.rpt");
    EXPECT_EQ(tree->item(3, 4)->text(), "Office laser, 2nd floor");
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    EXPECT_EQ(cut_cells(tree), std::vector<std::string>{});
    if (round == 0) shoot(*presenter_, "report-manager");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box_centre(tree, 2, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->rowCount() == 4; }, kWaitMs)) << round;
    ASSERT_TRUE(settle());
  }
  // A click on the row's text, beside the box, only selects it.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->model()->index(1, 0)).center());
  ASSERT_TRUE(settle());
  EXPECT_EQ(tree->rowCount(), 4);
  EXPECT_TRUE(close_all());
}

TEST_F(ReportManagerThroughQt, ThemesListShowsTheShippedTheme) {
  ASSERT_NE(ui::start("Quotations_Report_Themes", 25000), 0);
  const ui::WindowId themes = wait_window("Themes - Quotations -");
  ASSERT_NE(themes, 0u);
  auto* list = widget<QTableWidget>(themes, "?BROWSE:1");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shown(list) == QStringList{"quotation.rpt"}; }, kWaitMs));
  ASSERT_TRUE(settle());
  shoot(*presenter_, "report-themes");
  EXPECT_TRUE(close_all());
}

}  // namespace
}  // namespace tarnuvo::present
