/*
 * Exercises FileManager over the real dictionary in a fresh folder per test. The areas covered are
 * opening and creating files, refusing to create over unreadable files, damaged records and keys,
 * read-only opens, numbering (alone, across threads and within transactions), field checks,
 * DataChangedFlag and records changed by another station. FileManagerTest builds one ThreadFiles
 * after DataTest has installed the scripted sink and destroys it before DataTest restores the
 * global error manager; TinyFileTest does the same over the tiny dictionary. Other stations are
 * played by Station objects, extra ThreadFiles in threads, direct SQLite edits and a forked child.
 */
#include "platform/data/file_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "dictionary/dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/data_changed.h"
#include "platform/data/data_test_support.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_files.h"

namespace tarnuvo::data {
namespace {

using testing::get;
using testing::set;
using testing::Station;

// The real dictionary's managers over a fresh folder.
class FileManagerTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Built after DataTest::SetUp, so folder_ exists and messages already reach sink_.
    files_ = std::make_unique<ThreadFiles>(dictionary::labels(), dictionary::relations(),
                                           ThreadFiles::Options{folder_});
  }
  void TearDown() override {
    // The managers go first, so files are closed before the folder is removed and the old sink
    // restored.
    files_.reset();
    DataTest::TearDown();
  }

 public:  // for the helpers of several tests below
  // The returned pointer is not checked; an unknown label dereferences null.
  FileManager& fm(const char* label) { return *files_->file(label); }
  const std::string& folder() const { return folder_; }
  std::vector<std::string> captions() const { return sink_->captions(); }

 protected:
  void put(FileManager& m, const char* field, const std::string& text) {
    set(m.def(), m.buffer(), field, text);
  }
  std::string value(FileManager& m, const char* field) { return get(m.def(), m.buffer(), field); }
  // A cleared record with these fields, inserted; the test fails when it is refused.
  void add(FileManager& m, std::initializer_list<std::pair<const char*, std::string>> fields) {
    // Clearing first keeps fields from an earlier read or insert out of the new record.
    clear_record(m.def(), m.buffer());
    for (const auto& [f, v] : fields) put(m, f, v);
    ASSERT_EQ(m.Insert(), Level::Benign) << m.name();
  }

  std::unique_ptr<ThreadFiles> files_;
};

// --- Opening ---------------------------------------------------------------------------------

TEST_F(FileManagerTest, MissingFileIsCreatedEmptyAndOpensCounted) {
  FileManager& units = fm("Units");
  ASSERT_FALSE(std::filesystem::exists(path("Units")));
  EXPECT_EQ(units.Open(), Level::Benign);
  EXPECT_TRUE(std::filesystem::exists(path("Units")));
  EXPECT_EQ(units.file().records(), 0);
  // Opens are counted: the second Open only raises the count, and the file stays open until as
  // many Closes have run.
  EXPECT_EQ(units.Open(), Level::Benign);
  EXPECT_EQ(units.Close(), Level::Benign);
  EXPECT_TRUE(units.file().is_open());  // still one open left
  EXPECT_EQ(units.Close(), Level::Benign);
  EXPECT_FALSE(units.file().is_open());
  // A Close with no open left answers Notify without showing a box.
  EXPECT_EQ(units.Close(), Level::Notify);
  EXPECT_TRUE(sink_->shown().empty());
}

TEST_F(FileManagerTest, OpenThatMustNotCreateAnswersFileNotFound) {
  FileManager& terms = fm("Terms");
  // With creation off, a missing file answers kFileNotFound at Notify, shows nothing and leaves no
  // file behind.
  terms.set_create(false);
  EXPECT_EQ(terms.Open(), Level::Notify);
  EXPECT_EQ(terms.error_code(), storage::kFileNotFound);
  EXPECT_FALSE(terms.opened());
  EXPECT_FALSE(std::filesystem::exists(path("Terms")));
  EXPECT_TRUE(sink_->shown().empty());
}

TEST_F(FileManagerTest, FileThatCannotBeCreatedShowsMessage12) {
  // A folder that does not exist makes creation fail, so Open shows File Creation Error naming the
  // file.
  ThreadFiles elsewhere(dictionary::labels(), dictionary::relations(),
                        ThreadFiles::Options{folder_ + "/no such folder"});
  FileManager& terms = *elsewhere.file("Terms");
  EXPECT_NE(terms.Open(), Level::Benign);
  EXPECT_FALSE(terms.opened());
  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "File Creation Error");
  EXPECT_NE(shown[0].text.find("Terms"), std::string::npos);
}

// Reads a whole file's bytes ("" when missing).
std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing file gives a stream that reads nothing, hence "".
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void run_sql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  // ASSERT_* in a void helper leaves only the helper; the calling test continues.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// An existing file the program cannot read is never created over: it answers its own error
// with a message naming the file, and its bytes stay as they were.
TEST_F(FileManagerTest, UnreadableFileIsNeverCreatedOverAndSaysWhy) {
  FileManager& units = fm("Units");
  ASSERT_EQ(units.Open(), Level::Benign);
  add(units, {{"UNI:Unit", "kg"}});
  units.Close();
  const std::string file = path("Units");
  // A valid image of the file, so each case below starts from a correct file before damaging it.
  const std::string ours = bytes_of(file);
  struct Case {
    const char* what;
    const char* sql;  // run on our file; nullptr: a database of another program
    int code;
  } cases[] = {
      {"another program's database", nullptr, storage::kDriverError},
      {"no layout table", "DROP TABLE layout", storage::kDriverError},
      {"empty layout table", "DELETE FROM layout", storage::kDriverError},
      {"damaged layout table", "UPDATE layout SET record_signature = 'rec1 size=3'",
       storage::kLayoutMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the file, then rebuilds it.
    std::filesystem::remove(file);
    if (c.sql) {
      std::ofstream(file, std::ios::binary) << ours;
      run_sql(file, c.sql);
    } else {
      run_sql(file, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me')");
    }
    // Compared after the failed Open, so any rewrite of the file shows up as a mismatch.
    const std::string before = bytes_of(file);
    sink_->clear();
    EXPECT_NE(units.Open(), Level::Benign);
    EXPECT_FALSE(units.opened());
    EXPECT_EQ(units.error_code(), c.code);
    EXPECT_EQ(bytes_of(file), before) << "the file was changed";
    auto shown = sink_->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "File Open Error");
    // The text must carry "Error <code>" and the full path of the file.
    EXPECT_NE(shown[0].text.find("Error " + std::to_string(c.code)), std::string::npos)
        << shown[0].text;
    EXPECT_NE(shown[0].text.find(file), std::string::npos) << shown[0].text;
  }

  // A file without permissions, opened by a user without rights (tests run as root, who reads
  // anything): in a child that drops to "nobody".
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << ours;
  ::chmod(folder_.c_str(), 0777);
  ::chmod(file.c_str(), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As root, the child drops to group and user 65534; if that fails it exits with 77, which the
    // parent turns into a skip. _exit leaves the child without running the test framework's exit
    // handlers, and the result is the exit status only.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    sink_->clear();
    bool ok = units.Open() != Level::Benign && units.error_code() == storage::kAccessDenied;
    auto shown = sink_->shown();
    ok = ok && !shown.empty() && shown.back().caption == "File Open Error" &&
         shown.back().text.find(file) != std::string::npos &&
         shown.back().text.find("Permission denied") != std::string::npos;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(file.c_str(), 0644);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "cannot drop to a user without rights here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the unreadable file did not answer a permission error with its name";
  EXPECT_EQ(bytes_of(file), ours);
}

// A damaged record (an image of the wrong length) is reported once, naming the file and the
// record, and reading goes on past it.
TEST_F(FileManagerTest, DamagedRecordIsReportedOnceAndSkipped) {
  FileManager& units = fm("Units");
  ASSERT_EQ(units.Open(), Level::Benign);
  for (const char* u : {"a", "b", "c"}) add(units, {{"UNI:Unit", u}});
  // Record 2's image becomes one byte, not a Units record's length.
  run_sql(path("Units"), "UPDATE records SET image = x'00' WHERE id = 2");
  std::vector<std::string> seen;
  // Two full passes: record 2 is skipped in both but reported only in the first.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(units.file().set(-1), 0);
    while (units.Next() == Level::Benign) seen.push_back(value(units, "UNI:Unit"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "a", "c"}));
  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 1u);
  // The message names the record number and the file path.
  EXPECT_NE(shown[0].text.find("record 2 of " + path("Units")), std::string::npos) << shown[0].text;
  units.Close();
}

// Two threads opening a missing file at once: one creates it, the other waits for it and opens
// what was made; neither shows a message.
TEST_F(FileManagerTest, TwoThreadsOpeningAMissingFileBothOpenIt) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Removed every round, so both threads find the file missing.
    storage::File::remove_file(path("Units"));
    std::atomic<int> failures{0};
    auto opener = [&](int delay_ms) {
      // A ThreadFiles of its own per thread, so each opener has its own connection, like a
      // separate station.
      ThreadFiles mine(dictionary::labels(), dictionary::relations(),
                       ThreadFiles::Options{folder_});
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      FileManager& units = *mine.file("Units");
      // Ending up read-only counts as a failure, as does a failed open.
      if (units.Open() != Level::Benign || units.read_only()) ++failures;
      units.Close();
    };
    // For example, round 1 gives 7 ms, round 7 gives 49 ms and round 8 gives 56 % 51 = 5 ms.
    // Rounds divisible by 3 start both threads with no delay.
    const int delay = (round * 7) % 51;  // 0 to 50 ms apart, and at once
    std::thread a(opener, 0), b(opener, round % 3 == 0 ? 0 : delay);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // The streamed shown()[0] is evaluated only when the expectation fails, that is, when at least
    // one box was shown.
    EXPECT_TRUE(sink_->shown().empty())
        << sink_->shown()[0].caption << ": " << sink_->shown()[0].text;
    sink_->clear();
  }
}

// Drops the indexes of a data file behind the engine's back.
void damage_keys(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::vector<std::string> names;
  // Only indexes with SQL text are listed; SQLite's automatic indexes for constraints have NULL
  // sql and cannot be dropped.
  sqlite3_exec(
      db, "SELECT name FROM sqlite_schema WHERE type='index' AND sql IS NOT NULL",
      [](void* out, int, char** v, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
        return 0;
      },
      &names, nullptr);
  // Fails if there were no indexes to drop, so the damage always happened.
  ASSERT_FALSE(names.empty());
  for (const auto& n : names)
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + n + "\"").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(FileManagerTest, DamagedKeysShowMessage30AndAreRebuilt) {
  FileManager& units = fm("Units");
  ASSERT_EQ(units.Open(), Level::Benign);
  add(units, {{"UNI:Unit", "kg"}});
  add(units, {{"UNI:Unit", "box"}});
  units.Close();
  damage_keys(path("Units"));

  // Open notices the missing keys, shows Invalid Key once, rebuilds them and still succeeds.
  EXPECT_EQ(units.Open(), Level::Benign);
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Invalid Key"});
  put(units, "UNI:Unit", "kg");
  // A lookup by key 0 from the buffer finds "kg" again.
  EXPECT_EQ(units.Fetch(0), Level::Benign);
  add(units, {{"UNI:Unit", "m"}});
  put(units, "UNI:Unit", "box");
  // A second "box" is refused as a duplicate, so the unique index exists again.
  EXPECT_EQ(units.TryInsert(), Level::Notify);  // the unique key works again
  EXPECT_EQ(units.error_code(), storage::kDuplicateKey);
}

TEST_F(FileManagerTest, DamagedKeysThatCannotBeRebuiltFailTheOpen) {
  FileManager& units = fm("Units");
  ASSERT_EQ(units.Open(), Level::Benign);
  units.Close();
  damage_keys(path("Units"));
  // Another station has the file open: no exclusive open, so no rebuild.
  int fd = ::open((path("Units") + ".lck").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  // With the rebuild impossible, Open fails after Invalid Key and then File Open Error.
  EXPECT_NE(units.Open(), Level::Benign);
  ::close(fd);
  EXPECT_FALSE(units.opened());
  EXPECT_EQ(sink_->captions(), (std::vector<std::string>{"Invalid Key", "File Open Error"}));
}

TEST_F(FileManagerTest, FileHeldByAnotherOpensReadOnlyAndRefusesEveryWrite) {
  FileManager& units = fm("Units");
  ASSERT_EQ(units.Open(), Level::Benign);
  add(units, {{"UNI:Unit", "kg"}});
  units.Close();
  Station other(units.def(), path("Units"));
  ASSERT_EQ(other.file.open(storage::OpenMode::Shared), 0);

  // Exclusive is asked for while another station holds the file shared, so Open succeeds read-only
  // and shows Access Denied.
  EXPECT_EQ(units.Open(storage::OpenMode::Exclusive), Level::Benign);
  EXPECT_TRUE(units.read_only());
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Access Denied"});
  sink_->clear();

  ASSERT_EQ(units.file().set(-1), 0);
  ASSERT_EQ(units.Next(), Level::Benign);
  put(units, "UNI:Unit", "g");
  // Update, DeleteRecord and Insert are each refused at Notify with their own Access Denied box.
  EXPECT_EQ(units.Update(), Level::Notify);
  EXPECT_EQ(units.DeleteRecord(), Level::Notify);
  clear_record(units.def(), units.buffer());
  put(units, "UNI:Unit", "m");
  EXPECT_EQ(units.Insert(), Level::Notify);
  EXPECT_EQ(sink_->captions(),
            (std::vector<std::string>{"Access Denied", "Access Denied", "Access Denied"}));
  // The other station still sees the single "kg" record untouched.
  EXPECT_EQ(other.file.records(), 1);
  ASSERT_EQ(other.file.set(-1), 0);
  ASSERT_EQ(other.file.next(), 0);
  EXPECT_EQ(get(units.def(), other.record.data(), "UNI:Unit"), "kg");
  EXPECT_EQ(DataChangedFlag, 1);  // only the first add, before the file was held
}

// --- Numbering -------------------------------------------------------------------------------

struct NumberedFile {
  const char* label;
  const char* number;  // the autonumbered field
};
// Descending keys (newest first) and ascending ones.
const NumberedFile kNumbered[] = {{"Customers", "CUS:ID"},
                                  {"Quotes", "QUO:Quote_Number"},
                                  {"Pictures", "PIC:Picture_ID"},
                                  {"Quotations_Reports", "QREP:ID"},
                                  {"SIE::JobField", "SIE_JF:SYSID"}};

TEST_F(FileManagerTest, PrimingNumbersFromOneAndReusesTheDeletedHighest) {
  for (const auto& n : kNumbered) {
    SCOPED_TRACE(n.label);
    FileManager& m = fm(n.label);
    ASSERT_EQ(m.Open(), Level::Benign);
    // Priming reserves the record at once, and Insert then completes that same record, so the
    // count stays 1.
    ASSERT_EQ(m.PrimeRecord(), Level::Benign);
    EXPECT_EQ(value(m, n.number), "1");
    EXPECT_TRUE(m.primed());
    EXPECT_EQ(m.file().records(), 1);  // reserved at once
    ASSERT_EQ(m.Insert(), Level::Benign);
    EXPECT_EQ(m.file().records(), 1);  // completed in place
    ASSERT_EQ(m.PrimeRecord(), Level::Benign);
    EXPECT_EQ(value(m, n.number), "2");
    ASSERT_EQ(m.Insert(), Level::Benign);
    // The next number is one above the highest stored, so deleting 2 makes the next prime give 2
    // again.
    ASSERT_EQ(m.DeleteRecord(), Level::Benign);  // the highest, 2
    ASSERT_EQ(m.PrimeRecord(), Level::Benign);
    EXPECT_EQ(value(m, n.number), "2");
    // Cancelling removes the reserved record, taking the count back to 1.
    EXPECT_EQ(m.CancelAutoInc(), Level::Benign);
    EXPECT_FALSE(m.primed());
    EXPECT_EQ(m.file().records(), 1);
    // An insert that was not primed is numbered when its number is 0, kept otherwise.
    clear_record(m.def(), m.buffer());
    // After clear_record the number is 0, so Insert gives highest + 1 = 2.
    ASSERT_EQ(m.Insert(), Level::Benign);
    EXPECT_EQ(value(m, n.number), "2");
    clear_record(m.def(), m.buffer());
    put(m, n.number, "10");
    // 10 is kept as given, so the next number-0 insert gets 11.
    ASSERT_EQ(m.Insert(), Level::Benign);
    clear_record(m.def(), m.buffer());
    ASSERT_EQ(m.Insert(), Level::Benign);
    EXPECT_EQ(value(m, n.number), "11");
    EXPECT_TRUE(sink_->shown().empty());
    m.Close();
  }
}

TEST_F(FileManagerTest, HighestPossibleNumberShowsMessage35AndAddsNothing) {
  for (const auto& n : kNumbered) {
    SCOPED_TRACE(n.label);
    sink_->clear();
    FileManager& m = fm(n.label);
    ASSERT_EQ(m.Open(), Level::Benign);
    clear_record(m.def(), m.buffer());
    // INT32_MAX given by hand is stored; after it no higher number exists.
    put(m, n.number, std::to_string(INT32_MAX));
    ASSERT_EQ(m.Insert(), Level::Benign);
    EXPECT_EQ(m.PrimeRecord(), Level::Notify);
    EXPECT_FALSE(m.primed());
    clear_record(m.def(), m.buffer());
    // An unprimed insert with number 0 also needs a new number, so it too is refused and the count
    // stays 1.
    EXPECT_EQ(m.Insert(), Level::Notify);
    EXPECT_EQ(m.file().records(), 1);
    EXPECT_EQ(sink_->captions(),
              (std::vector<std::string>{"Auto Increment Error", "Auto Increment Error"}));
    m.Close();
  }
}

TEST_F(FileManagerTest, AutoIncrementErrorOffersToTryAgain) {
  FileManager& m = fm("Customers");
  ASSERT_EQ(m.Open(), Level::Benign);
  clear_record(m.def(), m.buffer());
  put(m, "CUS:ID", std::to_string(INT32_MAX));
  ASSERT_EQ(m.Insert(), Level::Benign);
  // Yes asks for another try, which fails and shows a second box; No ends the retries, and
  // PrimeRecord answers Notify.
  sink_->answer(Button_Yes);
  sink_->answer(Button_No);
  EXPECT_EQ(m.PrimeRecord(), Level::Notify);
  EXPECT_EQ(sink_->shown().size(), 2u);
}

// Stations numbering one file at once: `stations` threads, each with managers of its own over the
// folder, run `add` on their manager of `label` `each` times (a station stops at its first
// failure). Every station must end without a failure or a message, and the file must hold
// stations * each distinct numbers up to that many.
void number_at_once(FileManagerTest& test, const char* label, const char* number, int stations,
                    int each, const std::function<bool(FileManager&, int, int)>& add) {
  // The test's own manager opens first, so the file exists before the stations race, and it stays
  // open for the final read.
  ASSERT_EQ(test.fm(label).Open(), Level::Benign);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < stations; ++t) {
    threads.emplace_back([&, t] {
      ThreadFiles mine(dictionary::labels(), dictionary::relations(),
                       ThreadFiles::Options{test.folder()});
      FileManager& m = *mine.file(label);
      bool ok = m.Open() == Level::Benign;
      // Each station stops at its first failing add and counts one failure.
      for (int i = 0; i < each && ok; ++i) ok = add(m, t, i);
      if (!ok) ++failures;
      m.Close();
      // Drops this thread's status in the global error manager before the thread ends.
      GlobalErrorManager.forget_thread();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(test.captions(), std::vector<std::string>{});
  FileManager& m = test.fm(label);
  std::set<std::string> numbers;
  ASSERT_EQ(m.file().set(-1), 0);
  while (m.Next() == Level::Benign) numbers.insert(get(m.def(), m.buffer(), number));
  // stations * each distinct numbers whose highest is stations * each.
  EXPECT_EQ(numbers.size(), static_cast<size_t>(stations * each));
  EXPECT_EQ(numbers.count(std::to_string(stations * each)), 1u);
}

TEST_F(FileManagerTest, ThreadsNumberingOneFileNeverShareANumber) {
  // 4 stations × 25 = 100 records, each primed and then inserted.
  number_at_once(*this, "Quotes", "QUO:Quote_Number", 4, 25, [](FileManager& quotes, int, int) {
    return quotes.PrimeRecord() == Level::Benign && quotes.Insert() == Level::Benign;
  });
}

// Two imports at once: each adds numbered records one transaction after another, without a
// pause between them. Neither may give up with "Auto Increment Error" while the other keeps the
// file busy: a waiting station gets its turn within the wait every other write has.
TEST_F(FileManagerTest, TwoImportsAtOnceBothNumberEveryRecordWithoutAsking) {
  // 2 × 400 = 800 unprimed inserts, numbered at insert time.
  number_at_once(*this, "Products", "PRO:Product_ID", 2, 400,
                 [](FileManager& products, int station, int line) {
                   clear_record(products.def(), products.buffer());
                   set(products.def(), products.buffer(), "PRO:Item",
                       "Import " + std::to_string(station) + " line " + std::to_string(line));
                   // The item text is unique per station and line.
                   return products.Insert() == Level::Benign;
                 });
}

// Within one transaction the highest number is known without reading it again, but every other
// write of the transaction still counts: a number given by hand, a deleted highest record, a
// record added through another manager of the same connection.
TEST_F(FileManagerTest, NumbersWithinOneTransactionFollowEveryWriteOfIt) {
  FileManager& m = fm("Products");
  ASSERT_EQ(m.Open(), Level::Benign);
  auto numbered = [&] {
    clear_record(m.def(), m.buffer());
    EXPECT_EQ(m.Insert(), Level::Benign);
    return value(m, "PRO:Product_ID");
  };
  ASSERT_EQ(m.connection().begin(1000), storage::kNoError);
  EXPECT_EQ(numbered(), "1");
  EXPECT_EQ(numbered(), "2");
  // A hand-given 10 inside the transaction makes the next number 11.
  add(m, {{"PRO:Product_ID", "10"}});
  EXPECT_EQ(numbered(), "11");
  ASSERT_EQ(m.DeleteRecord(), Level::Benign);  // the highest, 11: given again, as outside one
  EXPECT_EQ(numbered(), "11");
  ASSERT_EQ(m.connection().commit(), storage::kNoError);
  // A record numbered in the same transaction through another manager of the connection.
  ASSERT_EQ(m.connection().begin(1000), storage::kNoError);
  EXPECT_EQ(numbered(), "12");
  // A second manager over the same label, connection, path and errors, so its writes fall into m's
  // open transaction.
  FileManager other(m.label(), m.connection(), path("Products"), m.errors());
  ASSERT_EQ(other.Open(), Level::Benign);
  clear_record(other.def(), other.buffer());
  ASSERT_EQ(other.Insert(), Level::Benign);
  // It sees m's 12 and gives 13, and m then sees 13 and gives 14.
  EXPECT_EQ(value(other, "PRO:Product_ID"), "13");
  EXPECT_EQ(numbered(), "14");
  ASSERT_EQ(m.connection().commit(), storage::kNoError);
  other.Close();
  EXPECT_EQ(m.file().records(), 7);  // 1 2 10 11, then 12 13 14
  EXPECT_TRUE(sink_->shown().empty());
}

TEST_F(FileManagerTest, NumberChangedToZeroIsRefused) {
  FileManager& m = fm("Customers");
  ASSERT_EQ(m.Open(), Level::Benign);
  ASSERT_EQ(m.PrimeRecord(), Level::Benign);
  ASSERT_EQ(m.Insert(), Level::Benign);
  // Changing the stored number to 0 through Update is refused with Invalid Key.
  put(m, "CUS:ID", "0");
  EXPECT_EQ(m.Update(), Level::Notify);
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Invalid Key"});
  put(m, "CUS:ID", "1");
  // Fetching by 1 finds the stored record, so the refused update changed nothing.
  EXPECT_EQ(m.Fetch(0), Level::Benign);
  EXPECT_EQ(m.file().records(), 1);
}

TEST_F(FileManagerTest, PrimingClearsTheBufferBeforeTheLabelsHook) {
  // A fixed clock makes the date the label's hook writes predictable; it is set back to 0, 0 right
  // after priming.
  set_clock(day_number(2024, 5, 17), time_number(9, 30, 0));
  FileManager& m = fm("SIE::Job");
  ASSERT_EQ(m.Open(), Level::Benign);
  put(m, "SIE_J:JOBNAME", "left over");
  put(m, "SIE_J:USEDCOUNT", "7");
  // The leftover name and count are cleared before the hook fills in the creation date and the
  // number, 1.
  ASSERT_EQ(m.PrimeRecord(), Level::Benign);
  set_clock(0, 0);
  EXPECT_EQ(value(m, "SIE_J:JOBNAME"), "");
  EXPECT_EQ(value(m, "SIE_J:USEDCOUNT"), "0");
  EXPECT_EQ(value(m, "SIE_J:CREATEDDATE"), std::to_string(day_number(2024, 5, 17)));
  EXPECT_EQ(value(m, "SIE_J:SYSID"), "1");
}

// --- Checks ----------------------------------------------------------------------------------

struct BadValue {
  const char* label;
  const char* number;  // a field to give a number, so the record has a key entry
  const char* field;
  const char* value;
  const char* caption;
  const char* text;
};

TEST_F(FileManagerTest, ValueOutOfItsRangeShowsTheMessageAndWritesNothing) {
  const BadValue cases[] = {
      {"Customers", "CUS:ID", "CUS:Discount", "101", "Range Error",
       "The value of CUS:Discount must be in range 0 .. 100."},
      {"Customers", "CUS:ID", "CUS:Credit", "366", "Range Error",
       "The value of CUS:Credit must be in range 0 .. 365."},
      {"Customers", "CUS:ID", "CUS:Credit", "-1", "Range Error",
       "The value of CUS:Credit must be in range 0 .. 365."},
      {"Suppliers", "SUP:ID", "SUP:Discount", "-1", "Range Error",
       "The value of SUP:Discount must be in range 0 .. 100."},
      {"Invoices", "IN:Invoice_Number", "IN:Credit", "400", "Range Error",
       "The value of IN:Credit must be in range 0 .. 365."},
      {"Quotes", "QUO:Quote_Number", "QUO:Discount", "250", "Range Error",
       "The value of QUO:Discount must be in range 0 .. 100."},
      {"SIE::Job", "SIE_J:SYSID", "SIE_J:Format", "2", "Value Error",
       "The value of SIE_J:Format must be in the list : 'CSV/Basic','XML'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value);
    sink_->clear();
    DataChangedFlag = 0;
    FileManager& m = fm(c.label);
    ASSERT_EQ(m.Open(), Level::Benign);
    clear_record(m.def(), m.buffer());
    // A number of 5, so the record has a key entry.
    put(m, c.number, "5");
    put(m, c.field, c.value);
    EXPECT_EQ(m.Insert(), Level::Notify);
    // TryInsert refuses in the same way but shows nothing; only Insert's box is counted below.
    EXPECT_EQ(m.TryInsert(), Level::Notify);  // silent
    auto shown = sink_->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(shown[0].text, c.text);
    // A refused check writes nothing and leaves DataChangedFlag at 0.
    EXPECT_EQ(m.file().records(), 0);
    EXPECT_EQ(DataChangedFlag, 0);
    m.Close();
  }
}

TEST_F(FileManagerTest, BothBoundsOfARangeAreAllowed) {
  FileManager& m = fm("Customers");
  ASSERT_EQ(m.Open(), Level::Benign);
  // Both ends of each range are accepted: Discount 0 and 100, Credit 365 and 0.
  add(m, {{"CUS:ID", "1"}, {"CUS:Discount", "0"}, {"CUS:Credit", "365"}});
  add(m, {{"CUS:ID", "2"}, {"CUS:Discount", "100"}, {"CUS:Credit", "0"}});
  FileManager& job = fm("SIE::Job");
  ASSERT_EQ(job.Open(), Level::Benign);
  add(job, {{"SIE_J:SYSID", "1"}, {"SIE_J:Format", "1"}});
  EXPECT_TRUE(sink_->shown().empty());
}

TEST_F(FileManagerTest, UpdateIsCheckedLikeInsert) {
  FileManager& m = fm("Customers");
  ASSERT_EQ(m.Open(), Level::Benign);
  add(m, {{"CUS:ID", "1"}, {"CUS:Discount", "10"}});
  put(m, "CUS:Discount", "101");
  EXPECT_EQ(m.Update(), Level::Notify);
  // TryUpdate is silent, so there is still only one Range Error caption.
  EXPECT_EQ(m.TryUpdate(), Level::Notify);
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Range Error"});
  put(m, "CUS:ID", "1");
  // The stored record still has 10, since the refused update did not reach the file.
  ASSERT_EQ(m.Fetch(0), Level::Benign);
  EXPECT_EQ(value(m, "CUS:Discount"), "10");
}

TEST_F(FileManagerTest, OneFieldIsCheckedByNumberOrName) {
  FileManager& m = fm("Customers");
  clear_record(m.def(), m.buffer());
  put(m, "CUS:Discount", "101");
  // With false nothing is shown, but the thread's status names the field that failed.
  EXPECT_EQ(m.ValidateField(22, false), Level::Notify);  // CUS:Discount, silently
  EXPECT_EQ(GlobalErrorManager.status().field, "CUS:Discount");
  EXPECT_EQ(m.ValidateField(23, true), Level::Benign);  // CUS:Credit
  EXPECT_EQ(m.ValidateField("CUS:Name", true), Level::Benign);
  EXPECT_TRUE(sink_->shown().empty());
  // Names are matched regardless of letter case, and true shows the message.
  EXPECT_EQ(m.ValidateField("cus:discount", true), Level::Notify);
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Range Error"});
  // The whole record fails silently on the same discount.
  EXPECT_EQ(m.ValidateRecord(false), Level::Notify);
}

// The small dictionary: an alias checked by the aliased file's checks.
class TinyFileTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    files_ = std::make_unique<ThreadFiles>(testing::tiny().labels, testing::tiny().relations,
                                           ThreadFiles::Options{folder_});
  }
  void TearDown() override {
    files_.reset();
    DataTest::TearDown();
  }
  std::unique_ptr<ThreadFiles> files_;
};

TEST_F(TinyFileTest, AliasIsCheckedByTheAliasedFileWhoseBufferIsKept) {
  FileManager& things = *files_->file("Things");
  FileManager& alias = *files_->file("alias_things");
  // The alias manager points to the manager of Things.
  ASSERT_EQ(alias.aliased_file(), &things);
  ASSERT_EQ(alias.Open(), Level::Benign);
  clear_record(things.def(), things.buffer());
  set(things.def(), things.buffer(), "T:Name", "kept");
  set(things.def(), things.buffer(), "T:Percent", "7");
  // A copy of the bytes of Things, to show that checking the alias leaves them alone.
  const std::vector<unsigned char> kept(things.buffer(), things.buffer() + 28);

  clear_record(alias.def(), alias.buffer());
  set(alias.def(), alias.buffer(), "AT:ID", "1");
  set(alias.def(), alias.buffer(), "AT:Percent", "150");
  // AT:Percent 150 is checked against the T:Percent range, and the message names T:Percent.
  EXPECT_EQ(alias.Insert(), Level::Notify);
  // Field 2 is AT:Percent, the second field of the definition, so field numbers here count from 1.
  EXPECT_EQ(alias.ValidateField(2, false), Level::Notify);
  ASSERT_EQ(sink_->shown().size(), 1u);
  EXPECT_EQ(sink_->shown()[0].text, "The value of T:Percent must be in range 0 .. 100.");
  EXPECT_EQ(std::vector<unsigned char>(things.buffer(), things.buffer() + 28), kept);

  set(alias.def(), alias.buffer(), "AT:Percent", "100");
  EXPECT_EQ(alias.Insert(), Level::Benign);
  EXPECT_EQ(std::vector<unsigned char>(things.buffer(), things.buffer() + 28), kept);
  EXPECT_EQ(DataChangedFlag, 1);  // a write through an alias is a write to the file
}

TEST_F(TinyFileTest, DuplicateKeyNamesTheKeyAsRegistered) {
  FileManager& things = *files_->file("Things");
  ASSERT_EQ(things.Open(), Level::Benign);
  clear_record(things.def(), things.buffer());
  set(things.def(), things.buffer(), "T:Name", "Hammer");
  // ID stays 0, so the autonumbered key gives it a number.
  ASSERT_EQ(things.Insert(), Level::Benign);
  DataChangedFlag = 0;
  clear_record(things.def(), things.buffer());
  set(things.def(), things.buffer(), "T:Name", "HAMMER");  // the key ignores case
  // The nocase name key makes "HAMMER" a duplicate of "Hammer", and the message uses the
  // registered name "Thing Name" instead of T:Name_Key.
  EXPECT_EQ(things.Insert(), Level::Notify);
  ASSERT_EQ(sink_->shown().size(), 1u);
  EXPECT_EQ(sink_->shown()[0].caption, "Duplicate Key Error");
  EXPECT_EQ(sink_->shown()[0].text,
            "Adding this record creates a duplicate entry for the key: Thing Name");
  EXPECT_EQ(things.file().records(), 1);
  EXPECT_EQ(DataChangedFlag, 0);
}

// --- Writes ----------------------------------------------------------------------------------

TEST_F(FileManagerTest, DataChangedFlagIsSetByEveryWriteAndByNoFailedOne) {
  struct Step {
    const char* what;
    std::function<Level()> write;
    uint8_t flag;
  };
  FileManager& units = fm("Units");
  FileManager& invoices = fm("Invoices");
  FileManager& alias = fm("ALIAS_Products");
  ASSERT_EQ(units.Open(), Level::Benign);
  ASSERT_EQ(invoices.Open(), Level::Benign);
  ASSERT_EQ(alias.Open(), Level::Benign);
  // Each step starts with the flag at 0; the flag must be 1 exactly when the write answered
  // Benign.
  const Step steps[] = {
      {"insert",
       [&] {
         clear_record(units.def(), units.buffer());
         put(units, "UNI:Unit", "kg");
         return units.Insert();
       },
       1},
      {"duplicate", [&] { return units.Insert(); }, 0},
      {"update",
       [&] {
         put(units, "UNI:Unit", "g");
         return units.Update();
       },
       1},
      {"failed check",
       [&] {
         clear_record(invoices.def(), invoices.buffer());
         put(invoices, "IN:Discount", "101");
         return invoices.Insert();
       },
       0},
      {"a file not backed up",
       [&] {
         put(invoices, "IN:Discount", "1");
         return invoices.Insert();
       },
       1},
      {"through an alias",
       [&] {
         clear_record(alias.def(), alias.buffer());
         return alias.Insert();
       },
       1},
      {"delete", [&] { return units.DeleteRecord(); }, 1},
      {"delete with no record", [&] { return units.DeleteRecord(false); }, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    DataChangedFlag = 0;
    Level level = s.write();
    EXPECT_EQ(level == Level::Benign, s.flag == 1);
    EXPECT_EQ(DataChangedFlag, s.flag);
  }
}

TEST_F(FileManagerTest, UpdateOfARecordChangedElsewhereShowsMessage7AndReadsItAgain) {
  FileManager& m = fm("Customers");
  ASSERT_EQ(m.Open(), Level::Benign);
  add(m, {{"CUS:ID", "1"}, {"CUS:Name", "Old"}});
  put(m, "CUS:ID", "1");
  ASSERT_EQ(m.Fetch(0), Level::Benign);

  Station other(m.def(), path("Customers"));
  // The other station reads customer 1 by key 0, renames it "Theirs" and writes it back.
  ASSERT_EQ(other.file.open(), 0);
  set(m.def(), other.record.data(), "CUS:ID", "1");
  ASSERT_EQ(other.file.get(0), 0);
  set(m.def(), other.record.data(), "CUS:Name", "Theirs");
  ASSERT_EQ(other.file.put(), 0);

  put(m, "CUS:Name", "Mine");
  DataChangedFlag = 0;
  // m's buffer was read before the other station's write, so Update refuses with message 7 and
  // reads the stored record into the buffer.
  EXPECT_EQ(m.Update(), Level::Notify);
  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Record Was Not Updated");
  EXPECT_EQ(shown[0].text, "This record was changed by another station.");
  EXPECT_EQ(value(m, "CUS:Name"), "Theirs");  // read again
  EXPECT_EQ(DataChangedFlag, 0);
  put(m, "CUS:Name", "Mine");
  // Now over what is stored, so the same change goes through.
  EXPECT_EQ(m.Update(), Level::Benign);  // now over what is stored
}

TEST_F(FileManagerTest, ThreadFilesOpensNothingAndFindsLabelsInAnyCase) {
  // Building ThreadFiles opened no file, so the folder is still empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(files_->size(), dictionary::labels().size());
  // Label lookup ignores letter case; an unknown label gives null.
  EXPECT_EQ(files_->file("sie::job"), files_->file("SIE::Job"));
  EXPECT_EQ(files_->file("Nothing"), nullptr);
  EXPECT_EQ(files_->file("ALIAS_Quote_Details")->aliased_file(), files_->file("Quote_Details"));
  for (size_t i = 0; i < files_->size(); ++i) EXPECT_FALSE(files_->file_at(i).opened());
  // The text messages use for a file, as in "Customers [Customers] could not be created".
  EXPECT_EQ(fm("Customers").file_text(), "Customers [Customers]");
  EXPECT_EQ(fm("Units").file_text(), "Units");
}

TEST(RelationGroups, RelatedFilesAndAliasesShareAGroup) {
  const auto& labels = dictionary::labels();
  // One group number per label, in label order.
  const std::vector<int> g = relation_groups(labels, dictionary::relations());
  auto group = [&](const char* l) { return g[find_label_index(labels, l)]; };
  EXPECT_EQ(group("Customers"), group("Shipping_Address"));
  EXPECT_EQ(group("Customers"), group("Directory"));
  EXPECT_EQ(group("Products"), group("KitDetails"));
  EXPECT_EQ(group("Products"), group("Alias_Pictures"));
  EXPECT_EQ(group("Products"), group("ALIAS_Products"));
  EXPECT_EQ(group("Invoices"), group("Payments"));
  EXPECT_EQ(group("Quote_Details"), group("ALIAS_Quote_Details"));
  EXPECT_NE(group("Customers"), group("Quotes"));
  EXPECT_NE(group("Units"), group("Terms"));
}

}  // namespace
}  // namespace tarnuvo::data
