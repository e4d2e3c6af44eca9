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
  testing::exec_raw(path,
                    "CREATE TABLE filler(b BLOB); INSERT INTO filler VALUES(zeroblob(200000));"
                    "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                    " INSERT INTO t SELECT i, printf('old%04d', i) || zeroblob(60) FROM n;"
                    "CREATE TABLE tail(b BLOB); INSERT INTO tail VALUES(zeroblob(200000));");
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
    testing::exec_raw(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                            "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
                                " UNION ALL SELECT i + 1 FROM n WHERE i < " +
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

}  // namespace
}  // namespace tarnuvo::storage
