// Reading ahead: pages read in blocks never hide what was written since by anyone.
#include "platform/storage/read_ahead.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::Item;
using testing::kIdKey;
using testing::make_item;
using testing::TempDir;

constexpr int kItems = 2000;  // the file is larger than a block
constexpr int kPage = 20;     // the first records lie in the first block
constexpr int kChanged = 5;

std::string four_digits(const char* prefix, int i) {
  char s[16];
  std::snprintf(s, sizeof s, "%s%04d", prefix, i);
  return s;
}

// Rewrites item kChanged's code and adds one item, on `conn`; 0 when both were written.
int write_changes(Connection& conn, const std::string& path) {
  FileDef def = testing::item_def();
  Item buf{};
  File f(def, buf.bytes(), conn, path);
  if (f.open() != kNoError) return 1;
  buf.clear();
  buf.id = kChanged;
  if (f.get(kIdKey) != kNoError) return 2;
  buf.code = "new";
  if (f.put() != kNoError) return 3;
  buf = make_item(kItems + 1, "n9999", "c9999");
  return f.add() == kNoError ? 0 : 4;
}

// Table t of 400 rows ("old0001" .. "old0400", each followed by 60 zero bytes) after 200,000
// bytes of another table: its pages lie far from the file's first page.
constexpr char kTableAfterAnother[] =
    "CREATE TABLE filler(b BLOB); INSERT INTO filler VALUES(zeroblob(200000));"
    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
    " INSERT INTO t SELECT i, printf('old%04d', i) || zeroblob(60) FROM n;";

// The first `chars` of row `id`'s v in table t; empty when there is no such row.
std::string value_in(sqlite3* db, int chars, int id) {
  sqlite3_stmt* s = nullptr;
  std::string v;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT substr(v, 1, ?2) FROM t WHERE id = ?1", -1, &s, nullptr),
            SQLITE_OK);
  sqlite3_bind_int(s, 1, id);
  sqlite3_bind_int(s, 2, chars);
  if (sqlite3_step(s) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  return v;
}

TEST(ReadAhead, APageReadAfterAnyoneWroteShowsTheWrite) {
  struct Writer {
    const char* who;
    std::function<int(Connection& readers, const std::string& path)> write;
  };
  const Writer writers[] = {
      {"another process",
       [](Connection&, const std::string& path) {
         int status = testing::run_child([&] {
           Connection conn;
           return write_changes(conn, path);
         });
         return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
       }},
      {"another connection of this process",
       [](Connection&, const std::string& path) {
         Connection conn;
         return write_changes(conn, path);
       }},
      {"the reader's own connection",
       [](Connection& readers, const std::string& path) { return write_changes(readers, path); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.who);
    TempDir dir;
    const std::string path = dir.file("Items.isam");
    FileDef def = testing::item_def();
    Item buf{};
    {
      Connection maker;
      File f(def, buf.bytes(), maker, path);
      ASSERT_EQ(f.create(), kNoError) << f.last_error();
      ASSERT_EQ(f.open(), kNoError) << f.last_error();
      ASSERT_EQ(maker.begin(5000), kNoError);
      for (int i = 1; i <= kItems; ++i) {
        buf = make_item(i, four_digits("n", i), four_digits("c", i));
        ASSERT_EQ(f.add(), kNoError) << f.last_error();
      }
      ASSERT_EQ(maker.commit(), kNoError);
    }
    // The reader starts with nothing cached, so its first page comes from the file.
    Connection conn;
    File reader(def, buf.bytes(), conn, path);
    ASSERT_EQ(reader.open(), kNoError) << reader.last_error();

    // The codes of the first records in physical order, one statement reading forward from
    // where the file begins.
    auto codes = [&] {
      std::vector<std::string> images, out;
      EXPECT_EQ(reader.set(-1), kNoError);
      EXPECT_EQ(reader.next_page(kPage, images), kNoError) << reader.last_error();
      for (const std::string& image : images) {
        Item it{};
        std::memcpy(&it, image.data(), sizeof it);
        out.emplace_back(it.code.view());
      }
      return out;
    };
    {
      File::Reading span(reader);
      std::vector<std::string> before = codes();
      ASSERT_EQ(before.size(), static_cast<size_t>(kPage));
      EXPECT_EQ(before[kChanged - 1], four_digits("c", kChanged));
    }
    ASSERT_EQ(w.write(conn, path), 0);
    for (bool in_span : {false, true}) {
      SCOPED_TRACE(in_span ? "in a read span" : "statement by statement");
      std::vector<std::string> after;
      if (in_span) {
        File::Reading span(reader);
        after = codes();
      } else {
        after = codes();
      }
      ASSERT_EQ(after.size(), static_cast<size_t>(kPage));
      EXPECT_EQ(after[kChanged - 1], "new");
      EXPECT_EQ(reader.records(), kItems + 1);
    }
  }
}

// The same below the engine, where the layer's blocks and kept inner pages are seen directly: a
// table lying between others, far from the file's first page, read forward (which fills a block
// with its pages and keeps its tree's inner pages) before another process rewrites a row and adds
// enough rows to change the tree's inner pages; the next reads must see both.
TEST(ReadAhead, ABlockHeldBeforeAnotherProcessWroteIsNeverServedAfter) {
  ASSERT_NE(read_ahead::vfs_name(), nullptr);
  TempDir dir;
  const std::string path = dir.file("plain.db");
  testing::exec_raw(path, std::string(kTableAfterAnother) +
                              "CREATE TABLE tail(b BLOB);"
                              "INSERT INTO tail VALUES(zeroblob(200000));");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, read_ahead::vfs_name()),
            SQLITE_OK);
  auto value_of = [&](int id) { return value_in(db, 7, id); };
  auto count = [&] {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &s, nullptr), SQLITE_OK);
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  };
  constexpr int kAdded = 300;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(count(), 400 + round * kAdded);  // every page of t, forward
    const std::string old_value = round == 0 ? "old0005" : "new" + std::to_string(round - 1);
    EXPECT_EQ(value_of(5), old_value);
    const std::string new_value = "new" + std::to_string(round);
    int status = testing::run_child([&] {
      testing::exec_raw(path, "UPDATE t SET v = '" + new_value +
                                  "' WHERE id = 5;"
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < " +
                                  std::to_string(kAdded) +
                                  ") INSERT INTO t(v) SELECT printf('add%04d', i) || zeroblob(60) "
                                  "FROM n;");
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(value_of(5), new_value);
    EXPECT_EQ(count(), 400 + (round + 1) * kAdded);
  }
  sqlite3_close(db);
}

// Another file of the same header stamp (change counter, page count) copied over the data file in
// place, as `cat other > file` does: the same file, other trees. The inner pages kept from before
// must not be served; the file's size and time tell it apart.
TEST(ReadAhead, AnotherFileCopiedInPlaceWithTheSameStampIsReadAfresh) {
  ASSERT_NE(read_ahead::vfs_name(), nullptr);
  TempDir dir;
  auto make = [&](const std::string& path, int first) {
    testing::exec_raw(path,
                      "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                      "WITH RECURSIVE n(i) AS (SELECT " +
                          std::to_string(first) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(first + 1999) +
                          ") INSERT INTO t SELECT i, printf('v%05d', i) || zeroblob(60) "
                          "FROM n;"
                          "CREATE TABLE filler(b BLOB);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 300) INSERT INTO filler SELECT zeroblob(1000) FROM n;");
  };
  const std::string path = dir.file("data.db"), other = dir.file("other.db");
  // Keys of the same size in both (two-byte varints), so that the stamps agree.
  make(path, 200);
  make(other, 10000);
  const std::string other_bytes = testing::read_bytes(other);
  ASSERT_EQ(testing::read_bytes(path).substr(24, 16), other_bytes.substr(24, 16));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, read_ahead::vfs_name()),
            SQLITE_OK);
  auto value_of = [&](int id) { return value_in(db, 6, id); };
  // A small page cache, emptied of t's pages by a scan of the filler table: what t's lookups
  // read after the copy comes through the layer.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 10", nullptr, nullptr, nullptr), SQLITE_OK);
  auto scan_filler = [&] {
    ASSERT_EQ(sqlite3_exec(db, "SELECT sum(length(b)) FROM filler", nullptr, nullptr, nullptr),
              SQLITE_OK);
  };
  for (int id = 200; id < 2200; id += 97) EXPECT_EQ(value_of(id), four_digits("v0", id));
  scan_filler();
  {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);  // same file
    out.write(other_bytes.data(), static_cast<std::streamsize>(other_bytes.size()));
  }
  for (int id = 10000; id < 12000; id += 97) EXPECT_EQ(value_of(id), "v" + std::to_string(id));
  sqlite3_close(db);
}

// Every row `sql` answers on `db`, each as its columns' texts joined by "|"; a failed statement
// answers its error message instead.
std::vector<std::string> rows_of(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    return {std::string("error: ") + sqlite3_errmsg(db)};
  std::vector<std::string> out;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const unsigned char* t = sqlite3_column_text(s, c);
      row += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out.push_back(row);
  }
  if (rc != SQLITE_DONE) out.push_back(std::string("error: ") + sqlite3_errmsg(db));
  sqlite3_finalize(s);
  return out;
}

void exec_on(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
}

// A file another connection put in write-ahead-log mode goes straight through the layer: read and
// written through it, it answers as through the system's own layer. In that mode a reader holds
// the file's shared lock all along and a commit lands in the log, not in the file; a checkpoint
// then copies it into the file, which no lock change announces. Nothing read before may be
// served after it.
TEST(ReadAhead, AFileInWriteAheadLogModeReadsAndWritesAsWithoutTheLayer) {
  ASSERT_NE(read_ahead::vfs_name(), nullptr);
  TempDir dir;
  const std::string path = dir.file("log.db");
  testing::exec_raw(path, std::string("PRAGMA journal_mode = WAL;") + kTableAfterAnother);
  sqlite3 *ours = nullptr, *plain = nullptr, *other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &ours, SQLITE_OPEN_READWRITE, read_ahead::vfs_name()),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(rows_of(ours, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  // Every page of t read forward, lookups through its tree, and the whole file checked.
  const std::vector<std::string> queries = {
      "SELECT count(*), sum(length(v)), max(id) FROM t",
      "SELECT id, substr(v, 1, 7) FROM t WHERE id % 37 = 5 ORDER BY id",
      "SELECT substr(v, 1, 7) FROM t WHERE id IN (5, 200, 399, 650, 1000)",
      "PRAGMA integrity_check",
  };
  auto add_rows = [](int round) {
    return "UPDATE t SET v = 'new" + std::to_string(round) +
           "' WHERE id = 5;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
           " INSERT INTO t(v) SELECT printf('add%04d', i) || zeroblob(60) FROM n;";
  };
  const std::string checkpoint = "PRAGMA wal_checkpoint(TRUNCATE);";
  struct Step {
    const char* what;
    sqlite3* writer;  // null: nothing written
    std::string sql;
    std::string row_5;  // its value and the count of rows, as every connection reads them after
  };
  const Step steps[] = {
      {"before any write", nullptr, "", "old0005|400"},
      {"another connection committed into the log", other, add_rows(0), "new0|700"},
      {"the commit copied into the file", other, checkpoint, "new0|700"},
      {"another commit copied into the file", other, add_rows(1) + checkpoint, "new1|1000"},
      {"written through the layer", ours, add_rows(2), "new2|1300"},
      {"copied into the file through the layer", ours, checkpoint, "new2|1300"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.writer) exec_on(step.writer, step.sql);
    for (const std::string& q : queries) EXPECT_EQ(rows_of(ours, q), rows_of(plain, q)) << q;
    for (sqlite3* db : {ours, plain}) {
      EXPECT_EQ(rows_of(db,
                        "SELECT substr(v, 1, 7), (SELECT count(*) FROM t) FROM t "
                        "WHERE id = 5"),
                std::vector<std::string>{step.row_5});
    }
  }
  for (sqlite3* db : {ours, plain, other}) sqlite3_close(db);
}

// A read past the end of a file, as SQLite's pager makes for a page the file does not have: the
// layer answers each page read as the system's layer does, code and bytes, a short read with
// SQLITE_IOERR_SHORT_READ and the rest of the buffer zeroed, whether the page is read alone or in
// a block read ahead that the end of the file cuts short.
TEST(ReadAhead, AReadPastTheEndIsShortAndZeroFilledAsBelow) {
  ASSERT_NE(read_ahead::vfs_name(), nullptr);
  constexpr int kPageSize = 4096;
  TempDir dir;
  const std::string path = dir.file("short.db");
  testing::exec_raw(path,
                    "PRAGMA page_size = 4096; CREATE TABLE t(b BLOB);"
                    "INSERT INTO t VALUES(zeroblob(70000));");
  // The file ends inside its last page.
  testing::write_bytes(path, testing::read_bytes(path) + std::string(1000, '\x5A'));
  const int64_t size = static_cast<int64_t>(testing::read_bytes(path).size());
  ASSERT_GT(size, 64 * 1024 + kPageSize);  // larger than a block, so one is read whole first
  sqlite3 *ours = nullptr, *plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &ours, SQLITE_OPEN_READONLY, read_ahead::vfs_name()),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Each connection in a read transaction: the file's shared lock held, as while SQLite reads.
  std::vector<sqlite3_file*> files;
  for (sqlite3* db : {ours, plain}) {
    exec_on(db, "BEGIN; SELECT count(*) FROM t;");
    sqlite3_file* file = nullptr;
    ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
    ASSERT_NE(file, nullptr);
    files.push_back(file);
  }
  ASSERT_NE(files[0]->pMethods, files[1]->pMethods);  // the layer's file, and the system's
  const int64_t pages = (size + kPageSize - 1) / kPageSize;
  int short_reads = 0;
  for (int64_t page = 0; page < pages + 2; ++page) {
    SCOPED_TRACE(page);
    const sqlite3_int64 at = page * kPageSize;
    std::string got[2];
    int rc[2];
    for (int k = 0; k < 2; ++k) {
      got[k].assign(kPageSize, '\xA5');  // what is not read must be zeroed
      rc[k] = files[k]->pMethods->xRead(files[k], got[k].data(), kPageSize, at);
    }
    EXPECT_EQ(rc[0], rc[1]);
    EXPECT_EQ(rc[0], at + kPageSize <= size ? SQLITE_OK : SQLITE_IOERR_SHORT_READ);
    EXPECT_TRUE(got[0] == got[1]);
    if (rc[0] == SQLITE_IOERR_SHORT_READ) {
      const size_t in_file = at < size ? static_cast<size_t>(size - at) : 0;
      EXPECT_EQ(got[0].find_first_not_of('\0', in_file), std::string::npos);
      ++short_reads;
    }
  }
  EXPECT_EQ(short_reads, 3);  // the page the file ends in, and two beyond it
  for (sqlite3* db : {ours, plain}) {
    exec_on(db, "COMMIT");
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace tarnuvo::storage
