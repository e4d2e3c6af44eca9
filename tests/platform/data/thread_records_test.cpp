/*
 * Checks that a ThreadRecords scope saves the current record state of a thread's files and puts it
 * back when the scope ends. That state covers the buffer, the BLOB and the position. SetUp stores
 * three quotations and two pictures with BLOBs, then leaves quotation 2 fetched and edited and
 * picture 1 current, standing for the caller. Inside each test's scope, a nested window's reads,
 * fetches or inserts change that state. After the scope, the caller's Update must land on its own
 * record, files marked with Keep keep what the window chose, and a file the window opened and
 * closed gets only its buffer back.
 */
#include "platform/data/thread_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/data/data_test_support.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_files.h"

namespace tarnuvo::data {
namespace {

using testing::get;
using testing::set;

// A caller holding an edited quotation as its current record and a picture with its BLOB, and a
// window on the same thread that reads other records of both files meanwhile.
class ThreadRecordsTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    files_ = std::make_unique<ThreadFiles>(dictionary::labels(), dictionary::relations(),
                                           ThreadFiles::Options{folder_});
    ASSERT_EQ(quotes().Open(), Level::Benign);
    ASSERT_EQ(pictures().Open(), Level::Benign);
    // The three quotations get numbers 1 to 3 in insert order, which the later fetches of "2" rely
    // on.
    for (const char* name : {"First", "Second", "Third"}) {
      clear_record(quotes().def(), quotes().buffer());
      set(quotes().def(), quotes().buffer(), "QUO:Name", name);
      ASSERT_EQ(quotes().Insert(), Level::Benign);
    }
    for (const char* blob : {"picture one", "picture two"}) {
      clear_record(pictures().def(), pictures().buffer());
      // Clearing the BLOBs first ensures each picture stores only its own text.
      pictures().file().clear_blobs();
      pictures().file().blob(0) = blob;
      ASSERT_EQ(pictures().Insert(), Level::Benign);
    }
    // The caller: quotation 2 fetched and edited, picture 1 current.
    fetch(quotes(), "QUO:Quote_Number", "2");
    set(quotes().def(), quotes().buffer(), "QUO:Name", "Second, edited");
    fetch(pictures(), "PIC:Picture_ID", "1");
  }
  void TearDown() override {
    files_.reset();
    DataTest::TearDown();
  }

  FileManager& quotes() { return *files_->file("Quotes"); }
  FileManager& pictures() { return *files_->file("Pictures"); }

  void fetch(FileManager& m, const char* field, const char* value) {
    clear_record(m.def(), m.buffer());
    set(m.def(), m.buffer(), field, value);
    // Only these two fields are ever fetched by, so the field name alone picks the key.
    const int key = m.key_index(std::string(field) == "QUO:Quote_Number" ? "QUO:Quote_Number_Key"
                                                                         : "PIC:Picture_ID_Key");
    ASSERT_EQ(m.Fetch(key), Level::Benign);
  }
  // What a list of the nested window does: reads every record of the file in key order.
  static void browse(FileManager& m) {
    ASSERT_EQ(m.file().set(-1), storage::kNoError);
    while (m.file().next() == storage::kNoError) {
    }
  }
  std::string stored_name(const char* number) {
    // stored_name takes its own ThreadRecords, so reading a stored name leaves the caller's buffer
    // and position as they were.
    ThreadRecords keep;
    fetch(quotes(), "QUO:Quote_Number", number);
    return get(quotes().def(), quotes().buffer(), "QUO:Name");
  }

  std::unique_ptr<ThreadFiles> files_;
};

TEST_F(ThreadRecordsTest, CallersUpdateLandsOnItsOwnRecordAfterANestedWindowRead) {
  {
    ThreadRecords caller;
    browse(quotes());
    browse(pictures());
    // The window overwrites the BLOB in memory, and the scope's end must bring back "picture one".
    pictures().file().blob(0) = "changed by the window";
  }
  EXPECT_EQ(get(quotes().def(), quotes().buffer(), "QUO:Name"), "Second, edited");
  EXPECT_EQ(pictures().file().blob(0), "picture one");
  // Update must write the edited name over quotation 2, not over whatever record the browse ended
  // on.
  ASSERT_EQ(quotes().Update(), Level::Benign);
  EXPECT_EQ(stored_name("2"), "Second, edited");
  EXPECT_EQ(stored_name("1"), "First");
  EXPECT_EQ(stored_name("3"), "Third");
  // The position came back too: the next record after quotation 2 in its order.
  ASSERT_EQ(quotes().Next(), Level::Benign);
  EXPECT_EQ(get(quotes().def(), quotes().buffer(), "QUO:Quote_Number"), "1");
}

TEST_F(ThreadRecordsTest, KeptFileKeepsTheWindowsChoice) {
  {
    ThreadRecords caller;
    fetch(pictures(), "PIC:Picture_ID", "2");
    browse(quotes());
    // Keep exempts pictures from the restore, so picture 2 and its BLOB stay while quotes still
    // come back.
    caller.Keep(pictures());
  }
  EXPECT_EQ(get(pictures().def(), pictures().buffer(), "PIC:Picture_ID"), "2");
  EXPECT_EQ(pictures().file().blob(0), "picture two");
  EXPECT_EQ(get(quotes().def(), quotes().buffer(), "QUO:Name"), "Second, edited");
}

TEST_F(ThreadRecordsTest, FileClosedByTheWindowGetsItsBufferBackOnly) {
  FileManager& units = *files_->file("Units");
  set(units.def(), units.buffer(), "UNI:Unit", "kg");
  {
    ThreadRecords caller;
    // Units is not open before the scope, so the window's open, insert and close all happen inside
    // it.
    ASSERT_EQ(units.Open(), Level::Benign);
    set(units.def(), units.buffer(), "UNI:Unit", "box");
    ASSERT_EQ(units.Insert(), Level::Benign);
    ASSERT_EQ(units.Close(), Level::Benign);
  }
  EXPECT_EQ(get(units.def(), units.buffer(), "UNI:Unit"), "kg");
  // Only the buffer comes back; the closed file has no current record to restore.
  EXPECT_FALSE(units.file().has_current());
}

}  // namespace
}  // namespace tarnuvo::data
