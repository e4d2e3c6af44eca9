// Whole-file operations for the data-file conversion: remove, rename and copy a data file with
// its lock file and journals. Each holds the files' exclusive-open locks while it works, so a file
// that is open anywhere answers kAccessDenied.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/storage/file_paths.h"
#include "platform/storage/isam.h"
#include "platform/storage/layout.h"
#include "platform/storage/lock_file.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage {
namespace {

bool exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

// Rolls back a transaction interrupted by a crash (a hot journal), so that the database file
// alone is the whole data file. Answers whether the file is settled; a journal SQLite then leaves
// behind is not hot (its header was never completed) and can go.
bool settle(const std::string& abs) {
  if (!exists(paths::journal_of(abs))) return true;
  sql::Db db;
  if (sql::open(abs, false, db) != SQLITE_OK) return false;
  std::string ignored;
  // Any read of the schema makes SQLite find a hot journal and roll it back before answering; the
  // count itself is not needed. If the open or the query fails, this answers false and callers
  // leave the source's journal in place.
  return sql::exec(db.get(), "SELECT count(*) FROM sqlite_schema", ignored) == SQLITE_OK;
}

}  // namespace

int File::remove_file(const std::string& path) {
  std::string abs, error;
  int code = paths::absolute(path, abs, error);
  if (code == kNoError) code = paths::must_exist(abs, error);
  if (code != kNoError) return code;
  LockFile lock;
  // An exclusive lock fails while the file is open anywhere, so a file in use is never removed.
  code = lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  code = paths::remove_if_present(abs, error);
  if (code == kNoError) code = paths::remove_journals(abs, error);
  // The lock file is deleted only when the database and all its journals are gone; after any
  // failure it stays.
  if (code == kNoError) lock.unlink_and_release();
  return code;
}

int File::rename_file(const std::string& from, const std::string& to) {
  std::string src, dst, error;
  int code = paths::absolute(from, src, error);
  if (code == kNoError) code = paths::must_exist(src, error);
  if (code != kNoError) return code;
  code = paths::absolute(to, dst, error);
  if (code != kNoError) return code;
  // Both names resolve to one file: there is nothing to move, so no lock is taken.
  if (src == dst) return kNoError;
  LockFile src_lock, dst_lock;
  code = src_lock.acquire(paths::lock_of(src), LockFile::Mode::Exclusive, error);
  if (code == kNoError)
    code = dst_lock.acquire(paths::lock_of(dst), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  // A journal left under the target name would be played into the renamed file.
  code = paths::remove_journals(dst, error);
  // The source's journals are deleted only once settle() has rolled back any hot journal. If
  // settling fails, the journal stays and is moved along with the file below, so it can still be
  // played back under the new name.
  if (code == kNoError && settle(src)) code = paths::remove_journals(src, error);
  if (code != kNoError) return code;
  if (::rename(src.c_str(), dst.c_str()) != 0) return paths::errno_code(errno);
  // The journal is moved only after the database itself has been renamed.
  if (exists(paths::journal_of(src)) &&
      ::rename(paths::journal_of(src).c_str(), paths::journal_of(dst).c_str()) != 0)
    return paths::errno_code(errno);
  // Only the source's lock file is deleted; the target's lock file stays with the file now under
  // that name.
  src_lock.unlink_and_release();
  return kNoError;
}

namespace {

// A copy reads the file whole in one read transaction: it waits for writers to commit, however
// often they write, for as long as a user waits for a backup. It asks again often, because a
// writer that commits and begins again at once leaves only short moments to read in.
struct CopyWait {
  static constexpr auto kPatience = std::chrono::seconds(60);
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  // SQLite's busy handler: returning 0 gives up, and the call then fails with SQLITE_BUSY;
  // returning 1 asks again. `since` is set when the CopyWait is made, so at about 500 µs a try, up
  // to about 120,000 tries fit in the 60 seconds. The count argument is not used.
  static int again(void* self, int) {
    auto* w = static_cast<CopyWait*>(self);
    if (std::chrono::steady_clock::now() - w->since > kPatience) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return 1;
  }
};

}  // namespace

int File::copy_file(const std::string& from, const std::string& to) {
  std::string src, dst, error;
  int code = paths::absolute(from, src, error);
  if (code == kNoError) code = paths::must_exist(src, error);
  if (code != kNoError) return code;
  code = paths::absolute(to, dst, error);
  if (code != kNoError) return code;
  // Copying onto itself would delete the source when the target is removed below.
  if (src == dst) return kAccessDenied;
  LockFile src_lock, dst_lock;
  // The source is locked only in shared mode, since it is only read. The target is locked
  // exclusively because it is deleted and written anew.
  code = src_lock.acquire(paths::lock_of(src), LockFile::Mode::Shared, error);
  if (code == kNoError)
    code = dst_lock.acquire(paths::lock_of(dst), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  code = paths::remove_journals(dst, error);
  if (code == kNoError) code = paths::remove_if_present(dst, error);
  if (code != kNoError) return code;

  sql::Db in, out;
  int rc = sql::open(src, false, in);
  if (rc != SQLITE_OK) return sql::error_code(rc);
  CopyWait wait;
  // Only the source connection waits for writers; the target is a new file of this copy's own.
  sqlite3_busy_handler(in.get(), &CopyWait::again, &wait);
  rc = sql::open(dst, true, out);
  if (rc == SQLITE_OK) {
    sqlite3_backup* b = sqlite3_backup_init(out.get(), "main", in.get(), "main");
    if (!b) {
      rc = sqlite3_errcode(out.get());
    } else {
      // A step of -1 copies every page at once, so the whole copy runs inside one read transaction
      // on the source.
      rc = sqlite3_backup_step(b, -1);
      int finish = sqlite3_backup_finish(b);
      // finish()'s code counts only when the step reached SQLITE_DONE; otherwise the step's own
      // error, such as SQLITE_BUSY after the wait runs out, is what gets returned.
      rc = rc == SQLITE_DONE ? finish : rc;
    }
  }
  if (rc != SQLITE_OK) {
    // The target connection is closed before its files are deleted. Errors from these deletions
    // are ignored, so the copy's first error is the one returned.
    out.reset();
    std::string ignored;
    paths::remove_journals(dst, ignored);
    paths::remove_if_present(dst, ignored);
    return sql::error_code(rc);
  }
  return kNoError;
}

int File::check_file(const std::string& path, const std::vector<const FileDef*>& layouts,
                     std::string& error, int* matched) {
  std::string abs;
  int code = paths::absolute(path, abs, error);
  if (code == kNoError) code = paths::probe(abs, error);
  // probe() answers kFileNotFound for a missing file and for an empty one, and both become
  // kDriverError here.
  if (code == kFileNotFound) return kDriverError;  // an empty file is no data file either
  if (code != kNoError) return code;
  // With no layouts given, the check is only that the file holds no foreign object and has a
  // layout row.
  if (layouts.empty()) {
    sql::Db db;
    if (sql::open(abs, false, db) != SQLITE_OK) {
      error = abs + ": " + (db ? sqlite3_errmsg(db.get()) : "cannot open");
      return kDriverError;
    }
    int rc = SQLITE_OK;
    const std::string foreign = layout::foreign_object(db.get(), "main", error, rc);
    if (rc != SQLITE_OK) {
      error = abs + ": " + error;
      return kDriverError;
    }
    if (!foreign.empty()) {
      error =
          abs + " is not a data file of this program (it holds " + foreign + ", which is not ours)";
      return kDriverError;
    }
    auto st = sql::prepare(db.get(), "SELECT record_signature FROM layout", error);
    if (!st || sqlite3_step(st.get()) != SQLITE_ROW) {
      error = abs + " is not a data file of this program (no layout)";
      return kDriverError;
    }
  } else {
    bool found = false;
    // Layouts are tried in the given order, and the first that opens wins; kKeysMustBeRebuilt
    // counts as a match. Any error other than kLayoutMismatch ends the search with that File's
    // message.
    for (size_t i = 0; i < layouts.size() && !found; ++i) {
      std::vector<unsigned char> record(layouts[i]->record_size);
      Connection connection;
      File f(*layouts[i], record.data(), connection, abs);
      code = f.open(OpenMode::ReadOnly);
      if (code == kNoError || code == kKeysMustBeRebuilt) {
        found = true;
        if (matched) *matched = static_cast<int>(i);
      } else if (code != kLayoutMismatch) {
        error = f.last_error();
        return code;
      }
    }
    if (!found) {
      error = "the record layout of " + abs + " is neither the current one nor an earlier one";
      return kLayoutMismatch;
    }
  }
  // A fresh connection is opened for the integrity check on either path.
  sql::Db db;
  if (sql::open(abs, false, db) != SQLITE_OK) {
    error = abs + ": " + (db ? sqlite3_errmsg(db.get()) : "cannot open");
    return kDriverError;
  }
  // The argument caps the report at 5 problems; a sound file answers a single row, "ok".
  auto st = sql::prepare(db.get(), "PRAGMA integrity_check(5)", error);
  if (!st) return kDriverError;
  std::string problems;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const char* row = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    std::string text = row ? row : "";
    if (text != "ok") problems += (problems.empty() ? "" : "; ") + text;
  }
  // A failed step is reported through the driver's message only when no problem rows came before
  // it.
  if (rc != SQLITE_DONE && problems.empty()) problems = sqlite3_errmsg(db.get());
  if (!problems.empty()) {
    error = abs + " is damaged: " + problems;
    return kDriverError;
  }
  return kNoError;
}

bool File::in_use(const std::string& path) {
  std::string abs, error;
  if (paths::absolute(path, abs, error) != kNoError) return false;
  // With no lock file, the file was never opened, and nothing is created to find out.
  if (!exists(paths::lock_of(abs))) return false;  // never opened: no lock file to make either
  LockFile lock;
  // Both tests must hold; any other result of the acquire answers false.
  return lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error) == kAccessDenied &&
         lock.contended();
}

int File::replace_files(const std::vector<std::pair<std::string, std::string>>& moves,
                        std::vector<std::string>& busy, std::string& error,
                        const std::function<void(size_t i, size_t n)>& before_move) {
  busy.clear();
  // Each Move is held by pointer, so its locks keep their address as `all` grows.
  struct Move {
    std::string src, dst;
    LockFile src_lock, dst_lock;
  };
  std::vector<std::unique_ptr<Move>> all;
  for (const auto& [from, to] : moves) {
    auto m = std::make_unique<Move>();
    int code = paths::absolute(from, m->src, error);
    if (code == kNoError) code = paths::must_exist(m->src, error);
    if (code == kNoError) code = paths::absolute(to, m->dst, error);
    if (code != kNoError) return code;
    std::string why;
    // A failed lock does not stop the loop: the name as given is recorded and the loop goes on, so
    // the caller learns every busy target at once. The target's lock is tried only when the
    // source's lock was taken.
    if (m->src_lock.acquire(paths::lock_of(m->src), LockFile::Mode::Exclusive, why) != kNoError ||
        m->dst_lock.acquire(paths::lock_of(m->dst), LockFile::Mode::Exclusive, why) != kNoError)
      busy.push_back(to);
    all.push_back(std::move(m));
  }
  // If any target is busy, nothing is moved at all.
  if (!busy.empty()) {
    error = "in use: ";
    for (size_t i = 0; i < busy.size(); ++i) error += (i ? ", " : "") + busy[i];
    return kAccessDenied;
  }
  // All locks stay held through every move. A failure partway returns at once, and the moves made
  // before it stand.
  for (size_t i = 0; i < all.size(); ++i) {
    Move* m = all[i].get();
    if (before_move) before_move(i, all.size());
    int code = paths::remove_journals(m->dst, error);
    if (code == kNoError && settle(m->src)) code = paths::remove_journals(m->src, error);
    if (code != kNoError) return code;
    if (::rename(m->src.c_str(), m->dst.c_str()) != 0) {
      int e = errno;
      error = "cannot replace " + m->dst + ": " + std::strerror(e);
      return paths::errno_code(e);
    }
    m->src_lock.unlink_and_release();
  }
  // A final call of (n, n) marks the end, after one call of (i, n) before each move.
  if (before_move) before_move(all.size(), all.size());
  return kNoError;
}

}  // namespace tarnuvo::storage
