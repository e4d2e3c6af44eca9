// Converting data files of earlier layouts at start-up.
//
// BM_ConvertProducts: 100,000 products of record layout 1 converted to the current layout (the
// whole start-up conversion of the file: layouts probed, records read, carried forward and
// written with their keys in transactions of 1000, the old file kept and the new one swapped in)
// against a plain copy of the same rows between two SQLite files (the record images read in
// order and inserted into a table without keys, in transactions of 1000, the same pragmas).
// Each round runs both, the order alternating; the counters are the medians of the rounds.
// The progress window runs without a presenter; its closing message goes to stderr.
// TARNUVO_BENCH_ROWS changes the number of records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"

namespace {

using namespace tarnuvo;
using Clock = std::chrono::steady_clock;

int rows() {
  const char* env = getenv("TARNUVO_BENCH_ROWS");
  return env && atoi(env) > 0 ? atoi(env) : 100000;
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A layout-1 products file of n records.
bool make_products(const std::string& folder, int n) {
  const storage::FileDef& def = *import::Find_Layout("PRODUCTSVER1");
  std::string error;
  int code = import::Write_Layout_Records(
      def, folder, n,
      [&](int64_t i, unsigned char* r, storage::File&) {
        char code_text[32];
        std::snprintf(code_text, sizeof code_text, "CODE-%07lld", static_cast<long long>(i / 2));
        data::set_field_text(def, r, "PRODUCT_ID", std::to_string(i + 1));
        data::set_field_text(def, r, "PRODUCT_CODE", code_text);
        data::set_field_text(def, r, "SUPPLIER", "Northern Hardware Ltd");
        data::set_field_text(def, r, "ITEM", "Steel bracket " + std::to_string(i));
        data::set_field_text(def, r, "UNIT", "pcs");
        data::set_field_text(def, r, "DESCRIPTION",
                             "Steel bracket, pack of ten, zinc plated, for shelving systems.");
        data::set_field_text(def, r, "UNITPRICE", "12.50");
      },
      error);
  if (code != storage::kNoError) std::fprintf(stderr, "cannot write: %s\n", error.c_str());
  return code == storage::kNoError;
}

// The start-up conversion of the products file in `folder`; seconds, or -1.
double convert(const std::string& folder) {
  auto t0 = Clock::now();
  import::FileUnderConversion file;
  if (!import::Prepare_Conversion("Products", {}, folder, file)) return -1;
  if (import::Convert_File(file) != 0) return -1;
  return seconds_since(t0);
}

// The same rows copied with plain SQLite; seconds, or -1.
double plain_copy(const std::string& from, const std::string& to) {
  sqlite3 *in = nullptr, *out = nullptr;
  sqlite3_stmt *read = nullptr, *write = nullptr;
  bool ok = sqlite3_open_v2(from.c_str(), &in, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_open_v2(to.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK;
  auto t0 = Clock::now();
  ok = ok &&
       sqlite3_exec(out,
                    "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; CREATE TABLE "
                    "records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL)",
                    nullptr, nullptr, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(in, "SELECT image FROM records ORDER BY id", -1, &read, nullptr) ==
           SQLITE_OK &&
       sqlite3_prepare_v2(out, "INSERT INTO records(image) VALUES(?1)", -1, &write, nullptr) ==
           SQLITE_OK &&
       sqlite3_exec(out, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  int n = 0;
  while (ok && sqlite3_step(read) == SQLITE_ROW) {
    sqlite3_bind_blob(write, 1, sqlite3_column_blob(read, 0), sqlite3_column_bytes(read, 0),
                      SQLITE_TRANSIENT);
    ok = sqlite3_step(write) == SQLITE_DONE;
    sqlite3_reset(write);
    if (ok && ++n % 1000 == 0)
      ok = sqlite3_exec(out, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ok = ok && sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  double t = seconds_since(t0);
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_close(in);
  sqlite3_close(out);
  return ok ? t : -1;
}

void BM_ConvertProducts(benchmark::State& state) {
  static const bool thread = (ui::begin_thread(), true);  // the progress window's thread
  (void)thread;
  const int n = rows();
  const int rounds = static_cast<int>(state.range(0));
  std::string tmpl = (std::filesystem::temp_directory_path() / "conv-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path master = dir / "master", work = dir / "work";
  std::filesystem::create_directories(master);
  if (!make_products(master.string(), n)) {
    state.SkipWithError("cannot make the products file");
    return;
  }
  std::vector<double> engine, plain;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      std::filesystem::remove_all(work);
      std::filesystem::create_directories(work);
      std::filesystem::copy_file(master / "Products.isam", work / "Products.isam");
      double e = 0, p = 0;
      if (r % 2 == 0) {
        e = convert(work.string());
        p = plain_copy((master / "Products.isam").string(), (work / "plain.db").string());
      } else {
        p = plain_copy((master / "Products.isam").string(), (work / "plain.db").string());
        e = convert(work.string());
      }
      if (e <= 0 || p <= 0) {
        state.SkipWithError("a copy failed");
        break;
      }
      engine.push_back(e);
      plain.push_back(p);
    }
    state.SetIterationTime(median(engine));
  }
  std::filesystem::remove_all(dir);
  if (engine.empty()) return;
  state.counters["conversion_rec_per_s"] = n / median(engine);
  state.counters["plain_copy_rec_per_s"] = n / median(plain);
  state.counters["conversion_over_plain_rate"] = median(plain) / median(engine);
}
BENCHMARK(BM_ConvertProducts)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
