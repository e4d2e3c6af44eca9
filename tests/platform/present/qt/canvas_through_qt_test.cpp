// The desktop canvas with real mouse events on its widget: a drag moves the item in the window's
// model by the distance dragged at any zoom (one action per gesture), a tree row dropped on it
// becomes a field at the point, a band's edge dragged sets the band's height, Ctrl+Z reaches the
// window as its alert key. The window is a stand-in for the designer (support/design_stand_in.h).
// With TARNUVO_SCREENSHOTS=<folder> the frame with the shipped invoice layout is saved as
// canvas_invoice.png (1360x850).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <memory>
#include <thread>

#include "frame_support.h"
#include "platform/present/qt/qt_canvas.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/report/layout.h"
#include "platform/ui/runtime.h"
#include "support/design_stand_in.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = 10000;  // sanitizer builds are slow; nothing waits it out when all is well

// A title band 40 mm tall with a text and a field, a detail band 20 mm tall.
report::Layout small_layout() {
  report::Layout l;
  report::Band title;
  title.kind = report::BandKind::Title;
  title.height = 40;
  report::Item text;
  text.text = "Invoice";
  text.x = 10;
  text.y = 10;
  text.w = 40;
  text.h = 8;
  report::Item name;
  name.type = report::ItemType::Field;
  name.name = "Name";
  name.x = 10;
  name.y = 25;
  name.w = 60;
  name.h = 5;
  title.items = {text, name};
  report::Band detail;
  detail.kind = report::BandKind::Detail;
  detail.height = 20;
  l.bands = {title, detail};
  return l;
}

class CanvasThroughQt : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter_ = std::make_unique<QtPresenter>();
    presenter_->frame()->resize(1360, 850);
    presenter_->frame()->show();
    ui::start([] { frametest::frame_procedure({}); }, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->frame_window() != 0; }, kWaitMs));
  }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(std::chrono::milliseconds(kWaitMs)));
    EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
    presenter_.reset();
  }

  // Opens the stand-in over `layout`; false when its canvas does not show.
  bool open(report::Layout layout, double grid = 0) {
    ui::start([this, layout, grid] { standin::design_window(layout, grid, published_); }, 0);
    if (!QTest::qWaitFor(
            [&] { return (window_ = presenter_->find_window("Design Stand-In")) != 0; }, kWaitMs))
      return false;
    canvas_ = dynamic_cast<QtCanvas*>(presenter_->control(window_, "?CANVAS"));
    list_ = qobject_cast<QTableWidget*>(presenter_->control(window_, "?FIELDS"));
    return canvas_ && list_ && settle();
  }
  bool settle() {
    return QTest::qWaitFor([&] { return presenter_->settled(); }, kWaitMs);
  }
  CanvasSurface* surface() const { return canvas_->surface(); }
  // Waits until the window handled `n` events in all.
  bool handled(size_t n) {
    return QTest::qWaitFor([&] { return published_.count() >= n; }, kWaitMs) && settle();
  }
  // Where a canvas point (hundredths) is on the surface.
  QPoint at(int x, int y) const { return surface()->to_pixels(x, y).toPoint(); }
  // A press, three moves and a release, as the user's hand makes them.
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(surface(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 3; ++step)
      QTest::mouseMove(surface(), from + (to - from) * step / 3);
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, to);
  }
  // The first shape shown with this text.
  ui::Shape shown(const std::string& text) const {
    for (const ui::Shape& s : surface()->shapes())
      if (s.text == text && s.kind != "band") return s;
    ADD_FAILURE() << "no shape " << text;
    return {};
  }
  report::Item item(size_t band, size_t n) const {
    return published_.layout().bands.at(band).items.at(n);
  }

  std::unique_ptr<QtPresenter> presenter_;
  standin::Published published_;
  ui::WindowId window_ = 0;
  QtCanvas* canvas_ = nullptr;
  QTableWidget* list_ = nullptr;
};

int hundredths(double mm) { return static_cast<int>(std::lround(mm * 100)); }

TEST_F(CanvasThroughQt, DraggedItemMovesByTheDistanceDraggedAtEveryZoomInOneAction) {
  ASSERT_TRUE(open(small_layout()));
  struct Round {
    double zoom;
    QPoint by;  // pixels
  };
  const Round rounds[] = {{1.0, {37, 11}}, {1.5, {-20, 30}}, {0.75, {50, -9}},
                          {2.0, {13, 13}}, {1.0, {-30, -7}}, {1.25, {8, 40}}};
  for (const Round& r : rounds) {
    surface()->set_zoom(r.zoom);
    const report::Item before = item(0, 0);
    const size_t events = published_.count();
    // From the middle of the text's box.
    const QPoint from =
        at(hundredths(before.x + before.w / 2), hundredths(before.y + before.h / 2));
    const QPoint to = from + r.by;
    drag(from, to);
    ASSERT_TRUE(handled(events + 1)) << "zoom " << r.zoom;
    const QPoint moved = surface()->to_points(to) - surface()->to_points(from);
    const report::Item after = item(0, 0);
    EXPECT_NEAR(hundredths(after.x), hundredths(before.x) + moved.x(), 1) << "zoom " << r.zoom;
    EXPECT_NEAR(hundredths(after.y), hundredths(before.y) + moved.y(), 1) << "zoom " << r.zoom;
    // One action for the whole gesture: the moves stayed here.
    EXPECT_EQ(published_.count(), events + 1);
    EXPECT_EQ(published_.events().back().rfind("Dragged", 0), 0u) << published_.events().back();
    // The shapes shown follow the model.
    EXPECT_NEAR(shown("Invoice").x, hundredths(after.x), 1);
  }
}

// The answer to a click comes while the user already drags: the drag still goes, once.
TEST_F(CanvasThroughQt, DragGoesOnWhenTheShapesChangeUnderIt) {
  ASSERT_TRUE(open(small_layout()));
  for (int round = 0; round < 3; ++round) {
    const report::Item before = item(0, 1);
    const size_t events = published_.count();
    const QPoint from = at(hundredths(before.x + 3), hundredths(before.y + 2));
    const QPoint to = from + QPoint(25, 12);
    QTest::mousePress(surface(), Qt::LeftButton, {}, from);
    QTest::mouseMove(surface(), from + QPoint(10, 5));
    std::vector<ui::Shape> answer = surface()->shapes();
    for (ui::Shape& s : answer) s.selected = s.text == "Name";
    surface()->set_shapes(answer);
    QTest::mouseMove(surface(), to);
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(handled(events + 1));
    const QPoint moved = surface()->to_points(to) - surface()->to_points(from);
    EXPECT_NEAR(hundredths(item(0, 1).x), hundredths(before.x) + moved.x(), 1);
    EXPECT_EQ(published_.count(), events + 1);
  }
}

TEST_F(CanvasThroughQt, ShortMoveIsAClickWithItsModifiersAndADoubleClickIsOneDouble) {
  ASSERT_TRUE(open(small_layout()));
  const report::Item text = item(0, 0), name = item(0, 1);
  const QPoint on_text = at(hundredths(text.x + 2), hundredths(text.y + 2));
  const QPoint on_name = at(hundredths(name.x + 2), hundredths(name.y + 2));
  for (int round = 0; round < 3; ++round) {
    size_t events = published_.count();
    // A wobble below the drag distance is still a click.
    QTest::mousePress(surface(), Qt::LeftButton, {}, on_text);
    QTest::mouseMove(surface(), on_text + QPoint(1, 0));
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, on_text + QPoint(1, 0));
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier, on_name);
    ASSERT_TRUE(handled(events + 2));
    EXPECT_TRUE(shown("Invoice").selected && shown("Name").selected) << "Shift+click adds";
    EXPECT_EQ(published_.events().at(events).rfind("Clicked", 0), 0u);
    events = published_.count();
    // A double click as Qt delivers the user's: press, release, press, double click, release.
    QTest::mouseClick(surface(), Qt::LeftButton, {}, on_name);
    QTest::mouseDClick(surface(), Qt::LeftButton, {}, on_name);
    ASSERT_TRUE(handled(events + 2));
    ASSERT_TRUE(settle());
    // One click and one double click, nothing for the second press and release.
    const auto all = published_.events();
    ASSERT_EQ(all.size(), events + 2) << all.back();
    EXPECT_EQ(all[events].rfind("Clicked", 0), 0u) << all[events];
    EXPECT_EQ(all[events + 1].rfind("Double", 0), 0u) << all[events + 1];
  }
}

TEST_F(CanvasThroughQt, TreeRowDroppedOnTheCanvasBecomesAFieldAtThePoint) {
  ASSERT_TRUE(open(small_layout()));
  const QPoint points[] = {at(3000, 1500), at(8000, 2400), at(1200, 3500)};  // in the title
  const int site = 2;  // the list's second row
  for (const QPoint& p : points) {
    const size_t events = published_.count();
    // The user's hand on the row: a press moved past the drag distance starts the row's drag.
    const QRect row = list_->visualItemRect(list_->item(site - 1, 0));
    QTest::mousePress(list_->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseMove(list_->viewport(), row.center() + QPoint(30, 0));
    QTest::mouseRelease(list_->viewport(), Qt::LeftButton, {}, row.center() + QPoint(30, 0));
    // What the drag carries, let go over the canvas.
    std::unique_ptr<QMimeData> data(list_row_data(window_, 1, site));
    QDragEnterEvent enter(p, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(surface(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(p), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(surface(), &drop);
    ASSERT_TRUE(handled(events + 1));
    const report::Item placed = published_.layout().bands.at(0).items.back();
    EXPECT_EQ(placed.name, "Site");
    const QPoint want = surface()->to_points(p);
    EXPECT_NEAR(hundredths(placed.x), want.x(), 1);
    EXPECT_NEAR(hundredths(placed.y), want.y(), 1);
  }
  // A row of another window is not taken.
  std::unique_ptr<QMimeData> foreign(list_row_data(window_ + 1000, 1, site));
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, foreign.get(), Qt::LeftButton, {});
  QApplication::sendEvent(surface(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(CanvasThroughQt, BandEdgeDraggedSetsTheBandsHeight) {
  ASSERT_TRUE(open(small_layout()));
  for (int mm : {10, -5, 22}) {
    const double before = published_.layout().bands.at(0).height;
    const size_t events = published_.count();
    const QPoint edge = at(hundredths(150), hundredths(before));
    const QPoint to = at(hundredths(150), hundredths(before + mm));
    drag(edge, to);
    ASSERT_TRUE(handled(events + 1));
    // The band ends where the edge was let go (the title band starts at the canvas's top).
    EXPECT_NEAR(hundredths(published_.layout().bands.at(0).height), surface()->to_points(to).y(),
                1);
  }
}

TEST_F(CanvasThroughQt, CtrlZOnTheCanvasReachesTheWindowAndUndoesTheDrag) {
  ASSERT_TRUE(open(small_layout()));
  for (int round = 0; round < 3; ++round) {
    const report::Item before = item(0, 0);
    size_t events = published_.count();
    const QPoint from = at(hundredths(before.x + 5), hundredths(before.y + 4));
    drag(from, from + QPoint(40, 20));
    ASSERT_TRUE(handled(events + 1));
    ASSERT_NE(hundredths(item(0, 0).x), hundredths(before.x));
    canvas_->setFocus();
    events = published_.count();
    QTest::keyClick(canvas_, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(handled(events + 1));
    EXPECT_EQ(hundredths(item(0, 0).x), hundredths(before.x));
    EXPECT_EQ(hundredths(item(0, 0).y), hundredths(before.y));
  }
}

TEST_F(CanvasThroughQt, ShippedInvoiceLayoutShowsOnTheCanvas) {
  std::string error;
  auto layout = report::load_layout(TARNUVO_LAYOUTS_DIR "/invoice.rpt", error);
  ASSERT_TRUE(layout) << error;
  ASSERT_TRUE(open(*layout, 0.5));
  // At 100 % a millimetre is a millimetre on the screen: the printable width across, and the
  // bands' names in a gutter beside it.
  const double page_px =
      (210 - layout->margin_left - layout->margin_right) * surface()->logicalDpiX() / 25.4;
  EXPECT_GT(surface()->width(), page_px + 40);
  EXPECT_LT(surface()->width(), page_px + 150);
  EXPECT_GT(canvas_->height(), 200) << "the canvas takes the window's spare height";
  QTest::mouseClick(surface(), Qt::LeftButton, {}, at(hundredths(20), hundredths(5)));
  ASSERT_TRUE(handled(2));
  if (!qEnvironmentVariable("TARNUVO_SCREENSHOTS").isEmpty()) {
    QWidget* outer = presenter_->outer_widget(window_);
    outer->resize(1200, 760);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/canvas_invoice.png"));
    // In the middle of a drag of the selected title: its outline follows the mouse.
    const QPoint from = at(hundredths(20), hundredths(5));
    QTest::mousePress(surface(), Qt::LeftButton, {}, from);
    QTest::mouseMove(surface(), from + QPoint(20, 10));
    QTest::mouseMove(surface(), from + QPoint(60, 30));
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/canvas_dragging.png"));
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, from + QPoint(60, 30));
    ASSERT_TRUE(handled(3));
  }
}

}  // namespace
}  // namespace tarnuvo::present
