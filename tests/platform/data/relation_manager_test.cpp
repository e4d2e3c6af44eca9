/*
 * Checks that a relation manager carries a parent record's update or delete on to its child
 * records, or rolls the whole cascade back. It does this for every relation in the dictionary, for
 * a small dictionary, and across processes. The Files helper owns one ThreadFiles over a folder
 * and adds, fetches and counts records of a label through its FileManager. Each test opens the
 * parent's RelationManager first, adds parents and children, fetches a parent, edits its buffer,
 * and then calls Update, Delete or CancelAutoInc. The results are read back as per-value counts of
 * the link field in both files, together with DataChangedFlag and the message boxes that sink_
 * recorded. The last tests fork a second process that either holds the Customers write lock for a
 * while or kills itself at its n-th row write, and then check that the data is all or nothing.
 */
#include "platform/data/relation_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "dictionary/dictionary.h"
#include "platform/data/data_changed.h"
#include "platform/data/data_test_support.h"
#include "platform/data/record_text.h"
#include "platform/data/thread_files.h"

namespace tarnuvo::data {
namespace {

using testing::get;
using testing::set;
using testing::Station;

// Helpers over one ThreadFiles.
class Files {
 public:
  // Each Files owns its own ThreadFiles rooted at `folder`, so the tests that loop over relations
  // give each relation its own subfolder and their records never mix.
  Files(const std::vector<LabelDef>& labels, const std::vector<RelationDef>& relations,
        const std::string& folder)
      : files_(labels, relations, ThreadFiles::Options{folder}) {}

  FileManager& fm(const std::string& label) { return *files_.file(label); }
  // The label must name a file of the dictionary given; the returned pointer is dereferenced
  // without a check.
  RelationManager& rm(const std::string& label) { return *files_.relation(label); }

  // Adds a cleared record with these fields; false when it was refused.
  bool add(const std::string& label, const std::map<std::string, std::string>& fields) {
    FileManager& m = fm(label);
    // Clearing first keeps fields of the previous add from leaking into this record.
    clear_record(m.def(), m.buffer());
    for (const auto& [f, v] : fields) set(m.def(), m.buffer(), f, v);
    // Only Level::Benign counts as success, so a refused insert, such as a duplicate key, comes
    // back as false.
    return m.Insert() == Level::Benign;
  }
  // Makes the record whose (autonumbered) `field` is `value` the current one.
  bool fetch(const std::string& label, const std::string& field, const std::string& value) {
    FileManager& m = fm(label);
    // The buffer holds only `field`, so the autonumber key lookup is driven by that value alone.
    clear_record(m.def(), m.buffer());
    set(m.def(), m.buffer(), field, value);
    return m.Fetch(m.autonumber_key()) == Level::Benign;
  }
  // How many records of the file hold each value of `field`.
  std::map<std::string, int> count(const std::string& label, const std::string& field) {
    FileManager& m = fm(label);
    std::map<std::string, int> out;
    // set(-1) followed by next() until it returns nonzero walks every record. Values no record
    // holds never appear, so an empty file gives an empty map.
    m.file().set(-1);
    while (m.file().next() == 0) ++out[get(m.def(), m.buffer(), field)];
    return out;
  }

 private:
  ThreadFiles files_;
};

using Counts = std::map<std::string, int>;

// DataTest supplies folder_ and sink_, which records the message boxes shown and hands out queued
// answers.
class RelationTest : public testing::DataTest {};

TEST_F(RelationTest, EachRelationCarriesUpdatesAndDeletesToItsChildren) {
  // Every relation of the dictionary is run, and only its first link pair is exercised.
  for (const RelationDef& r : dictionary::relations()) {
    SCOPED_TRACE(r.name);
    const std::string folder = folder_ + "/" + r.name;
    std::filesystem::create_directory(folder);
    Files f(dictionary::labels(), dictionary::relations(), folder);
    const std::string& pl = r.links[0].first;  // parent link, its autonumbered number
    const std::string& cl = r.links[0].second;
    RelationManager& rm = f.rm(r.parent);
    // Opening the parent's relation manager also opens its child. Close at the end is expected to
    // leave both files closed.
    ASSERT_EQ(rm.Open(), Level::Benign);
    // Parents 1 and 5 are added, then children linked 1, 1 and 5.
    ASSERT_TRUE(f.add(r.parent, {{pl, "1"}}));
    ASSERT_TRUE(f.add(r.parent, {{pl, "5"}}));
    for (const char* owner : {"1", "1", "5"}) ASSERT_TRUE(f.add(r.child, {{cl, owner}}));

    ASSERT_TRUE(f.fetch(r.parent, pl, "1"));
    set(f.fm(r.parent).def(), f.fm(r.parent).buffer(), pl, "7");
    // The flag is reset so that a 1 afterwards can only come from this Update.
    DataChangedFlag = 0;
    EXPECT_EQ(rm.Update(), Level::Benign);
    EXPECT_EQ(DataChangedFlag, 1);
    // Renumbering parent 1 to 7 rewrites both of its children: the children go from 1, 1, 5 to 7,
    // 7, 5, so the count is {5:1, 7:2}.
    EXPECT_EQ(f.count(r.child, cl), (Counts{{"5", 1}, {"7", 2}}));
    EXPECT_EQ(f.count(r.parent, pl), (Counts{{"5", 1}, {"7", 1}}));

    ASSERT_TRUE(f.fetch(r.parent, pl, "7"));
    DataChangedFlag = 0;
    // Delete(false) is used where no confirmation answer is queued; the plain Delete() asks first,
    // as a later test shows.
    EXPECT_EQ(rm.Delete(false), Level::Benign);
    EXPECT_EQ(DataChangedFlag, 1);
    // Deleting parent 7 removes its two children, and only parent 5's child is left.
    EXPECT_EQ(f.count(r.child, cl), (Counts{{"5", 1}}));
    EXPECT_EQ(f.count(r.parent, pl), (Counts{{"5", 1}}));
    EXPECT_EQ(rm.Close(), Level::Benign);
    EXPECT_FALSE(f.fm(r.parent).opened());
    EXPECT_FALSE(f.fm(r.child).opened());
    // The whole run shows no message box.
    EXPECT_TRUE(sink_->shown().empty());
  }
}

// A child that can only be read fails its part of every cascade: the parent's update or
// delete is rolled back whole, for every relation.
TEST_F(RelationTest, EachRelationRollsBackWholeWhenAChildWriteFails) {
  for (const RelationDef& r : dictionary::relations()) {
    SCOPED_TRACE(r.name);
    const std::string folder = folder_ + "/" + r.name;
    std::filesystem::create_directory(folder);
    Files f(dictionary::labels(), dictionary::relations(), folder);
    const std::string& pl = r.links[0].first;
    const std::string& cl = r.links[0].second;
    RelationManager& rm = f.rm(r.parent);
    ASSERT_EQ(rm.Open(), Level::Benign);
    ASSERT_TRUE(f.add(r.parent, {{pl, "1"}}));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(f.add(r.child, {{cl, "1"}}));
    // The relation is closed so that the child can be reopened read-only before the relation opens
    // again.
    ASSERT_EQ(rm.Close(), Level::Benign);

    // Opening the child read-only before rm.Open makes every child write of the cascade fail.
    ASSERT_EQ(f.fm(r.child).Open(storage::OpenMode::ReadOnly), Level::Benign);
    ASSERT_EQ(rm.Open(), Level::Benign);
    ASSERT_TRUE(f.fetch(r.parent, pl, "1"));
    set(f.fm(r.parent).def(), f.fm(r.parent).buffer(), pl, "7");
    DataChangedFlag = 0;
    // Any level other than Benign is accepted as failure; what matters is that nothing moved.
    EXPECT_NE(rm.Update(), Level::Benign);
    // The parent still has number 1 and both children still point to it.
    EXPECT_EQ(f.count(r.parent, pl), (Counts{{"1", 1}}));
    EXPECT_EQ(f.count(r.child, cl), (Counts{{"1", 2}}));

    // The failed Update leaves the edited 7 in the buffer, so the parent is fetched again before
    // the delete.
    ASSERT_TRUE(f.fetch(r.parent, pl, "1"));
    // This answers the retry question with No, so the failed child delete is not tried again.
    sink_->answer(Button_No);  // no second try
    EXPECT_NE(rm.Delete(false), Level::Benign);
    EXPECT_EQ(f.count(r.parent, pl), (Counts{{"1", 1}}));
    EXPECT_EQ(f.count(r.child, cl), (Counts{{"1", 2}}));
    // The flag has stayed 0 through both failed operations.
    EXPECT_EQ(DataChangedFlag, 0);
    rm.Close();
    // The child was opened outside the relation, so it is closed on its own.
    f.fm(r.child).Close();
  }
}

TEST_F(RelationTest, AliasDeletesWithTheRelationsOfItsFile) {
  Files f(dictionary::labels(), dictionary::relations(), folder_);
  RelationManager& rm = f.rm("ALIAS_Products");
  ASSERT_EQ(rm.Open(), Level::Benign);
  // Opening the alias also opens the KitDetails file, a child of the aliased file.
  ASSERT_TRUE(f.fm("KitDetails").opened());
  ASSERT_TRUE(f.add("ALIAS_Products", {{"APRO:Product_ID", "3"}}));
  ASSERT_TRUE(f.add("KitDetails", {{"KIT:PRODUCT_ID", "3"}}));
  ASSERT_TRUE(f.add("Pictures", {{"PIC:Product_ID", "3"}}));
  // The picture under product 4 belongs to another product and must survive.
  ASSERT_TRUE(f.add("Pictures", {{"PIC:Product_ID", "4"}}));
  ASSERT_TRUE(f.fetch("ALIAS_Products", "APRO:Product_ID", "3"));
  EXPECT_EQ(rm.Delete(false), Level::Benign);
  EXPECT_EQ(f.count("KitDetails", "KIT:PRODUCT_ID"), Counts{});
  EXPECT_EQ(f.count("Pictures", "PIC:Product_ID"), (Counts{{"4", 1}}));
  // Products is empty afterwards, which shows that the record added through the alias was the
  // Products record deleted.
  EXPECT_EQ(f.count("Products", "PRO:Product_ID"), Counts{});
}

// Delete() with no argument asks first: the answer No returns Cancel and deletes nothing, and Yes
// goes ahead. Each try shows its own "Confirm Delete" box.
TEST_F(RelationTest, DeleteAsksFirstAndNoDeletesNothing) {
  Files f(dictionary::labels(), dictionary::relations(), folder_);
  RelationManager& rm = f.rm("Customers");
  ASSERT_EQ(rm.Open(), Level::Benign);
  ASSERT_TRUE(f.add("Customers", {{"CUS:ID", "1"}}));
  ASSERT_TRUE(f.add("Shipping_Address", {{"SHIP:ID", "1"}}));
  ASSERT_TRUE(f.fetch("Customers", "CUS:ID", "1"));
  sink_->answer(Button_No);
  EXPECT_EQ(rm.Delete(), Level::Cancel);
  EXPECT_EQ(f.count("Shipping_Address", "SHIP:ID"), (Counts{{"1", 1}}));
  sink_->answer(Button_Yes);
  // The parent is fetched again before the second delete attempt.
  ASSERT_TRUE(f.fetch("Customers", "CUS:ID", "1"));
  EXPECT_EQ(rm.Delete(), Level::Benign);
  EXPECT_EQ(f.count("Shipping_Address", "SHIP:ID"), Counts{});
  EXPECT_EQ(sink_->captions(), (std::vector<std::string>{"Confirm Delete", "Confirm Delete"}));
}

// Addresses are deleted before the read-only contacts fail, so the rollback has to bring the
// addresses back.
TEST_F(RelationTest, FailedChildDeleteRollsBackTheWholeCascade) {
  Files f(dictionary::labels(), dictionary::relations(), folder_);
  RelationManager& rm = f.rm("Customers");
  ASSERT_EQ(rm.Open(), Level::Benign);
  ASSERT_TRUE(f.add("Customers", {{"CUS:ID", "1"}}));
  ASSERT_TRUE(f.add("Shipping_Address", {{"SHIP:ID", "1"}}));
  ASSERT_TRUE(f.add("Shipping_Address", {{"SHIP:ID", "1"}}));
  ASSERT_TRUE(f.add("Directory", {{"DIRE:ID", "1"}}));
  // The relation is closed so that Directory can be reopened read-only before the relation opens
  // it again.
  rm.Close();
  // The contacts can only be read: their delete fails after the addresses went.
  ASSERT_EQ(f.fm("Directory").Open(storage::OpenMode::ReadOnly), Level::Benign);
  ASSERT_EQ(rm.Open(), Level::Benign);
  ASSERT_TRUE(f.fetch("Customers", "CUS:ID", "1"));
  DataChangedFlag = 0;
  // Queued answers are used in order. Yes retries the failed delete once, and No to the second
  // error box gives up with Notify.
  sink_->answer(Button_Yes);  // try again once
  sink_->answer(Button_No);
  EXPECT_EQ(rm.Delete(false), Level::Notify);

  ASSERT_EQ(sink_->captions(),
            (std::vector<std::string>{"Record Delete Error", "Record Delete Error"}));
  // The first error box names the Directory file whose delete failed.
  EXPECT_NE(sink_->shown()[0].text.find("Directory"), std::string::npos);
  // Both addresses are back, along with the contact and the customer, and the flag never moved.
  EXPECT_EQ(f.count("Shipping_Address", "SHIP:ID"), (Counts{{"1", 2}}));
  EXPECT_EQ(f.count("Directory", "DIRE:ID"), (Counts{{"1", 1}}));
  EXPECT_EQ(f.count("Customers", "CUS:ID"), (Counts{{"1", 1}}));
  EXPECT_EQ(DataChangedFlag, 0);
}

TEST_F(RelationTest, CancelAutoIncRemovesTheReservedRecordWithItsChildren) {
  Files f(dictionary::labels(), dictionary::relations(), folder_);
  RelationManager& rm = f.rm("Quotes");
  ASSERT_EQ(rm.Open(), Level::Benign);
  // PrimeRecord reserves a new quote without the test inserting one. The details below use number
  // 1, the number expected for the first quote in an empty file.
  ASSERT_EQ(f.fm("Quotes").PrimeRecord(), Level::Benign);
  ASSERT_TRUE(f.add("Quote_Details", {{"QDET:Quote_Number", "1"}}));
  ASSERT_TRUE(f.add("Quote_Details", {{"QDET:Quote_Number", "1"}}));
  // Cancelling the reserved number removes the quote and both details linked to it, and shows no
  // message.
  EXPECT_EQ(rm.CancelAutoInc(), Level::Benign);
  EXPECT_FALSE(f.fm("Quotes").primed());
  EXPECT_EQ(f.count("Quote_Details", "QDET:Quote_Number"), Counts{});
  EXPECT_EQ(f.count("Quotes", "QUO:Quote_Number"), Counts{});
  EXPECT_TRUE(sink_->shown().empty());
}

// --- The small dictionary --------------------------------------------------------------------

class TinyRelationTest : public testing::DataTest {
 protected:
  // Every tiny-dictionary test starts with Files over its own folder and the Owners relation
  // already open.
  void SetUp() override {
    DataTest::SetUp();
    f_ = std::make_unique<Files>(testing::tiny().labels, testing::tiny().relations, folder_);
    ASSERT_EQ(f_->rm("Owners").Open(), Level::Benign);
  }
  void TearDown() override {
    // The files are released before the base TearDown runs.
    f_.reset();
    DataTest::TearDown();
  }
  FileManager& owners() { return f_->fm("Owners"); }
  // This changes O:ID only in the buffer; nothing is written until Update.
  void owner_id(const std::string& id) { set(owners().def(), owners().buffer(), "O:ID", id); }
  std::unique_ptr<Files> f_;
};

// The Pets key joins owner and name, so moving owner 1's Rex to owner 2 would clash with the
// existing (2, Rex).
TEST_F(TinyRelationTest, ChildDuplicateRollsBackTheUpdateAndKeepsTheEdit) {
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Tom"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Rex"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "2"}, {"P:Name", "Rex"}}));
  // Insert leaves this owner as the current record, so Update runs on it without a Fetch.
  ASSERT_TRUE(f_->add("Owners", {{"O:ID", "1"}, {"O:Name", "Ann"}}));  // current, never read
  owner_id("2");
  DataChangedFlag = 0;
  // The clash is reported as Notify with the key's name, and the pets already rewritten are rolled
  // back.
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Notify);
  ASSERT_EQ(sink_->shown().size(), 1u);
  EXPECT_EQ(sink_->shown()[0].text,
            "Adding this record creates a duplicate entry for the key: P:Owner_Name_Key");
  // The pet counts are unchanged at {1:2, 2:1}.
  EXPECT_EQ(f_->count("Pets", "P:Owner"), (Counts{{"1", 2}, {"2", 1}}));
  EXPECT_EQ(f_->count("Owners", "O:ID"), (Counts{{"1", 1}}));
  EXPECT_EQ(DataChangedFlag, 0);

  // The edit is still there and goes through once the clash is gone.
  ASSERT_TRUE(f_->fetch("Owners", "O:ID", "1"));
  owner_id("3");
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Benign);
  // Owner 1 becomes 3: Tom and Rex move to 3, and owner 2's Rex stays.
  EXPECT_EQ(f_->count("Pets", "P:Owner"), (Counts{{"2", 1}, {"3", 2}}));
}

// After a rolled-back Update the stored owner still reads 1, so the next Update must not treat the
// record as changed elsewhere.
TEST_F(TinyRelationTest, RolledBackUpdateLeavesNoFalseChangeBehind) {
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Rex"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "2"}, {"P:Name", "Rex"}}));
  ASSERT_TRUE(f_->add("Owners", {{"O:ID", "1"}}));
  ASSERT_TRUE(f_->fetch("Owners", "O:ID", "1"));
  owner_id("2");
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Notify);  // Rex clashes
  // Clearing the sink means the final check sees only what the second Update shows.
  sink_->clear();
  // Number 4 has no Rex, so the retry clashes with nothing.
  owner_id("4");
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Benign);  // not "changed by another station"
  EXPECT_TRUE(sink_->shown().empty());
  EXPECT_EQ(f_->count("Owners", "O:ID"), (Counts{{"4", 1}}));
}

TEST_F(TinyRelationTest, UnchangedLinkTouchesNoChild) {
  ASSERT_TRUE(f_->add("Owners", {{"O:ID", "1"}, {"O:Name", "Ann"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Rex"}}));
  int writes = 0;
  // The hook lambda captures nothing, so it reaches the counter through a static pointer.
  static int* counter;
  counter = &writes;
  storage::g_before_write_hook = [](const std::string&) { ++*counter; };
  ASSERT_TRUE(f_->fetch("Owners", "O:ID", "1"));
  set(owners().def(), owners().buffer(), "O:Name", "Anne");
  // Only the name changed and the link O:ID did not, so the only write is the owner's own row.
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Benign);
  // The hook is reset so that later code does not count through a dangling pointer.
  storage::g_before_write_hook = nullptr;
  EXPECT_EQ(writes, 1);  // the owner only
}

TEST_F(TinyRelationTest, NumberChangedToZeroIsRefusedBeforeTheCascade) {
  ASSERT_TRUE(f_->add("Owners", {{"O:ID", "1"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Rex"}}));
  ASSERT_TRUE(f_->fetch("Owners", "O:ID", "1"));
  // Number 0 is refused with "Invalid Key" before any pet is touched.
  owner_id("0");
  EXPECT_EQ(f_->rm("Owners").Update(), Level::Notify);
  EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Invalid Key"});
  EXPECT_EQ(f_->count("Pets", "P:Owner"), (Counts{{"1", 1}}));
}

TEST_F(TinyRelationTest, ChildBufferIsPutBackAfterACascade) {
  ASSERT_TRUE(f_->add("Owners", {{"O:ID", "1"}}));
  ASSERT_TRUE(f_->add("Pets", {{"P:Owner", "1"}, {"P:Name", "Rex"}}));
  FileManager& pets = f_->fm("Pets");
  // The pets buffer is left holding unsaved typing while the cascade rewrites pet records
  // underneath.
  clear_record(pets.def(), pets.buffer());
  set(pets.def(), pets.buffer(), "P:Name", "typed, not saved");
  ASSERT_TRUE(f_->fetch("Owners", "O:ID", "1"));
  owner_id("2");
  ASSERT_EQ(f_->rm("Owners").Update(), Level::Benign);
  // The cascade used the pets buffer for its own reads and writes but put the typed text back.
  EXPECT_EQ(get(pets.def(), pets.buffer(), "P:Name"), "typed, not saved");
}

// --- Other stations and crashes --------------------------------------------------------------

// Holds the Customers file's write lock in another process for `hold_ms`.
pid_t hold_write_lock(const std::string& folder, int hold_ms) {
  // The pipe lets the child report whether it got the lock before the parent goes on.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const LabelDef* customers = dictionary::find_label("Customers");
    // The child opens the same Customers file on disk as a separate station.
    Station s(*customers->file, folder + "/Customers.isam");
    int rc = s.file.open();
    // The transaction is begun only if the open succeeded; either result is reported as 'y' or
    // 'n'.
    if (rc == 0) rc = s.connection.begin(1000);
    char c = rc == 0 ? 'y' : 'n';
    if (write(fds[1], &c, 1) != 1) _exit(2);
    usleep(static_cast<useconds_t>(hold_ms) * 1000);
    // After holding for hold_ms the child rolls back, leaving the file unchanged, and exits 0.
    s.connection.rollback();
    _exit(0);
  }
  close(fds[1]);
  char c = 0;
  // The read blocks until the child reports, so on return the lock is already held. If the child
  // failed, it is reaped and -1 is returned.
  if (read(fds[0], &c, 1) != 1 || c != 'y') {
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  close(fds[0]);
  return pid;
}

// A hold of 3000 ms outlasts the wait and cancels the update, while a hold of 1000 ms ends in time
// and the update goes through. The two seconds of the name lie between the two.
TEST_F(RelationTest, CascadeWaitsTwoSecondsForAnotherStation) {
  struct Case {
    int hold_ms;
    Level answer;
    const char* stored_id;
  };
  for (const Case c : {Case{3000, Level::Notify, "1"}, Case{1000, Level::Benign, "2"}}) {
    SCOPED_TRACE(c.hold_ms);
    sink_->clear();
    // Each case gets its own folder, so the second case does not start from the first case's data.
    const std::string folder = folder_ + "/" + std::to_string(c.hold_ms);
    std::filesystem::create_directory(folder);
    Files f(dictionary::labels(), dictionary::relations(), folder);
    RelationManager& rm = f.rm("Customers");
    ASSERT_EQ(rm.Open(), Level::Benign);
    ASSERT_TRUE(f.add("Customers", {{"CUS:ID", "1"}}));
    ASSERT_TRUE(f.add("Directory", {{"DIRE:ID", "1"}}));
    ASSERT_TRUE(f.fetch("Customers", "CUS:ID", "1"));
    set(f.fm("Customers").def(), f.fm("Customers").buffer(), "CUS:ID", "2");

    pid_t pid = hold_write_lock(folder, c.hold_ms);
    ASSERT_GT(pid, 0);
    // Update blocks on the child's lock until the child lets go or the wait gives up.
    EXPECT_EQ(rm.Update(), c.answer);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit status 0 means the child held the lock and rolled back normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (c.answer != Level::Benign) {
      EXPECT_EQ(sink_->captions(), std::vector<std::string>{"Transaction cancelled"});
    } else {
      EXPECT_TRUE(sink_->shown().empty());
    }
    // Customer and contact always agree: both 1 when cancelled, both 2 when done.
    EXPECT_EQ(f.count("Customers", "CUS:ID"), (Counts{{c.stored_id, 1}}));
    EXPECT_EQ(f.count("Directory", "DIRE:ID"), (Counts{{c.stored_id, 1}}));
  }
}

// These are globals because the hook lambda captures nothing. They are set only in the forked
// child.
int g_kill_at = 0;
int g_writes = 0;

TEST_F(RelationTest, CascadeKilledAtAnyWriteLeavesAllOrNothing) {
  // A customer with two addresses and two contacts: five row writes in all.
  constexpr int kWrites = 5;
  // For k from 1 to 5 the child dies just before its k-th write. For k = 6 that write never comes,
  // so the delete completes.
  for (int k = 1; k <= kWrites + 1; ++k) {
    SCOPED_TRACE(k);
    const std::string folder = folder_ + "/" + std::to_string(k);
    std::filesystem::create_directory(folder);
    {
      Files f(dictionary::labels(), dictionary::relations(), folder);
      ASSERT_EQ(f.rm("Customers").Open(), Level::Benign);
      ASSERT_TRUE(f.add("Customers", {{"CUS:ID", "1"}}));
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(f.add("Shipping_Address", {{"SHIP:ID", "1"}}));
        ASSERT_TRUE(f.add("Directory", {{"DIRE:ID", "1"}}));
      }
    }
    pid_t pid = fork();
    if (pid == 0) {
      Files f(dictionary::labels(), dictionary::relations(), folder);
      // Exit code 3 marks a failed setup in the child, as distinct from exit code 4 for a failed
      // delete.
      if (f.rm("Customers").Open() != Level::Benign || !f.fetch("Customers", "CUS:ID", "1"))
        _exit(3);
      g_kill_at = k;
      storage::g_before_write_hook = [](const std::string&) {
        // SIGKILL gives the child no chance to clean up, leaving the cascade cut off partway.
        if (++g_writes == g_kill_at) raise(SIGKILL);
      };
      _exit(f.rm("Customers").Delete(false) == Level::Benign ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // The child must be killed exactly when k is 5 or less, and otherwise exit 0.
    EXPECT_EQ(killed, k <= kWrites);
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Reopening after the kill must succeed, and it is what brings the files back to a whole
    // state.
    Files after(dictionary::labels(), dictionary::relations(), folder);
    ASSERT_EQ(after.rm("Customers").Open(), Level::Benign);
    // A killed delete must leave everything (1 customer, 2 addresses, 2 contacts), and a finished
    // one must leave nothing.
    const int left = killed ? 1 : 0;
    const Counts one = left ? Counts{{"1", 1}} : Counts{};
    const Counts two = left ? Counts{{"1", 2}} : Counts{};
    EXPECT_EQ(after.count("Customers", "CUS:ID"), one);
    EXPECT_EQ(after.count("Shipping_Address", "SHIP:ID"), two);
    EXPECT_EQ(after.count("Directory", "DIRE:ID"), two);
  }
  // The parent's own sink saw no message box across all six runs.
  EXPECT_TRUE(sink_->shown().empty());
}

}  // namespace
}  // namespace tarnuvo::data
