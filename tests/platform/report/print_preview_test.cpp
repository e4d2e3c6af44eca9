// The print preview through the headless presenter: navigation, its enabling, zoom, and what
// Print and the ways of leaving answer.
#include "platform/report/print_preview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <string>

#include "platform/present/headless/headless_presenter.h"
#include "platform/report/memory_report.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"

namespace tarnuvo::report {
namespace {

constexpr present::Timeout kWait = std::chrono::seconds(10);

class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { user_ = present::HeadlessPresenter::connect(); }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait)) << "the preview's thread did not end";
    user_->disconnect();
  }

  // Opens the preview of `doc` on a procedure thread; answer_ holds its answer when it ends.
  ui::WindowId open(const Document& doc) {
    doc_ = doc;
    // A zero from ui::start means no procedure thread was started. The lambda reads the fixture's
    // doc_, which outlives this call, and stores the boolean answer in the atomic answer_ for the
    // test thread to read once the thread has been joined.
    EXPECT_NE(ui::start([this] { answer_ = Print_Preview(doc_) ? 1 : 0; }, 0), 0);
    ui::WindowId w = 0;
    // Blocks up to kWait for a window captioned "Print Preview"; w stays 0 if none appears, and
    // the failure is recorded without stopping the test.
    EXPECT_DONE(user_->wait_window("Print Preview", kWait, &w));
    return w;
  }
  ui::ControlState control(ui::WindowId w, std::string_view equate) {
    ui::ControlState c;
    EXPECT_DONE(user_->control(w, equate, c));
    return c;
  }
  ::testing::AssertionResult shows(ui::WindowId w, const std::string& counter) {
    // Waits rather than reads once, because the preview thread updates the ?PAGE counter after a
    // press or key has been delivered.
    present::Status s = user_->wait_text(w, "?PAGE", counter, kWait);
    if (s.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << s.message();
  }
  // Which of first/previous/next/last are enabled, as "FPNL" with "-" for a disabled one.
  std::string enabled(ui::WindowId w) {
    std::string out;
    for (auto [equate, letter] : {std::pair{"?FIRST", 'F'}, std::pair{"?PREVIOUS", 'P'},
                                  std::pair{"?NEXT", 'N'}, std::pair{"?LAST", 'L'}}) {
      // On page 1 of 3, first and previous are disabled while next and last are enabled, so this
      // gives "--NL".
      out += control(w, equate).disabled ? '-' : letter;
    }
    return out;
  }

  std::shared_ptr<present::HeadlessPresenter> user_;
  Document doc_;
  std::atomic<int> answer_{-1};
};

TEST_F(PrintPreviewTest, NavigationMovesThePageAndEnablesOnlyTheWaysThatLead) {
  ui::WindowId w = open(numbered_pages(3));
  ASSERT_TRUE(shows(w, "Page 1 of 3"));
  EXPECT_EQ(enabled(w), "--NL");
  // The first page's image is kept so the walk below can check that returning to page 1 shows the
  // same image again.
  const std::string one = control(w, "?PAGEIMAGE").image;
  ASSERT_FALSE(one.empty());

  struct Step {
    const char* button;
    const char* counter;
    const char* enabled;
  };
  // The walk goes forward to the end, back one step, jumps to the last page and then to the first,
  // checking the counter and the enabling after each move.
  const Step steps[] = {{"?NEXT", "Page 2 of 3", "FPNL"},
                        {"?NEXT", "Page 3 of 3", "FP--"},
                        {"?PREVIOUS", "Page 2 of 3", "FPNL"},
                        {"?LAST", "Page 3 of 3", "FP--"},
                        {"?FIRST", "Page 1 of 3", "--NL"}};
  std::string before = one;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " -> " + s.counter);
    ASSERT_DONE(user_->press(w, s.button, kWait));
    ASSERT_TRUE(shows(w, s.counter));
    EXPECT_EQ(enabled(w), s.enabled);
    const std::string now = control(w, "?PAGEIMAGE").image;
    // Every step changes the page, and numbered_pages draws n boxes and "Page n" on page n, so the
    // image must differ from the one before.
    EXPECT_NE(now, before) << "the image did not follow the page";
    before = now;
  }
  EXPECT_EQ(before, one) << "back on page 1 the same image shows";
  // The keys page through as the buttons do.
  ASSERT_DONE(user_->key(w, "?PAGEIMAGE", "PgDn", kWait));
  EXPECT_TRUE(shows(w, "Page 2 of 3"));
  ASSERT_DONE(user_->press(w, "?CLOSE", kWait));
  ASSERT_DONE(user_->wait_closed("Print Preview", kWait));
}

TEST_F(PrintPreviewTest, ZoomDrawsThePageAtTheChosenSize) {
  ui::WindowId w = open(numbered_pages(1));
  ASSERT_TRUE(shows(w, "Page 1 of 1"));
  EXPECT_EQ(enabled(w), "----");
  // A single page enables no navigation, and the page is first fitted to the width with scrolling.
  EXPECT_EQ(control(w, "?PAGEIMAGE").fit, ui::kFitWidthScroll);
  ASSERT_DONE(user_->pick(w, "?ZOOM", "200 %", kWait));
  // The zoom choice takes effect on the preview thread, so the test waits until the image is no
  // longer fitted before reading it.
  ASSERT_DONE(user_->wait_control(
      w, "?PAGEIMAGE", [](const ui::ControlState& c) { return c.fit == ui::kFitScroll; },
      "shown as it is", kWait));
  QImage page;
  const std::string png = control(w, "?PAGEIMAGE").image;
  ASSERT_TRUE(
      page.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size())));
  // A4 at 192 dpi.
  EXPECT_NEAR(page.width(), 1587, 1);
  EXPECT_NEAR(page.height(), 2245, 1);
  // The box drawn at 20..40 mm is black, the margin white.
  const double k = 192 / 25.4;
  // The point (30, 50) mm lies inside the first box, which spans x 20..40 and y 40..60; it maps to
  // pixel (226, 377).
  EXPECT_EQ(page.pixelColor(static_cast<int>(30 * k), static_cast<int>(50 * k)), Qt::black);
  // Pixel (5, 5) is about 0.7 mm from the corner, inside the 10 mm margin where nothing is drawn.
  EXPECT_EQ(page.pixelColor(5, 5), Qt::white);
  ASSERT_DONE(user_->close(w, kWait));
  ASSERT_DONE(user_->wait_closed("Print Preview", kWait));
}

TEST_F(PrintPreviewTest, OnlyPrintAnswersTrue) {
  struct Case {
    const char* how;
    bool printed;
  };
  // Four ways of leaving the preview are tried, and only the Print button should make
  // Print_Preview return true.
  for (const Case& c : {Case{"?PRINT", true}, Case{"?CLOSE", false}, Case{"Esc", false},
                        Case{"close box", false}}) {
    SCOPED_TRACE(c.how);
    answer_ = -1;
    ui::WindowId w = open(numbered_pages(3));
    ASSERT_TRUE(shows(w, "Page 1 of 3"));
    const std::string how = c.how;
    if (how == "Esc") {
      // Esc is sent while ?NEXT has the focus, to show that it leaves the whole window and not
      // just that control.
      ASSERT_DONE(user_->key(w, "?NEXT", "Esc", kWait));
    } else if (how == "close box") {
      ASSERT_DONE(user_->close(w, kWait));
    } else {
      ASSERT_DONE(user_->press(w, how, kWait));
    }
    ASSERT_DONE(user_->wait_closed("Print Preview", kWait));
    // Joining makes sure the procedure thread has stored answer_ before it is compared.
    ASSERT_TRUE(ui::join_procedure_threads(kWait));
    EXPECT_EQ(answer_, c.printed ? 1 : 0);
  }
}

TEST_F(PrintPreviewTest, NoPagesCannotBePrinted) {
  ui::WindowId w = open(numbered_pages(0));
  ASSERT_TRUE(shows(w, "Page 0 of 0"));
  EXPECT_EQ(enabled(w), "----");
  EXPECT_TRUE(control(w, "?PRINT").disabled);
  // With no pages there is nothing to render, so the image control carries no bytes.
  EXPECT_TRUE(control(w, "?PAGEIMAGE").image.empty());
  ASSERT_DONE(user_->press(w, "?CLOSE", kWait));
  ASSERT_DONE(user_->wait_closed("Print Preview", kWait));
  ASSERT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(answer_, 0);
}

}  // namespace
}  // namespace tarnuvo::report
