// The backup kit: what its archives hold, how many it keeps, when the end backup runs, restores
// (with hostile archives), snapshots under concurrent writes, failures, and the manager window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "platform/backup/backup_manager.h"
#include "platform/backup/backup_store.h"
#include "platform/backup/zip_archive.h"
#include "platform/core/datetime.h"
#include "platform/core/fields.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/storage/isam.h"
#include "platform/ui/runtime.h"
#include "support/temp_folder.h"

namespace tarnuvo::backup {
namespace {

namespace fs = std::filesystem;
using Records = std::map<int32_t, std::string>;

#pragma pack(push, 1)
// Tests the backup kit against real data files in a temporary working folder, with the clock fixed
// by at() so archive names can be predicted. Rec and def_of describe a minimal two-field data
// file, written with put_records and read back with read_records. Archives are inspected through
// zip::Reader, and entries are extracted into "unpacked". Each test registers the files with a
// BackupManager through setup_files and then calls Init, backs up, restores or finishes a restore,
// checking the files, the archives and the Backup folder afterwards. Kills are simulated by
// forking a child and killing it with SIGKILL, and the manager window is driven through the
// headless presenter.
struct Rec {
  int32_t id;
  Str<20> name;
};
#pragma pack(pop)

// Every file shares the label and prefix T and differs only in its physical name. It holds two
// fields, T:Id at offset 0 and T:Name at offset 4, matching the packed Rec, and one unique primary
// key on the id.
storage::FileDef def_of(const std::string& physical) {
  storage::FileDef d;
  d.label = "T";
  d.prefix = "T";
  d.physical_name = physical;
  d.record_size = sizeof(Rec);
  d.fields = {{"T:Id", storage::FieldType::Int32, 0, 4},
              {"T:Name", storage::FieldType::Str, 4, 20}};
  storage::KeyDef k;
  k.name = "T:Id_Key";
  k.components = {{0, true}};
  k.primary = k.unique = true;
  d.keys = {k};
  return d;
}

// Adds (or, when the id is there, rewrites) records of the data file at `path`.
void put_records(const std::string& path, const std::string& physical, const Records& records) {
  // The File works on r as its record buffer, so setting r before get, put or add is what passes
  // the values.
  Rec r{};
  storage::FileDef def = def_of(physical);
  storage::Connection c;
  storage::File f(def, reinterpret_cast<unsigned char*>(&r), c, path);
  // The file is created only when it does not exist yet, so repeated calls add to the same file.
  if (!fs::exists(path)) {
    ASSERT_EQ(f.create(), storage::kNoError) << f.last_error();
  }
  ASSERT_EQ(f.open(), storage::kNoError) << f.last_error();
  for (const auto& [id, name] : records) {
    r.id = id;
    // get(0) looks up the record by r.id through key 0. A found id is rewritten with put, and a
    // missing one is added.
    if (f.get(0) == storage::kNoError) {
      r.name.set(name);
      ASSERT_EQ(f.put(), storage::kNoError);
    } else {
      r.id = id;
      r.name.set(name);
      ASSERT_EQ(f.add(), storage::kNoError);
    }
  }
}

// The file is opened read-only. On failure the error is reported and an empty map returned, so a
// comparison then fails by content as well.
Records read_records(const std::string& path, const std::string& physical) {
  Rec r{};
  storage::FileDef def = def_of(physical);
  storage::Connection c;
  storage::File f(def, reinterpret_cast<unsigned char*>(&r), c, path);
  Records out;
  int code = f.open(storage::OpenMode::ReadOnly);
  EXPECT_EQ(code, storage::kNoError) << path << ": " << f.last_error();
  if (code != storage::kNoError) return out;
  while (f.next() == storage::kNoError) out[r.id] = r.name.str();
  return out;
}

// Entry names come in the archive's order; the archive comment is read only when a place for it is
// given.
std::vector<std::string> entry_names(const std::string& archive, std::string* comment = nullptr) {
  zip::Reader z;
  std::vector<zip::Entry> entries;
  EXPECT_TRUE(z.open(archive)) << z.error();
  EXPECT_TRUE(z.entries(entries)) << z.error();
  if (comment) {
    EXPECT_TRUE(z.comment(*comment));
  }
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// The records of entry `physical`.isam of an archive.
Records archived_records(const std::string& archive, const std::string& physical) {
  // Extraction goes below the current folder, which is the test's temporary folder, and any
  // earlier copy is removed first so the records read are this archive's.
  fs::create_directories("unpacked");
  std::string target = "unpacked/" + physical + ".isam";
  fs::remove(target);
  zip::Reader z;
  EXPECT_TRUE(z.open(archive)) << z.error();
  EXPECT_TRUE(z.extract(physical + ".isam", target)) << z.error();
  return read_records(target, physical);
}

std::vector<std::string> names_of(const std::vector<ArchiveInfo>& archives) {
  std::vector<std::string> out;
  for (const auto& a : archives) out.push_back(a.name);
  return out;
}

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means no temporary folder could be made; the test stops there.
    dir_ = temp_.str();
    ASSERT_FALSE(dir_.empty()) << "no test folder";
    home_ = fs::current_path();
    // Working in the temporary folder makes "./Customers.isam", "Backup" and the settings file all
    // land there.
    fs::current_path(dir_);
    // With the clock at 10:15:00, BackupNow names its archive ..._101500.zip.
    at(10, 15, 0);
  }
  void TearDown() override {
    // Undoes the clock fixed by at(), so it does not carry into the next test.
    set_clock(0, 0);
    fs::current_path(home_);
    std::error_code ec;
    // One failure test leaves Backup read-only; giving the owner full access again lets the
    // temporary folder be removed.
    fs::permissions(dir_ + "/Backup", fs::perms::owner_all, ec);  // so the folder can go
  }
  // at() sets both the day number and the time of day, on the fixed test day unless another day is
  // given.
  static void at(int hour, int minute, int second, int day = 14) {
    set_clock(day_number(2026, 12, day), time_number(hour, minute, second));
  }
  // Customers and "Quote Details" with records, Units registered but missing.
  void setup_files(BackupManager& m) {
    // Only Customers and Quote Details get data files; Units is registered, but its file is
    // missing.
    put_records("./Customers.isam", "Customers", customers_);
    put_records("./Quote Details.isam", "Quote Details", details_);
    for (const char* f : {"Customers", "Quote Details", "Units"}) {
      m.AddFile(f, {def_of(f)});
      // Each registered file also gets a key named after it, numbered 1.
      m.AddKey(std::string(f) + "_Key", 1);
    }
    // The settings file's path uses a backslash separator; other tests pass "DataBackup.isam" and
    // "./DataBackup.isam" to the same Init.
    ASSERT_TRUE(m.Init(".\\DataBackup.isam"));
    m.SetTitle("Backup Manager");
    // The header becomes the archive's comment, as the first test checks.
    m.SetHeader("Backup of Quotations");
  }

  test_support::TempFolder temp_{"tarnuvo_backup"};
  std::string dir_;
  fs::path home_;
  // A non-ASCII name checks that names survive the archive round trip.
  Records customers_{{1, "Ada"}, {2, "Björn"}, {3, "Chen"}};
  Records details_{{10, "Widget"}, {11, "Gadget"}};
};

// The archive name comes from the fixed clock and holds only the registered files that exist, each
// with all its records, and carries the header as its comment. A second backup within the same
// second takes a _2 suffix. The log keeps one line per backup, oldest first, and names the missing
// file. Nothing but .zip files is left in Backup.
TEST_F(Backup, ArchiveHoldsEveryRegisteredFileWithItsRecordsAndTheHeader) {
  BackupManager m;
  setup_files(m);
  Outcome o = m.BackupNow();
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(o.archive, "Backup_20261214_101500.zip");
  const std::string archive = "Backup/" + o.archive;
  std::string comment;
  EXPECT_EQ(entry_names(archive, &comment),
            (std::vector<std::string>{"Customers.isam", "Quote Details.isam"}));
  EXPECT_EQ(comment, "Backup of Quotations");
  EXPECT_EQ(archived_records(archive, "Customers"), customers_);
  EXPECT_EQ(archived_records(archive, "Quote Details"), details_);

  // The same second again gets a name of its own; the log names the missing file.
  Outcome again = m.BackupNow();
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_EQ(again.archive, "Backup_20261214_101500_2.zip");
  std::vector<LogLine> log = m.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].archive, o.archive);
  EXPECT_EQ(log[0].date, day_number(2026, 12, 14));
  EXPECT_GT(log[0].size, 0);
  EXPECT_NE(log[0].result.find("missing, skipped: Units"), std::string::npos) << log[0].result;
  for (const auto& e : fs::directory_iterator("Backup"))
    EXPECT_EQ(e.path().extension(), ".zip") << "left behind: " << e.path();
}

// Each entry is dated with its data file's modification time (not 1980-01-00).
TEST_F(Backup, EntriesCarryTheirFilesModificationTime) {
  BackupManager m;
  setup_files(m);
  struct tm when {};
  // tm_isdst of -1 lets mktime decide on daylight saving time, so the time given is read as local
  // time.
  when.tm_year = 2025 - 1900, when.tm_mon = 2, when.tm_mday = 4;
  when.tm_hour = 5, when.tm_min = 6, when.tm_sec = 8, when.tm_isdst = -1;
  const time_t customers_time = ::mktime(&when);
  // Customers is given a known time on an even second, so the zip entry, which keeps times in
  // 2-second steps, can equal it exactly.
  fs::last_write_time(
      "Customers.isam",
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(customers_time)));
  // Quote Details keeps its real modification time, so it can only be compared within 2 seconds.
  struct stat st {};
  ASSERT_EQ(::stat("Quote Details.isam", &st), 0);
  Outcome o = m.BackupNow();
  ASSERT_TRUE(o.ok) << o.text;
  zip::Reader z;
  std::vector<zip::Entry> entries;
  ASSERT_TRUE(z.open("Backup/" + o.archive));
  ASSERT_TRUE(z.entries(entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].modified, customers_time);
  EXPECT_LE(std::abs(entries[1].modified - st.st_mtime), 2) << "zip dates count in 2 seconds";
}

// What killed backups leave is removed at the next start, except what a live process holds
// and what a symbolic link points to.
TEST_F(Backup, CrashLitterIsRemovedAtTheNextStartUnlessHeld) {
  {
    // 3900 more records make each backup of Customers take long enough to be killed halfway
    // through.
    BackupManager m;
    setup_files(m);
    Records many;
    for (int32_t i = 100; i < 4000; ++i) many[i] = "record " + std::to_string(i);
    put_records("./Customers.isam", "Customers", many);
  }
  // Litter here means any name in Backup that starts with a dot: unfinished archives and scratch
  // folders.
  auto litter = [] {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("Backup", ec))
      if (e.path().filename().string()[0] == '.') found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Up to three tries: a child backs up without end and is killed with SIGKILL as soon as litter
  // shows, or after 30 seconds of polling at 200 microseconds.
  for (int attempt = 0; attempt < 3 && litter().empty(); ++attempt) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this branch; only the SIGKILL ends it.
    if (child == 0) {
      BackupManager m;
      m.AddFile("Customers");
      m.AddFile("Quote Details");
      m.Init(".\\DataBackup.isam");
      for (;;) m.BackupNow();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (litter().empty() && std::chrono::steady_clock::now() < until) ::usleep(200);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ASSERT_FALSE(litter().empty()) << "the killed backup left nothing to clean";

  // More of what crashes leave: an old restore's file, a super-journal no journal needs.
  std::ofstream("Customers.isam.restoring") << "half a file";
  const std::string stale = "Customers.isam-mj0A1B2C3D";
  // A super-journal lists journal paths, each ended by a NUL. This one names a journal that does
  // not exist, so nothing needs it.
  std::ofstream(stale) << (fs::current_path() / "Customers.isam-journal").string() << '\0';
  // Kept: a super-journal whose journal is still there, a scratch folder a live backup holds,
  // and a symbolic link (never followed).
  std::ofstream("Other.isam-journal") << "a journal";
  const std::string live = "Other.isam-mj0A1B2C3E";
  // This super-journal names Other.isam-journal, which exists, so it must be kept.
  std::ofstream(live) << (fs::current_path() / "Other.isam-journal").string() << '\0';
  fs::create_directories("Backup/.work-held");
  int held = ::open("Backup/.work-held", O_RDONLY | O_DIRECTORY);
  // An exclusive flock stands for a live backup holding its scratch folder; the start has to pass
  // it over.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  fs::create_directories("outside");
  std::ofstream("outside/precious") << "keep";
  // The link points outside Backup, so removing what the link leads to would delete
  // outside/precious.
  fs::create_directory_symlink(fs::current_path() / "outside", "Backup/.work-link");

  BackupManager next;
  setup_files(next);  // the start: Init
  // Only the held folder and the link are left; the killed child's scratch folder and unfinished
  // archive are gone.
  EXPECT_EQ(litter(), (std::vector<std::string>{".work-held", ".work-link"}))
      << "the killed backup's scratch folder and unfinished archive go";
  EXPECT_FALSE(fs::exists("Customers.isam.restoring"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists("outside/precious"));
  ::close(held);
  // Once nobody holds it, a backup's pruning removes it too.
  EXPECT_TRUE(next.BackupNow().ok);
  // With the lock released, the backup's pruning removes .work-held, and the link still stays.
  EXPECT_EQ(litter(), (std::vector<std::string>{".work-link"}));
}

// What a kill leaves in the data folder: the journal's temporary file (killed before its rename)
// and the lock file of the conversion's temporary copy (killed during the swap). Both go at the
// next start, unless a live process holds them or the copy is still there; links stay.
TEST_F(Backup, JournalTemporariesAndLockFilesOfGoneCopiesGoAtTheNextStart) {
  // An unheld journal temporary, with no restore behind it, has to go.
  std::ofstream(".restore-journal.AbC123") << "archive\tx.zip\n";
  // A lock file whose temporary copy Products$tmp.isam is not there has to go.
  std::ofstream("Products$tmp.isam.lck");
  std::ofstream(".restore-journal.XyZ789") << "being written";
  // Held under flock, this journal temporary counts as one a live process is still writing, and it
  // stays.
  const int held = ::open(".restore-journal.XyZ789", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::ofstream("Units$tmp.isam") << "a copy under way";
  // Units$tmp.isam exists, so its lock file stays.
  std::ofstream("Units$tmp.isam.lck");
  std::ofstream("precious") << "keep";
  // A link with a journal temporary's name stays, and so does the file it points to.
  fs::create_symlink("precious", ".restore-journal.L1nk00");
  BackupManager m;
  setup_files(m);  // the start: Init
  EXPECT_FALSE(fs::exists(".restore-journal.AbC123"));
  EXPECT_FALSE(fs::exists("Products$tmp.isam.lck"));
  EXPECT_TRUE(fs::exists(".restore-journal.XyZ789"));
  EXPECT_TRUE(fs::exists("Units$tmp.isam.lck"));
  EXPECT_TRUE(fs::is_symlink(".restore-journal.L1nk00"));
  EXPECT_TRUE(fs::exists("precious"));
  ::close(held);
}

// The backup's unfinished archive and the lock files are never opened through a symbolic link.
TEST_F(Backup, SymbolicLinksInTheWayAreNotFollowed) {
  BackupManager m;
  setup_files(m);
  fs::create_directories("Backup");
  const std::string victim = (fs::current_path() / "victim").string();
  // The link sits at the unfinished-archive path that the 10:15:00 backup would take, so the
  // backup moves on to the _2 name and victim is never created.
  fs::create_symlink(victim, "Backup/.Backup_20261214_101500.zip.part");
  // Creating Units must fail rather than make its lock file through the link, so victim.lck never
  // appears.
  fs::create_symlink(victim + ".lck", "Units.isam.lck");
  Outcome o = m.BackupNow();
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_EQ(o.archive, "Backup_20261214_101500_2.zip");
  EXPECT_FALSE(fs::exists(victim));
  Rec r{};
  storage::FileDef def = def_of("Units");
  storage::Connection c;
  storage::File units(def, reinterpret_cast<unsigned char*>(&r), c, "./Units.isam");
  EXPECT_NE(units.create(), storage::kNoError);
  EXPECT_FALSE(fs::exists(victim + ".lck"));
}

TEST_F(Backup, SettingsAndKeysSurviveInTheSettingsFile) {
  {
    BackupManager m;
    setup_files(m);
    // Settings in order: start mode, end backup, smart exit, number of archives kept.
    m.SetSettings({StartMode::Daily, true, false, 3});
    ASSERT_TRUE(m.SaveSettings());
  }
  Store store("./DataBackup.isam");
  std::vector<RegisteredKey> keys;
  ASSERT_TRUE(store.read_keys(keys));
  // The three keys setup_files registered were saved with the settings, in order of registration.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].file, "Quote Details");
  EXPECT_EQ(keys[1].key, "Quote Details_Key");
  EXPECT_EQ(keys[1].number, 1);

  BackupManager m;
  // This Init comes after no AddKey, so the stored key list is replaced by an empty one.
  ASSERT_TRUE(m.Init("DataBackup.isam"));
  Settings s = m.GetSettings();
  EXPECT_EQ(s.at_start, StartMode::Daily);
  EXPECT_TRUE(s.at_end);
  EXPECT_FALSE(s.smart_exit);
  EXPECT_EQ(s.keep, 3);
  ASSERT_TRUE(store.read_keys(keys));
  EXPECT_EQ(keys.size(), 0u) << "the second Init registered no keys and replaced the old";
}

// Programs ending together on one data folder, in the same second: each one's end backup and its
// log line land, under a name of its own, and the settings each saves (the first time: each
// finds none and adds them) are kept, for 2 and for 8 at once.
TEST_F(Backup, ProgramsEndingTogetherKeepEveryClosingWrite) {
  // Each round removes Backup and the settings file, so every program's first SaveSettings finds
  // no settings and has to add them.
  for (size_t programs : {size_t{2}, size_t{8}}) {
    SCOPED_TRACE(std::to_string(programs) + " programs");
    std::error_code ec;
    fs::remove_all("Backup", ec);
    fs::remove("DataBackup.isam", ec);
    std::vector<std::unique_ptr<BackupManager>> managers;
    for (size_t i = 0; i < programs; ++i) {
      managers.push_back(std::make_unique<BackupManager>());
      setup_files(*managers.back());
      // End backup on, smart exit off: every BackupAtEnd makes an archive whatever the changed
      // flag says.
      managers.back()->SetSettings({StartMode::Off, true, false, 100});
    }
    std::atomic<size_t> ready{0};
    std::atomic<bool> go{false};
    std::vector<Outcome> outcomes(programs);
    std::vector<char> saved(programs, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < programs; ++i) {
      threads.emplace_back([&, i] {
        // Each thread reports ready and then spins until go, so all the end backups start within
        // the same clock second.
        ++ready;
        while (!go) std::this_thread::yield();  // all start their end together
        outcomes[i] = managers[i]->BackupAtEnd();
        saved[i] = managers[i]->SaveSettings();
      });
    }
    while (ready < programs) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();
    std::set<std::string> names;
    for (size_t i = 0; i < programs; ++i) {
      EXPECT_TRUE(outcomes[i].ok) << outcomes[i].text;
      EXPECT_TRUE(saved[i]);
      EXPECT_TRUE(fs::exists("Backup/" + outcomes[i].archive)) << outcomes[i].archive;
      names.insert(outcomes[i].archive);
    }
    // All programs share the fixed second, so each distinct name proves the suffixing works
    // between processes writing at once.
    EXPECT_EQ(names.size(), programs) << "each archive under a name of its own";
    std::vector<LogLine> log;
    ASSERT_TRUE(Store("./DataBackup.isam").read_log(log));
    // One log line per program shows that no log write was lost.
    EXPECT_EQ(log.size(), programs);
    Settings kept;
    ASSERT_TRUE(Store("./DataBackup.isam").load(kept));
    EXPECT_TRUE(kept.at_end);
    EXPECT_FALSE(kept.smart_exit);
  }
}

// Start backups are off by default. Daily makes one due until a backup of the current day exists,
// and due again the next day. Always makes one due even right after a backup.
TEST_F(Backup, DailyStartBackupIsDueOnlyWithoutOneOfToday) {
  BackupManager m;
  setup_files(m);
  EXPECT_FALSE(m.BackupDueAtStart()) << "off by default";
  m.SetSettings({StartMode::Daily, false, true, 10});
  EXPECT_TRUE(m.BackupDueAtStart());
  ASSERT_TRUE(m.BackupAtStart().ok);
  EXPECT_FALSE(m.BackupDueAtStart());
  // Moving the clock to the next day makes the daily backup due again.
  at(8, 0, 0, 15);
  EXPECT_TRUE(m.BackupDueAtStart()) << "the next day";
  m.SetSettings({StartMode::Always, false, true, 10});
  at(10, 15, 1);
  EXPECT_TRUE(m.BackupDueAtStart());
}

// With keep at 2, four backups at 10:20:01 to 10:20:04 leave only the two newest Backup_ archives.
// The older BeforeRestore archive is neither counted nor deleted. Archives() lists them newest
// first.
TEST_F(Backup, KeepDeletesTheOldestBackupsOnly) {
  BackupManager m;
  setup_files(m);
  m.SetSettings({StartMode::Off, false, true, 2});
  fs::create_directories("Backup");
  { std::ofstream("Backup/BeforeRestore_20200101_000000.zip") << "x"; }
  for (int s = 1; s <= 4; ++s) {
    at(10, 20, s);
    ASSERT_TRUE(m.BackupNow().ok);
  }
  EXPECT_EQ(names_of(m.Archives()),
            (std::vector<std::string>{"Backup_20261214_102004.zip", "Backup_20261214_102003.zip",
                                      "BeforeRestore_20200101_000000.zip"}));
}

// With the end backup off, none is made. With smart exit on, one is made only when the changed
// flag is set. With smart exit off, one is made whatever the flag.
TEST_F(Backup, EndBackupFollowsItsSettingsAndTheChangedFlag) {
  struct Case {
    bool at_end, smart_exit;
    uint8_t flag;
    bool made;
  } cases[] = {
      {false, false, 1, false},
      {true, true, 0, false},
      {true, true, 1, true},
      {true, false, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "at_end " << c.at_end << " smart " << c.smart_exit << " flag " << int(c.flag));
    BackupManager m;
    setup_files(m);
    std::atomic<uint8_t> flag{1};
    m.SetChangedFlag(&flag);
    // Handing the flag over clears it, so only changes made afterwards count.
    EXPECT_EQ(flag.load(), 0) << "cleared when handed over";
    flag = c.flag;
    m.SetSettings({StartMode::Off, c.at_end, c.smart_exit, 100});
    // Each case takes its own second, so its archive is not mistaken for an earlier case's.
    at(11, 0, ++n);
    Outcome o = m.BackupAtEnd();
    EXPECT_EQ(!o.skipped, c.made) << o.text;
    EXPECT_EQ(fs::exists("Backup/" + o.archive) && !o.archive.empty(), c.made);
    if (c.made) {
      // A backup that was made clears the flag again.
      EXPECT_EQ(flag.load(), 0) << "cleared by the backup";
    }
  }
}

// A restore is refused and skipped while the window counter reports another open window, and the
// data stays as it is. When it goes ahead, the archive's data comes back, and the replaced files
// are first saved as a BeforeRestore archive named from the clock at 12:00:00.
TEST_F(Backup, RestoreBringsBackTheBackedUpDataAndKeepsTheReplacedFiles) {
  BackupManager m;
  setup_files(m);
  Outcome b = m.BackupNow();
  ASSERT_TRUE(b.ok) << b.text;
  Records changed{{2, "Bjorn Changed"}, {4, "New"}};
  put_records("./Customers.isam", "Customers", changed);
  Records now = read_records("./Customers.isam", "Customers");

  at(12, 0, 0);
  int asked = 0;
  // The counter answers 1 on its first call and 0 afterwards, so the first restore meets an open
  // window and the second does not.
  m.SetOpenWindowCounter([&] { return asked++ == 0 ? 1 : 0; });
  Outcome refused = m.Restore(b.archive);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.skipped);
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), now);

  Outcome r = m.Restore(b.archive);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_NE(r.text.find("Customers, Quote Details"), std::string::npos) << r.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_);
  EXPECT_EQ(read_records("./Quote Details.isam", "Quote Details"), details_);
  EXPECT_FALSE(fs::exists("Customers.isam.restoring"));
  const std::string before = "Backup/BeforeRestore_20261214_120000.zip";
  ASSERT_TRUE(fs::exists(before));
  EXPECT_EQ(archived_records(before, "Customers"), now);
}

// The step at which the forked child kills itself, read by the hook, which captures nothing.
size_t g_kill_at = 0;

// A restore killed at each step of moving its files into place: before the first rename, between
// renames, after the last (its journal not yet removed); and, between renames, with the files
// still to move lost as well. The next start finishes or undoes it before any file opens, says
// which, and leaves every file of one age: all restored, or all as before (a file the restore
// added removed again).
TEST_F(Backup, RestoreKilledAtEveryStepLeavesEveryFileOfOneAgeAtTheNextStart) {
  struct Case {
    size_t kill_at;
    bool files_lost;
    const char* said;
  };
  const Case cases[] = {
      {0, false, "it has been finished"}, {1, false, "it has been finished"},
      {2, false, "it has been finished"}, {3, false, "it has been finished"},
      {1, true, "it has been undone"},    {2, true, "it has been undone"},
  };
  const std::vector<std::string> files = {"Customers", "Quote Details", "Units"};
  const std::map<std::string, Records> archived = {
      {"Customers", customers_}, {"Quote Details", details_}, {"Units", {{5, "Box"}}}};
  const std::map<std::string, Records> now = {{"Customers", {{1, "Changed"}, {8, "Later"}}},
                                              {"Quote Details", {{12, "Later"}}}};
  // make sets all three files to one age, removing each file and its lock file first; a file
  // absent from that age is left missing.
  auto make = [&](const std::map<std::string, Records>& age) {
    for (const auto& f : files) {
      fs::remove("./" + f + ".isam");
      fs::remove("./" + f + ".isam.lck");
      if (age.count(f)) put_records("./" + f + ".isam", f, age.at(f));
    }
  };
  // of_age holds only when every file exists with exactly that age's records, and every file
  // absent from that age is missing.
  auto of_age = [&](const std::map<std::string, Records>& age) {
    for (const auto& f : files) {
      if (!age.count(f)) {
        if (fs::exists("./" + f + ".isam")) return false;
      } else if (!fs::exists("./" + f + ".isam") ||
                 read_records("./" + f + ".isam", f) != age.at(f)) {
        return false;
      }
    }
    return true;
  };
  auto registered = [&](BackupManager& m) {
    for (const auto& f : files) m.AddFile(f, {def_of(f)});
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kill_at) + (c.files_lost ? " files lost" : ""));
    // A new second for each case, so each backup gets an archive name of its own.
    at(11, 0, n++);
    make(archived);
    std::string archive;
    {
      BackupManager m;
      registered(m);
      ASSERT_TRUE(m.Init(".\\DataBackup.isam"));
      Outcome b = m.BackupNow();
      ASSERT_TRUE(b.ok) << b.text;
      archive = b.archive;
    }
    make(now);
    // Flushing before fork keeps buffered output from being written twice, once by the child as
    // well.
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BackupManager m;
      registered(m);
      m.Init(".\\DataBackup.isam");
      g_kill_at = c.kill_at;
      // The hook runs at each step of the move; at step g_kill_at the child kills itself before
      // that step goes ahead.
      g_restore_step_hook = [](size_t i, size_t) {
        if (i == g_kill_at) ::kill(::getpid(), SIGKILL);
      };
      m.Restore(archive);
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed at the step";
    ASSERT_TRUE(fs::exists(kRestoreJournal));
    // Removing the scratch folders takes away the copies still to be moved, so going forward is
    // impossible and the restore must be undone.
    if (c.files_lost)
      for (const auto& e : fs::directory_iterator("Backup"))
        if (e.path().filename().string().rfind(".work-", 0) == 0) fs::remove_all(e.path());

    BackupManager next;
    registered(next);
    // FinishRestore runs before Init, as at a real start, before any data file opens.
    Outcome o = next.FinishRestore();  // the start, before any file opens
    EXPECT_TRUE(o.ok) << o.text;
    EXPECT_NE(o.text.find("The restore from " + archive + " was interrupted"), std::string::npos)
        << o.text;
    EXPECT_NE(o.text.find(c.said), std::string::npos) << o.text;
    const bool restored = std::string(c.said) == "it has been finished";
    EXPECT_TRUE(of_age(restored ? archived : now)) << "files of mixed ages";
    EXPECT_FALSE(fs::exists(kRestoreJournal));
    ASSERT_TRUE(next.Init(".\\DataBackup.isam"));
    for (const auto& e : fs::directory_iterator("Backup"))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    // Once the journal is gone, there is nothing left to settle.
    EXPECT_TRUE(next.FinishRestore().skipped) << "settled once only";
  }
}

// Every file, folder and link under `root`, with what each holds (a file by its size and hash).
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error_code form of the iterator stops on an error instead of throwing. Directory links are
  // not followed, so only the links themselves are recorded.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string key = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[key] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[key] = "folder";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      // A file is recorded by its size and a hash of its bytes; both comparisons run in the same
      // process, so the hashes can be compared.
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      out[key] = std::to_string(bytes.size()) + " bytes, hash " +
                 std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return out;
}

// A journal the program did not write whole, or one naming anything outside what a restore of
// its own touches, is refused by name at the next start: nothing inside or outside the data
// folder moves or goes. The same journal written whole is acted on.
TEST_F(Backup, UntrustedRestoreJournalIsRefusedAndTouchesNothing) {
  // root is the temporary folder. The data folder becomes its subfolder data, so outside is a
  // sibling a journal can try to name.
  const fs::path root = fs::current_path();
  fs::create_directories("outside/victim");
  std::ofstream("outside/victim/precious") << "keep";
  std::ofstream("outside/victim.isam") << "keep too";
  fs::create_directories("data");
  fs::current_path("data");
  BackupManager m;
  setup_files(m);
  Outcome b = m.BackupNow();
  ASSERT_TRUE(b.ok) << b.text;
  // A real archive copied outside, for the case whose before line points there.
  fs::copy_file("Backup/" + b.archive, root / "outside/evil.zip");
  put_records("./Customers.isam", "Customers", {{1, "Changed"}});

  // An interrupted restore's scratch folder with the copies still to move.
  const std::string scratch = "Backup/.work-Ab12Cd";
  fs::create_directories(scratch);
  zip::Reader z;
  ASSERT_TRUE(z.open("Backup/" + b.archive)) << z.error();
  // A move line gives the entry's name, the number 1, and the device and inode of the copy, taken
  // with lstat so a link is not followed.
  auto move_line = [](const std::string& name, const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return "move\t" + name + "\t1\t" + std::to_string(st.st_dev) + "\t" +
           std::to_string(st.st_ino) + "\n";
  };
  for (const char* f : {"Customers", "Quote Details"})
    ASSERT_TRUE(z.extract(std::string(f) + ".isam", scratch + "/" + f + ".isam")) << z.error();
  const std::string customers = move_line("Customers", scratch + "/Customers.isam");
  const std::string details = move_line("Quote Details", scratch + "/Quote Details.isam");
  auto head = [&](const std::string& before, const std::string& scratch_folder) {
    return "archive\t" + b.archive + "\nbefore\t" + before + "\nscratch\t" + scratch_folder + "\n";
  };
  // journal_end_line computes the end line for the lines before it, so sealed yields a journal
  // written whole.
  auto sealed = [](const std::string& lines) { return lines + journal_end_line(lines); };
  const std::string whole = head(b.archive, scratch) + customers + details;
  std::string wrong_sum = sealed(whole);
  // Flipping the second-to-last character breaks the end line's check while leaving everything
  // before it intact.
  char& digit = wrong_sum[wrong_sum.size() - 2];
  digit = digit == '0' ? '1' : '0';

  struct Case {
    const char* what;
    std::string journal;
    const char* named;  // what the refusal names
  };
  // Each untrusted journal is refused, and its text names the offender: a scratch folder outside,
  // a move name climbing out with "..", a before archive outside, a cut-off line, a missing end
  // line, or a wrong checksum.
  const Case cases[] = {
      {"scratch outside",
       sealed(head(b.archive, (root / "outside/victim").string()) +
              move_line("Customers", "./Customers.isam")),
       "outside/victim is not"},
      {"../ move name", sealed(head(b.archive, scratch) + "move\t../outside/victim\t0\t1\t1\n"),
       "../outside/victim,"},
      {"before outside", sealed(head("../../outside/evil.zip", scratch) + customers),
       "../../outside/evil.zip"},
      {"cut short", whole.substr(0, whole.size() - details.size() / 2), "cut short"},
      {"no end line", whole, "no end line"},
      {"wrong checksum", wrong_sum, "checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(kRestoreJournal, std::ios::binary) << c.journal;
    // A snapshot of the whole tree, inside and outside the data folder, taken before the refusal.
    const auto was = tree_of(root);
    BackupManager next;
    for (const char* f : {"Customers", "Quote Details", "Units"}) next.AddFile(f, {def_of(f)});
    Outcome o = next.FinishRestore();  // the start
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.skipped);
    EXPECT_NE(o.text.find(c.named), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("Nothing was moved or deleted"), std::string::npos) << o.text;
    // Litter removal after a refusal must not touch the scratch folder or the journal either; the
    // tree has to be unchanged.
    next.RemoveLitter();
    EXPECT_EQ(tree_of(root), was);
  }

  // The same lines sealed whole are acted on: the copies move in, and the journal and scratch
  // folder go.
  std::ofstream(kRestoreJournal, std::ios::binary) << sealed(whole);
  BackupManager next;
  for (const char* f : {"Customers", "Quote Details", "Units"}) next.AddFile(f, {def_of(f)});
  Outcome o = next.FinishRestore();
  EXPECT_TRUE(o.ok) << o.text;
  EXPECT_NE(o.text.find("it has been finished"), std::string::npos) << o.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_);
  EXPECT_FALSE(fs::exists(kRestoreJournal));
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_TRUE(fs::exists(root / "outside/victim/precious"));
}

// All or nothing: one file in use by another window or station and nothing is replaced.
TEST_F(Backup, RestoreWithOneFileInUseReplacesNothing) {
  // Quote Details stays open through another connection, so the restore refuses before replacing
  // anything. Customers keeps its late record too, and no BeforeRestore archive is made at
  // 10:15:00.
  BackupManager m;
  setup_files(m);
  Outcome b = m.BackupNow();
  ASSERT_TRUE(b.ok);
  put_records("./Customers.isam", "Customers", {{9, "Late"}});
  put_records("./Quote Details.isam", "Quote Details", {{99, "Late"}});
  Rec r{};
  storage::FileDef def = def_of("Quote Details");
  storage::Connection c;
  storage::File open_file(def, reinterpret_cast<unsigned char*>(&r), c, "./Quote Details.isam");
  ASSERT_EQ(open_file.open(), storage::kNoError);
  Outcome o = m.Restore(b.archive);
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.text.find("uses Quote Details"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("Nothing was replaced"), std::string::npos) << o.text;
  open_file.close();
  EXPECT_EQ(read_records("./Customers.isam", "Customers").count(9), 1u);
  EXPECT_EQ(read_records("./Quote Details.isam", "Quote Details").count(99), 1u);
  EXPECT_FALSE(fs::exists("Backup/BeforeRestore_20261214_101500.zip"));
}

// A zip whose directory gives `declared` as the entry's size while its data inflates to
// `actual` zero bytes (a bomb), written raw so that minizip keeps the lie.
void write_bomb(const std::string& archive, const std::string& entry, uint64_t declared,
                uint64_t actual) {
  std::string zeros(actual, '\0');
  // compressBound is the most that deflate can produce for this input, so a single Z_FINISH call
  // completes the stream.
  uLongf bound = compressBound(static_cast<uLong>(zeros.size()));
  std::string deflated(bound, '\0');
  z_stream z{};
  // A window size of -15 gives raw deflate data without a zlib header, as a zip entry holds it.
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(deflated.data());
  z.avail_out = static_cast<uInt>(deflated.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(actual));
  zipFile zf = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  zip_fileinfo info{};
  // The raw flag (the first 1 after the level) makes minizip store the already-deflated bytes as
  // they are.
  ASSERT_EQ(zipOpenNewFileInZip2_64(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, 9, 1, 1),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zf, deflated.data(), static_cast<unsigned>(deflated.size())),
            ZIP_OK);
  // The directory records declared as the size next to the CRC of the real data; the two are
  // chosen to disagree.
  ASSERT_EQ(zipCloseFileInZipRaw64(zf, declared, crc), ZIP_OK);
  ASSERT_EQ(zipClose(zf, "bomb"), ZIP_OK);
}

// Only whole, checked data files of a known layout are installed; anything else replaces
// nothing, and says which entry and why.
TEST_F(Backup, RestoreInstallsOnlyCheckedDataFiles) {
  BackupManager m;
  setup_files(m);
  Outcome good = m.BackupNow();
  ASSERT_TRUE(good.ok) << good.text;
  Records changed{{1, "Changed"}};
  put_records("./Customers.isam", "Customers", changed);
  const Records customers_now = read_records("./Customers.isam", "Customers");

  // Entries of the wrong layout, of another program, damaged, or plain garbage, each beside a
  // good "Quote Details" copy (which must not be installed either).
  put_records("other.isam", "Other", {});
  {
    Rec r{};
    // Same fields, but the name is 10 bytes wide and the record 14 bytes long.
    storage::FileDef wide = def_of("Customers");
    wide.fields[1].size = 10;  // another record layout
    wide.record_size = 14;
    storage::Connection c;
    storage::File f(wide, reinterpret_cast<unsigned char*>(&r), c, "wide.isam");
    ASSERT_EQ(f.create(), storage::kNoError) << f.last_error();
  }
  {
    std::string whole;
    std::ifstream in("./Customers.isam", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
    // The first 4096 bytes stay intact and every seventh byte after them is overwritten, so the
    // file still starts like a data file.
    for (size_t i = 4096; i < whole.size(); i += 7) whole[i] = static_cast<char>(i);
    std::ofstream("damaged.isam", std::ios::binary) << whole;
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("foreign.isam", &db), SQLITE_OK);
    // A SQLite database without the data file's layout.
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Our own layout, carrying a trigger that empties the file at the next add.
  ASSERT_EQ(storage::File::copy_file("./Customers.isam", "trigger.isam"), storage::kNoError);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("trigger.isam", &db), SQLITE_OK);
    // A trigger on the records table that empties it after any insert; the refusal must name it.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER wipe AFTER INSERT ON records BEGIN DELETE FROM "
                           "records; END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Text that looks like SQLite at its start but holds nothing readable.
  std::ofstream("garbage.isam") << std::string("SQLite format 3") + '\0' + std::string(5000, 'x');
  // The good Quote Details copy is taken before Quote Details changes to record 77, so installing
  // it would be visible.
  ASSERT_EQ(storage::File::copy_file("./Quote Details.isam", "details.isam"), storage::kNoError);
  put_records("./Quote Details.isam", "Quote Details", {{77, "Now"}});
  const Records details_now = read_records("./Quote Details.isam", "Quote Details");

  int n = 0;
  for (const char* source :
       {"wide.isam", "damaged.isam", "foreign.isam", "garbage.isam", "trigger.isam"}) {
    SCOPED_TRACE(source);
    const std::string name = "Bad_20261214_11000" + std::to_string(n++) + ".zip";
    {
      zip::Writer w;
      ASSERT_TRUE(w.create("Backup/" + name));
      ASSERT_TRUE(w.add_file("Quote Details.isam", "details.isam"));
      ASSERT_TRUE(w.add_file("Customers.isam", source));
      ASSERT_TRUE(w.close("bad"));
    }
    Outcome o = m.Restore(name);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.text.find("Customers.isam cannot be used"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("Nothing was replaced"), std::string::npos) << o.text;
    if (std::string(source) == "trigger.isam") {
      EXPECT_NE(o.text.find("the trigger wipe"), std::string::npos) << o.text;
    }
    EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_now);
    EXPECT_EQ(read_records("./Quote Details.isam", "Quote Details"), details_now);
  }

  // Bombs: a directory that asks for more than the limit, or more than the disk holds; and one
  // that understates its entry, stopped once the entry gives more than it said.
  struct Bomb {
    uint64_t declared, actual;
    const char* refusal;
  };
  // (minizip itself stops an entry at its declared size; the check of the checksum then fails.)
  std::vector<Bomb> bombs = {{uint64_t{3} << 30, 4096, "too large"},
                             {8192, 64u << 20, "damaged entry Customers.isam"},
                             {64u << 20, 64u << 20, "the entry Customers.isam expands"}};
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(".", &disk), 0);
  const uint64_t free = uint64_t{disk.f_bavail} * disk.f_frsize;
  // Only when the disk holds less than the entry limit can a declared size one byte over the free
  // space be tested.
  if (free < kMaxRestoreEntryBytes) bombs.push_back({free + 1, 4096, "free"});
  for (size_t i = 0; i < bombs.size(); ++i) {
    const std::string name = "Bomb_20261214_12000" + std::to_string(i) + ".zip";
    write_bomb("Backup/" + name, "Customers.isam", bombs[i].declared, bombs[i].actual);
    Outcome o = m.Restore(name);
    EXPECT_FALSE(o.ok) << name;
    // Each bomb is refused for its own reason, and Customers keeps its current records.
    EXPECT_NE(o.text.find(bombs[i].refusal), std::string::npos) << name << ": " << o.text;
    EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_now);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator("Backup"))
    if (e.path().filename().string()[0] == '.') left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left[0];

  // The failed attempts leave the good archive usable.
  Outcome r = m.Restore(good.archive);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_);
}

// A restore leaves room on the disk: one whose files would leave less than the margin free is
// refused before anything is written.
TEST_F(Backup, RestoreThatWouldAlmostFillTheDiskIsRefused) {
  BackupManager m;
  setup_files(m);
  Outcome b = m.BackupNow();
  ASSERT_TRUE(b.ok) << b.text;
  put_records("./Customers.isam", "Customers", {{1, "Changed"}});
  const Records now = read_records("./Customers.isam", "Customers");
  // Far more than the files need, less than the margin.
  g_free_space = [](const std::string&) { return uint64_t{32} << 20; };
  Outcome o = m.Restore(b.archive);
  // The hook is cleared at once, so later code sees the disk's real free space.
  g_free_space = nullptr;
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.text.find("MB of the disk are free"), std::string::npos) << o.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), now);
  // The refusal comes before the BeforeRestore archive is written.
  EXPECT_FALSE(fs::exists("Backup/BeforeRestore_20261214_101500.zip"));
}

// Entries climbing out of the folder, with absolute paths, unregistered names, subfolders,
// backslash parents or a name in another case are all ignored. An archive of only such entries
// restores nothing. A valid entry is restored, a repeat of it is ignored, and an archive name with
// ".." is refused.
TEST_F(Backup, HostileArchiveEntriesAreIgnored) {
  BackupManager m;
  setup_files(m);
  fs::create_directories("sub");

  // A genuine snapshot to smuggle under hostile names.
  ASSERT_EQ(storage::File::copy_file("./Customers.isam", "snapshot.isam"), storage::kNoError);
  put_records("./Customers.isam", "Customers", {{1, "Changed"}});
  fs::create_directories("Backup");
  auto make = [](const std::string& name, const std::vector<std::string>& entries) {
    zip::Writer w;
    ASSERT_TRUE(w.create("Backup/" + name));
    for (const auto& e : entries) ASSERT_TRUE(w.add_file(e, "snapshot.isam")) << w.error();
    ASSERT_TRUE(w.close("hostile"));
  };
  make("Hostile_20261214_101600.zip",
       {"../evil.isam", "/tmp/evil.isam", "Unknown.isam", "sub/Customers.isam",
        "..\\Customers.isam", "customers.isam"});
  Outcome none = m.Restore("Hostile_20261214_101600.zip");
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.text.find("none of the backed-up data files"), std::string::npos) << none.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers").at(1), "Changed");
  EXPECT_FALSE(fs::exists("../evil.isam"));
  EXPECT_FALSE(fs::exists("sub/Customers.isam"));

  make("Mixed_20261214_101700.zip", {"../evil.isam", "Customers.isam", "Customers.isam"});
  Outcome mixed = m.Restore("Mixed_20261214_101700.zip");
  ASSERT_TRUE(mixed.ok) << mixed.text;
  // Two are ignored, the climbing name and the second Customers.isam; the first copy is the one
  // restored.
  EXPECT_NE(mixed.text.find("2 entries ignored: ../evil.isam, Customers.isam."), std::string::npos)
      << mixed.text;
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_);
  EXPECT_FALSE(fs::exists("../evil.isam"));
  EXPECT_FALSE(m.Restore("../Mixed_20261214_101700.zip").ok);
}

TEST_F(Backup, SnapshotTakenWhileAnotherThreadWritesIsConsistent) {
  BackupManager m;
  setup_files(m);
  // writer_ended lets the wait below end if the writer stops early, for example on a failed open.
  std::atomic<bool> stop{false}, writer_ended{false};
  std::atomic<int> batches{0};
  // Each transaction adds five records: a consistent copy holds a multiple of five. The writer
  // commits again as soon as it has committed; the backups wait for it. It is stopped and joined
  // however the test ends.
  struct Joined {
    std::atomic<bool>& stop;
    std::thread thread;
    // Stops and joins the writer however the test leaves this scope, including an ASSERT's early
    // return.
    ~Joined() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } writer{stop, std::thread([&] {
             struct Ended {
               std::atomic<bool>& ended;
               ~Ended() { ended = true; }
             } ended{writer_ended};
             Rec r{};
             storage::FileDef def = def_of("Quote Details");
             storage::Connection c;
             storage::File f(def, reinterpret_cast<unsigned char*>(&r), c, "./Quote Details.isam");
             ASSERT_EQ(f.open(), storage::kNoError);
             for (int32_t id = 1000; !stop; id += 5) {
               // A begin that fails starts the loop over with the same ids.
               if (c.begin(5000) != storage::kNoError) continue;
               bool ok = true;
               for (int k = 0; k < 5 && ok; ++k) {
                 r.id = id + k;
                 r.name.set("batch");
                 ok = f.add() == storage::kNoError;
               }
               // Only a committed batch is counted; a failed add or commit rolls back what is
               // still open.
               if (ok && c.commit() == storage::kNoError)
                 ++batches;
               else if (c.in_transaction())
                 c.rollback();
             }
           })};
  while (batches < 3 && !writer_ended) std::this_thread::yield();
  ASSERT_GE(batches, 3) << "the writer ended early";
  for (int i = 0; i < 4; ++i) {
    at(13, 0, i);
    Outcome o = m.BackupNow();
    ASSERT_TRUE(o.ok) << o.text;
    Records got = archived_records("Backup/" + o.archive, "Quote Details");
    // Each snapshot must hold the two original details plus whole batches of five, so a copy taken
    // mid-transaction would show up as a remainder.
    EXPECT_EQ((got.size() - details_.size()) % 5, 0u) << got.size();
    EXPECT_GT(got.size(), details_.size());
  }
}

TEST_F(Backup, FailedBackupIsReportedAndLeavesNoArchive) {
  enum Fault { BackupIsAFile, DamagedDataFile, ReadOnlyFolder };
  // Three ways to fail: Backup is a plain file, a registered data file is damaged, or the Backup
  // folder cannot be written.
  for (Fault fault : {BackupIsAFile, DamagedDataFile, ReadOnlyFolder}) {
    SCOPED_TRACE(fault);
    if (fault == ReadOnlyFolder && ::geteuid() == 0) continue;  // root writes anyway
    std::error_code ec;
    // Write access is restored before removing Backup, because the previous round may have made it
    // read-only.
    fs::permissions("Backup", fs::perms::owner_all, ec);
    fs::remove_all("Backup", ec);
    fs::remove("DataBackup.isam", ec);
    BackupManager m;
    setup_files(m);
    if (fault == BackupIsAFile) {
      std::ofstream("Backup") << "not a folder";
    } else if (fault == DamagedDataFile) {
      m.AddFile("Damaged");
      std::ofstream("Damaged.isam") << std::string(4096, 'x');
      fs::create_directories("Backup");
    } else {
      fs::create_directories("Backup");
      fs::permissions("Backup", fs::perms::owner_read | fs::perms::owner_exec);
    }
    std::atomic<uint8_t> flag{0};
    m.SetChangedFlag(&flag);
    flag = 1;
    Outcome o = m.BackupNow();
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.text.find("failed"), std::string::npos) << o.text;
    // The changed flag stays set, so a later end backup still sees unsaved changes.
    EXPECT_EQ(flag.load(), 1) << "still marked changed: nothing was saved";
    if (fs::is_directory("Backup")) {
      EXPECT_TRUE(fs::is_empty("Backup")) << "a partial archive or scratch files were left";
    }
    std::vector<LogLine> log = m.Log();
    ASSERT_EQ(log.size(), 1u);
    // The log line keeps the first 200 characters of the failure's text.
    EXPECT_EQ(log[0].result, o.text.substr(0, 200));
    fs::remove("Damaged.isam", ec);
  }
}

TEST_F(Backup, ManagerWindowListsArchivesNewestFirstAndBacksUpNow) {
  constexpr present::Timeout kWait = std::chrono::seconds(10);
  // The headless presenter connects before any window opens, so it sees the manager window appear.
  auto user = present::HeadlessPresenter::connect();
  BackupManager m;
  setup_files(m);
  at(9, 0, 0);
  ASSERT_TRUE(m.BackupNow().ok);
  at(9, 30, 0);
  ASSERT_TRUE(m.BackupNow().ok);
  std::atomic<int> others{1};
  // One other window is open, so the first restore attempt below is refused.
  m.SetOpenWindowCounter([&] { return others.load(); });

  ASSERT_GT(m.OpenManager(), 0);
  ui::WindowId w = 0;
  ASSERT_TRUE(user->wait_window("Backup Manager", kWait, &w).ok());
  std::vector<std::string> cells;
  ASSERT_TRUE(user->row(w, "?ARCHIVES", 1, cells).ok());
  // Row 1 is the newest archive, shown with its day and time.
  EXPECT_EQ(cells[0], "Backup_20261214_093000.zip");
  EXPECT_EQ(cells[1], "2026-12-14");
  EXPECT_EQ(cells[2], "09:30:00");

  at(10, 0, 0);
  ASSERT_TRUE(user->press(w, "?BACKUPNOW", kWait).ok());
  // The new 10:00:00 backup brings the list to three rows and takes the top one.
  EXPECT_TRUE(user->wait_control(
                      w, "?ARCHIVES", [](const ui::ControlState& c) { return c.rows.size() == 3; },
                      "three archives", kWait)
                  .ok());
  ASSERT_TRUE(user->row(w, "?ARCHIVES", 1, cells).ok());
  EXPECT_EQ(cells[0], "Backup_20261214_100000.zip");

  // Restore: refused while another window is open, then asked and done.
  ASSERT_TRUE(user->pick(w, "?ARCHIVES", 3, kWait).ok());
  ASSERT_TRUE(user->press(w, "?RESTORE", kWait).ok());
  ASSERT_TRUE(user->wait_message("close every other window", kWait).ok());
  ASSERT_TRUE(user->answer_message("OK", kWait).ok());
  others = 0;
  put_records("./Customers.isam", "Customers", {{1, "Changed"}});
  ASSERT_TRUE(user->press(w, "?RESTORE", kWait).ok());
  // With no other window open, the restore asks for confirmation, naming the archive.
  ASSERT_TRUE(user->wait_message("Backup_20261214_090000.zip", kWait).ok());
  ASSERT_TRUE(user->answer_message("Yes", kWait).ok());
  ASSERT_TRUE(user->wait_message("Restored from", kWait).ok());
  ASSERT_TRUE(user->answer_message("OK", kWait).ok());
  EXPECT_EQ(read_records("./Customers.isam", "Customers"), customers_);

  ASSERT_TRUE(user->press(w, "?CLOSE", kWait).ok());
  EXPECT_TRUE(user->wait_closed("Backup Manager", kWait).ok());
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  // The window is closed, its procedure thread has ended, and the presenter saw no protocol
  // errors.
  EXPECT_TRUE(user->protocol_errors().empty());
}

// What is picked, checked and typed on the settings form is saved and comes back through a new
// manager's Init. Smart exit, not touched on the form, is saved as true.
TEST_F(Backup, SettingsFormSavesWhatItShows) {
  constexpr present::Timeout kWait = std::chrono::seconds(10);
  auto user = present::HeadlessPresenter::connect();
  BackupManager m;
  setup_files(m);
  ASSERT_GT(m.OpenManager(), 0);
  ui::WindowId w = 0, s = 0;
  ASSERT_TRUE(user->wait_window("Backup Manager", kWait, &w).ok());
  ASSERT_TRUE(user->press(w, "?SETTINGS", kWait).ok());
  ASSERT_TRUE(user->wait_window("Backup Settings", kWait, &s).ok());
  ASSERT_TRUE(user->pick(s, "?START", "Always", kWait).ok());
  ASSERT_TRUE(user->check(s, "?ATEND", true, kWait).ok());
  ASSERT_TRUE(user->type(s, "?KEEP", "4", kWait).ok());
  ASSERT_TRUE(user->press(s, "?OK", kWait).ok());
  ASSERT_TRUE(user->wait_closed("Backup Settings", kWait).ok());
  ASSERT_TRUE(user->close(w, kWait).ok());
  EXPECT_TRUE(ui::join_procedure_threads(kWait));

  BackupManager again;
  ASSERT_TRUE(again.Init("./DataBackup.isam"));
  Settings got = again.GetSettings();
  EXPECT_EQ(got.at_start, StartMode::Always);
  EXPECT_TRUE(got.at_end);
  EXPECT_TRUE(got.smart_exit);
  EXPECT_EQ(got.keep, 4);
}

}  // namespace
}  // namespace tarnuvo::backup
