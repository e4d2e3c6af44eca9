/*
 * Reads an old data file record by record under an exclusive lock, then puts a converted file in
 * its place. ConversionSource::open resolves the path, takes the exclusive lock file and opens the
 * database. It rolls back any hot journal by reading the layout row, checks the record signature,
 * prepares a keyset-paged read and begins one read transaction that every read() batch then
 * shares. swap_converted passes the source's Impl to swap(), which closes the database handle but
 * keeps the lock, links or copies the old file to its kept name, syncs, renames the converted file
 * over it and syncs the folder. The source is dropped afterwards, whatever the outcome.
 */
#include "platform/storage/conversion.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/storage/connection_impl.h"
#include "platform/storage/file_paths.h"
#include "platform/storage/isam.h"
#include "platform/storage/layout.h"
#include "platform/storage/lock_file.h"
#include "platform/storage/read_ahead.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage {

void (*g_before_swap_hook)(const std::string& path) = nullptr;

// State of one source: `lock` is held exclusively from open() until drop(), `last_id` is the
// highest record number handed out so far and where the next batch starts, and `records` is the
// highest record number open() found.
struct ConversionSource::Impl {
  const FileDef& def;
  std::string path;
  std::string abs;
  std::string last_error;
  LockFile lock;
  sql::Db db;
  sql::Stmt read;
  bool open = false;
  int64_t records = 0;
  int64_t last_id = 0;

  Impl(const FileDef& d, std::string p) : def(d), path(std::move(p)) {}

  // Stores the message and passes the code through, so each failure is reported in a single return
  // statement.
  int fail(int code, std::string text) {
    last_error = std::move(text);
    return code;
  }
  // With no handle yet (the open itself failed) the text comes from the result code alone;
  // otherwise it is the handle's last message.
  int driver_fail(int rc) {
    return fail(sql::error_code(rc), db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
  }
  // The statement is reset before the handle it was prepared on, then the lock is given up; this
  // is harmless on a source that is not open.
  void drop() {
    read.reset();
    db.reset();
    lock.release();
    open = false;
  }
};

// An empty path becomes the physical name plus ".isam", resolved against the current folder only
// when open() makes it absolute.
ConversionSource::ConversionSource(const FileDef& def, std::string path)
    : impl_(std::make_unique<Impl>(def,
                                   path.empty() ? def.physical_name + ".isam" : std::move(path))) {}

ConversionSource::~ConversionSource() { close(); }

const FileDef& ConversionSource::def() const { return impl_->def; }
const std::string& ConversionSource::path() const { return impl_->path; }
const std::string& ConversionSource::last_error() const { return impl_->last_error; }
bool ConversionSource::is_open() const { return impl_->open; }
// Answers -1 while closed, so a closed source is not mistaken for an empty one.
int64_t ConversionSource::records() const { return impl_->open ? impl_->records : -1; }

int ConversionSource::open() {
  Impl& s = *impl_;
  if (s.open) return s.fail(kFileAlreadyOpen, "the file is already open");
  std::string error;
  int code = paths::absolute(s.path, s.abs, error);
  if (code == kNoError) code = paths::must_exist(s.abs, error);
  // The lock is taken before SQLite opens the file, so no other opener of this engine holds the
  // file while the copy runs.
  if (code == kNoError)
    code = s.lock.acquire(paths::lock_of(s.abs), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return s.fail(code, error);
  // Every failure from here on closes the handle and releases the lock, leaving the source as it
  // was before open().
  auto failed = [&](int c) {
    s.drop();
    return c;
  };
  // Read from start to end in one read transaction: the engine's read-ahead layer reads
  // neighbouring pages at a time.
  int rc = sql::open(s.abs, false, s.db, read_ahead::vfs_name());
  if (rc != SQLITE_OK) return failed(s.driver_fail(rc));
  // Waits up to a second on SQLite's own file locks before a statement answers busy.
  sqlite3_busy_timeout(s.db.get(), 1000);
  {
    // The first read rolls back a transaction a crash left in the journal.
    auto st = sql::prepare(s.db.get(), "SELECT record_signature FROM layout", error, &rc);
    if (!st) {
      // The low byte is the primary result code; a plain SQLITE_ERROR from preparing means the
      // layout table does not exist, so the file is reported as no data file rather than as
      // unreadable.
      if ((rc & 0xFF) == SQLITE_ERROR) return failed(s.fail(kDriverError, "not a data file"));
      return failed(s.fail(sql::error_code(rc), error));
    }
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return failed(s.fail(kDriverError, "not a data file (no layout)"));
    if (rc != SQLITE_ROW) return failed(s.driver_fail(rc));
    if (sql::column_blob(st.get(), 0) != layout::record_signature(s.def))
      return failed(
          s.fail(kLayoutMismatch, "the record layout of the file is not the one declared"));
  }
  // Columns come in the order id, image, blob 0, blob 1 and so on, so read() finds blob b at
  // column 2 + b.
  std::string cols = "id, image";
  for (size_t b = 0; b < s.def.blobs.size(); ++b)
    cols += ", " + layout::blob_column(static_cast<int>(b));
  // Keyset paging: ?1 is the last record number read and ?2 the batch size. After a batch ending
  // at id 100, the next batch asks for ids above 100, so deleted numbers leave no gaps and no
  // record is read twice.
  s.read = sql::prepare(s.db.get(),
                        "SELECT " + cols + " FROM records WHERE id > ?1 ORDER BY id LIMIT ?2",
                        error, &rc);
  if (!s.read) return failed(s.fail(kDriverError, "the file's table of records: " + error));
  {
    // The highest record number: a count without reading the whole file (a copy counts exactly).
    auto st = sql::prepare(s.db.get(), "SELECT ifnull(max(id), 0) FROM records", error, &rc);
    if (!st) return failed(s.fail(kDriverError, error));
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return failed(s.driver_fail(rc));
    // An empty table yields 0 through ifnull rather than NULL.
    s.records = sqlite3_column_int64(st.get(), 0);
  }
  // One read transaction for the whole copy (the exclusive lock keeps every writer out): each
  // batch then reads on, without taking the file's lock and checking its cache again.
  rc = sql::exec(s.db.get(), "BEGIN", error);
  if (rc != SQLITE_OK) return failed(s.fail(sql::error_code(rc), error));
  s.open = true;
  // last_id 0 makes the first batch start at the lowest positive record number.
  s.last_id = 0;
  s.last_error.clear();
  return kNoError;
}

// Appends to `out` without clearing it. A batch shorter than n still answers kNoError, and the
// call after it finds no row and answers kRecordNotAvailable. An n of 0 also answers
// kRecordNotAvailable, and a negative n gives SQLite's LIMIT no bound, so every remaining record
// arrives in one call.
int ConversionSource::read(int n, std::vector<Row>& out) {
  Impl& s = *impl_;
  if (!s.open) return s.fail(kFileNotOpen, "the file is not open");
  sqlite3_stmt* st = s.read.get();
  sql::Use use(st);
  sqlite3_bind_int64(st, 1, s.last_id);
  sqlite3_bind_int(st, 2, n);
  int got = 0, rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Row& row = out.emplace_back();
    // last_id moves with each row, so the next call continues after the last row appended.
    s.last_id = sqlite3_column_int64(st, 0);
    row.image.assign(sql::column_blob(st, 1));
    // Every image must be exactly def.record_size bytes; a record of another size stops the batch
    // with kDriverError, and the message names the record's number.
    if (row.image.size() != s.def.record_size)
      return s.fail(kDriverError, "record " + std::to_string(s.last_id) + " has an image of " +
                                      std::to_string(row.image.size()) + " bytes");
    row.blobs.resize(s.def.blobs.size());
    for (size_t b = 0; b < row.blobs.size(); ++b)
      row.blobs[b].assign(sql::column_blob(st, 2 + static_cast<int>(b)));
    ++got;
  }
  if (rc != SQLITE_DONE) return s.driver_fail(rc);
  if (got == 0) return s.fail(kRecordNotAvailable, "no more records");
  return kNoError;
}

void ConversionSource::close() { impl_->drop(); }

namespace {

int sync_path(const std::string& path, bool folder, std::string& error) {
  // Opens read-only, adding O_DIRECTORY for a folder so that a plain file of that name is refused,
  // then fsyncs; errno is saved before close() can change it.
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    error = "cannot open " + path + ": " + std::strerror(e);
    return paths::errno_code(e);
  }
  int rc = ::fsync(fd);
  int e = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename is still atomic there.
  if (rc != 0 && !(folder && (e == EINVAL || e == ENOTSUP))) {
    error = "cannot sync " + path + ": " + std::strerror(e);
    return kDriverError;
  }
  return kNoError;
}

// A byte copy of `from` as the new file `to`, synced.
int copy_bytes(const std::string& from, const std::string& to, std::string& error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    int e = errno;
    error = "cannot open " + from + ": " + std::strerror(e);
    return paths::errno_code(e);
  }
  // O_EXCL makes the copy fail rather than overwrite. An existing target answers kAccessDenied,
  // the same answer swap() gives when the kept name is already taken.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    ::close(in);
    error = "cannot make " + to + ": " + std::strerror(e);
    return e == EEXIST ? kAccessDenied : paths::errno_code(e);
  }
  // Copies 64 KiB at a time. Reads and writes interrupted by a signal are retried, and a short
  // write resumes where it stopped.
  char buf[1 << 16];
  int code = kNoError;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      code = kDriverError;
      error = "cannot read " + from + ": " + std::strerror(errno);
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        code = kDriverError;
        error = "cannot write " + to + ": " + std::strerror(errno);
        break;
      }
      done += w;
    }
    if (code != kNoError) break;
  }
  if (code == kNoError && ::fsync(out) != 0) {
    code = kDriverError;
    error = "cannot sync " + to + ": " + std::strerror(errno);
  }
  ::close(in);
  ::close(out);
  // A failed copy leaves no partial target behind.
  if (code != kNoError) ::unlink(to.c_str());
  return code;
}

// Takes the part before the last slash: "/data/a.isam" gives "/data", and "/a.isam" gives "/"
// because its slash sits at position 0.
std::string folder_of(const std::string& abs) {
  size_t slash = abs.find_last_of('/');
  return slash == 0 ? "/" : abs.substr(0, slash);
}

}  // namespace

// Refuses unless the connection holds exactly one attachment (its main database) and no write
// transaction runs. The read span is ended first because SQLite does not change the journal mode
// inside an open transaction.
int build_unsynced(Connection& connection, std::string& error) {
  Connection::Impl& c = connection.impl();
  if (!c.db || c.attachments.size() != 1) {
    error = "the connection must hold the one file being built";
    return kDriverError;
  }
  if (c.in_transaction) {
    error = "a transaction is running on the connection";
    return kDriverError;
  }
  c.end_read_span();
  const std::string& s = c.attachments[0]->schema;
  int rc = sql::exec(
      c.db.get(), "PRAGMA " + s + ".journal_mode=MEMORY; PRAGMA " + s + ".synchronous=OFF", error);
  return rc == SQLITE_OK ? kNoError : sql::error_code(rc);
}

// False when either path cannot be stat'ed; otherwise true only for equal device and inode
// numbers.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

// Keeps the exclusive lock on the source throughout and takes one on the converted file, so
// neither file is open elsewhere while names change.
int swap(ConversionSource::Impl& s, const std::string& converted, const std::string& kept,
         std::string& error) {
  std::string conv, keep;
  int code = paths::absolute(converted, conv, error);
  if (code == kNoError) code = paths::must_exist(conv, error);
  if (code == kNoError) code = paths::absolute(kept, keep, error);
  if (code != kNoError) return code;
  // All three names share one folder, so the hard link can succeed and the rename replaces the
  // name in one step on one file system.
  if (folder_of(conv) != folder_of(s.abs) || folder_of(keep) != folder_of(s.abs)) {
    error = "the converted and kept files must lie beside the data file";
    return kDriverError;
  }
  LockFile conv_lock;
  code = conv_lock.acquire(paths::lock_of(conv), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return code;
  // A journal beside the converted file means its last transaction never finished, so the file is
  // refused rather than put in place half written.
  if (::access(paths::journal_of(conv).c_str(), F_OK) == 0) {
    error = "the converted file has a journal: it was not committed";
    return kDriverError;
  }

  // The old file is read through: nothing of it is left in a journal (a hot one was rolled back
  // by the first read), so the database file alone is the whole file.
  s.read.reset();
  s.db.reset();
  code = paths::remove_journals(s.abs, error);
  if (code != kNoError) return code;

  // A hard link gives the old bytes their kept name without copying; EEXIST means the kept name is
  // taken, and it is never overwritten.
  bool linked = ::link(s.abs.c_str(), keep.c_str()) == 0;
  if (!linked) {
    int e = errno;
    if (e == EEXIST) {
      error = keep + " exists already";
      return kAccessDenied;
    }
    // Only errors from a folder or file system that cannot link fall back to a byte copy; any
    // other error stops the swap.
    if (e != EXDEV && e != EPERM && e != ENOTSUP && e != EMLINK && e != ENOSYS) {
      error = "cannot link " + keep + ": " + std::strerror(e);
      return paths::errno_code(e);
    }
    code = copy_bytes(s.abs, keep, error);
    if (code != kNoError) return code;
  }
  auto undo_kept = [&] { ::unlink(keep.c_str()); };
  // The converted file's data and the folder entry of the kept name are made durable before the
  // rename, so after a crash the kept name exists whenever the physical name holds the converted
  // file.
  code = sync_path(conv, false, error);
  if (code == kNoError) code = sync_path(folder_of(s.abs), true, error);
  if (code != kNoError) {
    undo_kept();
    return code;
  }

  if (g_before_swap_hook) g_before_swap_hook(s.path);
  if (::rename(conv.c_str(), s.abs.c_str()) != 0) {
    int e = errno;
    error = "cannot rename " + conv + ": " + std::strerror(e);
    // A failed rename removes the kept name again; the old file keeps its physical name.
    undo_kept();
    return paths::errno_code(e);
  }
  // The converted file's lock file goes, because that name no longer holds a file. The last folder
  // sync makes the rename durable; if it fails, the swap has already happened and the kept file
  // stays.
  conv_lock.unlink_and_release();
  return sync_path(folder_of(s.abs), true, error);
}

}  // namespace

// Closes the source whether or not the swap succeeded, which also releases its exclusive lock.
int swap_converted(ConversionSource& source, const std::string& converted, const std::string& kept,
                   std::string& error) {
  ConversionSource::Impl& s = *source.impl_;
  if (!s.open) {
    error = "the file to replace is not open";
    return kFileNotOpen;
  }
  int code = swap(s, converted, kept, error);
  s.drop();
  return code;
}

}  // namespace tarnuvo::storage
