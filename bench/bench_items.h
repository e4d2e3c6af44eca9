// What the benchmarks share: a scratch folder, the Items file of n records, a file builder that
// adds records in transactions of 10,000, the median of interleaved timings, the report of a
// comparison (ours, the reference, their ratio and the aim) and the smoke run's sizes.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/storage/isam.h"

namespace tarnuvo::bench {

// Items: ITM:ID int32, ITM:Name cstr(36); keys on the id (unique) and the name (duplicates).
inline storage::FileDef item_def() {
  storage::FileDef d;
  d.label = "Items";
  d.prefix = "ITM";
  d.physical_name = "Items";
  d.record_size = 40;
  d.fields = {{"ITM:ID", storage::FieldType::Int32, 0, 4},
              {"ITM:Name", storage::FieldType::CStr, 4, 36}};
  storage::KeyDef id{"ITM:ID_Key", {{0, true}}};
  id.primary = id.unique = true;
  storage::KeyDef name{"ITM:Name_Key", {{1, true}}};
  name.optional = true;
  d.keys = {id, name};
  return d;
}

// A temporary folder, removed with everything in it when the object goes.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// Adds `n` records made by `fill`, 10,000 per transaction; false on any failure.
template <typename Fill>
bool make_file(const storage::FileDef& def, const std::string& path, int n, Fill fill) {
  std::vector<unsigned char> record(def.record_size);
  storage::Connection conn;
  storage::File f(def, record.data(), conn, path);
  if (f.create() != storage::kNoError || f.open() != storage::kNoError) return false;
  for (int i = 0; i < n;) {
    if (conn.begin(10000) != storage::kNoError) return false;
    for (int j = 0; j < 10000 && i < n; ++j, ++i) {
      std::memset(record.data(), 0, record.size());
      fill(i, record.data());
      if (f.add() != storage::kNoError) return false;
    }
    if (conn.commit() != storage::kNoError) return false;
  }
  return true;
}

// An Items file of n records at `path`, the names in another order than the records were added.
inline bool make_item_file(const std::string& path, int n) {
  const uint64_t stride = 7919;  // a prime: i * stride mod n visits every name once
  return make_file(item_def(), path, n, [n, stride](int i, unsigned char* r) {
    int32_t id = i + 1;
    std::memcpy(r, &id, 4);
    std::snprintf(reinterpret_cast<char*>(r + 4), 36, "Item %07llu",
                  static_cast<unsigned long long>((static_cast<uint64_t>(i) * stride) %
                                                  static_cast<uint64_t>(n)));
  });
}

// The plain SQLite side of a comparison: a database at `path` with the engine's table shape for a
// file of two keys (k0 unique, k1 with duplicates) and its pragmas, and the statement inserting
// (image, k0, k1). False, with nothing left open, on failure.
inline bool open_plain_table(const std::string& path, sqlite3*& db, sqlite3_stmt*& insert) {
  db = nullptr;
  insert = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr)) {
    sqlite3_close(db);
    return false;
  }
  const char* schema =
      "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
      "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL, k0 BLOB, "
      "k1 BLOB);"
      "CREATE UNIQUE INDEX records_k0 ON records(k0) WHERE k0 IS NOT NULL;"
      "CREATE INDEX records_k1 ON records(k1) WHERE k1 IS NOT NULL;";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) ||
      sqlite3_prepare_v2(db, "INSERT INTO records(image, k0, k1) VALUES(?1, ?2, ?3)", -1, &insert,
                         nullptr)) {
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  return true;
}

// The median of a side's timings (0 for none).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A smoke run (TARNUVO_BENCH_SMOKE set, as the test suite runs every benchmark program once):
// every size is cut to at most 2,000 records, so the run only shows that each benchmark ends.
inline bool smoke_run() {
  const char* v = getenv("TARNUVO_BENCH_SMOKE");
  return v != nullptr && *v != '\0' && *v != '0';
}
inline int sized(int n) { return smoke_run() ? std::min(n, 2000) : n; }
inline int64_t sized(int64_t n) { return smoke_run() ? std::min<int64_t>(n, 2000) : n; }

// Reports one comparison as counters: ours, the reference (medians, in `unit`), ours over the
// reference and the aim that ratio is held to (a ceiling: lower is better).
inline void report(benchmark::State& state, double ours, double reference, double aim,
                   const std::string& unit = "ms") {
  state.counters["ours_" + unit] = ours;
  state.counters["reference_" + unit] = reference;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
  state.counters["aim_at_most"] = aim;
}

// The same for a rate where higher is better (our speed as a share of the reference's): the
// ratio is reference time over our time and the aim a floor.
inline void report_speed(benchmark::State& state, double ours_s, double reference_s, double aim,
                         const std::string& prefix = "") {
  state.counters[prefix + "ours_s"] = ours_s;
  state.counters[prefix + "reference_s"] = reference_s;
  state.counters[prefix + "speed_ratio"] = ours_s > 0 ? reference_s / ours_s : 0;
  state.counters[prefix + "aim_at_least"] = aim;
}

// Times `ours` and `reference` over `rounds` rounds (one in a smoke run), alternating which runs
// first, and reports their medians in milliseconds against `aim` (a ceiling on the ratio).
inline void compare_medians(benchmark::State& state, int rounds, double aim,
                            const std::function<void()>& ours,
                            const std::function<void()>& reference) {
  std::vector<double> a, b;
  auto time = [](const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    for (int r = 0; r < (smoke_run() ? 1 : rounds); ++r) {
      if (r % 2 == 0) {
        a.push_back(time(ours));
        b.push_back(time(reference));
      } else {
        b.push_back(time(reference));
        a.push_back(time(ours));
      }
    }
  }
  report(state, median(a), median(b), aim);
}

}  // namespace tarnuvo::bench
