// Whole-file operations for the data-file conversion: remove, rename and copy a data file with
// its lock file and journals. Each holds the files' exclusive-open locks while it works, so a file
// that is open anywhere answers kAccessDenied.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/storage/file_paths.h"
#include "platform/storage/isam.h"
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
  return sql::exec(db.get(), "SELECT count(*) FROM sqlite_schema", ignored) == SQLITE_OK;
}

}  // namespace

int File::remove_file(const std::string& path) {
  std::string abs, error;
  int code = paths::absolute(path, abs, error);
  if (code == kNoError) code = paths::must_exist(abs, error);
  if (code != kNoError) return code;
  LockFile lock;
  code = lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  code = paths::remove_if_present(abs, error);
  if (code == kNoError) code = paths::remove_journals(abs, error);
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
  if (src == dst) return kNoError;
  LockFile src_lock, dst_lock;
  code = src_lock.acquire(paths::lock_of(src), LockFile::Mode::Exclusive, error);
  if (code == kNoError)
    code = dst_lock.acquire(paths::lock_of(dst), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  // A journal left under the target name would be played into the renamed file.
  code = paths::remove_journals(dst, error);
  if (code == kNoError && settle(src)) code = paths::remove_journals(src, error);
  if (code != kNoError) return code;
  if (::rename(src.c_str(), dst.c_str()) != 0) return paths::errno_code(errno);
  if (exists(paths::journal_of(src)) &&
      ::rename(paths::journal_of(src).c_str(), paths::journal_of(dst).c_str()) != 0)
    return paths::errno_code(errno);
  src_lock.unlink_and_release();
  return kNoError;
}

int File::copy_file(const std::string& from, const std::string& to) {
  std::string src, dst, error;
  int code = paths::absolute(from, src, error);
  if (code == kNoError) code = paths::must_exist(src, error);
  if (code != kNoError) return code;
  code = paths::absolute(to, dst, error);
  if (code != kNoError) return code;
  if (src == dst) return kAccessDenied;
  LockFile src_lock, dst_lock;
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
  sqlite3_busy_timeout(in.get(), 5000);
  rc = sql::open(dst, true, out);
  if (rc == SQLITE_OK) {
    sqlite3_backup* b = sqlite3_backup_init(out.get(), "main", in.get(), "main");
    if (!b) {
      rc = sqlite3_errcode(out.get());
    } else {
      rc = sqlite3_backup_step(b, -1);
      int finish = sqlite3_backup_finish(b);
      rc = rc == SQLITE_DONE ? finish : rc;
    }
  }
  if (rc != SQLITE_OK) {
    out.reset();
    std::string ignored;
    paths::remove_journals(dst, ignored);
    paths::remove_if_present(dst, ignored);
    return sql::error_code(rc);
  }
  return kNoError;
}

}  // namespace tarnuvo::storage
