// Inserting Products records through the file manager, against plain SQLite writing the same
// rows (image and key columns, the same table, indexes and pragmas) in the same run.
//
// Each benchmark writes kRecords records into a fresh data folder, once per transaction (as a
// form saves) or kBatch per transaction. "explicit" gives every record its number; "numbered"
// leaves it 0 so the file manager assigns the next one (reading the highest first).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_files.h"

namespace tarnuvo {
namespace {

constexpr int kRecords = 100000;
constexpr int kBatch = 1000;

class TempFolder {
 public:
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "tarnuvo-bench-XXXXXX").string();
    path_ = mkdtemp(t.data()) ? t : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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

void BM_FileManagerInsert(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const bool numbered = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    data::ThreadFiles files(dictionary::labels(), dictionary::relations(),
                            data::ThreadFiles::Options{folder.path()});
    data::FileManager& products = *files.file("Products");
    if (products.Open() != data::Level::Benign) {
      state.SkipWithError("cannot open Products");
      return;
    }
    state.ResumeTiming();
    for (int i = 1; i <= kRecords; ++i) {
      if (batch > 1 && i % batch == 1) products.connection().begin(10000);
      fill(products.def(), products.buffer(), i, numbered);
      if (products.TryInsert() != data::Level::Benign) {
        state.SkipWithError("insert failed");
        return;
      }
      if (batch > 1 && (i % batch == 0 || i == kRecords)) products.connection().commit();
    }
    state.PauseTiming();
    products.Close();
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainSqliteInsert(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const storage::FileDef& def = *dictionary::find_label("Products")->file;
  std::vector<unsigned char> record(def.record_size);
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    sqlite3* db = nullptr;
    sqlite3_open((folder.path() + "/Products.isam").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                 "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL,"
                 " k0 BLOB, k1 BLOB);"
                 "CREATE UNIQUE INDEX records_k0 ON records(k0) WHERE k0 IS NOT NULL;"
                 "CREATE INDEX records_k1 ON records(k1) WHERE k1 IS NOT NULL;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v3(db, "INSERT INTO records(image, k0, k1) VALUES(?1, ?2, ?3)", -1,
                       SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    state.ResumeTiming();
    for (int i = 1; i <= kRecords; ++i) {
      if (batch > 1 && i % batch == 1)
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      fill(def, record.data(), i, false);
      bool has0 = false, has1 = false;
      std::string k0 = storage::encode_key(def, 0, record.data(), has0);
      std::string k1 = storage::encode_key(def, 1, record.data(), has1);
      sqlite3_bind_blob(insert, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
      }
      sqlite3_reset(insert);
      if (batch > 1 && (i % batch == 0 || i == kRecords))
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.PauseTiming();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: records per transaction; 1 = the file manager numbers the records.
BENCHMARK(BM_PlainSqliteInsert)
    ->ArgNames({"batch"})
    ->Arg(1)
    ->Arg(kBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_FileManagerInsert)
    ->ArgNames({"batch", "numbered"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({kBatch, 0})
    ->Args({kBatch, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tarnuvo
