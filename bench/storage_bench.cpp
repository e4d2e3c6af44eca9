// Storage engine speed.
//
// BM_Insert: 100,000 records of 1022 bytes (a product record: a descending unique int32 key and a
// text key with duplicates), one transaction per record (arg 1) or 1,000 per transaction
// (arg 1000). Each run writes the same rows twice, through the engine and through plain SQLite
// with the same table, indexes, pragmas and threading mode (a connection without its own mutex,
// as the engine opens them), the side that goes first alternating from run to run; it reports
// both sides' median rates and the ratio of their medians. TARNUVO_BENCH_ROWS changes the number
// of records.
//
// BM_ListPage: a list page on files of 1,000 and 1,000,000 records: set_at the key value in the
// middle of the file, then 30 records by next_page (mode 0) or by 30 next() calls (mode 1); the
// cost should not depend on the size of the file. Mode 2 reads pages at random key values all
// over the file: on the large file these mostly miss SQLite's page cache (the engine leaves it at
// SQLite's default, 2,000 KiB per connection, a few thousand of the million-record file's pages),
// so it shows the cost of reading pages from the operating system, not of finding the place
// (neighbouring pages come in blocks of 64 KiB through the engine's read-ahead layer).
// BM_ListPageRandomKey alternates random-key pages on both files in one loop and reports each
// one's median and their ratio (aim: at most 2). It measures two kinds of file: codes in the
// order the records were added (scattered=0: a page's records lie side by side in the table,
// the read-ahead layer's best case), and codes scattered across the table as a name key's are
// (scattered=1: a page's 30 records lie on up to 30 pages of the table).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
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
#include "platform/core/fields.h"
#include "platform/storage/isam.h"

namespace {

using namespace tarnuvo;
using namespace tarnuvo::storage;
using tarnuvo::bench::median;

#pragma pack(push, 1)
struct Product {
  int32_t id;
  CStr<51> code;
  CStr<967> description;
};
#pragma pack(pop)
static_assert(sizeof(Product) == 1022);

FileDef product_def() {
  FileDef d;
  d.label = "Products";
  d.prefix = "PRO";
  d.physical_name = "Products";
  d.record_size = sizeof(Product);
  d.fields = {{"PRO:Product_ID", FieldType::Int32, 0, 4},
              {"PRO:Product_Code", FieldType::CStr, 4, 51},
              {"PRO:Description", FieldType::CStr, 55, 967}};
  KeyDef id{"PRO:Product_ID_Key", {{0, false}}};
  id.primary = id.unique = id.optional = id.autonumber = true;
  KeyDef code{"PRO:Product_Product_Code_Key", {{1, true}}};
  code.optional = true;
  d.keys = {id, code};
  return d;
}

// Codes repeat: every code belongs to two records.
std::string code_of(int i) {
  char s[32];
  std::snprintf(s, sizeof s, "CODE-%07d", i / 2);
  return s;
}

// Record i (1..n) of a file of n: its code follows the row order, or with `scattered` a prime
// stride through the codes puts neighbours in the key far apart in the table.
void fill(Product& p, int i, int n = 0, bool scattered = false) {
  std::memset(&p, 0, sizeof p);
  p.id = i;
  p.code = code_of(scattered ? 1 + static_cast<int>((static_cast<uint64_t>(i - 1) * 7919) %
                                                    static_cast<uint64_t>(n))
                             : i);
  p.description =
      "Steel bracket, pack of ten, zinc plated, for shelving systems. Item " + std::to_string(i);
}

class Scratch {
 public:
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "isam-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

int rows() {
  const char* env = getenv("TARNUVO_BENCH_ROWS");
  return env && atoi(env) > 0 ? atoi(env) : 100000;
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Inserts n records through the engine; answers seconds, or -1 on an error.
double insert_engine(const std::string& path, int n, int batch, bool scattered = false) {
  FileDef def = product_def();
  Product p{};
  Connection conn;
  File f(def, reinterpret_cast<unsigned char*>(&p), conn, path);
  if (f.create() != kNoError || f.open() != kNoError) return -1;
  auto t0 = Clock::now();
  for (int i = 1; i <= n; ++i) {
    if (batch > 1 && i % batch == 1 && conn.begin(5000) != kNoError) return -1;
    fill(p, i, n, scattered);
    if (f.add() != kNoError) return -1;
    if (batch > 1 && (i % batch == 0 || i == n) && conn.commit() != kNoError) return -1;
  }
  return seconds_since(t0);
}

// The same rows with plain SQLite: same table, indexes and pragmas, key bytes made inline.
double insert_sqlite(const std::string& path, int n, int batch) {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins = nullptr;
  if (!tarnuvo::bench::open_plain_table(path, db, ins)) return -1;
  Product p{};
  auto t0 = Clock::now();
  bool ok = true;
  for (int i = 1; i <= n && ok; ++i) {
    if (batch > 1 && i % batch == 1) ok = sqlite3_exec(db, "BEGIN IMMEDIATE", 0, 0, 0) == SQLITE_OK;
    fill(p, i);
    uint32_t v = ~(static_cast<uint32_t>(p.id) ^ 0x80000000u);
    unsigned char k0[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                           static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::string k1(p.code.view());
    k1.append(2, '\0');
    sqlite3_bind_blob(ins, 1, &p, sizeof p, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, k0, 4, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_STATIC);
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    if (ok && batch > 1 && (i % batch == 0 || i == n))
      ok = sqlite3_exec(db, "COMMIT", 0, 0, 0) == SQLITE_OK;
  }
  double t = seconds_since(t0);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return ok ? t : -1;
}

void BM_Insert(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const int n = rows();
  std::vector<double> engine_s, plain_s;
  for (auto _ : state) {
    Scratch dir;
    const bool engine_first = engine_s.size() % 2 == 0;
    double engine = engine_first ? insert_engine(dir.file("Products.isam"), n, batch) : 0;
    double plain = insert_sqlite(dir.file("plain.db"), n, batch);
    if (!engine_first) engine = insert_engine(dir.file("Products.isam"), n, batch);
    if (plain <= 0 || engine <= 0) {
      state.SkipWithError("insert failed");
      return;
    }
    state.SetIterationTime(engine);
    engine_s.push_back(engine);
    plain_s.push_back(plain);
  }
  state.counters["engine_rec_per_s"] = n / median(engine_s);
  state.counters["sqlite_rec_per_s"] = n / median(plain_s);
  tarnuvo::bench::report(state, median(engine_s) * 1000, median(plain_s) * 1000, 1.2);
}
BENCHMARK(BM_Insert)->Arg(1)->Arg(1000)->Iterations(4)->UseManualTime()->Unit(benchmark::kSecond);

enum ListMode { kMiddlePage = 0, kNext30 = 1, kRandomPage = 2 };

// Files of n records for the list page, made once per run; `scattered`: see fill().
class ListFiles {
 public:
  explicit ListFiles(bool scattered = false) : scattered_(scattered) {}
  const std::string& get(int n) {
    auto it = paths_.find(n);
    if (it != paths_.end()) return it->second;
    std::string path = dir_.file("Products" + std::to_string(n) + ".isam");
    if (insert_engine(path, n, 1000, scattered_) < 0) path.clear();
    return paths_.emplace(n, path).first->second;
  }

 private:
  bool scattered_;
  Scratch dir_;
  std::map<int, std::string> paths_;
};

ListFiles& list_files(bool scattered) {
  static ListFiles in_order(false), apart(true);
  return scattered ? apart : in_order;
}

void BM_ListPage(benchmark::State& state) {
  ListFiles& files = list_files(false);
  const int n = tarnuvo::bench::sized(static_cast<int>(state.range(0)));
  const int mode = static_cast<int>(state.range(1));
  const std::string& path = files.get(n);
  FileDef def = product_def();
  Product p{};
  Connection conn;
  File f(def, reinterpret_cast<unsigned char*>(&p), conn, path);
  if (path.empty() || f.open(OpenMode::ReadOnly) != kNoError) {
    state.SkipWithError("cannot make the file");
    return;
  }
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(1, n);
  std::vector<std::string> page;
  int64_t records = 0;
  for (auto _ : state) {
    p.code = code_of(mode == kRandomPage ? pick(rng) : n / 2);
    f.set_at(1);
    if (mode == kNext30) {
      for (int i = 0; i < 30 && f.next() == kNoError; ++i) ++records;
    } else {
      page.clear();
      f.next_page(30, page);
      records += static_cast<int64_t>(page.size());
    }
    benchmark::DoNotOptimize(p.id);
  }
  state.counters["records_per_page"] =
      benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ListPage)
    ->ArgsProduct({{1000, 1000000}, {kMiddlePage, kNext30, kRandomPage}})
    ->ArgNames({"records", "mode"})
    ->Unit(benchmark::kMicrosecond);

// Pages at random keys on the 1,000- and the 1,000,000-record file, alternating, one read
// (set_at, 30 records by next_page) timed at a time; codes in row order or scattered.
void BM_ListPageRandomKey(benchmark::State& state) {
  ListFiles& files = list_files(state.range(0) != 0);
  const std::string& small_path = files.get(1000);
  const int large_n = tarnuvo::bench::sized(1000000);
  const std::string& large_path = files.get(large_n);
  FileDef def = product_def();
  Product small_rec{}, large_rec{};
  Connection small_conn, large_conn;
  File small(def, reinterpret_cast<unsigned char*>(&small_rec), small_conn, small_path);
  File large(def, reinterpret_cast<unsigned char*>(&large_rec), large_conn, large_path);
  if (small_path.empty() || large_path.empty() || small.open(OpenMode::ReadOnly) != kNoError ||
      large.open(OpenMode::ReadOnly) != kNoError) {
    state.SkipWithError("cannot make the files");
    return;
  }
  std::mt19937 rng(42);
  std::vector<std::string> page;
  auto read_page = [&](File& f, Product& p, int n) {
    p.code = code_of(std::uniform_int_distribution<int>(1, n)(rng));
    auto t0 = Clock::now();
    f.set_at(1);
    page.clear();
    f.next_page(30, page);
    return seconds_since(t0) * 1e6;
  };
  std::vector<double> small_us, large_us;
  for (auto _ : state) {
    if (small_us.size() % 2 == 0) {
      small_us.push_back(read_page(small, small_rec, 1000));
      large_us.push_back(read_page(large, large_rec, large_n));
    } else {
      large_us.push_back(read_page(large, large_rec, large_n));
      small_us.push_back(read_page(small, small_rec, 1000));
    }
  }
  // Ours: the page on the large file; the reference: the same page on the small one.
  tarnuvo::bench::report(state, median(large_us), median(small_us), 2.0, "us");
}
BENCHMARK(BM_ListPageRandomKey)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("scattered")
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
