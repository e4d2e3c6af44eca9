// Whole-file operations of the data-file conversion: remove, rename and copy with the lock file
// and journals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::Item;
using testing::kIdKey;
using testing::make_item;
using testing::TempDir;

namespace fs = std::filesystem;

// Each test starts with a data file holding ids 1 and 2. The Connection and File that built it are
// locals that end when SetUp returns, so the tests begin with none of their own File objects open
// on it.
class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    ASSERT_EQ(f.create(), kNoError);
    ASSERT_EQ(f.open(), kNoError);
    for (int id : {1, 2}) {
      buf = make_item(id, "n" + std::to_string(id));
      ASSERT_EQ(f.add(), kNoError);
    }
  }
  // EXPECT rather than ASSERT lets the helper return an empty list after a failed open, and that
  // list then fails the caller's comparison. The id key reads in descending order, so the two
  // fixture records come back as {2, 1}.
  std::vector<int32_t> ids_at(const std::string& p) {
    Connection conn;
    File f(def, buf.bytes(), conn, p);
    EXPECT_EQ(f.open(), kNoError) << p << ": " << f.last_error();
    if (!f.is_open()) return {};
    return testing::ids_in_order(f, buf, kIdKey);
  }
  // Leaves a hot journal: a child adds records with large memos in a transaction, so that SQLite
  // spills changed pages into the database file itself, and dies before committing.
  void crash_mid_transaction() {
    const auto size_before = fs::file_size(path);
    // Runs in a child process; its return codes matter only if it is not killed, and the parent
    // requires death by a signal.
    int status = testing::run_child([&] {
      Connection conn;
      File f(def, buf.bytes(), conn, path);
      if (f.open() != kNoError || conn.begin(0) != kNoError) return 1;
      for (int id = 3; id < 60; ++id) {
        buf = make_item(id, "spilled");
        // A 100000-byte memo on each of 57 records is enough for SQLite to write changed pages
        // into the database file before commit.
        f.blob(0) = std::string(100000, static_cast<char>('a' + id % 26));
        if (f.add() != kNoError) return 2;
      }
      // Killed with the transaction still open, so the journal is left behind.
      kill(getpid(), SIGKILL);
      return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(path + "-journal"));
    ASSERT_GT(fs::file_size(path), size_before);  // the interrupted change reached the file
  }

  TempDir dir;
  std::string path = dir.file("Products.isam");
  FileDef def = testing::item_def();
  Item buf{};
};

TEST_F(FileOps, RemoveDeletesTheFileWithItsJournalAndLock) {
  crash_mid_transaction();
  ASSERT_EQ(File::remove_file(path), kNoError);
  for (const char* suffix : {"", "-journal", ".lck"})
    EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
  Connection conn;
  File f(def, buf.bytes(), conn, path);
  EXPECT_EQ(f.open(), kFileNotFound);
  // A second remove finds nothing; a missing directory gives a different code from a missing file.
  EXPECT_EQ(File::remove_file(path), kFileNotFound);
  EXPECT_EQ(File::remove_file(dir.file("nowhere/Products.isam")), kPathNotFound);
}

TEST_F(FileOps, RenameSettlesAnInterruptedTransactionFirst) {
  crash_mid_transaction();
  const std::string target = dir.file("Products$001.isam");
  // A leftover journal at the target must not be applied to the renamed file.
  testing::write_bytes(target + "-journal", "stale journal of an earlier file");
  ASSERT_EQ(File::rename_file(path, target), kNoError);
  for (const char* suffix : {"", "-journal", ".lck"})
    EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
  EXPECT_FALSE(fs::exists(target + "-journal"));
  // Only ids 2 and 1 remain, so records 3 to 59 of the interrupted transaction were rolled back.
  EXPECT_EQ(ids_at(target), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(File::rename_file(path, target), kFileNotFound);
  EXPECT_EQ(File::rename_file(target, dir.file("nowhere/x.isam")), kPathNotFound);
}

TEST_F(FileOps, RenameReplacesAnExistingTarget) {
  const std::string target = dir.file("Products$tmp.isam");
  ASSERT_EQ(File::copy_file(path, target), kNoError);
  {
    Connection conn;
    File f(def, buf.bytes(), conn, target);
    ASSERT_EQ(f.open(), kNoError);
    buf = make_item(9, "only in the copy");
    ASSERT_EQ(f.add(), kNoError);
  }
  ASSERT_EQ(File::rename_file(target, path), kNoError);
  EXPECT_EQ(ids_at(path), (std::vector<int32_t>{9, 2, 1}));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FileOps, CopyIsAnIndependentDataFile) {
  crash_mid_transaction();  // the copy must not see the interrupted transaction
  const std::string copy = dir.file("Copy.isam");
  ASSERT_EQ(File::copy_file(path, copy), kNoError);
  EXPECT_EQ(ids_at(copy), (std::vector<int32_t>{2, 1}));
  {
    Connection conn;
    File f(def, buf.bytes(), conn, copy);
    ASSERT_EQ(f.open(), kNoError);
    buf = make_item(5, "five");
    ASSERT_EQ(f.add(), kNoError);
  }
  // The add to the copy leaves the source unchanged.
  EXPECT_EQ(ids_at(path), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(ids_at(copy), (std::vector<int32_t>{5, 2, 1}));
  EXPECT_EQ(File::copy_file(dir.file("Missing.isam"), copy), kFileNotFound);
}

TEST_F(FileOps, WholeFileOperationsRefuseAFileInUse) {
  Connection conn;
  File f(def, buf.bytes(), conn, path);
  // A read-only open is enough for the file to count as in use.
  ASSERT_EQ(f.open(OpenMode::ReadOnly), kNoError);
  EXPECT_EQ(File::remove_file(path), kAccessDenied);
  EXPECT_EQ(File::rename_file(path, dir.file("Other.isam")), kAccessDenied);
  // Other.isam does not exist yet, so the missing source is reported first.
  EXPECT_EQ(File::copy_file(dir.file("Other.isam"), path), kFileNotFound);
  ASSERT_EQ(File::copy_file(path, dir.file("Other.isam")), kNoError);  // reading it is fine
  // A file open here cannot be the destination of a copy or a rename.
  EXPECT_EQ(File::copy_file(dir.file("Other.isam"), path), kAccessDenied);
  EXPECT_EQ(File::rename_file(dir.file("Other.isam"), path), kAccessDenied);
  EXPECT_EQ(ids_at(path), (std::vector<int32_t>{2, 1}));
}

}  // namespace
}  // namespace tarnuvo::storage
