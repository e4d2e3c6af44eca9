// A quotation of 1,000 lines: adding one line and seeing the new totals, as the quotation form
// does it (the line written, the totals pass over every line of the quotation, the lines list
// read again on its page), and the totals pass alone.
//
// Each is compared in the same run with plain SQLite doing the same work on a table of the same
// record images with the engine's table shape and pragmas (open_plain_table: the line's number as
// the unique key, the quotation's number as the key with duplicates): the line inserted in its own
// transaction, every line of the quotation read by that key and its subtotal summed, the first 12
// lines read again. Order alternated, medians; ours, the reference, the ratio and the aim (at most
// 2x) printed.
//
// The number of lines, 1,000 to 100,000, comes from `--lines=N` on the command line or from
// TARNUVO_QUOTE_LINES, to show how the costs grow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"
#include "platform/ui/browse_view.h"
#include "sales/quotes/totals.h"

namespace tarnuvo::bench {
namespace {

int g_lines = 1000;  // lines of the quotation, set by main
constexpr int kPageRows = 12;
constexpr int32_t kQuote = 2;  // quotations 1 and 3 hold a few lines around it

const data::LabelDef& lines_label() { return *dictionary::find_label("Quote_Details"); }
const data::LabelDef& alias_label() { return *dictionary::find_label("ALIAS_Quote_Details"); }

Scratch& scratch() {
  static Scratch s("quotes-bench");
  return s;
}

// The lines file, made once: 1,000 lines of quotation 2 between lines of 1 and 3.
const std::string& lines_file() {
  static const std::string path = [] {
    std::string p = scratch().file("Quote Details.isam");
    const storage::FileDef& def = *lines_label().file;
    bool ok = make_file(def, p, g_lines + 20, [](int i, unsigned char* r) {
      auto* line = reinterpret_cast<Quote_Details_Record*>(r);
      line->Quote_Detail_Transaction_ID = i + 1;
      line->Quote_Number = i < 10 ? 1 : i < 10 + g_lines ? kQuote : 3;
      line->Item = "Steel bracket M" + std::to_string(3 + i % 20);
      line->Unit = "pcs";
      line->Qnty = 1 + i % 7;
      store_decimal(line->UnitPrice, Dec::scaled(199 + i % 5000, 2));
      store_decimal(line->SubTotal, Dec::scaled((199 + i % 5000) * (1 + i % 7), 2));
      std::memset(&line->SUPPLIER, ' ', sizeof line->SUPPLIER);
    });
    return ok ? p : std::string();
  }();
  return path;
}

// The form's view of the lines: the lines list over Quote_Details and the alias the totals pass
// reads, on one connection.
class QuoteLines {
 public:
  explicit QuoteLines(const std::string& path) {
    lines_ = std::make_unique<data::FileManager>(lines_label(), conn_, path, errors_);
    scan_ = std::make_unique<data::FileManager>(alias_label(), conn_, path, errors_);
    lines_->set_create(false);
    scan_->set_create(false);
  }
  ~QuoteLines() {
    list_.reset();
    if (scan_->opened()) scan_->Close();
    if (lines_->opened()) lines_->Close();
  }
  bool open() {
    if (lines_->Open() != data::Level::Benign || scan_->Open() != data::Level::Benign) return false;
    list_ = std::make_unique<ui::BrowseView>(*lines_, kPageRows);
    ui::KeyRange range;
    range.components = 1;
    range.low = [](unsigned char* record) {
      reinterpret_cast<Quote_Details_Record*>(record)->Quote_Number = kQuote;
    };
    list_->AddOrder(ui::SortOrder::by_key(sales::key_of(*lines_, "Quote_Number_Key"), range));
    return list_->Reset() == data::Level::Benign;
  }
  data::FileManager& lines() { return *lines_; }
  data::FileManager& scan() { return *scan_; }
  ui::BrowseView& list() { return *list_; }

 private:
  data::ErrorManager errors_;
  storage::Connection conn_;
  std::unique_ptr<data::FileManager> lines_;
  std::unique_ptr<data::FileManager> scan_;
  std::unique_ptr<ui::BrowseView> list_;
};

std::unique_ptr<QuoteLines> open_lines(benchmark::State& state) {
  const std::string& path = lines_file();
  if (path.empty()) {
    state.SkipWithError("cannot make the file");
    return nullptr;
  }
  auto q = std::make_unique<QuoteLines>(path);
  if (!q->open()) {
    state.SkipWithError("cannot open the file");
    return nullptr;
  }
  return q;
}

constexpr int kRounds = 21;  // timed rounds per side

// A key value as the plain table keeps it: the number's four bytes, big-endian, sign bit flipped.
std::string key_of_number(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 8), static_cast<char>(u)};
  return std::string(b, 4);
}

// The reference: the same lines in a plain SQLite table, the same work done on them.
class PlainLines {
 public:
  explicit PlainLines(const std::string& path) {
    if (!open_plain_table(path, db_, insert_)) return;
    ok_ =
        sqlite3_prepare_v2(db_, "SELECT image FROM records WHERE k1 = ?1 ORDER BY k1, id", -1,
                           &by_quote_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "SELECT image FROM records WHERE k1 = ?1 ORDER BY k1, id LIMIT 12",
                           -1, &page_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "DELETE FROM records WHERE k0 = ?1", -1, &erase_, nullptr) ==
            SQLITE_OK;
    // The same lines as the engine's file, in one transaction.
    ok_ = ok_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok_ && i < g_lines + 20; ++i) {
      Quote_Details_Record line{};
      line.Quote_Detail_Transaction_ID = i + 1;
      line.Quote_Number = i < 10 ? 1 : i < 10 + g_lines ? kQuote : 3;
      store_decimal(line.SubTotal, Dec::scaled((199 + i % 5000) * (1 + i % 7), 2));
      ok_ = add(line);
    }
    ok_ = ok_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    next_id_ = g_lines + 21;
  }
  ~PlainLines() {
    for (sqlite3_stmt* s : {insert_, by_quote_, page_, erase_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  bool ok() const { return ok_; }

  // Adds a line, sums the quotation's lines, reads the first page; answers the line's number.
  int32_t add_line_and_totals(const Quote_Details_Record& model, int& count, int64_t& sum) {
    Quote_Details_Record line = model;
    line.Quote_Detail_Transaction_ID = next_id_++;
    if (!add(line)) return 0;
    count = 0;
    sum = 0;
    const std::string quote = key_of_number(kQuote);
    sqlite3_bind_blob(by_quote_, 1, quote.data(), 4, SQLITE_STATIC);
    while (sqlite3_step(by_quote_) == SQLITE_ROW) {
      Quote_Details_Record r;
      std::memcpy(&r, sqlite3_column_blob(by_quote_, 0),
                  std::min<size_t>(sizeof r, sqlite3_column_bytes(by_quote_, 0)));
      sum += Decimal<11, 2>::load(r.SubTotal).scaled();
      ++count;
    }
    sqlite3_reset(by_quote_);
    sqlite3_bind_blob(page_, 1, quote.data(), 4, SQLITE_STATIC);
    while (sqlite3_step(page_) == SQLITE_ROW) {
      page_line_.assign(static_cast<const char*>(sqlite3_column_blob(page_, 0)),
                        sqlite3_column_bytes(page_, 0));
    }
    sqlite3_reset(page_);
    return line.Quote_Detail_Transaction_ID;
  }
  bool erase(int32_t id) {
    const std::string k0 = key_of_number(id);
    sqlite3_bind_blob(erase_, 1, k0.data(), 4, SQLITE_STATIC);
    const bool done = sqlite3_step(erase_) == SQLITE_DONE;
    sqlite3_reset(erase_);
    return done;
  }

 private:
  bool add(const Quote_Details_Record& line) {
    const std::string k0 = key_of_number(line.Quote_Detail_Transaction_ID);
    const std::string k1 = key_of_number(line.Quote_Number);
    sqlite3_bind_blob(insert_, 1, &line, sizeof line, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 2, k0.data(), 4, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 3, k1.data(), 4, SQLITE_STATIC);
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return done;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* by_quote_ = nullptr;
  sqlite3_stmt* page_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  bool ok_ = false;
  int32_t next_id_ = 0;
  std::string page_line_;
};

// A line added (a discount line), the totals pass over the 1,001 lines, the list read again.
// The line is deleted again outside the timing, so every round sees 1,000 lines.
void BM_QuoteAddLineAndTotals(benchmark::State& state) {
  std::unique_ptr<QuoteLines> q = open_lines(state);
  if (!q) return;
  PlainLines plain(scratch().file("plain-lines.db"));
  if (!plain.ok()) {
    state.SkipWithError("cannot make the reference table");
    return;
  }
  const auto subtotal = *Decimal<11, 2>::parse("-12.50");
  const int id_key = sales::key_of(q->lines(), "Quote_Detail_Transaction_ID_Key");
  Quote_Details_Record model{};
  model.Quote_Number = kQuote;
  model.Item = "General discount on Quote # 2";
  model.Unit = "Discount";
  model.Qnty = 1;
  subtotal.store(model.SubTotal);
  std::vector<double> ours_ms, reference_ms;
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  // The reference's round: timed, then its line deleted again untimed.
  auto reference = [&] {
    int count = 0;
    int64_t sum = 0;
    const auto t0 = Clock::now();
    const int32_t added = plain.add_line_and_totals(model, count, sum);
    reference_ms.push_back(ms_since(t0));
    benchmark::DoNotOptimize(sum);
    return added != 0 && count == g_lines + 1 && plain.erase(added);
  };
  for (auto _ : state) {
    state.PauseTiming();
    const bool reference_first = ours_ms.size() % 2 == 1;
    if (reference_first && !reference()) {
      state.SkipWithError("the reference failed");
      return;
    }
    state.ResumeTiming();
    const auto t0 = Clock::now();
    data::FileManager& lines = q->lines();
    data::clear_record(lines.def(), lines.buffer());
    auto* line = reinterpret_cast<Quote_Details_Record*>(lines.buffer());
    line->Quote_Number = kQuote;
    line->Item = "General discount on Quote # 2";
    line->Unit = "Discount";
    line->Qnty = 1;
    subtotal.store(line->SubTotal);
    if (lines.TryInsert() != data::Level::Benign) {
      state.SkipWithError("cannot add the line");
      return;
    }
    const int32_t added = line->Quote_Detail_Transaction_ID;
    int count = 0;
    std::optional<sales::Money> sum = sales::quote_lines_subtotal(q->scan(), kQuote, &count);
    q->list().Refresh();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(q->list().selected_id());
    ours_ms.push_back(ms_since(t0));
    state.PauseTiming();
    line->Quote_Detail_Transaction_ID = added;
    if (count != g_lines + 1 || lines.TryFetch(id_key) != data::Level::Benign ||
        lines.DeleteRecord(false) != data::Level::Benign) {
      state.SkipWithError("unexpected lines");
      return;
    }
    if (!reference_first && !reference()) {
      state.SkipWithError("the reference failed");
      return;
    }
    state.ResumeTiming();
  }
  report(state, median(ours_ms), median(reference_ms), 2.0);
}
BENCHMARK(BM_QuoteAddLineAndTotals)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// The totals pass alone: every line of the quotation read and summed exactly; the reference reads
// the same lines by the same key from the plain table and sums them.
void BM_QuoteTotalsPass(benchmark::State& state) {
  std::unique_ptr<QuoteLines> q = open_lines(state);
  if (!q) return;
  PlainLines plain(scratch().file("plain-totals.db"));
  sqlite3* db = nullptr;
  sqlite3_stmt* by_quote = nullptr;
  if (!plain.ok() ||
      sqlite3_open_v2(scratch().file("plain-totals.db").c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT image FROM records WHERE k1 = ?1 ORDER BY k1, id", -1,
                         &by_quote, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    state.SkipWithError("cannot make the reference table");
    return;
  }
  const std::string quote = key_of_number(kQuote);
  int64_t sink = 0;
  compare_medians(
      state, kRounds, 2.0,
      [&] {
        std::optional<sales::Money> sum = sales::quote_lines_subtotal(q->scan(), kQuote);
        sink += sum ? sum->scaled() : 0;
      },
      [&] {
        sqlite3_bind_blob(by_quote, 1, quote.data(), 4, SQLITE_STATIC);
        int64_t sum = 0;
        while (sqlite3_step(by_quote) == SQLITE_ROW) {
          Quote_Details_Record r;
          std::memcpy(&r, sqlite3_column_blob(by_quote, 0),
                      std::min<size_t>(sizeof r, sqlite3_column_bytes(by_quote, 0)));
          sum += Decimal<11, 2>::load(r.SubTotal).scaled();
        }
        sqlite3_reset(by_quote);
        sink += sum;
      });
  benchmark::DoNotOptimize(sink);
  sqlite3_finalize(by_quote);
  sqlite3_close(db);
}
BENCHMARK(BM_QuoteTotalsPass)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The line count from "--lines=N" (taken out of the arguments) or TARNUVO_QUOTE_LINES.
void set_lines(int& argc, char** argv) {
  const char* text = std::getenv("TARNUVO_QUOTE_LINES");
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lines=", 8) == 0)
      text = argv[i] + 8;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (text) g_lines = std::clamp(std::atoi(text), 1000, 100000);
}

}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  tarnuvo::bench::set_lines(argc, argv);
  benchmark::AddCustomContext("quote_lines", std::to_string(tarnuvo::bench::g_lines));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
