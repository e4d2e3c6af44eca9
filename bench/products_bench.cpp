// The product list over 100,000 products: the first page in code order, a page down, and the
// first page of a fuzzy search over the whole product row (score order and the >= 60 filter),
// as the Products window sets them up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "platform/core/fuzzy.h"
#include "platform/data/file_manager.h"
#include "platform/ui/browse_view.h"

namespace tarnuvo::bench {
namespace {

constexpr int kProducts = 100000;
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

// One product list: its file manager and view, as the window builds them.
class ProductList {
 public:
  explicit ProductList(const std::string& path) {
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
    const int code_key = manager_->key_index("PRO:Product_Product_Code_Key");
    view_->AddOrder(ui::SortOrder::by_key(code_key));
    view_->AddFuzzyOrder("FuzzyQuery9", matcher_,
                         std::string("200-FuzzyMatch(FuzzyQuery9,") + kSearchText + ")",
                         std::string("FuzzyMatch(FuzzyQuery9,") + kSearchText + ")>=60", code_key);
    view_->Reset();
    return true;
  }
  ui::BrowseView& view() { return *view_; }

 private:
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

}  // namespace
}  // namespace tarnuvo::bench
