// List engine speed.
//
// BM_OpenAndPageDown: open a list of 20 visible rows over a file of 1,000 or 1,000,000 records
// (open the file, first page in name order) and page down ten times, then close. A key order
// reads with keyed seeks only, so both sizes should cost the same (within 2x).
// BM_PageDownOpen: the same ten pages on a list already open (the paging alone).
// Both compare with plain SQLite reading the same pages from the same file in the same run (a
// connection opened and closed per round for the first; 21 rows by the name key, from the last
// row shown, per page), order alternated, medians; ours, the reference, the ratio and the aim
// (at most 2x) printed.
// BM_PageUpFromMiddle: one page up from the middle of the file (20 reads backward).
// BM_PageAtRandomKey: the list open on both files, a page at a random name (the entry locator),
// on the 1,000- and the 1,000,000-record list; how much longer it takes on the large one. The
// same key every time would only measure SQLite's page cache. Before each timed locate both lists
// are put in the same state, untimed: the first page, the middle row selected (a locate keeps
// the selection's row, so it reads half a page back and half forward on either list). The
// reference: plain SQLite doing the same reads on the same files, the 20 whole rows around the
// same random names (10 before the name, 10 from it on, by the name key); twenty random rows of
// a million lie on twenty pages whatever reads them. The four reads alternate their order;
// medians. Ours: the list's 1M-over-1k ratio; the reference: plain SQLite's; the aim: at most
// 1x (the large file costs us no more, in proportion, than it costs SQLite itself).
// BM_FuzzyFirstPage: a fuzzy search over 100,000 terms, from Go to its first page: every term is
// scored once, sorted, and the first 20 rows are read; arg 1 filters at 60 as the terms list
// does, arg 0 only orders as the units list does.
//
// The files are made once per run in a temporary folder (the million-record one takes a while).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_items.h"
#include "platform/core/fuzzy.h"
#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/storage/isam.h"
#include "platform/ui/browse_view.h"

namespace {

using namespace tarnuvo;

constexpr int kPageRows = 20;

// Terms: TERM:ID int32, TERM:Term cstr(512); the terms list's key on the text (duplicates).
storage::FileDef term_def() {
  storage::FileDef d;
  d.label = "Terms";
  d.prefix = "TERM";
  d.physical_name = "Terms";
  d.record_size = 516;
  d.fields = {{"TERM:ID", storage::FieldType::Int32, 0, 4},
              {"TERM:Term", storage::FieldType::CStr, 4, 512}};
  storage::KeyDef term{"TERM:Terms_Key", {{1, true}}};
  term.optional = true;
  d.keys = {term};
  return d;
}

const char* const kWords[] = {
    "payment",     "within",       "thirty",   "days",       "of",       "invoice",  "date",
    "net",         "delivery",     "ex",       "works",      "prices",   "exclude",  "value",
    "added",       "tax",          "goods",    "remain",     "property", "until",    "paid",
    "in",          "full",         "advance",  "deposit",    "balance",  "due",      "on",
    "completion",  "quotation",    "valid",    "for",        "sixty",    "warranty", "twelve",
    "months",      "installation", "included", "freight",    "charges",  "apply",    "late",
    "interest",    "per",          "month",    "cash",       "discount", "two",      "percent",
    "ten",         "bank",         "transfer", "cheque",     "accepted", "orders",   "cancelled",
    "after",       "shipment",     "incur",    "restocking", "fee",      "subject",  "to",
    "availability"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

using bench::item_def;
using bench::make_file;
using bench::median;
using bench::Scratch;

Scratch& scratch() {
  static Scratch s("tarnuvo-browse-bench");
  return s;
}

// Item files of n records, names in another order than the records were added.
const std::string& item_file(int n) {
  static std::map<int, std::string> paths;
  auto it = paths.find(n);
  if (it != paths.end()) return it->second;
  std::string path = scratch().file("Items" + std::to_string(n) + ".isam");
  bool ok = bench::make_item_file(path, n);
  if (!ok) path.clear();
  return paths.emplace(n, path).first->second;
}

const std::string& term_file() {
  static std::string path = [] {
    std::string p = scratch().file("Terms.isam");
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> word(0, kWordCount - 1);
    std::uniform_int_distribution<int> length(6, 16);
    bool ok = make_file(term_def(), p, bench::sized(100000), [&](int i, unsigned char* r) {
      int32_t id = i + 1;
      std::memcpy(r, &id, 4);
      std::string text;
      for (int w = length(rng); w > 0; --w) {
        if (!text.empty()) text += ' ';
        text += kWords[word(rng)];
      }
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      text += '.';
      std::memcpy(r + 4, text.data(), std::min<size_t>(text.size(), 511));
    });
    return ok ? p : std::string();
  }();
  return path;
}

// One list: the label, its file manager and view, built and torn down per open.
class ListWindow {
 public:
  ListWindow(const storage::FileDef& def, const std::string& path) : def_(def) {
    label_.file = &def_;
    manager_ = std::make_unique<data::FileManager>(label_, conn_, path, errors_);
    manager_->set_create(false);
  }
  bool open() { return manager_->Open() == data::Level::Benign; }
  data::FileManager& manager() { return *manager_; }
  ~ListWindow() {
    if (manager_->opened()) manager_->Close();
  }

 private:
  storage::FileDef def_;
  data::LabelDef label_;
  data::ErrorManager errors_;
  storage::Connection conn_;
  std::unique_ptr<data::FileManager> manager_;
};

std::vector<std::string> cells_of(const unsigned char* r) {
  return {std::string(reinterpret_cast<const char*>(r + 4))};
}

// The reference: the first page and ten pages down of 20 rows in name order, read with plain
// SQLite from the engine's own file (its name key is the column k1); one page's statement reads 21
// rows from the last row shown, as a list pages with one row of overlap.
class PlainPages {
 public:
  explicit PlainPages(const std::string& path) : path_(path) {}
  ~PlainPages() { close(); }
  bool open() {
    close();
    return sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                           nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_,
                              "SELECT id, image, k1 FROM records WHERE k1 IS NOT NULL "
                              "ORDER BY k1, id LIMIT 21",
                              -1, &first_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_,
                              "SELECT id, image, k1 FROM records WHERE k1 = ?1 AND id >= ?2 "
                              "UNION ALL SELECT id, image, k1 FROM records WHERE k1 > ?1 "
                              "ORDER BY k1, id LIMIT 21",
                              -1, &after_, nullptr) == SQLITE_OK;
  }
  void close() {
    sqlite3_finalize(first_);
    sqlite3_finalize(after_);
    sqlite3_close(db_);
    first_ = after_ = nullptr;
    db_ = nullptr;
  }
  // The first page and ten pages down; answers the rows read.
  int64_t pages() {
    int64_t rows = read(first_);
    for (int i = 0; i < 10; ++i) {
      sqlite3_bind_blob(after_, 1, last_key_.data(), static_cast<int>(last_key_.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(after_, 2, last_id_);
      rows += read(after_);
    }
    return rows;
  }

 private:
  int64_t read(sqlite3_stmt* s) {
    int64_t rows = 0;
    std::string key;
    int64_t id = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      id = sqlite3_column_int64(s, 0);
      cells_.push_back(cells_of(static_cast<const unsigned char*>(sqlite3_column_blob(s, 1)))[0]);
      key.assign(static_cast<const char*>(sqlite3_column_blob(s, 2)),
                 static_cast<size_t>(sqlite3_column_bytes(s, 2)));
      ++rows;
      if (rows == kPageRows) {
        last_key_ = key;
        last_id_ = id;
      }
    }
    sqlite3_reset(s);
    if (cells_.size() > 1000) cells_.clear();
    return rows;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* first_ = nullptr;
  sqlite3_stmt* after_ = nullptr;
  std::string last_key_;
  int64_t last_id_ = 0;
  std::vector<std::string> cells_;
};

void BM_OpenAndPageDown(benchmark::State& state) {
  const int n = bench::sized(static_cast<int>(state.range(0)));
  const std::string& path = item_file(n);
  if (path.empty()) {
    state.SkipWithError("cannot make the file");
    return;
  }
  const storage::FileDef def = item_def();
  PlainPages plain(path);
  bool ok = true;
  int64_t rows = 0;
  bench::compare_medians(
      state, 31, 2.0,
      [&] {
        ListWindow w(def, path);
        if (!w.open()) {
          ok = false;
          return;
        }
        ui::BrowseView view(w.manager(), kPageRows);
        view.SetCells(cells_of);
        view.AddOrder(ui::SortOrder::by_key(1));
        view.Reset();
        for (int i = 0; i < 10; ++i) view.PageDown();
        rows += view.row_count();
        benchmark::DoNotOptimize(view.selected_id());
      },
      [&] {
        ok = plain.open() && ok;
        benchmark::DoNotOptimize(plain.pages());
        plain.close();
      });
  if (!ok) state.SkipWithError("cannot open the file");
}
BENCHMARK(BM_OpenAndPageDown)
    ->Arg(1000)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same ten pages with the file and the list already open: the paging alone.
void BM_PageDownOpen(benchmark::State& state) {
  const int n = bench::sized(static_cast<int>(state.range(0)));
  const std::string& path = item_file(n);
  const storage::FileDef def = item_def();
  ListWindow w(def, path);
  PlainPages plain(path);
  if (path.empty() || !w.open() || !plain.open()) {
    state.SkipWithError("cannot open the file");
    return;
  }
  ui::BrowseView view(w.manager(), kPageRows);
  view.SetCells(cells_of);
  view.AddOrder(ui::SortOrder::by_key(1));
  view.Reset();
  bench::compare_medians(
      state, 51, 2.0,
      [&] {
        view.Top();
        for (int i = 0; i < 10; ++i) view.PageDown();
        benchmark::DoNotOptimize(view.selected_id());
      },
      [&] { benchmark::DoNotOptimize(plain.pages()); });
}
BENCHMARK(BM_PageDownOpen)
    ->Arg(1000)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PageUpFromMiddle(benchmark::State& state) {
  const int n = bench::sized(static_cast<int>(state.range(0)));
  const std::string& path = item_file(n);
  const storage::FileDef def = item_def();
  ListWindow w(def, path);
  if (path.empty() || !w.open()) {
    state.SkipWithError("cannot open the file");
    return;
  }
  ui::BrowseView view(w.manager(), kPageRows);
  view.SetCells(cells_of);
  view.AddOrder(ui::SortOrder::by_key(1));
  view.Reset();
  for (auto _ : state) {
    state.PauseTiming();
    view.ScrollTo(0.5);
    state.ResumeTiming();
    view.PageUp();
    benchmark::DoNotOptimize(view.selected_id());
  }
}
BENCHMARK(BM_PageUpFromMiddle)
    ->Arg(1000)
    ->Arg(1000000)
    ->ArgName("records")
    ->Unit(benchmark::kMicrosecond);

// The reference for a page at a name: the 20 whole rows around it, read with plain SQLite from
// the engine's own file by its name key (the column k1).
class PlainLocate {
 public:
  explicit PlainLocate(const std::string& path) {
    ok_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_,
                             "SELECT id, image, k1 FROM records WHERE k1 < ?1 "
                             "ORDER BY k1 DESC, id DESC LIMIT 10",
                             -1, &before_, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_,
                             "SELECT id, image, k1 FROM records WHERE k1 >= ?1 "
                             "ORDER BY k1, id LIMIT 10",
                             -1, &from_, nullptr) == SQLITE_OK;
  }
  ~PlainLocate() {
    sqlite3_finalize(before_);
    sqlite3_finalize(from_);
    sqlite3_close(db_);
  }
  bool ok() const { return ok_; }
  // The rows around the name key value `key`; answers how many were read.
  int around(const std::string& key) { return read(before_, key) + read(from_, key); }

 private:
  int read(sqlite3_stmt* s, const std::string& key) {
    sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      cells_.push_back(cells_of(static_cast<const unsigned char*>(sqlite3_column_blob(s, 1)))[0]);
      benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
      benchmark::DoNotOptimize(sqlite3_column_blob(s, 2));
      ++rows;
    }
    sqlite3_reset(s);
    if (cells_.size() > 1000) cells_.clear();
    return rows;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* before_ = nullptr;
  sqlite3_stmt* from_ = nullptr;
  bool ok_ = false;
  std::vector<std::string> cells_;
};

void BM_PageAtRandomKey(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const storage::FileDef def = item_def();
  const int sizes[2] = {1000, bench::sized(1000000)};
  std::unique_ptr<ListWindow> windows[2];
  std::unique_ptr<ui::BrowseView> views[2];
  std::unique_ptr<PlainLocate> plain[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& path = item_file(sizes[i]);
    windows[i] = std::make_unique<ListWindow>(def, path);
    if (path.empty() || !windows[i]->open()) {
      state.SkipWithError("cannot open the file");
      return;
    }
    plain[i] = std::make_unique<PlainLocate>(path);
    if (!plain[i]->ok()) {
      state.SkipWithError("cannot open the file with SQLite");
      return;
    }
    views[i] = std::make_unique<ui::BrowseView>(windows[i]->manager(), kPageRows);
    views[i]->SetCells(cells_of);
    views[i]->AddOrder(ui::SortOrder::by_key(1));
    views[i]->Reset();
  }
  std::mt19937 rng(42);
  std::vector<double> us[2], plain_us[2];
  char names[2][32];
  std::string keys[2];
  std::vector<unsigned char> record(def.record_size);
  auto page = [&](int i) {
    views[i]->Top();
    views[i]->Select(kPageRows / 2);
    auto t0 = Clock::now();
    views[i]->EntryLocate(names[i]);
    benchmark::DoNotOptimize(views[i]->selected_id());
    us[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  };
  auto plain_page = [&](int i) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(plain[i]->around(keys[i]));
    plain_us[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    // The same random names for both sides.
    for (int i = 0; i < 2; ++i) {
      std::snprintf(names[i], sizeof names[i], "Item %07d",
                    std::uniform_int_distribution<int>(0, sizes[i] - 1)(rng));
      std::memset(record.data(), 0, record.size());
      std::memcpy(record.data() + 4, names[i], std::strlen(names[i]));
      bool has_entry = false;
      keys[i] = storage::encode_key(def, 1, record.data(), has_entry);
    }
    // The four reads, each iteration in another order (ours on each file, then SQLite's).
    const size_t turn = us[0].size() % 4;
    const int first = static_cast<int>(turn % 2);
    if (turn < 2) {
      page(first);
      page(1 - first);
      plain_page(1 - first);
      plain_page(first);
    } else {
      plain_page(first);
      plain_page(1 - first);
      page(1 - first);
      page(first);
    }
  }
  // The 1M-over-1k ratio, ours against plain SQLite's doing the same reads.
  const double ours = median(us[0]) > 0 ? median(us[1]) / median(us[0]) : 0;
  const double reference = median(plain_us[0]) > 0 ? median(plain_us[1]) / median(plain_us[0]) : 0;
  bench::report(state, ours, reference, 1.0, "1M_over_1k");
  state.counters["ours_1M_us"] = median(us[1]);
  state.counters["ours_1k_us"] = median(us[0]);
  state.counters["plain_1M_us"] = median(plain_us[1]);
  state.counters["plain_1k_us"] = median(plain_us[0]);
}
BENCHMARK(BM_PageAtRandomKey)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_FuzzyFirstPage(benchmark::State& state) {
  const bool filter = state.range(0) != 0;
  const std::string& path = term_file();
  const storage::FileDef def = term_def();
  ListWindow w(def, path);
  if (path.empty() || !w.open()) {
    state.SkipWithError("cannot make the file");
    return;
  }
  FuzzyMatcher matcher;
  ui::BrowseView view(w.manager(), kPageRows);
  view.SetCells(cells_of);
  view.AddOrder(ui::SortOrder::by_key(0));
  view.AddFuzzyOrder("FuzzyQuery11", matcher, "200-FuzzyMatch(FuzzyQuery11,TERM:Term)",
                     filter ? "FuzzyMatch(FuzzyQuery11,TERM:Term)>=60" : "", 0);
  view.Reset();
  int64_t matches = 0;
  for (auto _ : state) {
    view.query() = "restoking fee";
    view.FuzzyGo();
    matches += view.computed_count();
    benchmark::DoNotOptimize(view.selected_id());
  }
  state.counters["matches"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FuzzyFirstPage)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMillisecond);

}  // namespace
