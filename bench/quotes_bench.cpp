// A quotation of 1,000 lines: adding one line and seeing the new totals, as the quotation form
// does it (the line written, the totals pass over every line of the quotation, the lines list
// read again on its page), and the totals pass alone.
//
// The number of lines, 1,000 to 100,000, comes from `--lines=N` on the command line or from
// TARNUVO_QUOTE_LINES, to show how the costs grow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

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

// A line added (a discount line), the totals pass over the 1,001 lines, the list read again.
// The line is deleted again outside the timing, so every round sees 1,000 lines.
void BM_QuoteAddLineAndTotals(benchmark::State& state) {
  std::unique_ptr<QuoteLines> q = open_lines(state);
  if (!q) return;
  const auto subtotal = *Decimal<11, 2>::parse("-12.50");
  const int id_key = sales::key_of(q->lines(), "Quote_Detail_Transaction_ID_Key");
  for (auto _ : state) {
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
    state.PauseTiming();
    line->Quote_Detail_Transaction_ID = added;
    if (count != g_lines + 1 || lines.TryFetch(id_key) != data::Level::Benign ||
        lines.DeleteRecord(false) != data::Level::Benign) {
      state.SkipWithError("unexpected lines");
      return;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QuoteAddLineAndTotals)->Unit(benchmark::kMillisecond);

// The totals pass alone: every line of the quotation read and summed exactly.
void BM_QuoteTotalsPass(benchmark::State& state) {
  std::unique_ptr<QuoteLines> q = open_lines(state);
  if (!q) return;
  for (auto _ : state) {
    std::optional<sales::Money> sum = sales::quote_lines_subtotal(q->scan(), kQuote);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_QuoteTotalsPass)->Unit(benchmark::kMillisecond);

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
