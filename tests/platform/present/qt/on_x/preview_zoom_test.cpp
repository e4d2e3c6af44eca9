// The print preview on a real X server: it opens maximised, as its window asks; at 100 % and
// 200 % the page is painted at its real size with scroll bars, and the wheel and PgUp/PgDn move
// through it (PgDn at the page's foot turns to the next page, PgUp at its top to the previous
// page's foot).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <atomic>

#include "../preview_pages.h"
#include "../program_support.h"
#include "platform/present/qt/qt_picture.h"
#include "platform/report/print_preview.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "x_desktop_support.h"

namespace tarnuvo::present {
namespace {

class PreviewOnX : public ProgramThroughQt {
 protected:
  void SetUp() override {
    ProgramThroughQt::SetUp();
    if (HasFatalFailure()) return;
    QMainWindow* frame = presenter_->frame();
    frame->resize(1360, 850);  // the frame's default size
    frame->raise();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, kProgramWaitMs));
  }
  static void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
    if (!folder.isEmpty()) {
      EXPECT_TRUE(
          QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
    }
  }
  // Chooses a zoom in the drop-down as a user does: a click opens it, Down keys and Enter.
  void choose_zoom(QComboBox* zoom, const QString& text) {
    const int steps = zoom->findText(text) - zoom->currentIndex();
    ASSERT_GE(steps, 0);
    ASSERT_TRUE(xdesk::click(zoom));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                                kProgramWaitMs));
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(xdesk::key("Down"));
    ASSERT_TRUE(xdesk::key("Return"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settle() && zoom->currentText() == text; }, kProgramWaitMs))
        << zoom->currentText().toStdString();
  }
};

TEST_F(PreviewOnX, ZoomShowsThePageAtItsSizeWithScrollBarsAndKeysAndTheWheelMoveThroughIt) {
  const report::Document doc = three_pages();
  std::atomic<int> answer{-1};
  // From a list window, as the program's printing does.
  ASSERT_NE(ui::start(
                [&] {
                  ui::Window w("Printing_Window", "Printing");
                  w.button("?GO", "Go");
                  if (!w.open()) return;
                  w.flush();
                  answer = report::Print_Preview(doc) ? 1 : 0;
                },
                0),
            0);
  const ui::WindowId preview = wait_window("Print Preview");
  ASSERT_NE(preview, 0u);
  auto* sub = qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(preview));
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sub->isMaximized(); }, kProgramWaitMs))
      << "the preview asks to open maximised";
  EXPECT_EQ(sub->geometry(), presenter_->mdi_area()->viewport()->rect());
  auto* box = dynamic_cast<detail::PictureBox*>(presenter_->control(preview, "?PAGEIMAGE"));
  auto* zoom = widget<QComboBox>(preview, "?ZOOM");
  auto* counter = widget<QLabel>(preview, "?PAGE");
  ASSERT_TRUE(box && zoom && counter);
  QScrollBar* down = box->verticalScrollBar();
  QScrollBar* across = box->horizontalScrollBar();

  // Fit width: the page as wide as its area, no bar across (a tall page scrolls down).
  ASSERT_TRUE(settle());
  EXPECT_FALSE(across->isVisible());
  EXPECT_LE(box->painted().width(), box->viewport()->width());
  EXPECT_GE(box->painted().width(), box->viewport()->width() - 2);

  for (const auto& [text, percent] : {std::pair{"100 %", 100}, std::pair{"200 %", 200}}) {
    SCOPED_TRACE(text);
    choose_zoom(zoom, text);
    const QSize page =
        QImage::fromData(QByteArray::fromStdString(report::page_png(doc, 0, percent))).size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->painted().size() == page; }, kProgramWaitMs))
        << "painted " << box->painted().width() << "x" << box->painted().height() << ", page "
        << page.width() << "x" << page.height();
    EXPECT_GT(page.height(), box->viewport()->height());
    EXPECT_TRUE(down->isVisible()) << "no vertical scroll bar";
    EXPECT_EQ(across->isVisible(), page.width() > box->viewport()->width());
    EXPECT_EQ(down->maximum(), page.height() - box->viewport()->height());
    if (percent == 100) screenshot("x_preview_100");
  }
  screenshot("x_preview_200");

  // The wheel scrolls the page.
  ASSERT_EQ(down->value(), 0);
  ASSERT_TRUE(xdesk::wheel(box->viewport(), -3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return down->value() > 0; }, kProgramWaitMs)) << "the wheel";
  ASSERT_TRUE(xdesk::wheel(box->viewport(), 3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return down->value() == 0; }, kProgramWaitMs));

  // PgDn: a screen at a time down the page, then the next page from its top.
  int last = -1;
  for (int presses = 0; down->value() < down->maximum() && presses < 10; ++presses) {
    last = down->value();
    ASSERT_TRUE(xdesk::key("Next"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return down->value() > last; }, kProgramWaitMs))
        << "PgDn did not scroll";
    EXPECT_EQ(counter->text(), "Page 1 of 3");
  }
  ASSERT_EQ(down->value(), down->maximum());
  ASSERT_TRUE(xdesk::key("Next"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return settle() && counter->text() == "Page 2 of 3"; }, kProgramWaitMs))
      << "PgDn at the foot of the page";
  EXPECT_EQ(down->value(), 0) << "the next page shows from its top";
  // PgUp at the top: back to the foot of the page before.
  ASSERT_TRUE(xdesk::key("Prior"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return settle() && counter->text() == "Page 1 of 3"; }, kProgramWaitMs))
      << "PgUp at the top of the page";
  EXPECT_EQ(down->value(), down->maximum()) << "the page before shows from its foot";

  ASSERT_TRUE(xdesk::click(widget(preview, "?CLOSE")));
  EXPECT_TRUE(wait_gone("Print Preview"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() == 0; }, kProgramWaitMs));
}

}  // namespace
}  // namespace tarnuvo::present
