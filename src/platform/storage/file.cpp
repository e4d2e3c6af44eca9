// File: opening, creating and closing a data file, the SQL texts it is read and written with,
// and the checks that a file is one of this engine's.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>
#include <utility>

#include "platform/storage/file_impl.h"
#include "platform/storage/file_paths.h"
#include "platform/storage/layout.h"

namespace tarnuvo::storage {

namespace {

// The wait in milliseconds for the lock of a file that did not appear in the last few seconds.
constexpr int kCreatorWaitMs = 20;

// How long an opener waits for the lock of `abs`. Its creator holds the lock until the new file
// is durable (a sync of the folder, slow on a loaded machine), so a file that appeared in the
// last seconds gets the wait of any statement; another file's holder gets a short one, after
// which the caller may open it read-only.
int lock_wait_ms(const std::string& abs) {
  struct stat st {};
  // A status change within two seconds of now counts as fresh. A file made 1 s ago gets
  // kBusyTimeoutMs (5000 ms); one made a minute ago gets 20 ms.
  const bool fresh = ::stat(abs.c_str(), &st) == 0 && std::time(nullptr) - st.st_ctime <= 2;
  return fresh ? Connection::Impl::kBusyTimeoutMs : kCreatorWaitMs;
}

std::string not_a_data_file(const std::string& path, const std::string& why) {
  return path + " is not a data file of this program (" + why + ")";
}

}  // namespace

// Builds every SQL text from the attachment's schema name. order_sql[0] reads in record-number
// order and order_sql[k + 1] in the order of key k. All of them use ?1 for a key value, ?2 for a
// record number and ?3 for a row limit. Each row comes as id, image, key value, then blobs; the
// page_ texts leave out the blobs.
void File::Impl::build_sql() {
  sql_schema = att->schema;
  const std::string t = sql_schema + ".records";
  std::string blob_cols;
  for (size_t b = 0; b < def.blobs.size(); ++b)
    blob_cols += ", " + layout::blob_column(static_cast<int>(b));

  order_sql.assign(def.keys.size() + 1, OrderSql{});
  OrderSql& phys = order_sql[0];
  // Physical order has no key value, so NULL fills that column, and `from` and `below` are the
  // same texts as `first` and `last`.
  const std::string pcols = "SELECT id, image, NULL" + blob_cols + " FROM " + t;
  phys.first = pcols + " ORDER BY id LIMIT ?3";
  phys.last = pcols + " ORDER BY id DESC LIMIT ?3";
  phys.after = pcols + " WHERE id > ?2 ORDER BY id LIMIT ?3";
  phys.before = pcols + " WHERE id < ?2 ORDER BY id DESC LIMIT ?3";
  phys.from = phys.first;
  phys.below = phys.last;
  phys.by_id = pcols + " WHERE id = ?2";
  const std::string ppage = "SELECT id, image, NULL FROM " + t;
  phys.page_first = ppage + " ORDER BY id LIMIT ?3";
  phys.page_after = ppage + " WHERE id > ?2 ORDER BY id LIMIT ?3";
  phys.page_from = phys.page_first;

  for (size_t k = 0; k < def.keys.size(); ++k) {
    OrderSql& o = order_sql[k + 1];
    const std::string c = layout::key_column(static_cast<int>(k));
    const std::string cols = "SELECT id, image, " + c + blob_cols + " FROM " + t;
    const std::string page = "SELECT id, image, " + c + " FROM " + t;
    const std::string up = " ORDER BY " + c + ", id LIMIT ?3";
    const std::string down = " ORDER BY " + c + " DESC, id DESC LIMIT ?3";
    // Records whose key column is NULL are skipped by first and last; the comparisons in from,
    // below and after skip them as well.
    o.first = cols + " WHERE " + c + " IS NOT NULL" + up;
    o.last = cols + " WHERE " + c + " IS NOT NULL" + down;
    // Ties in the key are broken by record number. With rows 1:a, 2:b, 3:b, 4:c, `after` with ?1 =
    // b and ?2 = 2 takes 3 from the first part and 4 from the second. The trailing ORDER BY and
    // LIMIT apply to the whole UNION ALL.
    o.after =
        cols + " WHERE " + c + " = ?1 AND id > ?2 UNION ALL " + cols + " WHERE " + c + " > ?1" + up;
    o.before = cols + " WHERE " + c + " = ?1 AND id < ?2 UNION ALL " + cols + " WHERE " + c +
               " < ?1" + down;
    o.from = cols + " WHERE " + c + " >= ?1" + up;
    o.below = cols + " WHERE " + c + " < ?1" + down;
    // Returns the lowest record number among the rows that hold this key.
    o.get = cols + " WHERE " + c + " = ?1 ORDER BY id LIMIT 1";
    o.by_id = cols + " WHERE id = ?2";
    o.page_first = page + " WHERE " + c + " IS NOT NULL" + up;
    o.page_after =
        page + " WHERE " + c + " = ?1 AND id > ?2 UNION ALL " + page + " WHERE " + c + " > ?1" + up;
    o.page_from = page + " WHERE " + c + " >= ?1" + up;
  }

  const size_t nk = def.keys.size(), nb = def.blobs.size();
  // Parameters are numbered image first, then keys, then blobs. With 2 keys and 1 blob that gives
  // ?1 image, ?2 and ?3 keys, ?4 blob, and p ends at 5.
  std::string cols = "image", values = "?1", sets = "image=?1";
  int p = 2;
  for (size_t k = 0; k < nk; ++k, ++p) {
    std::string c = layout::key_column(static_cast<int>(k));
    cols += ", " + c;
    values += ", ?" + std::to_string(p);
    sets += ", " + c + "=?" + std::to_string(p);
  }
  for (size_t b = 0; b < nb; ++b, ++p) {
    std::string c = layout::blob_column(static_cast<int>(b));
    cols += ", " + c;
    values += ", ?" + std::to_string(p);
    sets += ", " + c + "=?" + std::to_string(p);
  }
  insert_sql = "INSERT INTO " + t + "(" + cols + ") VALUES(" + values + ")";
  // The update applies only while the row still holds what this File last read or wrote.
  update_sql = "UPDATE " + t + " SET " + sets + " WHERE id=?" + std::to_string(p) + " AND image=?" +
               std::to_string(p + 1);
  // IS rather than = lets a NULL blob match a NULL. In the example above the update ends WHERE
  // id=?5 AND image=?6 AND <blob 0 column> IS ?7.
  for (size_t b = 0; b < nb; ++b)
    update_sql += " AND " + layout::blob_column(static_cast<int>(b)) + " IS ?" +
                  std::to_string(p + 2 + static_cast<int>(b));
  erase_sql = "DELETE FROM " + t + " WHERE id=?1";
  count_sql = "SELECT count(*) FROM " + t;
  blobs_sql.clear();
  if (nb) {
    // substr(2) drops the leading ", "; a file without blobs gets no such text.
    blobs_sql = "SELECT " + blob_cols.substr(2) + " FROM " + t + " WHERE id=?1";
  }
}

// Checks, in order: the schema holds nothing foreign; the layout row matches the declared record
// layout; the records table has id, image and every blob column; and, with check_keys, the key
// signature, key columns and indexes are exactly the declared ones. The record layout is checked
// before the keys, so kKeysMustBeRebuilt never hides a kLayoutMismatch.
int File::Impl::validate(bool check_keys) {
  const std::string& s = att->schema;
  int rc = SQLITE_OK;
  std::string error;
  const std::string foreign = layout::foreign_object(db(), s, error, rc);
  if (rc != SQLITE_OK) return fail(sql::error_code(rc), error);
  // Any object in the schema that this engine does not know of means the file is not a data file.
  if (!foreign.empty())
    return fail(kDriverError, not_a_data_file(path, "it holds " + foreign + ", which is not ours"));
  {
    auto st = sql::prepare(db(), "SELECT record_signature, key_signature FROM " + s + ".layout",
                           error, &rc);
    if (!st) {
      // A plain SQLITE_ERROR from preparing means the layout table is missing; other codes are
      // passed through unchanged.
      if ((rc & 0xFF) == SQLITE_ERROR)
        return fail(kDriverError,
                    not_a_data_file(path, "its layout table is missing or damaged: " + error));
      return fail(sql::error_code(rc), error);
    }
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
      return fail(kDriverError, not_a_data_file(path, "its layout table is empty"));
    if (rc != SQLITE_ROW) return driver_fail(rc);
    if (sql::column_blob(st.get(), 0) != layout::record_signature(def))
      return fail(kLayoutMismatch, "the record layout of " + path + " is not the one declared");
    // With check_keys false, a file whose keys differ from the declared ones is accepted.
    if (check_keys && sql::column_blob(st.get(), 1) != layout::key_signature(def))
      return fail(kKeysMustBeRebuilt, "the keys of the file are not the ones declared");
  }
  {
    std::set<std::string> columns;
    auto st = sql::prepare(db(), "SELECT name FROM pragma_table_info('records', '" + s + "')",
                           error, &rc);
    if (!st) return fail(sql::error_code(rc), error);
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
      columns.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    if (rc != SQLITE_DONE) return driver_fail(rc);
    // Each expected column is erased from the set, so what remains afterwards is only the extra
    // columns, which must be exactly the key columns.
    bool whole = columns.erase("id") && columns.erase("image");
    for (size_t b = 0; b < def.blobs.size(); ++b)
      whole = columns.erase(layout::blob_column(static_cast<int>(b))) && whole;
    if (!whole)
      return fail(kDriverError, not_a_data_file(path, "its table of records is not this engine's"));
    std::set<std::string> keys;
    for (size_t k = 0; k < def.keys.size(); ++k)
      keys.insert(layout::key_column(static_cast<int>(k)));
    if (check_keys && columns != keys)
      return fail(kKeysMustBeRebuilt, "the key columns of the file are damaged");
  }
  if (check_keys) {
    std::set<std::pair<std::string, std::string>> found, wanted;
    // Indexes with NULL sql are the ones SQLite makes itself and are left out. Name and full SQL
    // are compared together, so an extra, missing or altered index each count as damage.
    auto st = sql::prepare(db(),
                           "SELECT name, sql FROM " + s +
                               ".sqlite_schema WHERE type='index' AND tbl_name='records' "
                               "AND sql IS NOT NULL",
                           error, &rc);
    if (!st) return fail(sql::error_code(rc), error);
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
      found.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
    if (rc != SQLITE_DONE) return driver_fail(rc);
    for (size_t k = 0; k < def.keys.size(); ++k)
      wanted.emplace(layout::index_name(static_cast<int>(k)),
                     layout::index_sql(def, static_cast<int>(k)));
    if (found != wanted) return fail(kKeysMustBeRebuilt, "the indexes of the file are damaged");
  }
  return kNoError;
}

// Whether the file holds triggers (that could change a row as it is written); true when the
// schema cannot be read, so that nothing is taken for granted.
bool File::Impl::has_triggers() {
  std::string error;
  auto st = sql::prepare(
      db(), "SELECT 1 FROM " + att->schema + ".sqlite_schema WHERE type='trigger' LIMIT 1", error);
  // A failed prepare, or a step that answers an error instead of DONE, counts as triggers just as
  // a found row does.
  return !st || sqlite3_step(st.get()) != SQLITE_DONE;
}

// --- File -----------------------------------------------------------------------------------

File::File(const FileDef& def, unsigned char* record, Connection& connection, std::string path)
    : impl_(std::make_unique<Impl>(def, record, &connection.impl(),
                                   path.empty() ? def.physical_name + ".isam" : std::move(path))) {}

// Destruction closes the file, which releases its attachment and its lock.
File::~File() { close(); }

const FileDef& File::def() const { return impl_->def; }
const std::string& File::path() const { return impl_->path; }
const std::string& File::last_error() const { return impl_->last_error; }
const std::string& File::duplicate_key() const { return impl_->duplicate_key; }
bool File::is_open() const { return impl_->open; }
bool File::read_only() const { return impl_->open && impl_->mode == OpenMode::ReadOnly; }
bool File::has_current() const { return impl_->open && impl_->has_current; }

// Takes its holds in order: first the lock file (shared or exclusive by mode), then the
// connection's attachment. A failure after either gives them up in reverse order, so a failed open
// leaves nothing held.
int File::open(OpenMode mode) {
  Impl& f = *impl_;
  if (f.open) return f.fail(kFileAlreadyOpen, "the file is already open");
  if (!f.conn) return f.fail(kDriverError, "the connection of this file is gone");
  std::string problem = layout::check(f.def);
  if (!problem.empty()) return f.fail(kDriverError, "bad file definition: " + problem);
  std::string abs, error;
  int code = paths::absolute(f.path, abs, error);
  if (code == kNoError) code = paths::probe(abs, error);
  if (code != kNoError) return f.fail(code, error);
  // (A creator holds the lock for a moment after the file appears.)
  code = f.lock.acquire(
      paths::lock_of(abs),
      mode == OpenMode::Exclusive ? LockFile::Mode::Exclusive : LockFile::Mode::Shared, error,
      lock_wait_ms(abs));
  if (code != kNoError) return f.fail(code, error);
  code = f.conn->acquire(abs, f.att, error);
  if (code != kNoError) {
    f.lock.release();
    // The driver says "cannot open" for more than a missing file: ask the file system why.
    std::string why;
    // The driver's kFileNotFound is kept only when the file system also finds no file; otherwise
    // it becomes kDriverError with the path put in front of the message.
    if (code == kFileNotFound && paths::probe(abs, why) != kFileNotFound) {
      code = kDriverError;
      error = abs + ": " + error;
    }
    return f.fail(code, error);
  }
  // The checks of the file's layout and triggers read under one shared lock, not one each.
  f.conn->begin_reading();
  code = f.validate(true);
  const bool triggers = code == kNoError && f.has_triggers();
  f.conn->end_reading();
  if (code != kNoError) {
    f.conn->release(f.att);
    f.att = nullptr;
    f.lock.release();
    return code;
  }
  f.open = true;
  f.mode = mode;
  // When the file has triggers, a stored row may differ from what was written, so rows_as_written
  // is false then.
  f.rows_as_written = !triggers;
  f.sql_schema.clear();
  f.order = -1;
  f.state = Impl::State::Start;
  f.pos_key.clear();
  f.pos_row = 0;
  f.has_current = false;
  f.blobs.resize(f.def.blobs.size());
  f.saved_blobs.assign(f.def.blobs.size(), std::string());
  f.saved_image.clear();
  // From here on the file is told of each transaction begin and end on its connection.
  f.conn->add_participant(&f);
  f.snapshot = Impl::Snapshot{};
  // Armed when the file opens inside a transaction that is already running, which no on_begin will
  // announce.
  f.snapshot.armed = f.conn->in_transaction;
  f.last_error.clear();
  return kNoError;
}

// Always answers kNoError, including when the file is not open. With the connection gone, only
// this File's own state and lock are released.
int File::close() {
  Impl& f = *impl_;
  if (!f.open) return kNoError;
  if (f.conn) {
    // The file stops being a participant before its attachment is released.
    f.conn->remove_participant(&f);
    f.conn->release(f.att);
  }
  f.att = nullptr;
  f.lock.release();
  f.open = false;
  f.has_current = false;
  return kNoError;
}

int File::create() {
  Impl& f = *impl_;
  if (f.open) return f.fail(kFileAlreadyOpen, "the file is open");
  std::string problem = layout::check(f.def);
  if (!problem.empty()) return f.fail(kDriverError, "bad file definition: " + problem);
  std::string abs, error, image;
  int code = paths::absolute(f.path, abs, error);
  if (code == kNoError) code = layout::empty_database(f.def, image, error);
  if (code != kNoError) return f.fail(code, error);
  // The new file is written whole under no name and linked in only where nothing is, so no one
  // ever opens it half made and nothing that exists is replaced. Creators take turns on the
  // exclusive lock; one that finds the file made meanwhile answers kFileExists at once.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(Connection::Impl::kBusyTimeoutMs);
  for (;;) {
    // Checked before the lock, so an existing file answers kFileExists at once without waiting.
    code = paths::probe(abs, error);
    if (code == kNoError)
      return f.fail(kFileExists, abs + " exists already: it is opened, never replaced");
    if (code != kFileNotFound) return f.fail(code, error);
    LockFile lock;
    code = lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error);
    // While another creator holds the lock, the loop retries every 2 ms until the 5000 ms
    // deadline. An error naming a symbolic link is answered at once, because waiting cannot change
    // it.
    if (code == kAccessDenied && std::chrono::steady_clock::now() < deadline &&
        error.find("symbolic link") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // another is making it
      continue;
    }
    if (code != kNoError) return f.fail(code, error);
    struct stat st {};
    // Measured before the second probe. If probe then answers kFileNotFound while a zero-length
    // file is there, that crash leftover is removed below.
    const bool empty_file = ::stat(abs.c_str(), &st) == 0 && st.st_size == 0;
    // Checked again under the lock, since another creator may have linked the file in while this
    // one waited.
    code = paths::probe(abs, error);
    if (code == kNoError)
      return f.fail(kFileExists, abs + " exists already: it is opened, never replaced");
    if (code != kFileNotFound) return f.fail(code, error);
    // What a crash left goes: a journal of an earlier file, an empty file.
    code = paths::remove_journals(abs, error);
    if (code == kNoError && empty_file) code = paths::remove_if_present(abs, error);
    // The local lock is released when the function returns, after the file has been linked in.
    if (code == kNoError) code = paths::link_new_file(abs, image, error);
    if (code != kNoError) return f.fail(code, error);
    f.last_error.clear();
    return kNoError;
  }
}

// Closes this File first and leaves it closed. The exclusive lock keeps every other opener out
// while the keys are rebuilt, and duplicate_key is cleared first so it names only a duplicate
// found by this rebuild.
int File::build_keys() {
  Impl& f = *impl_;
  close();
  std::string problem = layout::check(f.def);
  if (!problem.empty()) return f.fail(kDriverError, "bad file definition: " + problem);
  std::string abs, error;
  int code = paths::absolute(f.path, abs, error);
  if (code == kNoError) code = paths::probe(abs, error);
  if (code != kNoError) return f.fail(code, error);
  LockFile lock;
  code = lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error);
  if (code != kNoError) return f.fail(code, error);
  f.duplicate_key.clear();
  code = layout::rebuild_keys(f.def, abs, error, f.duplicate_key);
  if (code != kNoError) return f.fail(code, error);
  f.last_error.clear();
  return kNoError;
}

// An index out of range gets a scratch string, cleared on each such call, so writing into it
// changes none of the file's blobs.
std::string& File::blob(int i) {
  Impl& f = *impl_;
  if (i < 0 || static_cast<size_t>(i) >= f.blobs.size()) {
    f.no_blob.clear();
    return f.no_blob;
  }
  return f.blobs[static_cast<size_t>(i)];
}

void File::clear_blobs() {
  for (std::string& b : impl_->blobs) b.clear();
}

}  // namespace tarnuvo::storage
