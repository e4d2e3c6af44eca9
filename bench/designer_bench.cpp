// The report designer's canvas on the desktop: 200 items of a layout shown by the desktop
// presenter on Qt's offscreen platform.
//
// BM_CanvasPaint: one paint of the whole canvas widget (its paint event, rendered onto an image).
// BM_DragRoad: one drag's whole road: the mouse's press, moves and release on the widget, the one
// Drag action to the window's thread, the window's handler moving the item in a report::DesignModel
// and building the shapes again, the change back to the presenter and the widget's repaint (the
// item is dragged right and back left in turn). The reference of both, in the same run (order
// alternated, medians; ours, the reference, the ratio and the aim printed): a bare QPainter drawing
// the same items on a QImage of the same size. Aims: the paint at most 1.5x, the road at most 3x.
//
// The window is the tests' small canvas window (tests/support/design_stand_in.h) over the
// designer's model and its shapes (report::design_shapes).
// Own main(): the QApplication must exist before the presenter and outlive the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_items.h"
#include "platform/present/qt/qt_canvas.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/ui/runtime.h"
#include "support/design_stand_in.h"

namespace {

using namespace tarnuvo;

constexpr int kItems = 200;
constexpr int kWaitMs = 10000;

// Four bands of 50 items each: texts, fields, lines and boxes in rows.
report::Layout layout_of_200() {
  report::Layout l;
  const report::BandKind kinds[] = {report::BandKind::Title, report::BandKind::PageHeader,
                                    report::BandKind::Detail, report::BandKind::Summary};
  for (report::BandKind kind : kinds) {
    report::Band band;
    band.kind = kind;
    band.height = 60;
    for (int i = 0; i < kItems / 4; ++i) {
      report::Item it;
      it.x = 2 + (i % 5) * 35;
      it.y = 2 + (i / 5) * 5.5;
      it.w = 32;
      it.h = 5;
      switch (i % 4) {
        case 0:
          it.text = "Text " + std::to_string(i);
          break;
        case 1:
          it.type = report::ItemType::Field;
          it.name = "Field" + std::to_string(i);
          break;
        case 2:
          it.type = report::ItemType::Line;
          it.h = 0;
          break;
        default:
          it.type = report::ItemType::Box;
          break;
      }
      band.items.push_back(it);
    }
    l.bands.push_back(band);
  }
  return l;
}

// The reference: the same shapes drawn with a bare QPainter on an image of the canvas's size.
class BarePainting {
 public:
  BarePainting(const std::vector<ui::Shape>& shapes, QSize size, double scale)
      : shapes_(shapes), image_(size, QImage::Format_ARGB32_Premultiplied), scale_(scale) {}
  void paint() {
    QPainter p(&image_);
    p.fillRect(image_.rect(), Qt::white);
    QFont font = p.font();
    for (const ui::Shape& s : shapes_) {
      const QRectF r(s.x * scale_, s.y * scale_, s.w * scale_, s.h * scale_);
      if (s.kind == "band") {
        p.setPen(Qt::gray);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(s.text));
      } else if (s.kind == "line") {
        p.setPen(Qt::black);
        p.drawLine(r.topLeft(), r.bottomRight());
      } else if (s.kind == "box") {
        p.setPen(Qt::black);
        p.drawRect(r);
      } else if (s.kind != "grid") {
        p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
        p.drawRect(r);
        font.setPointSizeF(s.font_size > 0 ? s.font_size : 9);
        p.setFont(font);
        p.setPen(Qt::black);
        p.save();
        p.setClipRect(r);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(s.text));
        p.restore();
      }
    }
  }

 private:
  std::vector<ui::Shape> shapes_;
  QImage image_;
  double scale_;
};

// The first text item as the canvas shows it.
ui::Shape first_text(const present::CanvasSurface* s) {
  for (const ui::Shape& shape : s->shapes())
    if (shape.text == "Text 0") return shape;
  return {};
}

void register_benchmarks(present::CanvasSurface* surface, BarePainting* bare) {
  benchmark::RegisterBenchmark("BM_CanvasPaint",
                               [surface, bare](benchmark::State& s) {
                                 // The widget's whole paint, as the reference paints the whole
                                 // image.
                                 QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
                                 bench::compare_medians(
                                     s, 201, 1.5, [surface, &image] { surface->render(&image); },
                                     [bare] { bare->paint(); });
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "BM_DragRoad",
      [surface, bare](benchmark::State& s) {
        bool ok = true;
        int direction = 1;
        auto road = [&] {
          const ui::Shape before = first_text(surface);
          // From inside the first text to 40 pixels right of it, or back.
          const QPoint from =
              surface->to_pixels(before.x + before.w / 2, before.y + before.h / 2).toPoint();
          const QPoint to = from + QPoint(40 * direction, 0);
          direction = -direction;
          QTest::mousePress(surface, Qt::LeftButton, {}, from);
          QTest::mouseMove(surface, (from + to) / 2);
          QTest::mouseMove(surface, to);
          QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
          QElapsedTimer clock;
          clock.start();
          while (first_text(surface).x == before.x && clock.elapsed() < kWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
          ok = ok && first_text(surface).x != before.x;
          QCoreApplication::processEvents(QEventLoop::AllEvents);  // the paint the change asked for
        };
        bench::compare_medians(s, 101, 3.0, road, [bare] { bare->paint(); });
        if (!ok) s.SkipWithError("the item did not move");
      })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  int status = 0;
  {
    present::QtPresenter presenter;
    presenter.frame()->resize(1360, 850);
    presenter.frame()->show();
    standin::Published published;
    ui::start([&published] { standin::design_window(layout_of_200(), 0, published); }, 0);
    ui::WindowId id = 0;
    (void)QTest::qWaitFor(  // the check below tells what went wrong
        [&] {
          id = presenter.find_window("Design Stand-In");
          return id != 0 && presenter.settled();
        },
        kWaitMs);
    auto* canvas =
        id ? dynamic_cast<present::QtCanvas*>(presenter.control(id, "?CANVAS")) : nullptr;
    if (!canvas) {
      std::fprintf(stderr, "the designer's window did not open\n");
      status = 1;
    } else {
      present::CanvasSurface* surface = canvas->surface();
      BarePainting bare(surface->shapes(), surface->size(), surface->scale());
      std::fprintf(stderr, "%zu shapes on a canvas of %dx%d pixels\n", surface->shapes().size(),
                   surface->width(), surface->height());
      register_benchmarks(surface, &bare);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    if (!ui::end_all_procedures(std::chrono::milliseconds(kWaitMs))) status = 1;
  }
  return status;
}
