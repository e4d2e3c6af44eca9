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
// The reference, in the same run (order alternated, medians; ours, the reference, the ratio and
// the aim, at most 2x, printed): a plain table widget of 20 rows beside it that takes the same
// input on the GUI thread and reads the rows it brings with plain SQLite from the same file (the
// name key is the column k1), then paints; the same wait for its new top row.
//
// Own main(): the QApplication must exist before the presenter and outlive the benchmarks.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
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

// The reference list: 20 rows in name order read with plain SQLite on the GUI thread; Down on the
// last row, PgDn and a wheel notch move the page by 1, 20 and 3 rows, Home to the first page.
class PlainList : public QTableWidget {
 public:
  explicit PlainList(const std::string& path) : QTableWidget(kPageRows, 1) {
    ok_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_,
                             "SELECT id, image, k1 FROM records WHERE k1 = ?1 AND id >= ?2 "
                             "UNION ALL SELECT id, image, k1 FROM records WHERE k1 > ?1 "
                             "ORDER BY k1, id LIMIT ?3",
                             -1, &from_, nullptr) == SQLITE_OK;
    setHorizontalHeaderLabels({"Name"});
    for (int r = 0; r < kPageRows; ++r) setItem(r, 0, new QTableWidgetItem);
    if (ok_) move_by(0);
  }
  ~PlainList() override {
    sqlite3_finalize(from_);
    sqlite3_close(db_);
  }
  bool ok() const { return ok_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Down:
        if (currentRow() == kPageRows - 1) {
          move_by(1);
          return;
        }
        break;
      case Qt::Key_PageDown:
        move_by(kPageRows);
        return;
      case Qt::Key_Home:
        top_key_.clear();
        top_id_ = 0;
        move_by(0);
        setCurrentCell(0, 0);
        return;
      default:
        break;
    }
    QTableWidget::keyPressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    if (e->angleDelta().y() < 0) move_by(kWheelRows);
  }

 private:
  // Reads the page `rows` rows below the current top and shows it.
  void move_by(int rows) {
    sqlite3_bind_blob(from_, 1, top_key_.data(), static_cast<int>(top_key_.size()), SQLITE_STATIC);
    sqlite3_bind_int64(from_, 2, top_id_);
    sqlite3_bind_int(from_, 3, rows + kPageRows);
    int r = -rows;
    while (sqlite3_step(from_) == SQLITE_ROW) {
      if (r == 0) {
        top_id_ = sqlite3_column_int64(from_, 0);
        top_key_.assign(static_cast<const char*>(sqlite3_column_blob(from_, 2)),
                        static_cast<size_t>(sqlite3_column_bytes(from_, 2)));
      }
      if (r >= 0)
        item(r, 0)->setText(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_blob(from_, 1)) + 4));
      ++r;
    }
    sqlite3_reset(from_);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* from_ = nullptr;
  bool ok_ = false;
  std::string top_key_;  // the top row's name key and record id
  int64_t top_id_ = 0;
};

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

// Times `input` on our list and on the reference until the rows it brings are shown, from the
// page edge, alternating which goes first.
template <typename Input>
void scroll(benchmark::State& state, QTableWidget* ours, QTableWidget* reference, Input input) {
  if (!to_page_edge(ours) || !to_page_edge(reference)) {
    state.SkipWithError("cannot reach the page edge");
    return;
  }
  bool ok = true;
  auto one = [&](QTableWidget* t) {
    return [&ok, t, &input] {
      QString before = top_row(t);
      input(t);
      ok = wait_new_rows(t, before) && ok;
    };
  };
  bench::compare_medians(state, 201, 2.0, one(ours), one(reference));
  if (!ok) state.SkipWithError("the rows did not change");
}

void register_benchmarks(QTableWidget* t, QTableWidget* plain) {
  benchmark::RegisterBenchmark("BM_DownAtPageEdge",
                               [t, plain](benchmark::State& s) {
                                 scroll(s, t, plain,
                                        [](QTableWidget* w) { QTest::keyClick(w, Qt::Key_Down); });
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "BM_PageDown",
      [t, plain](benchmark::State& s) {
        scroll(s, t, plain, [](QTableWidget* w) { QTest::keyClick(w, Qt::Key_PageDown); });
      })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WheelNotch",
                               [t, plain](benchmark::State& s) {
                                 scroll(s, t, plain, [](QTableWidget* w) {
                                   QWidget* to = w->viewport();
                                   QPointF at(to->width() / 2.0, to->height() / 2.0);
                                   QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                                 false);
                                   QApplication::sendEvent(to, &e);
                                 });
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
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
      PlainList plain(path);
      plain.resize(table->size());
      plain.show();
      if (!plain.ok()) {
        std::fprintf(stderr, "the reference cannot read the item file\n");
        status = 1;
      } else {
        register_benchmarks(table, &plain);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
      }
    }
    if (!ui::end_all_procedures(std::chrono::milliseconds(kWaitMs))) status = 1;
  }
  return status;
}
