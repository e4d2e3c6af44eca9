// Scrolling a long list on the desktop: from the user's key or wheel notch to the new rows shown.
//
// A list window of 20 rows over a file of 1,000,000 records (made once per run in a temporary
// folder, 10,000 records per transaction) runs on a procedure thread, as the program's lists do;
// the desktop presenter shows it on Qt's offscreen platform. Each iteration sends one input to the
// list's widget and spins the GUI thread's event loop until the widget's top row changed, then
// lets the widget paint once. So a figure is the whole road: Qt event, action to the procedure
// thread, the keyed reads of the page, the window's batch back, the table's items and the paint.
//
// BM_DownAtPageEdge: Down with the selection on the last row (the page scrolls by one row).
// BM_PageDown: PgDn. BM_WheelNotch: one notch of the wheel down (three rows).
// Each benchmark starts from the first page with the selection on its last row (not timed).
//
// Own main(): the QApplication must exist before the presenter and outlive the benchmarks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_items.h"
#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/storage/isam.h"
#include "platform/ui/browse_view.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace {

using namespace tarnuvo;

const int kRecords = bench::sized(1000000);  // fewer in a smoke run
constexpr int kPageRows = 20;
constexpr int kWheelRows = 3;  // rows per wheel notch
constexpr int kWaitMs = 10000;

using bench::item_def;
using bench::Scratch;

// The item file of kRecords records, names in another order than the records were added; empty
// on failure.
std::string make_items(const Scratch& scratch) {
  std::string path = scratch.file("Items.isam");
  return bench::make_item_file(path, kRecords) ? path : std::string();
}

// The list procedure: the window's list shows the view's page; keys and the wheel move it.
void item_list(const std::string& path, std::atomic<bool>& failed) {
  storage::FileDef def = item_def();
  data::LabelDef label;
  label.file = &def;
  data::ErrorManager errors;
  storage::Connection conn;
  data::FileManager file(label, conn, path, errors);
  file.set_create(false);
  if (file.Open() != data::Level::Benign) {
    failed = true;
    return;
  }
  {
    ui::BrowseView view(file, kPageRows);
    view.SetCells([](const unsigned char* r) {
      return std::vector<std::string>{reinterpret_cast<const char*>(r + 4)};
    });
    view.AddOrder(ui::SortOrder::by_key(1));
    view.Reset();

    ui::Window w("Items", "Items");
    int list = w.list("?List", {{"Name", 20, ui::Align::Left, ""}});
    auto show = [&] {
      ui::ControlState& c = w.at(list);
      c.rows.resize(static_cast<size_t>(view.row_count()));
      for (int r = 0; r < view.row_count(); ++r) {
        ui::Cell cell;
        cell.text = view.cells(r)[0];
        c.rows[static_cast<size_t>(r)].cells = {cell};
      }
      c.choice = view.selected() + 1;
      c.scroll = static_cast<int>(view.scroll_fraction() * 100);
    };
    show();
    if (!w.open()) {
      failed = true;
    } else {
      while (w.accept()) {
        const ui::Event& e = w.event();
        if (e.code == ui::EventCode::CloseWindow) break;
        if (e.control != list) continue;
        switch (e.code) {
          case ui::EventCode::ScrollDown:
            view.NextRow();
            break;
          case ui::EventCode::ScrollUp:
            view.PreviousRow();
            break;
          case ui::EventCode::PageDown:
            view.PageDown();
            break;
          case ui::EventCode::PageUp:
            view.PageUp();
            break;
          case ui::EventCode::ScrollTop:
            view.Top();
            break;
          case ui::EventCode::ScrollBottom:
            view.Bottom();
            break;
          case ui::EventCode::MouseWheel:
            for (int i = 0; i < kWheelRows * (e.number < 0 ? -e.number : e.number); ++i) {
              if (e.number < 0) {
                view.NextRow();
              } else {
                view.PreviousRow();
              }
            }
            break;
          default:
            break;
        }
        show();
      }
    }
  }
  file.Close();
}

QString top_row(QTableWidget* t) { return t->item(0, 0) ? t->item(0, 0)->text() : QString(); }

// Spins the event loop until the top row differs from `before`, then lets the table paint.
bool wait_new_rows(QTableWidget* t, const QString& before) {
  QElapsedTimer clock;
  clock.start();
  while (top_row(t) == before) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (clock.elapsed() > kWaitMs) return false;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);  // the paint the change asked for
  return true;
}

// Not timed: back to the first page with the selection on its last row.
bool to_page_edge(QTableWidget* t) {
  QString before = top_row(t);
  QTest::keyClick(t, Qt::Key_Home);
  if (before != "Item 0000000" && !wait_new_rows(t, before)) return false;
  for (int i = 1; i < kPageRows; ++i) QTest::keyClick(t, Qt::Key_Down);
  QElapsedTimer clock;
  clock.start();
  while (t->currentRow() != kPageRows - 1 && clock.elapsed() < kWaitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return t->currentRow() == kPageRows - 1;
}

// Times `input` on the list until the rows it brings are shown, from the page edge.
template <typename Input>
void scroll(benchmark::State& state, QTableWidget* t, Input input) {
  if (!to_page_edge(t)) {
    state.SkipWithError("cannot reach the page edge");
    return;
  }
  for (auto _ : state) {
    QString before = top_row(t);
    input(t);
    if (!wait_new_rows(t, before)) {
      state.SkipWithError("the rows did not change");
      return;
    }
  }
}

void register_benchmarks(QTableWidget* t) {
  benchmark::RegisterBenchmark("BM_DownAtPageEdge", [t](benchmark::State& s) {
    scroll(s, t, [](QTableWidget* w) { QTest::keyClick(w, Qt::Key_Down); });
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PageDown", [t](benchmark::State& s) {
    scroll(s, t, [](QTableWidget* w) { QTest::keyClick(w, Qt::Key_PageDown); });
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_WheelNotch", [t](benchmark::State& s) {
    scroll(s, t, [](QTableWidget* w) {
      QWidget* to = w->viewport();
      QPointF at(to->width() / 2.0, to->height() / 2.0);
      QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(to, &e);
    });
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  Scratch scratch("tarnuvo-qt-scroll");
  std::fprintf(stderr, "making %d records...\n", kRecords);
  const std::string path = make_items(scratch);
  if (path.empty()) {
    std::fprintf(stderr, "cannot make the item file\n");
    return 1;
  }
  std::atomic<bool> failed = false;
  int status = 0;
  {
    present::QtPresenter presenter;
    presenter.frame()->resize(900, 700);
    presenter.frame()->show();
    ui::start([&path, &failed] { item_list(path, failed); }, 0);
    ui::WindowId id = 0;
    (void)QTest::qWaitFor(  // the checks below tell what went wrong
        [&] {
          id = presenter.find_window("Items");
          return (id != 0 && presenter.settled()) || failed;
        },
        kWaitMs);
    auto* table = id ? qobject_cast<QTableWidget*>(presenter.control(id, "?List")) : nullptr;
    if (!table || failed) {
      std::fprintf(stderr, "the list window did not open\n");
      status = 1;
    } else {
      register_benchmarks(table);
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    if (!ui::end_all_procedures(std::chrono::milliseconds(kWaitMs))) status = 1;
  }
  return status;
}
