// Transactions over a Connection: several files committed all-or-nothing even when the process
// dies in the middle, the write-lock wait, rollback, and aliases sharing their file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::Item;
using testing::kIdKey;
using testing::kNameKey;
using testing::make_item;
using testing::TempDir;

// --- Crashing on purpose ------------------------------------------------------------------

// Counts down the row writes in a child process and kills it at zero.
int g_writes_left = 0;
void kill_at_countdown(const std::string&) {
  if (--g_writes_left == 0) kill(getpid(), SIGKILL);
}

// A VFS over the default one that kills the process at the n-th write, sync, truncate or delete
// once armed: it cuts a commit at every step SQLite takes on the disk.
struct CrashVfs {
  struct Handle {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static inline sqlite3_vfs* real_vfs = nullptr;
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods methods{};
  static inline int steps_left = 0;  // 0: not armed

  static void step() {
    if (steps_left > 0 && --steps_left == 0) kill(getpid(), SIGKILL);
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<Handle*>(f)->real; }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
    Handle* h = reinterpret_cast<Handle*>(f);
    h->real = reinterpret_cast<sqlite3_file*>(h + 1);
    int rc = real_vfs->xOpen(real_vfs, name, h->real, flags, out);
    h->base.pMethods = h->real->pMethods ? &methods : nullptr;
    return rc;
  }
  static int remove(sqlite3_vfs*, const char* name, int sync) {
    step();
    return real_vfs->xDelete(real_vfs, name, sync);
  }

  static void install() {
    real_vfs = sqlite3_vfs_find(nullptr);
    vfs = *real_vfs;
    vfs.zName = "crash-test";
    vfs.szOsFile = static_cast<int>(sizeof(Handle)) + real_vfs->szOsFile;
    vfs.xOpen = open;
    vfs.xDelete = remove;
    vfs.xAccess = [](sqlite3_vfs*, const char* n, int f, int* r) {
      return real_vfs->xAccess(real_vfs, n, f, r);
    };
    vfs.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) {
      return real_vfs->xFullPathname(real_vfs, n, size, out);
    };
    vfs.xRandomness = [](sqlite3_vfs*, int n, char* out) {
      return real_vfs->xRandomness(real_vfs, n, out);
    };
    vfs.xSleep = [](sqlite3_vfs*, int us) { return real_vfs->xSleep(real_vfs, us); };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
      return real_vfs->xCurrentTimeInt64(real_vfs, t);
    };
    methods.iVersion = 1;
    methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
      return real(f)->pMethods->xRead(real(f), p, n, o);
    };
    methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
      step();
      return real(f)->pMethods->xWrite(real(f), p, n, o);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      step();
      return real(f)->pMethods->xTruncate(real(f), size);
    };
    methods.xSync = [](sqlite3_file* f, int flags) {
      step();
      return real(f)->pMethods->xSync(real(f), flags);
    };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
      return real(f)->pMethods->xFileSize(real(f), s);
    };
    methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return real(f)->pMethods->xCheckReservedLock(real(f), r);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return real(f)->pMethods->xDeviceCharacteristics(real(f));
    };
    sqlite3_vfs_register(&vfs, 1);
  }
};

// --- Three related files --------------------------------------------------------------------

class ThreeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Connection conn;
    for (int i = 0; i < 3; ++i) {
      Item buf{};
      File f(def, buf.bytes(), conn, name(i));
      File::remove_file(name(i));  // a round of a test starts afresh
      ASSERT_EQ(f.create(), kNoError) << f.last_error();
      ASSERT_EQ(f.open(), kNoError);
      buf = make_item(1, "before");
      ASSERT_EQ(f.add(), kNoError);
    }
  }
  // Names with a space and a per cent sign, which the attachment URIs must escape.
  std::string name(int i) const { return dir.file("Data File " + std::to_string(i) + "%.isam"); }

  // The transaction under test: in each file, add record 2 and rename record 1.
  int write_all(Connection& conn, std::vector<std::unique_ptr<File>>& files, Item* bufs) {
    for (int i = 0; i < 3; ++i) {
      files.push_back(std::make_unique<File>(def, bufs[i].bytes(), conn, name(i)));
      if (files.back()->open() != kNoError) return 10;
    }
    if (conn.begin(2000) != kNoError) return 11;
    for (int i = 0; i < 3; ++i) {
      bufs[i] = make_item(2, "added");
      if (files[i]->add() != kNoError) return 12;
    }
    for (int i = 0; i < 3; ++i) {
      bufs[i] = make_item(1, "");
      if (files[i]->get(kIdKey) != kNoError) return 13;
      bufs[i].name = "after";
      if (files[i]->put() != kNoError) return 14;
    }
    return 0;
  }

  // 1 when every file holds the transaction's writes, 0 when none does; fails the test when the
  // files disagree or one of them does not open whole.
  int committed_state() {
    int state = -1;
    Connection conn;
    for (int i = 0; i < 3; ++i) {
      Item buf{};
      File f(def, buf.bytes(), conn, name(i));
      EXPECT_EQ(f.open(), kNoError) << f.last_error();
      if (!f.is_open()) return -1;
      std::vector<int32_t> ids = testing::ids_in_order(f, buf, kIdKey);
      buf = make_item(1, "");
      EXPECT_EQ(f.get(kIdKey), kNoError);
      int here;
      if (ids == std::vector<int32_t>{2, 1} && buf.name.view() == "after")
        here = 1;
      else if (ids == std::vector<int32_t>{1} && buf.name.view() == "before")
        here = 0;
      else
        here = -2;
      EXPECT_NE(here, -2) << "file " << i << " is half written";
      if (state == -1) state = here;
      EXPECT_EQ(state, here) << "file " << i << " disagrees with file 0";
    }
    return state;
  }

  TempDir dir;
  FileDef def = testing::item_def();
};

TEST_F(ThreeFiles, CommitIsAllOrNothingWhenKilledAtAnyRowWrite) {
  // Six row writes; the seventh run gets through and commits.
  for (int k = 1; k <= 7; ++k) {
    SetUp();
    int status = testing::run_child([&] {
      g_writes_left = k;
      g_before_write_hook = kill_at_countdown;
      Connection conn;
      std::vector<std::unique_ptr<File>> files;
      Item bufs[3];
      int code = write_all(conn, files, bufs);
      if (code) return code;
      return conn.commit() == kNoError ? 0 : 20;
    });
    if (k <= 6) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "write " << k << ", status " << status;
      EXPECT_EQ(committed_state(), 0) << "killed before write " << k;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(committed_state(), 1);
    }
  }
}

TEST_F(ThreeFiles, CommitIsAllOrNothingWhenKilledAtAnyStepOfTheCommit) {
  bool finished = false;
  int committed_runs = 0, rolled_back_runs = 0;
  for (int step = 1; step < 200 && !finished; ++step) {
    SetUp();
    int status = testing::run_child([&] {
      CrashVfs::install();
      Connection conn;
      std::vector<std::unique_ptr<File>> files;
      Item bufs[3];
      int code = write_all(conn, files, bufs);
      if (code) return code;
      CrashVfs::steps_left = step;
      return conn.commit() == kNoError ? 0 : 20;
    });
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    int state = committed_state();
    ASSERT_GE(state, 0) << "killed at step " << step;
    (state ? committed_runs : rolled_back_runs)++;
    if (finished) {
      EXPECT_EQ(state, 1);
    }
  }
  EXPECT_TRUE(finished);
  // Dying early must roll back, dying after the commit point must keep the commit.
  EXPECT_GT(rolled_back_runs, 0);
  EXPECT_GT(committed_runs, 1);
}

TEST_F(ThreeFiles, RollbackUndoesEveryFileAndTheFilesForgetTheirWrites) {
  Connection conn;
  std::vector<std::unique_ptr<File>> files;
  Item bufs[3];
  ASSERT_EQ(write_all(conn, files, bufs), 0);
  conn.rollback();
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(committed_state(), 0);

  // A record read before the transaction: its rolled-back rewrite is forgotten, so rewriting it
  // afterwards is no "changed by another station".
  bufs[0] = make_item(1, "");
  ASSERT_EQ(files[0]->get(kIdKey), kNoError);
  ASSERT_EQ(conn.begin(1000), kNoError);
  bufs[0].name = "inside";
  ASSERT_EQ(files[0]->put(), kNoError);
  conn.rollback();
  bufs[0].name = "later";
  EXPECT_EQ(files[0]->put(), kNoError) << files[0]->last_error();

  // A record read inside the transaction before the File's first write stays current.
  ASSERT_EQ(conn.begin(1000), kNoError);
  bufs[2] = make_item(1, "");
  ASSERT_EQ(files[2]->get(kIdKey), kNoError);
  bufs[2].name = "inside";
  ASSERT_EQ(files[2]->put(), kNoError);
  conn.rollback();
  bufs[2].name = "later";
  EXPECT_EQ(files[2]->put(), kNoError) << files[2]->last_error();

  // A record added in a rolled-back transaction is no current record.
  ASSERT_EQ(conn.begin(1000), kNoError);
  bufs[1] = make_item(5, "five");
  ASSERT_EQ(files[1]->add(), kNoError);
  conn.rollback();
  EXPECT_EQ(files[1]->put(), kRecordNotAvailable);
  EXPECT_EQ(files[1]->records(), 1);
}

TEST_F(ThreeFiles, ClosingTheMainFileLeavesTheOthersWorking) {
  Connection conn;
  Item bufs[3];
  std::vector<std::unique_ptr<File>> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(std::make_unique<File>(def, bufs[i].bytes(), conn, name(i)));
    ASSERT_EQ(files[i]->open(), kNoError);
  }
  ASSERT_EQ(files[1]->set(kIdKey), kNoError);
  ASSERT_EQ(files[1]->next(), kNoError);
  ASSERT_EQ(files[0]->close(), kNoError);  // the first opened: the connection's main database
  EXPECT_EQ(File::remove_file(name(0)), kNoError);

  ASSERT_EQ(conn.begin(1000), kNoError) << conn.last_error();
  for (int i = 1; i < 3; ++i) {
    bufs[i] = make_item(7, "seven");
    ASSERT_EQ(files[i]->add(), kNoError) << files[i]->last_error();
  }
  ASSERT_EQ(conn.commit(), kNoError);
  EXPECT_EQ(files[1]->records(), 2);
  EXPECT_EQ(files[2]->records(), 2);
  bufs[1] = make_item(7, "");
  EXPECT_EQ(files[1]->get(kIdKey), kNoError);
}

// --- Waiting for the write lock -----------------------------------------------------------

class LockWait : public ::testing::Test {
 protected:
  void SetUp() override {
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    ASSERT_EQ(f.create(), kNoError);
  }
  // A child process holds BEGIN IMMEDIATE on the file for `hold_ms`; answers begin(2000) here.
  int begin_while_held(int hold_ms) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t child = testing::start_child([&] {
      Connection conn;
      File f(def, buf.bytes(), conn, path);
      if (f.open() != kNoError || conn.begin(0) != kNoError) return 1;
      if (write(ready[1], "x", 1) != 1) return 2;
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      return conn.commit() == kNoError ? 0 : 3;
    });
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    EXPECT_EQ(f.open(), kNoError);  // reading is not blocked by a writer
    int code = conn.begin(2000);
    if (code == kNoError) {
      buf = make_item(1, "mine");
      EXPECT_EQ(f.add(), kNoError);
      EXPECT_EQ(conn.commit(), kNoError);
    }
    EXPECT_EQ(testing::wait_child(child), 0);
    return code;
  }

  TempDir dir;
  std::string path = dir.file("Items.isam");
  FileDef def = testing::item_def();
  Item buf{};
};

TEST_F(LockWait, BeginGivesUpWhenTheOtherWriterHoldsLongerThanTheTimeout) {
  EXPECT_EQ(begin_while_held(3000), kAccessDenied);
}

TEST_F(LockWait, BeginWaitsForAWriterThatFinishesWithinTheTimeout) {
  EXPECT_EQ(begin_while_held(1000), kNoError);
}

TEST(Transactions, BeginNeedsAnOpenFileAndDoesNotNest) {
  TempDir dir;
  Connection conn;
  EXPECT_EQ(conn.begin(100), kFileNotOpen);
  FileDef def = testing::item_def();
  Item buf{};
  File f(def, buf.bytes(), conn, dir.file("Items.isam"));
  ASSERT_EQ(f.create(), kNoError);
  ASSERT_EQ(f.open(), kNoError);
  ASSERT_EQ(conn.begin(100), kNoError);
  EXPECT_EQ(conn.begin(100), kDriverError);
  EXPECT_EQ(conn.commit(), kNoError);
  EXPECT_EQ(conn.commit(), kDriverError);
}

TEST(Transactions, AFileOutlivingItsConnectionIsClosed) {
  TempDir dir;
  FileDef def = testing::item_def();
  Item buf{};
  auto conn = std::make_unique<Connection>();
  File f(def, buf.bytes(), *conn, dir.file("Items.isam"));
  ASSERT_EQ(f.create(), kNoError);
  ASSERT_EQ(f.open(OpenMode::Exclusive), kNoError);
  conn.reset();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.next(), kFileNotOpen);
  EXPECT_EQ(f.add(), kFileNotOpen);
  // Its exclusive lock went with it.
  Connection other;
  File g(def, buf.bytes(), other, dir.file("Items.isam"));
  EXPECT_EQ(g.open(OpenMode::Exclusive), kNoError);
}

// A read span's transaction must give way to everything the connection does inside it (a write
// transaction, a file attached or detached) and end with the span, or other stations could not
// commit.
TEST(Transactions, AReadSpanGivesWayToTheConnectionsWorkAndEndsWithTheSpan) {
  TempDir dir;
  FileDef def = testing::item_def();
  Item buf{}, other_buf{};
  Connection conn;
  File f(def, buf.bytes(), conn, dir.file("Items.isam"));
  File second(def, other_buf.bytes(), conn, dir.file("Second.isam"));
  ASSERT_EQ(f.create(), kNoError);
  ASSERT_EQ(second.create(), kNoError);
  ASSERT_EQ(f.open(), kNoError);
  buf = make_item(1, "one");
  ASSERT_EQ(f.add(), kNoError);
  {
    File::Reading outer(f);
    File::Reading inner(f);  // spans nest
    ASSERT_EQ(f.set(kIdKey), kNoError);
    ASSERT_EQ(f.next(), kNoError);
    ASSERT_EQ(second.open(), kNoError) << second.last_error();  // attached within the span
    ASSERT_EQ(second.next(), kRecordNotAvailable);
    ASSERT_EQ(conn.begin(100), kNoError) << conn.last_error();
    buf = make_item(2, "two");
    ASSERT_EQ(f.add(), kNoError);
    other_buf = make_item(7, "seven");
    ASSERT_EQ(second.add(), kNoError);
    ASSERT_EQ(conn.commit(), kNoError) << conn.last_error();
    ASSERT_EQ(second.close(), kNoError);  // detached within the span
    EXPECT_EQ(f.records(), 2);
  }
  // Another station writes at once: nothing of the span holds the file any more.
  Connection other_conn;
  Item other{};
  File g(def, other.bytes(), other_conn, dir.file("Items.isam"));
  ASSERT_EQ(g.open(), kNoError);
  ASSERT_EQ(other_conn.begin(0), kNoError) << other_conn.last_error();
  other = make_item(3, "three");
  ASSERT_EQ(g.add(), kNoError);
  EXPECT_EQ(other_conn.commit(), kNoError) << other_conn.last_error();
  EXPECT_EQ(f.records(), 3);
}

// --- Aliases and threads ---------------------------------------------------------------------

TEST(Alias, SharesTheFileAndTransactionButKeepsItsOwnBufferAndPosition) {
  TempDir dir;
  const std::string path = dir.file("Items.isam");
  FileDef def = testing::item_def(), alias_def = testing::item_def("A_ITM");
  Item buf{}, alias_buf{};
  Connection conn;
  File items(def, buf.bytes(), conn, path);
  File alias(alias_def, alias_buf.bytes(), conn, path);
  ASSERT_EQ(items.create(), kNoError);
  ASSERT_EQ(items.open(), kNoError);
  ASSERT_EQ(alias.open(), kNoError) << alias.last_error();
  for (int id : {1, 2, 3}) {
    buf = make_item(id, "item " + std::to_string(id));
    ASSERT_EQ(items.add(), kNoError);
  }

  ASSERT_EQ(items.set(kIdKey), kNoError);
  ASSERT_EQ(items.next(), kNoError);
  EXPECT_EQ(buf.id, 3);
  ASSERT_EQ(alias.set(kNameKey), kNoError);
  ASSERT_EQ(alias.next(), kNoError);
  EXPECT_EQ(alias_buf.id, 1);
  EXPECT_EQ(buf.id, 3);  // the alias read left the items buffer alone

  ASSERT_EQ(conn.begin(1000), kNoError);
  alias_buf = make_item(4, "via alias");
  ASSERT_EQ(alias.add(), kNoError);
  ASSERT_EQ(items.next(), kNoError);  // seen inside the transaction, in key order
  EXPECT_EQ(buf.id, 2);
  buf = make_item(4, "");
  ASSERT_EQ(items.get(kIdKey), kNoError);
  EXPECT_EQ(buf.name.view(), "via alias");
  conn.rollback();
  EXPECT_EQ(items.get(kIdKey), kRecordNotFound);

  ASSERT_EQ(alias.next(), kNoError);  // the alias's own position
  EXPECT_EQ(alias_buf.id, 2);
  ASSERT_EQ(items.close(), kNoError);  // the alias keeps the shared file open
  EXPECT_EQ(alias.records(), 3);
}

TEST(Threads, TwoConnectionsWriteTheSameFile) {
  TempDir dir;
  const std::string path = dir.file("Items.isam");
  FileDef def = testing::item_def();
  {
    Connection conn;
    Item buf{};
    File f(def, buf.bytes(), conn, path);
    ASSERT_EQ(f.create(), kNoError);
  }
  int failures[2] = {0, 0};
  auto writer = [&](int t) {
    Connection conn;
    Item buf{};
    File f(def, buf.bytes(), conn, path);
    if (f.open() != kNoError) {
      failures[t] = -1;
      return;
    }
    for (int i = 0; i < 50; ++i) {
      buf = make_item(0, "t" + std::to_string(t) + "-" + std::to_string(i));
      if (f.add() != kNoError) ++failures[t];
      if (i % 10 == 0) {  // and a transaction now and then
        if (conn.begin(5000) != kNoError) ++failures[t];
        buf.name = buf.name.str() + "x";
        if (f.put() != kNoError) ++failures[t];
        if (conn.commit() != kNoError) ++failures[t];
      }
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  Connection conn;
  Item buf{};
  File f(def, buf.bytes(), conn, path);
  ASSERT_EQ(f.open(), kNoError);
  EXPECT_EQ(f.records(), 100);
}

// --- Another station -------------------------------------------------------------------------

TEST(RecordChanged, PutIsRefusedWhenAnotherConnectionChangedTheRecord) {
  TempDir dir;
  const std::string path = dir.file("Items.isam");
  FileDef def = testing::item_def();
  Item mine{}, theirs{};
  Connection c1, c2;
  File a(def, mine.bytes(), c1, path), b(def, theirs.bytes(), c2, path);
  ASSERT_EQ(a.create(), kNoError);
  ASSERT_EQ(a.open(), kNoError);
  ASSERT_EQ(b.open(), kNoError);
  mine = make_item(1, "one");
  a.blob(0) = "note";
  ASSERT_EQ(a.add(), kNoError);

  struct Change {
    const char* what;
    void (*apply)(Item&, File&);
  };
  const Change changes[] = {
      {"the record", [](Item& r, File&) { r.name = "theirs"; }},
      {"only its memo", [](Item&, File& f) { f.blob(0) = "their note"; }},
  };
  for (const Change& c : changes) {
    const std::string attempt = std::string("mine, ") + c.what;
    theirs = make_item(1, "");
    ASSERT_EQ(b.get(kIdKey), kNoError);
    mine = make_item(1, "");
    ASSERT_EQ(a.get(kIdKey), kNoError);
    c.apply(theirs, b);
    ASSERT_EQ(b.put(), kNoError) << c.what;

    mine.name = attempt;
    EXPECT_EQ(a.put(), kRecordChanged) << c.what;
    theirs = make_item(1, "");
    ASSERT_EQ(b.get(kIdKey), kNoError);
    EXPECT_NE(theirs.name.view(), mine.name.view()) << c.what;  // the record was left alone

    ASSERT_EQ(a.reget(a.position()), kNoError);  // read again, then the change applies
    mine.name = attempt;
    EXPECT_EQ(a.put(), kNoError) << c.what;
  }

  // Deleted by the other station.
  theirs = make_item(1, "");
  ASSERT_EQ(b.get(kIdKey), kNoError);
  ASSERT_EQ(b.erase(), kNoError);
  mine.name = "again";
  EXPECT_EQ(a.put(), kRecordChanged);
  EXPECT_EQ(a.records(), 0);
}

}  // namespace
}  // namespace tarnuvo::storage
