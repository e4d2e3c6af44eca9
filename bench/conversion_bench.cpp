// Converting data files of earlier layouts at start-up.
//
// BM_ConvertProducts: 100,000 products of record layout 1 converted to the current layout (the
// whole start-up conversion of the file: layouts probed, records read, carried forward and
// written with their keys in transactions of 1000, the old file kept and the new one swapped in)
// against plain copies of the same rows between two SQLite files, the record images read in
// order and inserted in transactions of 1000:
//   - keyed: into a table of the current layout's shape with the same indexes, the key columns
//     taken from the old file, with the durability the conversion gives the file it builds (the
//     journal in memory, no syncs until the end, then the file and its folder synced once, as
//     before the swap): like for like, the reference for the aim (at least 0.75);
//   - keyed_full_sync: the same with the data files' durability (the journal on disk, every
//     commit synced), which the conversion does not pay;
//   - bare_full_sync: into a table of images alone, without keys, every commit synced.
// Each round runs the four, the order rotating; the counters are the medians of the rounds: our
// speed as a share of each reference's (higher is better), the aim on the like-for-like one.
// The progress window runs without a presenter; its closing message goes to stderr.
// TARNUVO_BENCH_ROWS changes the number of records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/data/record_text.h"
#include "platform/storage/layout.h"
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

using tarnuvo::bench::median;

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

// Syncs the file or folder at `path`; false when it cannot.
bool sync_path(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The same rows copied with plain SQLite; seconds, or -1. `keyed`: into a table of the current
// layout's shape with its indexes, the key columns copied from the old file's; else images only.
// `synced_at_end`: the journal in memory and no syncs while copying, the file and its folder
// synced at the end; else the journal on disk and every commit synced.
double plain_copy(const std::string& from, const std::string& to, bool keyed, bool synced_at_end) {
  const storage::FileDef& def = *dictionary::find_label("Products")->file;
  const int keys = keyed ? static_cast<int>(def.keys.size()) : 0;
  std::string schema = synced_at_end ? "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; "
                                     : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; ";
  std::string insert = "INSERT INTO records(image", values = "?1";
  if (keyed) {
    schema += storage::layout::table_sql(def) + ";";
    for (int k = 0; k < keys; ++k) {
      schema += storage::layout::index_sql(def, k) + ";";
      insert += ", " + storage::layout::key_column(k);
      values += ", ?" + std::to_string(k + 2);
    }
  } else {
    schema += "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL)";
  }
  insert += ") VALUES(" + values + ")";
  sqlite3 *in = nullptr, *out = nullptr;
  sqlite3_stmt *read = nullptr, *write = nullptr;
  bool ok = sqlite3_open_v2(from.c_str(), &in, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK &&
            sqlite3_open_v2(to.c_str(), &out,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK;
  auto t0 = Clock::now();
  ok = ok && sqlite3_exec(out, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(in, "SELECT * FROM records ORDER BY id", -1, &read, nullptr) ==
           SQLITE_OK &&
       sqlite3_prepare_v2(out, insert.c_str(), -1, &write, nullptr) == SQLITE_OK &&
       sqlite3_exec(out, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Where the image and each key column lie in the old file's rows (-1: not there).
  std::vector<int> from_column(static_cast<size_t>(keys) + 1, -1);
  for (int c = 0; ok && c < sqlite3_column_count(read); ++c) {
    const std::string name = sqlite3_column_name(read, c);
    for (int k = 0; k <= keys; ++k)
      if (name == (k == 0 ? std::string("image") : storage::layout::key_column(k - 1)))
        from_column[static_cast<size_t>(k)] = c;
  }
  int n = 0;
  while (ok && sqlite3_step(read) == SQLITE_ROW) {
    for (int k = 0; k <= keys; ++k) {
      const int c = from_column[static_cast<size_t>(k)];
      if (c < 0 || sqlite3_column_type(read, c) == SQLITE_NULL)
        sqlite3_bind_null(write, k + 1);
      else
        sqlite3_bind_blob(write, k + 1, sqlite3_column_blob(read, c), sqlite3_column_bytes(read, c),
                          SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(write) == SQLITE_DONE;
    sqlite3_reset(write);
    if (ok && ++n % 1000 == 0)
      ok = sqlite3_exec(out, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ok = ok && sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_close(in);
  sqlite3_close(out);
  if (ok && synced_at_end)
    ok = sync_path(to, false) && sync_path(std::filesystem::path(to).parent_path().string(), true);
  double t = seconds_since(t0);
  return ok ? t : -1;
}

void BM_ConvertProducts(benchmark::State& state) {
  static const bool thread = (ui::begin_thread(), true);  // the progress window's thread
  (void)thread;
  const int n = rows();
  const int rounds = tarnuvo::bench::smoke_run() ? 1 : static_cast<int>(state.range(0));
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
  std::vector<double> engine, keyed, keyed_full, bare_full;
  const std::string from = (master / "Products.isam").string();
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      std::filesystem::remove_all(work);
      std::filesystem::create_directories(work);
      std::filesystem::copy_file(master / "Products.isam", work / "Products.isam");
      double e = 0, k = 0, kf = 0, bf = 0;
      // The four in turn, each round starting with the next one.
      for (int i = 0; i < 4; ++i) {
        switch ((r + i) % 4) {
          case 0:
            e = convert(work.string());
            break;
          case 1:
            k = plain_copy(from, (work / "keyed.db").string(), true, true);
            break;
          case 2:
            kf = plain_copy(from, (work / "keyed_full.db").string(), true, false);
            break;
          default:
            bf = plain_copy(from, (work / "bare_full.db").string(), false, false);
            break;
        }
      }
      if (e <= 0 || k <= 0 || kf <= 0 || bf <= 0) {
        state.SkipWithError("a copy failed");
        break;
      }
      engine.push_back(e);
      keyed.push_back(k);
      keyed_full.push_back(kf);
      bare_full.push_back(bf);
    }
    state.SetIterationTime(median(engine));
  }
  std::filesystem::remove_all(dir);
  if (engine.empty()) return;
  state.counters["records"] = n;
  // Like for like, with the aim; then the references that sync every commit, for comparison.
  tarnuvo::bench::report_speed(state, median(engine), median(keyed), 0.75, "keyed_");
  state.counters["keyed_full_sync_reference_s"] = median(keyed_full);
  state.counters["keyed_full_sync_speed_ratio"] = median(keyed_full) / median(engine);
  state.counters["bare_full_sync_reference_s"] = median(bare_full);
  state.counters["bare_full_sync_speed_ratio"] = median(bare_full) / median(engine);
}
BENCHMARK(BM_ConvertProducts)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
