// The report manager's tree of 500 layouts, against reading the same 500 files' bytes plainly, in
// the same run (rounds alternate which side goes first; the figures are medians):
//   - the first fill (every layout read and parsed for its name and type); aim: at most 6 times
//     the plain read;
//   - a fill again after one layout changed (the others known by size and time); aim: at most 2
//     times the plain read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_items.h"
#include "platform/report/layout_tree.h"
#include "printing/shipped_layouts.h"

namespace tarnuvo::bench {
namespace {

namespace fs = std::filesystem;
constexpr int kLayouts = 500;

// Ours against the plain read, with the aim as a counter.
void compare(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& reference, double aim) {
  compare_medians(state, 9, aim, ours, reference);
}

// A folder of kLayouts layouts (the shipped ones, renamed), made once.
const fs::path& folder() {
  static const fs::path f = [] {
    fs::path p = fs::temp_directory_path() / ("tarnuvo-tree-bench-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    for (int i = 0; i < kLayouts; ++i) {
      const printing::ShippedLayout& l =
          printing::kShippedLayouts[static_cast<size_t>(i) % std::size(printing::kShippedLayouts)];
      std::string text = l.text;
      const size_t at = text.find("\"name\"");
      if (at != std::string::npos) text.insert(text.find('"', at + 7) + 1, std::to_string(i) + " ");
      std::ofstream(p / ("layout" + std::to_string(i) + ".rpt"), std::ios::binary) << text;
    }
    return p;
  }();
  // Removed when the program ends.
  static const struct Remove {
    ~Remove() {
      std::error_code ec;
      fs::remove_all(f, ec);
    }
  } remove;
  return f;
}

// The reference: every layout file's bytes, read plainly.
void read_plainly() {
  size_t total = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder())) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    total += s.str().size();
  }
  benchmark::DoNotOptimize(total);
}

report::CREPORTMANAGER tree_over_folder() {
  report::CREPORTMANAGER t;
  t.BASEFOLDER = folder().string();
  t.REPORTTYPES = {
      {"Quotations.rpt", "Quotations"}, {"Invoice", "Invoice"}, {"Project", "Project"}};
  return t;
}

void BM_FirstFill(benchmark::State& state) {
  compare(
      state,
      [] {
        report::CREPORTMANAGER t = tree_over_folder();
        t.REFRESHTREE();
        benchmark::DoNotOptimize(t.REPORTTREEQUEUE.size());
      },
      read_plainly, 6);
}
BENCHMARK(BM_FirstFill)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OneLayoutChanged(benchmark::State& state) {
  report::CREPORTMANAGER t = tree_over_folder();
  t.REFRESHTREE();
  int round = 0;
  compare(
      state,
      [&] {
        // One layout's time moves on; every other is known.
        const fs::path changed = folder() / "layout7.rpt";
        fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(++round));
        t.REFRESHTREE();
        benchmark::DoNotOptimize(t.REPORTTREEQUEUE.size());
      },
      read_plainly, 2);
}
BENCHMARK(BM_OneLayoutChanged)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench
