// The product list over 100,000 products: the first page in code order, a page down, and the
// first page of a fuzzy search over the whole product row (score order and the >= 60 filter),
// as the Products window sets them up.
//
// BM_FuzzyGoAgainstPlainScan measures the fuzzy search against a reference side in the same
// process: a plain scan on one thread that reads the same records (in chunks of 128, physical
// order), builds the same 14-field texts, scores them with the same matcher, keeps those scoring
// 60 or more and sorts them by score (ties by code). The two sides alternate (A B, then B A,
// ...); the counters give each side's median (ours, the reference), their ratio and the aim: at
// most 0.5 on 4 cores or more, at most 1.2 on fewer (one core: `taskset -c 0`, or
// TARNUVO_THREADS=1; the list scores on the process's pool). Each side's processor time is
// printed too (cpu_ratio): on a busy machine it leaves out the time other processes held the
// core, though not what they did to its caches. Afterwards the list's whole result,
// row by row, is checked against the plain scan's and against the same list scored on its own
// thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "platform/core/casefold.h"
#include "platform/core/fuzzy.h"
#include "platform/core/work_pool.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"
#include "platform/ui/browse_view.h"

namespace tarnuvo::bench {
namespace {

const int kProducts = sized(100000);  // fewer in a smoke run
constexpr int kPageRows = 20;

constexpr const char* kSearchText =
    "PRO:Product_Code&' '&PRO:Item&' '&PRO:Description&' '&PRO:UnitPrice&' '&PRO:HideQnty&' '&"
    "PRO:HidePrice&' '&PRO:IsKit&' '&PRO:Supplier&' '&PRO:Purchase_Price&' '&PRO:Special&' '&"
    "PRO:SpecialPrice&' '&PRO:SpecialPriceValidUntil&' '&PRO:ETA&' '&PRO:Product_ID";

const char* const kNouns[] = {"bolt",  "washer", "anchor", "bracket", "hinge",  "cable",
                              "drill", "socket", "clamp",  "spacer",  "gasket", "rivet"};
const char* const kKinds[] = {"steel", "brass", "zinc", "nylon", "stainless", "galvanised"};

const data::LabelDef& products_label() { return *dictionary::find_label("Products"); }

// The products file, made once: codes in another order than the records were added.
const std::string& product_file(const Scratch& scratch) {
  static const std::string path = [&scratch] {
    std::string p = scratch.file("Products.isam");
    const storage::FileDef& def = *products_label().file;
    bool ok = make_file(def, p, kProducts, [](int i, unsigned char* r) {
      auto* pro = reinterpret_cast<Products_Record*>(r);
      const int n = static_cast<int>((static_cast<uint64_t>(i) * 7919) % kProducts);
      char text[64];
      pro->Product_ID = i + 1;
      std::snprintf(text, sizeof text, "P-%06d", n);
      pro->Product_Code = text;
      std::snprintf(text, sizeof text, "%s %s M%d", kKinds[n % 6], kNouns[n % 12], 3 + n % 20);
      pro->Item = text;
      pro->Description = std::string("Pack of ") + std::to_string(10 + n % 90) + " " +
                         kNouns[(n / 12) % 12] + "s for general use";
      store_decimal(pro->UnitPrice, Dec::scaled(100 + n % 50000, 2));
      std::memset(&pro->Supplier, ' ', sizeof pro->Supplier);
    });
    return ok ? p : std::string();
  }();
  return path;
}

Scratch& scratch() {
  static Scratch s("products-bench");
  return s;
}

// One product list: its file manager and view, as the window builds them; scoring on the
// process's pool unless `pool` says otherwise (null: on the view's thread).
class ProductList {
 public:
  explicit ProductList(const std::string& path, bool shared_pool = true, WorkPool* pool = nullptr)
      : shared_pool_(shared_pool), pool_(pool) {
    manager_ = std::make_unique<data::FileManager>(products_label(), conn_, path, errors_);
    manager_->set_create(false);
  }
  ~ProductList() {
    view_.reset();
    if (manager_->opened()) manager_->Close();
  }
  // Opens the file and shows the first page in code order.
  bool open() {
    if (manager_->Open() != data::Level::Benign) return false;
    view_ = std::make_unique<ui::BrowseView>(*manager_, kPageRows);
    if (!shared_pool_) view_->SetWorkPool(pool_);
    const int code_key = manager_->key_index("PRO:Product_Product_Code_Key");
    view_->AddOrder(ui::SortOrder::by_key(code_key));
    view_->AddFuzzyOrder("FuzzyQuery9", matcher_,
                         std::string("200-FuzzyMatch(FuzzyQuery9,") + kSearchText + ")",
                         std::string("FuzzyMatch(FuzzyQuery9,") + kSearchText + ")>=60", code_key);
    view_->Reset();
    return true;
  }
  ui::BrowseView& view() { return *view_; }

  // The product ids of the whole list, first to last.
  std::vector<int32_t> all_ids() {
    std::vector<int32_t> ids;
    view_->Top();
    if (view_->empty()) return ids;
    do
      ids.push_back(reinterpret_cast<const Products_Record*>(view_->image(view_->selected()).data())
                        ->Product_ID);
    while (view_->NextRow() == data::Level::Benign);
    return ids;
  }

 private:
  bool shared_pool_ = true;
  WorkPool* pool_ = nullptr;
  data::ErrorManager errors_;
  storage::Connection conn_;
  FuzzyMatcher matcher_;
  std::unique_ptr<data::FileManager> manager_;
  std::unique_ptr<ui::BrowseView> view_;
};

// The list open on its first page; null, with the benchmark skipped, when the file cannot be
// made or opened.
std::unique_ptr<ProductList> open_list(benchmark::State& state) {
  const std::string& path = product_file(scratch());
  if (path.empty()) {
    state.SkipWithError("cannot make the file");
    return nullptr;
  }
  auto list = std::make_unique<ProductList>(path);
  if (!list->open()) {
    state.SkipWithError("cannot open the file");
    return nullptr;
  }
  return list;
}

// Opening the list: the file, the view and the first page in code order.
void BM_ProductListFirstPage(benchmark::State& state) {
  const std::string& path = product_file(scratch());
  if (path.empty()) {
    state.SkipWithError("cannot make the file");
    return;
  }
  for (auto _ : state) {
    ProductList list(path);
    if (!list.open()) {
      state.SkipWithError("cannot open the file");
      return;
    }
    benchmark::DoNotOptimize(list.view().selected_id());
  }
}
BENCHMARK(BM_ProductListFirstPage)->Unit(benchmark::kMicrosecond);

// One page down in code order, the list open.
void BM_ProductListPageDown(benchmark::State& state) {
  std::unique_ptr<ProductList> list = open_list(state);
  if (!list) return;
  int pages = 0;
  for (auto _ : state) {
    if (++pages % 1000 == 0) {
      state.PauseTiming();
      list->view().Top();
      state.ResumeTiming();
    }
    list->view().PageDown();
    benchmark::DoNotOptimize(list->view().selected_id());
  }
}
BENCHMARK(BM_ProductListPageDown)->Unit(benchmark::kMicrosecond);

// ?FUZZYGO: scores every product and shows the first page of the best matches.
void BM_ProductListFuzzyFirstPage(benchmark::State& state) {
  std::unique_ptr<ProductList> list = open_list(state);
  if (!list) return;
  int64_t matches = 0;
  for (auto _ : state) {
    list->view().query() = "brass hinge";
    list->view().FuzzyGo();
    matches += list->view().computed_count();
    benchmark::DoNotOptimize(list->view().selected_id());
  }
  state.counters["matches"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ProductListFuzzyFirstPage)->Unit(benchmark::kMillisecond);

// The processor time this process has used, in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The products file opened by itself, for the reference side.
struct PlainReader {
  std::vector<unsigned char> record =
      std::vector<unsigned char>(products_label().file->record_size);
  storage::Connection conn;
  storage::File file{*products_label().file, record.data(), conn, product_file(scratch())};
  bool open(benchmark::State& state) {
    if (file.open(storage::OpenMode::ReadOnly) == storage::kNoError) return true;
    state.SkipWithError("cannot open the file");
    return false;
  }
};

// The reference side's text of one field, written out plainly: what the search text's "&" gives
// for it (texts without trailing blanks, numbers in their plain form, dates as day numbers).
void append_plain(const storage::FieldDef& f, const unsigned char* record, std::string& out) {
  const unsigned char* p = record + f.offset;
  switch (f.type) {
    case storage::FieldType::Str:
      out += clip(std::string_view(reinterpret_cast<const char*>(p), f.size));
      break;
    case storage::FieldType::CStr:
      out += clip(std::string_view(reinterpret_cast<const char*>(p),
                                   strnlen(reinterpret_cast<const char*>(p), f.size)));
      break;
    case storage::FieldType::Decimal:
      out += Dec::scaled(bcd::decode(p, f.size), f.scale).to_plain_string();
      break;
    case storage::FieldType::Date:
      out += std::to_string(static_cast<int64_t>(data::field_number(f, record)));
      break;
    default:
      out += std::to_string(data::field_integer(f, record));
  }
}

// The reference side: the product ids of every product scoring 60 or more, best first (ties in
// code order).
std::vector<int32_t> plain_scan(storage::File& file,
                                const std::vector<const storage::FieldDef*>& fields,
                                const FuzzyQuery& query, int code_key) {
  struct Hit {
    int score;
    std::string code;
    std::string image;
  };
  std::vector<Hit> hits;
  std::vector<std::string> images;
  std::string text;
  storage::Position at{-1, {}, 0};
  for (;;) {
    file.reset(at);
    images.clear();
    if (file.next_page(128, images) != storage::kNoError) break;
    for (std::string& image : images) {
      const auto* r = reinterpret_cast<const unsigned char*>(image.data());
      text.clear();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text += ' ';
        append_plain(*fields[i], r, text);
      }
      const int score = query.score(text);
      if (score < 60) continue;
      bool has_entry = false;
      hits.push_back(
          Hit{score, storage::encode_key(file.def(), code_key, r, has_entry), std::move(image)});
    }
    if (images.size() < 128) break;
    at = storage::Position{-1, {}, file.position().row};
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.score != b.score ? a.score > b.score : a.code < b.code;
  });
  std::vector<int32_t> ids;
  ids.reserve(hits.size());
  for (const Hit& h : hits)
    ids.push_back(reinterpret_cast<const Products_Record*>(h.image.data())->Product_ID);
  return ids;
}

void BM_FuzzyGoAgainstPlainScan(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<ProductList> list = open_list(state);
  if (!list) return;
  PlainReader reader;
  if (!reader.open(state)) return;
  storage::File& file = reader.file;
  const storage::FileDef& def = *products_label().file;
  std::vector<const storage::FieldDef*> fields;
  for (const char* name :
       {"PRO:Product_Code", "PRO:Item", "PRO:Description", "PRO:UnitPrice", "PRO:HideQnty",
        "PRO:HidePrice", "PRO:IsKit", "PRO:Supplier", "PRO:Purchase_Price", "PRO:Special",
        "PRO:SpecialPrice", "PRO:SpecialPriceValidUntil", "PRO:ETA", "PRO:Product_ID"})
    fields.push_back(&def.fields[static_cast<size_t>(data::find_field(def, name))]);
  const int key = [&] {
    for (size_t k = 0; k < def.keys.size(); ++k)
      if (def.keys[k].name == "PRO:Product_Product_Code_Key") return static_cast<int>(k);
    return 0;
  }();
  FuzzyMatcher matcher;
  const std::string query = "brass hinge";
  // Each side's time, and the processor time the process spent meanwhile (on a busy machine the
  // latter leaves out the time other processes took the core).
  std::vector<double> a, b, a_cpu, b_cpu;
  auto timed = [](std::vector<double>& wall, std::vector<double>& cpu, const auto& work) {
    const double c0 = process_cpu_ms();
    const auto t0 = Clock::now();
    work();
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu.push_back(process_cpu_ms() - c0);
  };
  auto list_side = [&] {
    timed(a, a_cpu, [&] {
      list->view().query() = query;
      list->view().FuzzyGo();
      benchmark::DoNotOptimize(list->view().selected_id());
    });
  };
  std::vector<int32_t> reference;
  auto plain_side = [&] {
    timed(b, b_cpu, [&] { reference = plain_scan(file, fields, matcher.prepare(query), key); });
  };
  for (auto _ : state) {
    if (a.size() % 2 == 0) {
      list_side();
      plain_side();
    } else {
      plain_side();
      list_side();
    }
    state.SetIterationTime(a.back() / 1000);
  }
  const int threads = WorkPool::shared().threads();
  report(state, median(a), median(b), threads >= 4 ? 0.5 : 1.2);  // the Go against the plain scan
  state.counters["threads"] = threads;
  state.counters["ours_cpu_ms"] = median(a_cpu);
  state.counters["reference_cpu_ms"] = median(b_cpu);
  state.counters["cpu_ratio"] = median(b_cpu) > 0 ? median(a_cpu) / median(b_cpu) : 0;
  // The whole result, row by row: the list's, the plain scan's and the list's scored on its own
  // thread.
  const std::vector<int32_t> ours = list->all_ids();
  ProductList serial(product_file(scratch()), false, nullptr);
  std::vector<int32_t> serial_ids;
  if (serial.open()) {
    serial.view().query() = query;
    serial.view().FuzzyGo();
    serial_ids = serial.all_ids();
  }
  state.counters["rows"] = static_cast<double>(ours.size());
  const bool same = ours == reference && ours == serial_ids;
  state.counters["same_rows"] = same ? 1 : 0;
  if (!same) state.SkipWithError("the list, the plain scan and the serial list differ");
}
// The floor of both sides: every record read once, in chunks of 128, nothing done with them.
void BM_ProductRecordsRead(benchmark::State& state) {
  PlainReader reader;
  if (!reader.open(state)) return;
  storage::File& file = reader.file;
  std::vector<std::string> images;
  for (auto _ : state) {
    storage::Position at{-1, {}, 0};
    size_t n = 0;
    for (;;) {
      file.reset(at);
      images.clear();
      if (file.next_page(128, images) != storage::kNoError) break;
      n += images.size();
      if (images.size() < 128) break;
      at = storage::Position{-1, {}, file.position().row};
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ProductRecordsRead)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FuzzyGoAgainstPlainScan)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench
