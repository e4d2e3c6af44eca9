// CSV import speed: 100,000 product lines (TARNUVO_BENCH_ROWS changes the number) read from the
// file, split, converted (a price with a decimal comma, a date through "@D6") and inserted through
// the import run, one record per transaction as the import does; against plain SQLite inserting
// the same record images and key columns into a table of the same shape with the same pragmas, also
// one per transaction. The record images of the plain side are made before its clock starts.
//
// Each round runs both sides in a fresh folder, the order alternating from round to round; the
// counters are the medians of the rounds (TARNUVO_BENCH_ROUNDS, 3 by default). The folder is the
// system's temporary folder (TMPDIR): on a disk the commits' syncs dominate both sides, on a tmpfs
// (TMPDIR=/dev/shm) the work of the import itself shows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "import/csv_reader.h"
#include "import/import_run.h"
#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/data/file_manager.h"
#include "platform/data/record_text.h"

namespace tarnuvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

int env_int(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && atoi(v) > 0 ? atoi(v) : fallback;
}

const data::LabelDef& products_label() { return *dictionary::find_label("Products"); }

void write_csv(const std::string& path, int n) {
  std::ofstream out(path, std::ios::binary);
  out << "Code,Price,Item,Unit,Valid\n";
  char line[160];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line,
                  "P-%06d,\"%d,%02d\",Steel bracket M%d zinc plated,pcs,%02d/%02d/2026\n", i,
                  1 + i % 900, i % 100, 3 + i % 20, 1 + i % 28, 1 + i % 12);
    out << line;
  }
}

// Imports the file into a new Products file at `path`; answers seconds, or -1.
double import_side(const std::string& csv, const std::string& path, int n) {
  storage::Connection conn;
  data::ErrorManager errors;
  data::FileManager file(products_label(), conn, path, errors);
  if (file.Open() != data::Level::Benign) return -1;
  const auto t0 = Clock::now();
  const int32_t size = import::Open_Import_File(csv);
  std::vector<import::ImportColumn> columns = import::build_columns();
  if (size == 0 || columns.size() != 5) return -1;
  import::set_picture(columns[4], "@D6");
  std::vector<import::TargetRow> targets = import::target_rows(import::product_import());
  const std::pair<const char*, int> assigned[] = {{"Product_Code", 0},
                                                  {"Price", 1},
                                                  {"Item", 2},
                                                  {"Unit", 3},
                                                  {"PRO:SpecialPriceValidUntil", 4}};
  for (auto [name, column] : assigned)
    for (import::TargetRow& t : targets)
      if (t.FIELD == name) import::assign(t, columns[static_cast<size_t>(column)]);
  import::ImportRun run(import::product_import(), file, columns, targets, size, true);
  if (run.Start())
    while (run.Step(Clock::now() + std::chrono::milliseconds(50))) {
    }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  import::Close_Import_File();
  file.Close();
  return run.state() == import::ImportRun::State::Completed && run.added() == n ? seconds : -1;
}

struct PlainRow {
  std::string image, k0, k1;
};

// The rows the import makes, as plain SQLite stores them.
std::vector<PlainRow> plain_rows(int n) {
  const storage::FileDef& def = *products_label().file;
  std::vector<PlainRow> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    Products_Record r{};
    data::clear_record(def, reinterpret_cast<unsigned char*>(&r));
    char text[64];
    std::snprintf(text, sizeof text, "P-%06d", i);
    r.Product_ID = i;
    r.Product_Code = text;
    std::snprintf(text, sizeof text, "Steel bracket M%d zinc plated", 3 + i % 20);
    r.Item = text;
    r.UNIT = "pcs";
    store_decimal(r.UnitPrice, Dec::scaled((1 + i % 900) * 100 + i % 100, 2));
    store_date(r.SpecialPriceValidUntil, day_number(2026, 1 + i % 12, 1 + i % 28));
    const auto* image = reinterpret_cast<const unsigned char*>(&r);
    bool entry = false;
    rows.push_back({std::string(reinterpret_cast<const char*>(image), sizeof r),
                    storage::encode_key(def, 0, image, entry),
                    storage::encode_key(def, 1, image, entry)});
  }
  return rows;
}

double plain_side(const std::vector<PlainRow>& rows, const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins = nullptr;
  if (!open_plain_table(path, db, ins)) return -1;
  const auto t0 = Clock::now();
  bool ok = true;
  for (size_t i = 0; i < rows.size() && ok; ++i) {
    const PlainRow& r = rows[i];
    ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_blob(ins, 1, r.image.data(), static_cast<int>(r.image.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, r.k0.data(), static_cast<int>(r.k0.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 3, r.k1.data(), static_cast<int>(r.k1.size()), SQLITE_STATIC);
    ok = ok && sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return ok ? seconds : -1;
}

void BM_ImportProducts(benchmark::State& state) {
  const int n = env_int("TARNUVO_BENCH_ROWS", 100000);
  const int rounds = env_int("TARNUVO_BENCH_ROUNDS", 3);
  Scratch scratch("import-bench");
  const std::string csv = scratch.file("products.csv");
  write_csv(csv, n);
  const std::vector<PlainRow> rows = plain_rows(n);
  for (auto _ : state) {
    std::vector<double> imported, plain;
    for (int round = 0; round < rounds; ++round) {
      const std::string tag = std::to_string(round);
      double a = 0, b = 0;
      if (round % 2 == 0) {
        a = import_side(csv, scratch.file("Products" + tag + ".isam"), n);
        b = plain_side(rows, scratch.file("plain" + tag + ".db"));
      } else {
        b = plain_side(rows, scratch.file("plain" + tag + ".db"));
        a = import_side(csv, scratch.file("Products" + tag + ".isam"), n);
      }
      if (a <= 0 || b <= 0) {
        state.SkipWithError("a side failed");
        return;
      }
      imported.push_back(a);
      plain.push_back(b);
      storage::File::remove_file(scratch.file("Products" + tag + ".isam"));
      std::remove(scratch.file("plain" + tag + ".db").c_str());
    }
    const double ti = median(imported), tp = median(plain);
    state.SetIterationTime(ti);
    state.counters["rows"] = n;
    state.counters["import_rec_per_s"] = n / ti;
    state.counters["sqlite_rec_per_s"] = n / tp;
    report_speed(state, ti, tp, 0.5);
  }
}
BENCHMARK(BM_ImportProducts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarnuvo::bench
