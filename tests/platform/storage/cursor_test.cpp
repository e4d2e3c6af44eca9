// Reading positions: keyed seeks that survive writes, set_at, get, positions, pages, BLOBs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::Item;
using testing::kCodeKey;
using testing::kIdKey;
using testing::kNameKey;
using testing::kPriceKey;
using testing::make_item;
using testing::TempDir;

// Each test starts from a newly created, open, empty data file in its own temporary directory. The
// file reads into and writes from the bytes of buf. Assigning buf therefore sets the image that
// add and put store, and every successful read overwrites buf.
class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(file.create(), kNoError) << file.last_error();
    ASSERT_EQ(file.open(), kNoError) << file.last_error();
  }
  // Adds items with these ids, named "n<id>" with three digits.
  void add_ids(std::initializer_list<int> ids) {
    // A failed add stops only this helper, since a fatal gtest assertion returns only from the
    // function it is in; the calling test carries on.
    for (int id : ids) {
      buf = make_item(id, name_of(id));
      ASSERT_EQ(file.add(), kNoError) << file.last_error();
    }
  }
  // The three-digit padding makes name order follow id order for ids below 1000; for example, 5
  // gives "n005", which sorts before "n010".
  static std::string name_of(int id) {
    char s[8];
    std::snprintf(s, sizeof s, "n%03d", id);
    return s;
  }

  TempDir dir;
  FileDef def = testing::item_def();
  Item buf{};
  Connection conn;
  // Declared after def, buf and conn, so those members are constructed first, as the File
  // constructor takes them.
  File file{def, buf.bytes(), conn, dir.file("Items.isam")};
};

TEST_F(Cursor, IterationSurvivesInsertsAndDeletesAroundThePosition) {
  add_ids({10, 20, 30, 40, 50, 60});
  // A second station, on its own connection, changes the file while we read.
  Item other_buf{};
  Connection other_conn;
  // Opened, not created, on the same path through a separate Connection, so its changes come from
  // outside file's connection.
  File other(def, other_buf.bytes(), other_conn, dir.file("Items.isam"));
  ASSERT_EQ(other.open(), kNoError);

  std::vector<int32_t> seen;
  ASSERT_EQ(file.set(kNameKey), kNoError);
  while (file.next() == kNoError) {
    seen.push_back(buf.id);
    if (buf.id == 30) {
      ASSERT_EQ(file.erase(), kNoError);  // the current record goes
      // add overwrites buf, so record 30 is kept and put back afterwards; otherwise buf would hold
      // 45 when the id checks below run.
      Item keep = buf;
      buf = make_item(25, name_of(25));  // before the position: not seen
      ASSERT_EQ(file.add(), kNoError);
      buf = make_item(45, name_of(45));  // after it: seen
      ASSERT_EQ(file.add(), kNoError);
      buf = keep;
    }
    if (buf.id == 40) {
      // Only the name is set: get(kNameKey) finds the record by its name, n050, which is the
      // record file would read next.
      other_buf.name = name_of(50);
      ASSERT_EQ(other.get(kNameKey), kNoError);
      ASSERT_EQ(other.erase(), kNoError);  // the next record goes
      other_buf = make_item(55, name_of(55));
      ASSERT_EQ(other.add(), kNoError);
    }
  }
  // Traced: 25 sorts before the erased 30 and is never reached, 45 sorts after it and is read, 50
  // disappears before it is reached, and 55 is read in its place.
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30, 40, 45, 55, 60}));
  EXPECT_EQ(file.next(), kRecordNotAvailable);

  // And backwards, deleting each record as it is read.
  seen.clear();
  // The file now holds 10, 20, 25, 40, 45, 55, 60; erasing each current record must not stop
  // previous() from reaching the next one.
  ASSERT_EQ(file.set(kIdKey), kNoError);  // descending: previous() reads the smallest id first
  while (file.previous() == kNoError) {
    seen.push_back(buf.id);
    ASSERT_EQ(file.erase(), kNoError);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 25, 40, 45, 55, 60}));
  EXPECT_EQ(file.records(), 0);
}

// set_at places the cursor between key values without reading: next() reads the first entry at or
// after the value, and previous() reads the last one before it.
TEST_F(Cursor, SetAtPositionsBetweenValuesInBothDirections) {
  add_ids({10, 20, 30});
  struct Case {
    const char* name;
    int next_id;  // 0: none
    int previous_id;
  };
  // With n010, n020 and n030 on file: "n015" falls between 10 and 20, "N015" matches it because
  // the name key ignores case, "a" sorts before everything, and "n999" sorts after everything. An
  // id of 0 means that end has nothing to read.
  const Case cases[] = {
      {"n020", 20, 10}, {"n015", 20, 10}, {"N015", 20, 10}, {"a", 10, 0}, {"n999", 0, 30}};
  for (const Case& c : cases) {
    buf.clear();
    buf.name = c.name;
    ASSERT_EQ(file.set_at(kNameKey), kNoError);
    if (c.next_id) {
      ASSERT_EQ(file.next(), kNoError) << c.name;
      EXPECT_EQ(buf.id, c.next_id) << c.name;
    } else {
      EXPECT_EQ(file.next(), kRecordNotAvailable) << c.name;
    }
    // The previous read replaced buf, so the search value is written again before the second
    // set_at.
    buf.clear();
    buf.name = c.name;
    ASSERT_EQ(file.set_at(kNameKey), kNoError);
    if (c.previous_id) {
      ASSERT_EQ(file.previous(), kNoError) << c.name;
      EXPECT_EQ(buf.id, c.previous_id) << c.name;
    } else {
      EXPECT_EQ(file.previous(), kRecordNotAvailable) << c.name;
    }
  }
  // A descending key: set_at a value in the middle reads downwards.
  buf.clear();
  // In the reading order of the descending id key, 25 lies between 30 and 20, so next() reads 20.
  buf.id = 25;
  ASSERT_EQ(file.set_at(kIdKey), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 20);
}

TEST_F(Cursor, GetIsAnExactMatchAndNextContinuesAfterIt) {
  add_ids({10, 20, 30});
  buf = make_item(0, "N020");  // the name key is case-insensitive
  ASSERT_EQ(file.get(kNameKey), kNoError);
  EXPECT_EQ(buf.id, 20);
  // After an exact get, next() continues in the order of the key get used, here name order.
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 30);

  buf = make_item(0, "n02");  // a prefix is not a match
  EXPECT_EQ(file.get(kNameKey), kRecordNotFound);
  buf = make_item(0, "");  // an optional key has no entry for empty values
  EXPECT_EQ(file.get(kNameKey), kRecordNotFound);
  buf = make_item(30, "");
  ASSERT_EQ(file.get(kIdKey), kNoError);
  EXPECT_EQ(buf.name.view(), "n030");
}

TEST_F(Cursor, PositionResetAndRegetRestoreTheReadingPoint) {
  add_ids({10, 20, 30, 40});
  ASSERT_EQ(file.set(kNameKey), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  // The saved Position holds the key value and record number, which the later test also compares.
  Position at20 = file.position();
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 30);

  // reset returns to the saved point without reading, so next() reads the record after 20; reget
  // reads record 20 itself into buf and moves there.
  ASSERT_EQ(file.reset(at20), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 30);

  buf.clear();
  ASSERT_EQ(file.reget(at20), kNoError);
  EXPECT_EQ(buf.id, 20);
  ASSERT_EQ(file.previous(), kNoError);
  EXPECT_EQ(buf.id, 10);

  // A saved set_at position and a saved start position.
  buf.clear();
  buf.name = "n025";
  ASSERT_EQ(file.set_at(kNameKey), kNoError);
  // at25 lies between n020 and n030 under the name key.
  Position at25 = file.position();
  ASSERT_EQ(file.set(kPriceKey), kNoError);
  Position start = file.position();
  // The last set was on the price key, yet resetting to at25 brings back name order, so next()
  // reads 30.
  ASSERT_EQ(file.reset(at25), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 30);
  ASSERT_EQ(file.reset(start), kNoError);
  ASSERT_EQ(file.next(), kNoError);
  EXPECT_EQ(buf.id, 10);  // all prices 0: then by name

  // Erases record 10, the current one; the position taken after the erase cannot be read again.
  ASSERT_EQ(file.erase(), kNoError);
  Position gone = file.position();
  EXPECT_EQ(file.reget(gone), kRecordNotFound);
}

TEST_F(Cursor, NextPageReadsAPageAndTheNextOneContinues) {
  for (int i = 1; i <= 25; ++i) {
    buf = make_item(i, name_of(i));
    // blob(0) is stored with the record by the add that follows.
    file.blob(0) = "note " + std::to_string(i);
    ASSERT_EQ(file.add(), kNoError);
  }
  ASSERT_EQ(file.set(kIdKey), kNoError);
  std::vector<std::string> page;
  std::vector<size_t> sizes;
  while (file.next_page(10, page) == kNoError) sizes.push_back(page.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{10, 20, 25}));
  Item first, last;
  std::memcpy(&first, page.front().data(), sizeof first);
  std::memcpy(&last, page.back().data(), sizeof last);
  // The descending id key reads 25 first and 1 last.
  EXPECT_EQ(first.id, 25);
  EXPECT_EQ(last.id, 1);
  // The last record read is the current one, with its BLOB.
  EXPECT_EQ(buf.id, 1);
  EXPECT_EQ(file.blob(0), "note 1");
  // On this key, previous() steps back from record 1 toward larger ids.
  ASSERT_EQ(file.previous(), kNoError);
  EXPECT_EQ(buf.id, 2);
}

// A page backwards reads what as many previous() calls read, from every kind of position, in
// every order, and leaves the file where they leave it; a damaged record is stepped over.
TEST_F(Cursor, PreviousPageReadsWhatPreviousReadsOneByOne) {
  add_ids({5, 3, 9, 1, 7, 2, 8});
  // Replaces one stored image with two bytes, so it no longer has the record length.
  testing::exec_raw(file.path(), "UPDATE records SET image = x'0102' WHERE id = 4");  // id 1
  struct Start {
    const char* what;
    int key;
    int set_at_id;  // 0: set(key) (from the end)
    bool after_get;
  };
  // Key -1 reads in physical order, as with set(-1). A nonzero set_at_id seeks that id's name,
  // with get when after_get is set and set_at otherwise.
  const Start starts[] = {{"the end, by id", kIdKey, 0, false},
                          {"the end, by name", kNameKey, 0, false},
                          {"physical order", -1, 0, false},
                          {"a key value", kNameKey, 8, false},
                          {"a record read", kNameKey, 7, true}};
  for (const Start& st : starts) {
    SCOPED_TRACE(st.what);
    // Fatal assertions here return only from the lambda. Both passes call place, so they start
    // from the same point.
    auto place = [&] {
      if (st.set_at_id == 0) {
        ASSERT_EQ(file.set(st.key), kNoError);
        return;
      }
      buf = make_item(st.set_at_id, name_of(st.set_at_id));
      ASSERT_EQ(st.after_get ? file.get(st.key) : file.set_at(st.key), kNoError);
    };
    place();
    using Read = std::tuple<int32_t, int64_t, std::string>;  // id, record number, key value
    std::vector<Read> one_by_one;
    while (file.previous() == kNoError)
      one_by_one.emplace_back(buf.id, file.position().row, file.position().key_value);
    const Position end_one_by_one = file.position();
    place();
    std::vector<Read> paged;
    std::vector<File::PageRow> page;
    // The comma operator empties page before each call, so page holds only that call's rows, at
    // most two.
    while (page.clear(), file.previous_page(2, page) == kNoError) {
      for (const File::PageRow& r : page) {
        Item item;
        std::memcpy(&item, r.image.data(), sizeof item);
        paged.emplace_back(item.id, r.row, r.key_value);
      }
      EXPECT_EQ(buf.id, std::get<0>(paged.back())) << "the last record read is in the buffer";
    }
    // Both lists lack the damaged id 1. The check below makes sure the comparison is not between
    // two empty lists.
    EXPECT_EQ(paged, one_by_one);
    EXPECT_EQ(file.position().row, end_one_by_one.row);
    EXPECT_EQ(file.position().key_value, end_one_by_one.key_value);
    EXPECT_FALSE(one_by_one.empty());
  }
}

TEST_F(Cursor, PhysicalOrderIsInsertionOrderAndIdsAreNeverReused) {
  add_ids({30, 10, 20});
  std::vector<int32_t> ids = testing::ids_in_order(file, buf, -1);
  EXPECT_EQ(ids, (std::vector<int32_t>{30, 10, 20}));
  // The cursor is left on 20, the last record read and the newest one.
  int64_t last_row = file.position().row;
  ASSERT_EQ(file.erase(), kNoError);  // the newest record
  add_ids({5});
  ASSERT_EQ(file.set(-1), kNoError);
  ASSERT_EQ(file.previous(), kNoError);
  EXPECT_EQ(buf.id, 5);
  // The new record's number is above the erased one's, so a number freed by erase is not given out
  // again.
  EXPECT_GT(file.position().row, last_row);
}

TEST_F(Cursor, PutRewritesAndAUniqueViolationLeavesTheFileAlone) {
  // The third make_item argument fills code. Record 1 keeps "first note", and clear_blobs leaves
  // record 2 with no BLOB.
  buf = make_item(1, "one", "A1");
  file.blob(0) = "first note";
  ASSERT_EQ(file.add(), kNoError);
  buf = make_item(2, "two", "B2");
  file.clear_blobs();
  ASSERT_EQ(file.add(), kNoError);

  // The current record is 2, from the add. Changing its code to a case variant of record 1's "A1"
  // must be refused.
  buf.code = "a1";  // a case variant of a unique, case-insensitive key
  EXPECT_EQ(file.put(), kDuplicateKey);
  EXPECT_EQ(file.duplicate_key(), "ITM:Code_Key");
  buf = make_item(3, "three", "b2");
  EXPECT_EQ(file.add(), kDuplicateKey);
  EXPECT_EQ(file.duplicate_key(), "ITM:Code_Key");
  buf = make_item(1, "again");
  EXPECT_EQ(file.add(), kDuplicateKey);
  EXPECT_EQ(file.duplicate_key(), "ITM:ID_Key");
  // None of the three refused writes changed the file.
  EXPECT_EQ(file.records(), 2);

  buf = make_item(2, "");
  // Reloading record 2 replaces the refused code "a1" in buf with the stored "B2".
  ASSERT_EQ(file.get(kIdKey), kNoError);
  buf.name = "TWO";
  file.blob(0) = "second note";
  ASSERT_EQ(file.put(), kNoError);
  buf = make_item(0, "two");
  ASSERT_EQ(file.get(kNameKey), kNoError);
  EXPECT_EQ(buf.id, 2);
  EXPECT_EQ(buf.code.view(), "B2");
  // put stored the new BLOB with record 2; record 1's BLOB is untouched.
  EXPECT_EQ(file.blob(0), "second note");
  buf = make_item(1, "");
  ASSERT_EQ(file.get(kIdKey), kNoError);
  EXPECT_EQ(file.blob(0), "first note");
}

TEST_F(Cursor, ReadsAndWritesNeedAnOpenFileAndACurrentRecord) {
  // A newly opened file has no current record.
  EXPECT_EQ(file.put(), kRecordNotAvailable);
  EXPECT_EQ(file.erase(), kRecordNotAvailable);
  // This definition has no key number 7.
  EXPECT_EQ(file.set(7), kDriverError);  // no such key
  add_ids({1});
  // After erase there is again no current record.
  ASSERT_EQ(file.erase(), kNoError);
  EXPECT_EQ(file.put(), kRecordNotAvailable);

  ASSERT_EQ(file.close(), kNoError);
  EXPECT_EQ(file.set(0), kFileNotOpen);
  EXPECT_EQ(file.next(), kFileNotOpen);
  EXPECT_EQ(file.get(0), kFileNotOpen);
  EXPECT_EQ(file.add(), kFileNotOpen);
  // records() answers -1 rather than a count when the file is closed.
  EXPECT_EQ(file.records(), -1);
  EXPECT_EQ(file.open(), kNoError);
  EXPECT_EQ(file.open(), kFileAlreadyOpen);
}

// A record whose image has the wrong length is stepped over in every order and direction, and
// listed once; the others read as before.
TEST_F(Cursor, DamagedRecordIsSkippedAndListedOnce) {
  add_ids({1, 2, 3, 4, 5});
  // Row 3 holds id 3 because the ids were added in order.
  testing::exec_raw(file.path(), "UPDATE records SET image = x'0102' WHERE id = 3");
  EXPECT_EQ(testing::ids_in_order(file, buf, -1), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(testing::ids_in_order(file, buf, kNameKey), (std::vector<int32_t>{1, 2, 4, 5}));
  std::vector<DamagedRecord> damaged = file.damaged_records();
  ASSERT_EQ(damaged.size(), 1u);
  // size is the length of the stored image, the two bytes written above.
  EXPECT_EQ(damaged[0].row, 3);
  EXPECT_EQ(damaged[0].size, 2u);
  ASSERT_EQ(file.set(kIdKey), kNoError);  // descending: 5 4 (3) 2 1
  std::vector<int32_t> backwards;
  while (file.previous() == kNoError) backwards.push_back(buf.id);
  EXPECT_EQ(backwards, (std::vector<int32_t>{1, 2, 4, 5}));
  ASSERT_EQ(file.set(-1), kNoError);
  std::vector<std::string> page;
  // Physical order reads 1 and 2, steps over row 3, and reads 4 to fill three rows.
  ASSERT_EQ(file.next_page(3, page), kNoError);
  EXPECT_EQ(page.size(), 3u) << "the page is filled past the damaged record";
  EXPECT_EQ(buf.id, 4);
  // Later reads stepped over row 3 again, yet the second call returns nothing.
  EXPECT_TRUE(file.damaged_records().empty()) << "listed once";
}

}  // namespace
}  // namespace tarnuvo::storage
