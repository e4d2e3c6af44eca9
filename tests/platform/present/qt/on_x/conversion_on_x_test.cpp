// The program started on data files of an earlier record layout, on a real X server with a window
// manager: the conversion's window shows its whole title, and once its closing message is
// answered the frame takes the user's very first click.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <string>

#include "import/convert_old_files.h"
#include "x_desktop_support.h"
#include "x_program.h"

namespace tarnuvo::present {
namespace {

class ConversionOnX : public XProgram {
 protected:
  ConversionOnX() : XProgram(true) { frame_later_ = true; }

  void SetUp() override {
    // Products of the first record layout: the program converts them before its frame opens.
    std::string error;
    ASSERT_EQ(import::Write_Layout_Records(
                  *import::Find_Layout("PRODUCTSVER1"), temp_.path().string(), 50,
                  [](int64_t i, unsigned char* r, storage::File&) {
                    const int32_t id = static_cast<int32_t>(i + 1);
                    std::memcpy(r, &id, sizeof id);
                  },
                  error),
              storage::kNoError)
        << error;
    XProgram::SetUp();
  }
};

// The window manager's title bar (openbox's theme here: a bold 8 point title between the
// window's icon and its three buttons, which with their spacing take about six title bar
// heights) shows the title whole: the window is at least as wide.
int title_bar_needs(QWidget* window) {
  QFont bold = window->font();
  bold.setPointSize(8);
  bold.setBold(true);
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 6 * bar;
}

TEST_F(ConversionOnX, TheTitleShowsWholeAndTheFrameTakesTheFirstClickAfterTheClosingMessage) {
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        box = presenter_->message_box();
        return box && box->isVisible() && box->text().contains("Records converted: 50");
      },
      kProgramWaitMs))
      << "no closing message";
  const ui::WindowId conversion = presenter_->find_window("File Conversion - Products");
  ASSERT_NE(conversion, 0u);
  QWidget* window = presenter_->outer_widget(conversion);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kProgramWaitMs));
  EXPECT_GE(window->width(), title_bar_needs(window)) << "the title is cut";
  screenshot("x_conversion_closing_message");
  ASSERT_TRUE(QTest::qWaitForWindowActive(box, kProgramWaitMs));
  xdesk::user_pause();
  ASSERT_TRUE(xdesk::click(box->findChild<QPushButton*>("OK")));
  // One click on Products as soon as the frame shows it.
  QMainWindow* frame = presenter_->frame();
  QWidget* products = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const ui::WindowId main = presenter_->frame_window();
        QAction* action = main ? presenter_->action(main, "?PRODUCTS_BUTTON") : nullptr;
        for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
          if (action && !products) products = bar->widgetForAction(action);
        }
        return products && products->isVisible() && frame->isVisible();
      },
      kProgramWaitMs))
      << "the frame did not show its Products button";
  screenshot("x_frame_after_conversion");
  ASSERT_TRUE(xdesk::click(products));
  EXPECT_NE(wait_window("Products"), 0u) << "the first click on Products was lost";
}

}  // namespace
}  // namespace tarnuvo::present
