/*
 * Tests the start-up conversion of data files written in earlier record layouts, driven through
 * the ConversionTest fixture: a test puts files of named layouts into folder_ with write(), runs
 * the conversion with start(), answers its windows and dialogs with message() and press(), and
 * then checks result(), stop_start_ and the files left in the folder. The cases cover carrying
 * records forward, keeping the old file beside the new one, empty, current, foreign and non-data
 * files, locks held by another process or station, files denied for other reasons, periodic
 * commits and cancelling. Some tests reach the copy through global hooks
 * (storage::g_before_write_hook, g_records_per_tick), so those hooks must be reset before later
 * tests run.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "conversion_test_support.h"
#include "import/conversion_window.h"
#include "import/convert_files.h"
#include "import/convert_old_files.h"
#include "platform/storage/isam.h"

namespace tarnuvo::import::testing {
namespace {

// Returns the value of the first pair named `name` in a record. A missing name records a nonfatal
// failure and returns an empty string, so the caller's EXPECT_EQ reports a mismatch too while the
// test goes on.
std::string field(const Fields& r, const std::string& name) {
  for (const auto& [n, v] : r)
    if (n == name) return v;
  ADD_FAILURE() << "no field " << name;
  return {};
}

TEST_F(ConversionTest, FilesOfEarlierLayoutsAreCarriedForwardAndKeptBeside) {
  // The explicit length of 16 keeps every byte after the embedded zero byte; without it the
  // constructor would stop at the zero, and the test would no longer check that binary BLOB data
  // passes through whole.
  const std::string picture("\x89PNG\r\n\x1a\n\0\x01\xff\xfe end", 16);
  struct Case {
    const char* layout;
    const char* label;
    std::vector<Record> records;
    const char* message;  // after "File: "
    const char* kept;
    // Checked in the converted file: record (in physical order), field, value.
    std::vector<std::tuple<int, const char*, std::string>> fields;
  };
  // Worked case: three PRODUCTSVER1 records, one with PRODUCT_ID=0, give "Records converted: 2"
  // and "left out: 1", so row 1 of the new file is the record with PRODUCT_ID 2. A 600-character
  // DESCRIPTION comes out cut to 511 characters and is counted under "Texts cut to fit".
  const std::vector<Case> cases = {
      {"PRODUCTSVER1",
       "Products",
       {{"PRODUCT_ID=1", "PRODUCT_CODE=A-1", "DESCRIPTION=" + std::string(500, 'd')},
        {"PRODUCT_ID=0", "PRODUCT_CODE=LOST"},
        {"PRODUCT_ID=2", "PRODUCT_CODE=B-2", "UNITPRICE=9.50"}},
       "Products|Records converted: 2|Records left out (number 0): 1|"
       "Old file kept as: Products$001.isam",
       "Products$001.isam",
       {{0, "PRODUCT_CODE", "A-1"},
        {0, "DESCRIPTION", std::string(500, 'd')},
        {0, "PROFIT", "0.00"},
        {1, "PRODUCT_ID", "2"},
        {1, "UNITPRICE", "9.50"}}},
      {"PRODUCTSVER3",
       "Products",
       {{"PRODUCT_ID=7", "DESCRIPTION=" + std::string(600, 'x')}, {"PRODUCT_CODE=NO-NUMBER"}},
       "Products|Records converted: 1|Records left out (number 0): 1|Texts cut to fit: 1|"
       "Old file kept as: Products$003.isam",
       "Products$003.isam",
       {{0, "PRODUCT_ID", "7"}, {0, "DESCRIPTION", std::string(511, 'x')}}},
      {"KITDETAILSVER4",
       "KitDetails",
       {{"KIT_PRODUCT_CODE=KIT", "PRODUCT_CODE=P", "DESCRIPTION=" + std::string(14000, 'k')}},
       "KitDetails|Records converted: 1|Texts cut to fit: 1|Old file kept as: Kit Details$004.isam",
       "Kit Details$004.isam",
       {{0, "PRODUCT_ID", "0"}, {0, "DESCRIPTION", std::string(511, 'k')}}},
      // Layouts 3 and 5 are the same record: the file is taken for the newer.
      {"KITDETAILSVER3",
       "KitDetails",
       {{"KIT_PRODUCT_CODE=KIT", "QNTY=3", "PROFIT=12.5"}},
       "KitDetails|Records converted: 1|Old file kept as: Kit Details$005.isam",
       "Kit Details$005.isam",
       {{0, "QNTY", "3"}, {0, "PROFIT", "12.50"}}},
      {"QUOTE_DETAILSVER3",
       "Quote_Details",
       {{"QUOTE_NUMBER=4", "QUOTE_DETAIL_TRANSACTION_ID=40", "NOTE=" + std::string(600, 'n')}},
       "Quote_Details|Records converted: 1|Texts cut to fit: 1|"
       "Old file kept as: Quote Details$003.isam",
       "Quote Details$003.isam",
       {{0, "QUOTE_NUMBER", "4"}, {0, "NOTE", std::string(511, 'n')}}},
      {"INVOICESVER1",
       "Invoices",
       {{"INVOICE_NUMBER=12", "NAME=Firm", "PICTURE=" + picture}, {"INVOICE_NUMBER=13"}},
       "Invoices|Records converted: 2|Old file kept as: Invoices$001.isam",
       "Invoices$001.isam",
       {{0, "PICTURE", picture},
        {0, "PAYMENT_METHOD", ""},
        {0, "AMOUNT_IN_WORDS", ""},
        {1, "PICTURE", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Each case starts from an empty folder, so files from the previous case are not converted
    // again or counted by files_with.
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      std::filesystem::remove(e.path());
    write(c.layout, c.records);
    start();
    // The window caption carries the label, which shows which file is being converted.
    ASSERT_TRUE(user_->wait_window(std::string("File Conversion - ") + c.label, kWait).ok());
    std::string text, caption;
    ASSERT_TRUE(message("Records converted", &text, &caption));
    EXPECT_EQ(text, std::string("File: ") + c.message);
    EXPECT_EQ(caption, "Conversion Completed");
    ASSERT_TRUE(press("OK"));
    // After OK a finished conversion yields 0; the abort and cancel tests expect 1.
    ASSERT_EQ(result(), 0);

    auto rows = read_current(c.label);
    for (const auto& [row, name, value] : c.fields) {
      // Guards the index before rows[row] is read, so a short file fails here instead of reading
      // out of range.
      ASSERT_LT(static_cast<size_t>(row), rows.size());
      EXPECT_EQ(field(rows[static_cast<size_t>(row)], name), value) << name;
    }
    // The old file is kept whole, every record and every character.
    auto kept =
        read(*Find_Layout(c.layout == std::string("KITDETAILSVER3") ? "KITDETAILSVER5" : c.layout),
             c.kept);
    // Every record that was written is kept, including those left out of the new file: three for
    // the first Products case, although only two were converted.
    ASSERT_EQ(kept.size(), c.records.size());
    // No temporary file of the copy may remain once a conversion has finished.
    EXPECT_EQ(files_with("$tmp"), std::vector<std::string>{});
  }
}

TEST_F(ConversionTest, KeptFileHoldsTheTextsWholeAndAnEarlierKeptFileIsNeverReplaced) {
  write("PRODUCTSVER3", {{"PRODUCT_ID=1", "DESCRIPTION=" + std::string(600, 'w')}});
  {
    // This occupant of the name is plain text, not a data file, and must survive byte for byte;
    // the new kept file therefore takes the "-2" suffix.
    std::ofstream earlier(path("Products$003.isam"), std::ios::binary);
    earlier << "kept by an earlier conversion";
  }
  start();
  std::string text;
  ASSERT_TRUE(message("Records converted", &text));
  // Searched for rather than compared, because the message holds other lines before this one.
  EXPECT_NE(text.find("|Old file kept as: Products$003-2.isam"), std::string::npos) << text;
  ASSERT_TRUE(press("OK"));
  ASSERT_EQ(result(), 0);
  std::ifstream earlier(path("Products$003.isam"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}),
            "kept by an earlier conversion");
  auto kept = read(*Find_Layout("PRODUCTSVER3"), "Products$003-2.isam");
  ASSERT_EQ(kept.size(), 1u);
  // The kept file holds all 600 characters, while the new file holds only the 511 that fit.
  EXPECT_EQ(field(kept[0], "DESCRIPTION"), std::string(600, 'w'));
}

TEST_F(ConversionTest, AnEmptyOldFileGivesAnEmptyNewFile) {
  std::string error;
  // A count of 0 and a filler that writes nothing give a file in layout 1 that has no records.
  ASSERT_EQ(Write_Layout_Records(
                *Find_Layout("INVOICES_DETAILVER1"), folder_.string(), 0,
                [](int64_t, unsigned char*, storage::File&) {}, error),
            storage::kNoError);
  start();
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("File Conversion - Invoices_Detail", kWait, &w).ok());
  std::string text;
  ASSERT_TRUE(message("Records converted", &text));
  EXPECT_EQ(text,
            "File: Invoices_Detail|Records converted: 0|"
            "Old file kept as: Invoices Details$001.isam");
  ui::ControlState bar;
  ASSERT_TRUE(user_->control(w, "?RECORDPROCESSED", bar).ok());
  // With no records the progress bar stays at 0.
  EXPECT_EQ(bar.progress, 0);
  ASSERT_TRUE(press("OK"));
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(read_current("Invoices_Detail").size(), 0u);
}

TEST_F(ConversionTest, OneFileByLabelShowsTheGivenName) {
  write("PRODUCTSVER1", {{"PRODUCT_ID=1"}});
  write("KITDETAILSVER1", {{"KIT_PRODUCT_CODE=K"}});
  // The label is given in lower case and still selects Products; the second argument names the
  // file in the window caption and in the message.
  start("products", "Old catalogue");
  ASSERT_TRUE(user_->wait_window("File Conversion - Old catalogue", kWait).ok());
  ASSERT_TRUE(message("File: Old catalogue|Records converted: 1"));
  ASSERT_TRUE(press("OK"));
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(read_current("Products").size(), 1u);
  // Only the named file is converted, so KitDetails is still in its first layout.
  EXPECT_EQ(count_in_layout("KITDETAILSVER1", "Kit Details.isam"), 1);  // not its turn
}

TEST_F(ConversionTest, CurrentFilesOpenWithoutAWindowAndMissingFilesStayMissing) {
  // Layout 2 of these files is today's record; KitDetails 6 is today's.
  write("PRODUCTSVER2", {{"PRODUCT_ID=1", "PROFIT=3"}});
  write("KITDETAILSVER6", {{"KIT_PRODUCT_CODE=K"}});
  write("INVOICES_DETAILVER4", {{"INVOICE_NUMBER=1", "INVOICE_DETAIL_TRANSACTION_ID=1"}});
  // Damaged keys of a current file are rebuilt in place.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path("Kit Details.isam").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX records_k1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  start();
  ASSERT_EQ(result(), 0);
  // A start that finds only current files shows no window and no dialog.
  EXPECT_TRUE(user_->windows().empty());
  EXPECT_TRUE(user_->dialogs().empty());
  EXPECT_EQ(read_current("Products").size(), 1u);
  EXPECT_EQ(read_current("KitDetails").size(), 1u);  // opens: the keys are whole again
  EXPECT_EQ(read_current("Invoices_Detail").size(), 1u);
  // No kept or temporary file appears, because nothing was converted.
  EXPECT_EQ(files_with("$"), std::vector<std::string>{});
  // Files that were absent are not created by the start.
  EXPECT_FALSE(exists("Quote Details.isam"));
  EXPECT_FALSE(exists("Invoices.isam"));
}

TEST_F(ConversionTest, AFileOfNoKnownLayoutStopsTheConversion) {
  // A FileDef of two int32 fields in an 8-byte record under the physical name Products matches
  // none of the known Products layouts.
  storage::FileDef foreign;
  foreign.label = foreign.prefix = "OTHER";
  foreign.physical_name = "Products";
  foreign.record_size = 8;
  foreign.fields = {{"OTHER:A", storage::FieldType::Int32, 0, 4},
                    {"OTHER:B", storage::FieldType::Int32, 4, 4}};
  std::string error;
  ASSERT_EQ(
      Write_Layout_Records(
          foreign, folder_.string(), 1, [](int64_t, unsigned char*, storage::File&) {}, error),
      storage::kNoError);
  write("KITDETAILSVER1", {{"KIT_PRODUCT_CODE=K"}});
  start();
  std::string text, caption;
  ASSERT_TRUE(message("Conversion impossible!", &text, &caption));
  EXPECT_EQ(text, "Conversion impossible!|No match file structure|File: Products");
  EXPECT_EQ(caption, "Conversion Error");
  ASSERT_TRUE(press("Abort"));
  EXPECT_EQ(result(), 1);
  // Unlike a file that is no data file at all, an unmatched layout does not set stop_start_.
  EXPECT_FALSE(stop_start_);
  // The files after it stay as they are at this start.
  EXPECT_EQ(count_in_layout("KITDETAILSVER1", "Kit Details.isam"), 1);
}

TEST_F(ConversionTest, AFileThatIsNoDataFileStopsTheStartAndIsLeftAlone) {
  const std::string bytes = "These are not the records you are looking for.";
  { std::ofstream(path("Products.isam"), std::ios::binary) << bytes; }
  start();
  std::string text;
  ASSERT_TRUE(message("Conversion impossible!", &text));
  // rfind at position 0 tests for a prefix: the message must begin with this text.
  EXPECT_EQ(text.rfind("Conversion impossible!|Error: ", 0), 0u) << text;
  EXPECT_NE(text.find("|Error File: Products"), std::string::npos) << text;
  ASSERT_TRUE(press("Abort"));
  EXPECT_EQ(result(), 1);
  // A file that cannot be read as a data file stops the start, and its bytes are left untouched.
  EXPECT_TRUE(stop_start_);
  std::ifstream in(path("Products.isam"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(ConversionTest, AFileLockedByAnotherProcessAsksRetryAndConvertsOnceFree) {
  write("PRODUCTSVER1", {{"PRODUCT_ID=1"}});
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  // Flushes stdio before fork, so buffered output is not written twice, once by each process.
  fflush(nullptr);
  pid_t child = fork();
  // The child holds the file open in shared mode, reports 'y' or 'n' on `ready`, then blocks on
  // `release` until the parent closes its write end and read returns end-of-file. _exit skips the
  // test framework's exit handlers in the child.
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    storage::Connection c;
    std::vector<unsigned char> record(Find_Layout("PRODUCTSVER1")->record_size);
    storage::File f(*Find_Layout("PRODUCTSVER1"), record.data(), c, path("Products.isam"));
    char ok = f.open(storage::OpenMode::Shared) == storage::kNoError ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) _exit(2);
    char c2;
    if (::read(release[0], &c2, 1) < 0) _exit(3);
    _exit(0);
  }
  // The parent closes the ends it does not use; otherwise closing release[1] would not bring the
  // child's read to end-of-file.
  close(ready[1]);
  close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  start();
  const std::string locked =
      "Converting can not be finished because data file|\"Products\"|is locked by other "
      "station.|Ask users to quit all programs, which uses file|\"Products\"|and try again.";
  std::string text, caption;
  ASSERT_TRUE(message("is locked", &text, &caption));
  EXPECT_EQ(text, locked);
  EXPECT_EQ(caption, "Conversion Error");
  ASSERT_TRUE(press("Retry"));
  // Retry while the file is still held brings back the same question.
  ASSERT_TRUE(message("is locked"));  // still locked: asked again
  // Releasing the child and reaping it frees the file before the second Retry.
  close(release[1]);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(press("Retry"));
  ASSERT_TRUE(message("Records converted: 1"));
  ASSERT_TRUE(press("OK"));
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(read_current("Products").size(), 1u);
}

// Whether a process waits for a lock on the file `path` (a blocked waiter in /proc/locks).
bool someone_waits_for(const std::string& path) {
  // Returns false when the file cannot be stat'ed. /proc/locks names a file as major:minor:inode
  // and marks blocked waiters with "->", so a line containing both "->" and ":<inode> " is a
  // waiter on this file; only the inode is matched, not the device.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, ":%lu ", static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
  return false;
}

// Two stations starting at once: while another station's start walks the files (its conversion
// lock held), this start waits for it, then finds the file converted and converts nothing again.
TEST_F(ConversionTest, AStartWaitsForAnotherStationsConversionAndConvertsNothingTwice) {
  write("PRODUCTSVER1", {{"PRODUCT_ID=1"}});
  const std::string lock_path = path(kConversionLockName);
  // This process plays the other station by holding the exclusive flock on the conversion lock
  // file before start() runs.
  int other = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  start();
  // Polls until the start is seen blocked on the lock, giving up after kWait.
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (!someone_waits_for(lock_path) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_TRUE(someone_waits_for(lock_path)) << "the start did not wait for the conversion lock";
  // The other station converts Products meanwhile: the current layout takes the old file's place.
  std::filesystem::rename(path("Products.isam"), path("Products$001.isam"));
  write("PRODUCTSVER4", {{"PRODUCT_ID=1"}});
  ::close(other);
  // Closing the descriptor releases the flock; the waiting start then finds Products current and
  // converts nothing.
  EXPECT_EQ(result(), 0);
  // Only the other station's kept file exists, with no second kept file from this start.
  EXPECT_EQ(files_with("$"), std::vector<std::string>{"Products$001.isam"});
  EXPECT_EQ(read_current("Products").size(), 1u);
}

// A file denied for another reason than a lock held elsewhere (here: its lock file cannot be
// made; for a user other than the superuser also a file they may not read) shows the system's
// reason once, with nothing to retry.
TEST_F(ConversionTest, AFileDeniedForAnotherReasonThanALockSaysWhyOnce) {
  struct Case {
    const char* what;
    void (*deny)(const std::string& file);
    const char* reason;
  };
  const Case cases[] = {
      {"its lock file is a folder",
       [](const std::string& file) { std::filesystem::create_directory(file + ".lck"); },
       "Is a directory"},
      {"it may not be read",
       [](const std::string& file) {
         std::filesystem::permissions(file, std::filesystem::perms::none);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The superuser reads the file despite its permissions, so this case cannot deny anything and
    // is skipped.
    if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0) continue;  // reads all
    // remove_all is used because the lock path may still be a folder from the previous case.
    std::filesystem::remove_all(path("Products.isam.lck"));
    std::filesystem::remove(path("Products.isam"));
    write("PRODUCTSVER1", {{"PRODUCT_ID=1"}});
    // Cleared again after writing, so that the case's deny step alone decides what lies at the
    // lock path.
    std::filesystem::remove_all(path("Products.isam.lck"));
    c.deny(path("Products.isam"));
    start("Products", "Products");
    std::string text;
    ASSERT_TRUE(message("Products", &text));
    // This denial must not be reported as a lock held by another station, which would offer Retry.
    EXPECT_EQ(text.find("is locked by other station"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("Conversion impossible!|Error: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("|Error File: Products"), std::string::npos) << text;
    ASSERT_TRUE(press("Abort"));
    EXPECT_EQ(result(), 1);
    // Restores the permissions so the next case and the folder cleanup can remove the file.
    std::filesystem::permissions(path("Products.isam"), std::filesystem::perms::owner_all);
  }
}

// Committed rows of the new file, counted by another connection while the copy runs.
std::map<int, int64_t> g_committed;
// The hook's lambda captures nothing, so its counter, the path it watches and the counts it
// records live in globals.
int g_writes = 0;
std::string g_temp;
// Counts the rows of `file` through a separate read-only SQLite connection, which sees only
// committed rows. Answers -1 when the open, prepare or step fails; finalize and close are also
// reached on those failures.
int64_t committed_rows(const std::string& file) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return n;
}

// Worked trace: the hook runs before each write to the temporary file, so before write 1000
// nothing is committed, before write 1001 the first 1000 rows are, and before write 2001 2000 rows
// are. Before write 2500 it is still 2000; the last 500 rows are committed at the end, as
// read_current shows.
TEST_F(ConversionTest, TheNewFileIsCommittedEveryThousandRecordsAndAtTheEnd) {
  write_numbered_products(2500);
  g_temp = path("Products$tmp.isam");
  storage::g_before_write_hook = [](const std::string& p) {
    if (p != g_temp) return;
    ++g_writes;
    if (g_writes == 1000 || g_writes == 1001 || g_writes == 2001 || g_writes == 2500)
      g_committed[g_writes] = committed_rows(g_temp);
  };
  start();
  ASSERT_TRUE(message("Records converted: 2500"));
  ASSERT_TRUE(press("OK"));
  // The hook is global and is cleared here so that later tests run without it.
  storage::g_before_write_hook = nullptr;
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(g_committed,
            (std::map<int, int64_t>{{1000, 0}, {1001, 1000}, {2001, 2000}, {2500, 2000}}));
  EXPECT_EQ(read_current("Products").size(), 2500u);
}

TEST_F(ConversionTest, ClosingTheWindowCancelsTheCopySaysSoAndStopsTheStart) {
  write_numbered_products(3000);
  // One record per tick: the copy runs for as long as the user needs to close the window.
  g_records_per_tick = 1;
  start();
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("File Conversion - Products", kWait, &w).ok());
  // Waiting for progress above 0 makes sure the copy has started before the window is closed.
  ASSERT_TRUE(user_
                  ->wait_control(
                      w, "?RECORDPROCESSED",
                      [](const ui::ControlState& c) { return c.progress > 0; }, "progress", kWait)
                  .ok());
  ui::ControlState info;
  ASSERT_TRUE(user_->control(w, "?INFOSTRING", info).ok());
  EXPECT_EQ(info.text.rfind("Records processed ", 0), 0u) << info.text;
  EXPECT_NE(info.text.find(" of 3000"), std::string::npos) << info.text;
  ASSERT_TRUE(user_->close(w, kWait).ok());
  std::string text, caption;
  ASSERT_TRUE(message("cancelled", &text, &caption));
  EXPECT_EQ(text,
            "The conversion of Products was cancelled; the program cannot open Products until it "
            "is converted. Start the program again to convert it.");
  EXPECT_EQ(caption, "Conversion Cancelled");
  ASSERT_TRUE(press("OK"));
  // Cancelling yields 1 and sets stop_start_, and the old file keeps all 3000 records while
  // neither a temporary nor a kept file remains.
  EXPECT_EQ(result(), 1);
  // The frame does not open on a file the program cannot read.
  EXPECT_TRUE(stop_start_);
  EXPECT_EQ(count_in_layout("PRODUCTSVER1", "Products.isam"), 3000);
  EXPECT_EQ(files_with("$"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnuvo::import::testing
