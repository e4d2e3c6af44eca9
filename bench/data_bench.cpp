// Inserting Products records through the file manager, against plain SQLite writing the same
// rows (image and key columns, the same table, indexes, pragmas and threading mode: a connection
// without its own mutex, as the engine opens them) in the same run.
//
// Each round writes the records into a fresh data folder on each side, the side that goes first
// alternating from round to round; the counters are the medians of the rounds, ours over the
// reference and the aim. Arguments: records per transaction (1, as a form saves: 1,000 records
// in all; or 1,000: 100,000 records in all) and whether the file manager numbers the records
// (0: every record carries its number; 1: it is left 0 and the file manager gives the next one).
// The reference always writes the numbers itself. TARNUVO_BENCH_ROUNDS changes the rounds (5),
// TARNUVO_BENCH_ROWS the records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_files.h"

namespace tarnuvo {
namespace {

using Clock = std::chrono::steady_clock;

int rounds() {
  const char* env = getenv("TARNUVO_BENCH_ROUNDS");
  return env && atoi(env) > 0 ? atoi(env) : 5;
}

// Fills record `i` of Products into `record`.
void fill(const storage::FileDef& def, unsigned char* record, int i, bool numbered) {
  data::clear_record(def, record);
  const std::string n = std::to_string(i);
  data::set_field_text(def, record, "PRO:Product_ID", numbered ? "0" : n);
  data::set_field_text(def, record, "PRO:Product_Code", "P-" + std::to_string(i % 5000));
  data::set_field_text(def, record, "PRO:Supplier", "Supplier " + std::to_string(i % 97));
  data::set_field_text(def, record, "PRO:Item", "Item number " + n);
  data::set_field_text(def, record, "PRO:UNIT", "pcs");
  data::set_field_text(def, record, "PRO:Description", "A product used for measuring inserts");
  data::set_field_text(def, record, "PRO:UnitPrice", std::to_string(i % 1000) + ".95");
  data::set_field_text(def, record, "PRO:Purchase_Price", std::to_string(i % 800) + ".10");
}

// Our side: `n` records through the file manager; seconds, or -1 on a failure.
double insert_ours(const std::string& folder, int n, int batch, bool numbered) {
  data::ThreadFiles files(dictionary::labels(), dictionary::relations(),
                          data::ThreadFiles::Options{folder});
  data::FileManager& products = *files.file("Products");
  if (products.Open() != data::Level::Benign) return -1;
  const auto t0 = Clock::now();
  bool ok = true;
  for (int i = 1; i <= n && ok; ++i) {
    if (batch > 1 && i % batch == 1) ok = products.connection().begin(10000) == storage::kNoError;
    fill(products.def(), products.buffer(), i, numbered);
    ok = ok && products.TryInsert() == data::Level::Benign;
    if (ok && batch > 1 && (i % batch == 0 || i == n))
      ok = products.connection().commit() == storage::kNoError;
  }
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  products.Close();
  return ok ? t : -1;
}

// The reference: the same rows with plain SQLite; seconds, or -1 on a failure.
double insert_reference(const std::string& path, int n, int batch) {
  const storage::FileDef& def = *dictionary::find_label("Products")->file;
  std::vector<unsigned char> record(def.record_size);
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  if (!bench::open_plain_table(path, db, insert)) return -1;
  const auto t0 = Clock::now();
  bool ok = true;
  for (int i = 1; i <= n && ok; ++i) {
    if (batch > 1 && i % batch == 1)
      ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    fill(def, record.data(), i, false);
    bool has0 = false, has1 = false;
    std::string k0 = storage::encode_key(def, 0, record.data(), has0);
    std::string k1 = storage::encode_key(def, 1, record.data(), has1);
    sqlite3_bind_blob(insert, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_STATIC);
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    if (ok && batch > 1 && (i % batch == 0 || i == n))
      ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ok ? t : -1;
}

void BM_Insert(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const bool numbered = state.range(1) != 0;
  const char* rows = getenv("TARNUVO_BENCH_ROWS");
  const int n = rows && atoi(rows) > 0 ? atoi(rows)
                : bench::smoke_run()   ? 100
                : batch > 1            ? 100000
                                       : 1000;
  std::vector<double> ours, reference;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      bench::Scratch folder("tarnuvo-data-bench");
      const std::string plain = folder.file("plain.db");
      double a = 0, b = 0;
      if (r % 2 == 0) {
        a = insert_ours(folder.path(), n, batch, numbered);
        b = insert_reference(plain, n, batch);
      } else {
        b = insert_reference(plain, n, batch);
        a = insert_ours(folder.path(), n, batch, numbered);
      }
      if (a <= 0 || b <= 0) {
        state.SkipWithError("an insert failed");
        return;
      }
      ours.push_back(a);
      reference.push_back(b);
    }
    state.SetIterationTime(bench::median(ours));
  }
  state.counters["records"] = n;
  bench::report(state, bench::median(ours) * 1000, bench::median(reference) * 1000, 1.2);
}
BENCHMARK(BM_Insert)
    ->ArgNames({"batch", "numbered"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace tarnuvo
