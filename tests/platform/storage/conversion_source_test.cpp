#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/storage/conversion.h"
#include "storage_support.h"

namespace tarnuvo::storage::testing {
namespace {

// The old layout: the items' record without its last field (the date).
FileDef old_def() {
  FileDef d = item_def("OLD");
  d.record_size = 28;
  d.fields.pop_back();
  d.blobs.clear();
  return d;
}

// Writes n items into a new file at `path` under `def`.
void make(const FileDef& def, const std::string& path, int n) {
  Connection c;
  Item item{};
  File f(def, item.bytes(), c, path);
  ASSERT_EQ(f.create(), kNoError);
  ASSERT_EQ(f.open(), kNoError);
  for (int i = 1; i <= n; ++i) {
    item = make_item(i, "item " + std::to_string(i));
    ASSERT_EQ(f.add(), kNoError) << f.last_error();
  }
}

int64_t count(const FileDef& def, const std::string& path) {
  Connection c;
  Item item{};
  File f(def, item.bytes(), c, path);
  if (f.open(OpenMode::ReadOnly) != kNoError) return -1;
  return f.records();
}

TEST(ConversionSource, HoldsTheFileAgainstEveryOtherOpenUntilClosed) {
  TempDir dir;
  const FileDef def = old_def();
  const std::string path = dir.file("Items.isam");
  make(def, path, 3);
  ConversionSource source(def, path);
  ASSERT_EQ(source.open(), kNoError) << source.last_error();
  EXPECT_EQ(source.records(), 3);
  for (OpenMode mode : {OpenMode::Shared, OpenMode::ReadOnly, OpenMode::Exclusive}) {
    Connection c;
    Item item{};
    File other(def, item.bytes(), c, path);
    EXPECT_EQ(other.open(mode), kAccessDenied);
  }
  std::vector<ConversionSource::Row> rows;
  EXPECT_EQ(source.read(2, rows), kNoError);
  EXPECT_EQ(source.read(2, rows), kNoError);
  EXPECT_EQ(source.read(2, rows), kRecordNotAvailable);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].image.size(), 28u);
  source.close();
  EXPECT_EQ(count(def, path), 3);

  // Under another layout it does not open.
  const FileDef current = item_def();
  ConversionSource wrong(current, path);
  EXPECT_EQ(wrong.open(), kLayoutMismatch);
}

std::string old_image(int i) {
  Item item = make_item(i, "item " + std::to_string(i));
  return std::string(reinterpret_cast<const char*>(item.bytes()), old_def().record_size);
}

// The source reads its file ahead in large blocks: a file many blocks long, whose pages a crash
// left changed under a hot journal, reads back whole as it was last committed.
TEST(ConversionSource, ReadsEveryCommittedRecordOfALargeFileAfterRollingBackACrashedWrite) {
  TempDir dir;
  const FileDef def = old_def();
  const std::string path = dir.file("Items.isam");
  constexpr int kRecords = 20000;
  {
    Connection c;
    Item item{};
    File f(def, item.bytes(), c, path);
    ASSERT_EQ(f.create(), kNoError);
    ASSERT_EQ(f.open(), kNoError);
    ASSERT_EQ(c.begin(1000), kNoError);
    for (int i = 1; i <= kRecords; ++i) {
      item = make_item(i, "item " + std::to_string(i));
      ASSERT_EQ(f.add(), kNoError) << f.last_error();
    }
    ASSERT_EQ(c.commit(), kNoError);
  }
  ASSERT_GT(std::filesystem::file_size(path), 4u * 256 * 1024);
  // A writer with a tiny cache spills its changed pages into the file, then dies uncommitted.
  const int status = run_child([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    if (sqlite3_exec(db,
                     "PRAGMA cache_size=4; BEGIN IMMEDIATE; "
                     "UPDATE records SET image = zeroblob(length(image))",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      return 2;
    _exit(0);  // no commit, no close
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(std::filesystem::exists(path + "-journal"));

  ConversionSource source(def, path);
  ASSERT_EQ(source.open(), kNoError) << source.last_error();
  std::vector<ConversionSource::Row> rows;
  int code;
  while ((code = source.read(500, rows)) == kNoError) {
  }
  EXPECT_EQ(code, kRecordNotAvailable);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords));
  for (int i = 1; i <= kRecords; ++i)
    ASSERT_EQ(rows[static_cast<size_t>(i - 1)].image, old_image(i)) << "record " << i;
}

TEST(ConversionSource, SwapKeepsTheOldFileAndPutsTheNewOneInPlace) {
  TempDir dir;
  const std::string path = dir.file("Items.isam"), temp = dir.file("Items$tmp.isam"),
                    kept = dir.file("Items$001.isam");
  make(old_def(), path, 3);
  make(item_def(), temp, 5);

  // A kept name that is taken refuses the swap and changes nothing.
  { std::ofstream(kept) << "earlier"; }
  const FileDef old = old_def();
  ConversionSource source(old, path);
  ASSERT_EQ(source.open(), kNoError);
  std::string error;
  EXPECT_EQ(swap_converted(source, temp, kept, error), kAccessDenied) << error;
  EXPECT_FALSE(source.is_open());
  EXPECT_EQ(count(old_def(), path), 3);
  EXPECT_EQ(count(item_def(), temp), 5);
  std::filesystem::remove(kept);

  ASSERT_EQ(source.open(), kNoError);
  ASSERT_EQ(swap_converted(source, temp, kept, error), kNoError) << error;
  EXPECT_EQ(count(item_def(), path), 5);
  EXPECT_EQ(count(old_def(), kept), 3);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(temp + ".lck"));
  EXPECT_FALSE(same_file(path, kept));
}

}  // namespace
}  // namespace tarnuvo::storage::testing
