// The backup kit: copies of the registered data files in zip archives, its settings and log,
// and its manager window.
//
// The frame registers the data files (by physical name, "<name>.isam" in the current folder)
// and their keys, names the kit's settings file, its title, the archive comment and the
// data-changed flag, then asks for backups at start, on demand and at end.
//
// The Backup folder is used only when it is a real folder: one that is a link to elsewhere is
// refused by backups and restores (naming it) and left alone by the clean-up (own_folder.h).
//
// A backup writes "Backup/Backup_YYYYMMDD_HHMMSS.zip" under the current folder (the program's
// clock; "_2", "_3" ... when the name is taken): one entry "<physical name>.isam" per registered
// file, each a consistent snapshot taken through SQLite's backup while other threads may write,
// and the header as the archive comment. It is written under a temporary name and renamed when
// complete, so a failure leaves no archive. Missing data files are skipped and named in the log.
// Afterwards the oldest "Backup_*" archives beyond the kept number are deleted
// ("BeforeRestore_*" archives are never deleted by the kit).
//
// A restore installs nothing it has not checked, and all or nothing: it refuses an entry whose
// size (as the archive's directory gives it) is over kMaxRestoreEntryBytes, expands beyond
// kMaxRestoreRatio, makes the whole over kMaxRestoreTotalBytes or does not fit the free disk space
// with kRestoreFreeMargin to spare; extracts the registered files into a scratch folder (stopping
// an entry that gives more than its directory said); opens each there under the file's current
// layout or an earlier one the conversion knows and runs SQLite's integrity check; and only when
// every file passed and none is in use by another window or station, saves the files it replaces in
// "Backup/BeforeRestore_YYYYMMDD_HHMMSS.zip" and moves the restored ones in. Entries that are
// not a registered file's name exactly are ignored (counted, a few named). Data files are opened
// per use by each thread, so the next open sees the restored file.
//
// What a crash leaves (scratch folders "Backup/.work-*", unfinished archives "Backup/.*.part",
// "*.isam.restoring" files of older restores, stale SQLite super-journals beside the data files,
// the journal's temporary ".restore-journal.XXXXXX", and an empty lock file "*$tmp.isam.lck" of
// a conversion's copy that is gone) is removed at the next start (Init) and before every backup,
// unless a running process still holds it (each scratch folder, unfinished archive and journal
// stays locked while it is written).
//
// Threads: every operation may be called from any thread; backups and restores run one at a
// time. The registration calls belong to start-up, before any backup. Failures are written to
// the log and shown as a message; nothing throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backup/backup_store.h"
#include "platform/storage/filedef.h"

namespace tarnuvo::backup {

// Entries larger than this are refused by a restore (a data file of a small firm is far smaller).
inline constexpr uint64_t kMaxRestoreEntryBytes = uint64_t{2} << 30;
// All the entries a restore installs together, at most.
inline constexpr uint64_t kMaxRestoreTotalBytes = uint64_t{4} << 30;
// An entry over kRatioCheckedBytes may expand at most this many times its stored size: our data
// files compress well (padded texts), but not as far as a file made to fill a disk.
inline constexpr uint64_t kRatioCheckedBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxRestoreRatio = 300;
// Free space a restore leaves on the data folder's disk at the least, over what its files need.
inline constexpr uint64_t kRestoreFreeMargin = uint64_t{64} << 20;

// The journal of a restore under way, in the data folder.
inline constexpr const char* kRestoreJournal = ".restore-journal";
// The journal's last line for the lines above it: their number of moves and checksum. A journal
// without it is refused, as is one naming anything but a scratch folder "Backup/.work-XXXXXX",
// the registered files and an archive of the Backup folder.
std::string journal_end_line(std::string_view lines);
// Tests: answers the free bytes of the disk of a folder in place of the system.
extern uint64_t (*g_free_space)(const std::string& folder);
// Tests: runs before a restore's rename i of n, and with i == n after the last.
extern void (*g_restore_step_hook)(size_t i, size_t n);

// The refusal of a restore while other windows are open.
inline constexpr const char* kCloseOthers =
    "Please close every other window before restoring a backup.";

// What a backup or restore did.
struct Outcome {
  bool ok = false;
  bool skipped = false;  // nothing was done (an end backup not asked for, a refused restore)
  std::string archive;   // file name in the Backup folder
  std::string text;      // for the log and the user
  std::string said;      // for the user instead, when the log's text names internal files
};

// An archive in the Backup folder.
struct ArchiveInfo {
  std::string name;  // "Backup_20261214_170700.zip"
  std::string date;  // "2026-12-14"; empty when the name holds no time stamp
  std::string time;  // "17:07:00"
  uint64_t size = 0;
};

class BackupManager {
 public:
  BackupManager() = default;
  BackupManager(const BackupManager&) = delete;
  BackupManager& operator=(const BackupManager&) = delete;

  // --- Set-up (start-up, before any backup) ---------------------------------------------
  // `layouts`: the record layouts a restored copy may have (the current one and the earlier ones
  // the conversion knows); none: any data file of this program will do.
  void AddFile(std::string physical_name, std::vector<storage::FileDef> layouts = {});
  // A key of the file added last; kept in the settings file for information.
  void AddKey(std::string key_name, int key_number);
  // The kit's settings and log file (".\DataBackup.isam"): created when missing; the settings
  // are read from it and the registered keys written to it. False when it cannot be opened
  // (the defaults then apply).
  bool Init(std::string settings_file);
  void SetTitle(std::string title);
  void SetHeader(std::string header);
  // Clears the flag as it takes it.
  void SetChangedFlag(std::atomic<uint8_t>* flag);
  // Answers how many windows other than the frame and the manager are open; a restore is
  // refused while it answers more than 0. Unset: restores are allowed.
  void SetOpenWindowCounter(std::function<int()> counter);

  // --- Backups -------------------------------------------------------------------------------
  // Off: never; Always: at every start; Daily: when no "Backup_" archive of today exists.
  bool BackupDueAtStart();
  Outcome BackupAtStart();
  Outcome BackupNow();
  // Only when the settings ask for it; with smart exit, not while the changed flag is 0.
  Outcome BackupAtEnd();

  // --- Restore ---------------------------------------------------------------------------
  // Restores from the archive `name` in the Backup folder (no confirmation asked here).
  Outcome Restore(const std::string& name);

  // A restore is all or nothing across files, a crash included: before its first rename it
  // records what it moves in kRestoreJournal (in the data folder), and removes it after the last.
  // At the next start, before any data file opens, this finishes a restore the journal shows
  // interrupted (when every file still to move is there) or else undoes it from the archive of
  // the files it replaced, and tells the user which. Skipped when there is no journal. A journal
  // that is cut short, damaged, or names a file that is not registered, a scratch folder or
  // archive elsewhere, is refused with a message naming what is wrong: nothing is moved or
  // deleted (the registration calls come first).
  Outcome FinishRestore();

  // Removes what crashed backups and restores left behind (see above); answers how many items.
  int RemoveLitter();

  // --- Settings, archives, log -------------------------------------------------------------
  Settings GetSettings() const;
  void SetSettings(const Settings& settings);  // in memory; SaveSettings writes them
  bool SaveSettings();
  // Newest first.
  std::vector<ArchiveInfo> Archives() const;
  std::vector<LogLine> Log() const;
  static std::string Folder() { return "Backup"; }

  // --- The manager window ----------------------------------------------------------------
  // Starts ManagerWindow on a new thread (stack 25000 bytes); answers the thread number, 0 when
  // it could not start.
  int OpenManager();
  // The manager window on the calling thread; returns when it closes.
  void ManagerWindow();

 private:
  Outcome run_backup(const char* occasion);
  Outcome write_archive(const std::string& prefix, const std::vector<std::string>& files,
                        std::vector<std::string>& missing);
  struct Registered;
  Outcome restore(const std::string& name, const std::vector<Registered>& registered);
  Outcome settle_restore();
  std::vector<std::string> registered_names() const;
  void prune();
  void log(const Outcome& outcome, double size);
  void tell(const Outcome& outcome, bool success_too);
  void settings_form();
  // The open manager windows list their archives again (a backup made elsewhere).
  void refresh_managers();

  struct Registered {
    std::string physical_name;
    std::vector<storage::FileDef> layouts;
    std::vector<std::pair<std::string, int>> keys;
  };

  mutable std::mutex mutex_;  // guards the members below
  std::mutex work_;           // one backup or restore at a time
  std::vector<Registered> files_;
  Store store_;
  Settings settings_;
  std::string title_ = "Backup Manager";
  std::string header_;
  std::atomic<uint8_t>* changed_ = nullptr;
  std::function<int()> open_windows_;
  std::vector<int> manager_threads_;  // threads showing the manager window
};

}  // namespace tarnuvo::backup
