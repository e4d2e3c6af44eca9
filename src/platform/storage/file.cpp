// File: opening, reading in key order with keyed seeks, and writing one record at a time.
//
// A reading position is (order, key value, row id): next() asks for the first row after it in
// the order, previous() for the last row before it, each one short statement that is reset at
// once. Nothing stays open between calls, so writes by anyone never disturb a position and a
// step costs the same on any number of records. SQLite's row-value comparison (k,id) > (?,?)
// does not seek on the id part, so "after" is the union of two seeks merged in key order:
// same key value with a larger id, then larger key values.
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>

#include <chrono>
#include <thread>

#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "platform/storage/connection_impl.h"
#include "platform/storage/file_paths.h"
#include "platform/storage/isam.h"
#include "platform/storage/layout.h"
#include "platform/storage/lock_file.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage {

void (*g_before_write_hook)(const std::string& path) = nullptr;

namespace {

constexpr int kCreatorWaitMs = 20;

// How long an opener waits for the lock of `abs`. Its creator holds the lock until the new file
// is durable (a sync of the folder, slow on a loaded machine), so a file that appeared in the
// last seconds gets the wait of any statement; another file's holder gets a short one, after
// which the caller may open it read-only.
int lock_wait_ms(const std::string& abs) {
  struct stat st {};
  const bool fresh = ::stat(abs.c_str(), &st) == 0 && std::time(nullptr) - st.st_ctime <= 2;
  return fresh ? Connection::Impl::kBusyTimeoutMs : kCreatorWaitMs;
}

std::string not_a_data_file(const std::string& path, const std::string& why) {
  return path + " is not a data file of this program (" + why + ")";
}

// The SQL texts of one reading order (a key, or the physical order).
// Columns: 0 id, 1 image, 2 key value, 3.. BLOBs. Parameters: ?1 key value, ?2 row id, ?3 count.
struct OrderSql {
  std::string first, last, after, before, from, below, get, by_id;
  std::string page_first, page_after, page_from;  // without BLOBs
};

}  // namespace

struct File::Impl final : TransactionParticipant {
  enum class State { Start, Row, Value };  // before everything / at a record / at a key value

  const FileDef& def;
  unsigned char* record;
  Connection::Impl* conn;  // null once the connection is gone
  std::string path;        // as given
  std::string last_error;
  std::string duplicate_key;

  bool open = false;
  OpenMode mode = OpenMode::Shared;
  LockFile lock;
  Attachment* att = nullptr;

  std::string sql_schema;           // the schema the texts below were built for
  std::vector<OrderSql> order_sql;  // [0] physical order, [k + 1] key k
  std::string insert_sql, update_sql, erase_sql, count_sql, blobs_sql;

  int order = -1;
  State state = State::Start;
  std::string pos_key;
  int64_t pos_row = 0;

  bool has_current = false;
  int64_t current_row = 0;
  bool rows_as_written = false;  // no trigger can change a row on its way in
  std::string saved_image;  // the current record as last read or written here
  std::vector<std::string> saved_blobs;
  std::vector<std::string> blobs;
  std::string no_blob;

  // What this File knew of its current record before its first write in a transaction, so a
  // rollback can take it back. Taken lazily: most Files of a Connection write nothing.
  struct Snapshot {
    bool armed = false;  // a transaction is running
    bool taken = false;
    bool has_current = false;
    int64_t current_row = 0;
    std::string saved_image;
    std::vector<std::string> saved_blobs;
  } snapshot;

  std::vector<std::string> key_values;
  std::vector<char> key_null;
  std::vector<DamagedRecord> damaged;  // skipped by reads, not yet taken
  std::set<int64_t> damaged_noted;     // every row ever put in `damaged`

  Impl(const FileDef& d, unsigned char* r, Connection::Impl* c, std::string p)
      : def(d), record(r), conn(c), path(std::move(p)), blobs(d.blobs.size()) {}

  // --- TransactionParticipant ---
  void on_begin() override {
    snapshot = Snapshot{};
    snapshot.armed = true;
  }
  void before_write() {
    if (!snapshot.armed || snapshot.taken) return;
    snapshot.taken = true;
    snapshot.has_current = has_current;
    snapshot.current_row = current_row;
    snapshot.saved_image = saved_image;
    snapshot.saved_blobs = saved_blobs;
  }
  void on_end(bool committed) override {
    if (!committed && snapshot.taken) {
      has_current = snapshot.has_current;
      current_row = snapshot.current_row;
      saved_image.swap(snapshot.saved_image);
      saved_blobs.swap(snapshot.saved_blobs);
    }
    snapshot = Snapshot{};
  }
  void on_connection_gone() override {
    conn = nullptr;
    att = nullptr;
    open = false;
    has_current = false;
    lock.release();
  }

  int fail(int code, std::string text) {
    last_error = std::move(text);
    return code;
  }
  int driver_fail(int rc) {
    last_error = conn && conn->db ? sqlite3_errmsg(conn->db.get()) : sqlite3_errstr(rc);
    return sql::error_code(rc);
  }
  sqlite3* db() const { return conn->db.get(); }

  int usable() {
    if (!open) return fail(kFileNotOpen, "the file is not open");
    if (!conn || !conn->db) return fail(kDriverError, "the connection to the data file was lost");
    if (att->schema != sql_schema) build_sql();
    return kNoError;
  }
  int writable() {
    int code = usable();
    if (code != kNoError) return code;
    if (mode == OpenMode::ReadOnly) return fail(kAccessDenied, "the file is open read-only");
    return kNoError;
  }
  bool valid_key(int key) const { return key >= -1 && key < static_cast<int>(def.keys.size()); }

  void build_sql();
  int validate(bool check_keys);
  int load(sqlite3_stmt* s, int key, bool with_blobs);
  bool damaged_row(sqlite3_stmt* s, int key);
  int read(const std::string& sql, const std::string& then, int key);
  int read_page(bool backward, int n, const std::function<void()>& took);
  void compute_keys();
  void bind_record(sqlite3_stmt* s);
  bool has_triggers();
  int duplicate_from(const std::string& message, int64_t exclude_row);
};

void File::Impl::build_sql() {
  sql_schema = att->schema;
  const std::string t = sql_schema + ".records";
  std::string blob_cols;
  for (size_t b = 0; b < def.blobs.size(); ++b)
    blob_cols += ", " + layout::blob_column(static_cast<int>(b));

  order_sql.assign(def.keys.size() + 1, OrderSql{});
  OrderSql& phys = order_sql[0];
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
    o.first = cols + " WHERE " + c + " IS NOT NULL" + up;
    o.last = cols + " WHERE " + c + " IS NOT NULL" + down;
    o.after =
        cols + " WHERE " + c + " = ?1 AND id > ?2 UNION ALL " + cols + " WHERE " + c + " > ?1" + up;
    o.before = cols + " WHERE " + c + " = ?1 AND id < ?2 UNION ALL " + cols + " WHERE " + c +
               " < ?1" + down;
    o.from = cols + " WHERE " + c + " >= ?1" + up;
    o.below = cols + " WHERE " + c + " < ?1" + down;
    o.get = cols + " WHERE " + c + " = ?1 ORDER BY id LIMIT 1";
    o.by_id = cols + " WHERE id = ?2";
    o.page_first = page + " WHERE " + c + " IS NOT NULL" + up;
    o.page_after =
        page + " WHERE " + c + " = ?1 AND id > ?2 UNION ALL " + page + " WHERE " + c + " > ?1" + up;
    o.page_from = page + " WHERE " + c + " >= ?1" + up;
  }

  const size_t nk = def.keys.size(), nb = def.blobs.size();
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
  for (size_t b = 0; b < nb; ++b)
    update_sql += " AND " + layout::blob_column(static_cast<int>(b)) + " IS ?" +
                  std::to_string(p + 2 + static_cast<int>(b));
  erase_sql = "DELETE FROM " + t + " WHERE id=?1";
  count_sql = "SELECT count(*) FROM " + t;
  blobs_sql.clear();
  if (nb) {
    blobs_sql = "SELECT " + blob_cols.substr(2) + " FROM " + t + " WHERE id=?1";
  }
}

int File::Impl::validate(bool check_keys) {
  const std::string& s = att->schema;
  int rc = SQLITE_OK;
  std::string error;
  const std::string foreign = layout::foreign_object(db(), s, error, rc);
  if (rc != SQLITE_OK) return fail(sql::error_code(rc), error);
  if (!foreign.empty())
    return fail(kDriverError, not_a_data_file(path, "it holds " + foreign + ", which is not ours"));
  {
    auto st = sql::prepare(db(), "SELECT record_signature, key_signature FROM " + s + ".layout",
                           error, &rc);
    if (!st) {
      if ((rc & 0xFF) == SQLITE_ERROR)
        return fail(kDriverError, not_a_data_file(path, "its layout table is missing or damaged: " + error));
      return fail(sql::error_code(rc), error);
    }
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return fail(kDriverError, not_a_data_file(path, "its layout table is empty"));
    if (rc != SQLITE_ROW) return driver_fail(rc);
    if (sql::column_blob(st.get(), 0) != layout::record_signature(def))
      return fail(kLayoutMismatch,
                  "the record layout of " + path + " is not the one declared");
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
    bool whole = columns.erase("id") && columns.erase("image");
    for (size_t b = 0; b < def.blobs.size(); ++b)
      whole = columns.erase(layout::blob_column(static_cast<int>(b))) && whole;
    if (!whole) return fail(kDriverError, not_a_data_file(path, "its table of records is not this engine's"));
    std::set<std::string> keys;
    for (size_t k = 0; k < def.keys.size(); ++k)
      keys.insert(layout::key_column(static_cast<int>(k)));
    if (check_keys && columns != keys)
      return fail(kKeysMustBeRebuilt, "the key columns of the file are damaged");
  }
  if (check_keys) {
    std::set<std::pair<std::string, std::string>> found, wanted;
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

// Takes the row the statement is on as the current record and the reading position (in `key`).
int File::Impl::load(sqlite3_stmt* s, int key, bool with_blobs) {
  std::string_view image = sql::column_blob(s, 1);
  int64_t id = sqlite3_column_int64(s, 0);
  if (image.size() != def.record_size)
    return fail(kDriverError, "record " + std::to_string(id) + " has an image of " +
                                  std::to_string(image.size()) + " bytes");
  std::memcpy(record, image.data(), image.size());
  saved_image.assign(image);
  if (with_blobs) {
    for (size_t b = 0; b < blobs.size(); ++b) {
      blobs[b].assign(sql::column_blob(s, 3 + static_cast<int>(b)));
      saved_blobs[b] = blobs[b];
    }
  }
  order = key;
  state = State::Row;
  pos_row = id;
  if (key >= 0)
    pos_key.assign(sql::column_blob(s, 2));
  else
    pos_key.clear();
  has_current = true;
  current_row = id;
  return kNoError;
}

// A row whose image is not def.record_size bytes cannot be read into the record: it is noted
// (once per File) and stepped over, the position moving past it.
bool File::Impl::damaged_row(sqlite3_stmt* s, int key) {
  const size_t size = sql::column_blob(s, 1).size();
  if (size == def.record_size) return false;
  const int64_t id = sqlite3_column_int64(s, 0);
  if (damaged_noted.insert(id).second) damaged.push_back({id, size});
  order = key;
  state = State::Row;
  pos_row = id;
  if (key >= 0)
    pos_key.assign(sql::column_blob(s, 2));
  else
    pos_key.clear();
  return true;
}

// Reads one row with `text`; past a damaged row, goes on with `then` (the "after" statement).
int File::Impl::read(const std::string& text, const std::string& then, int key) {
  const std::string* sql_text = &text;
  for (;;) {
    int rc = SQLITE_OK;
    sqlite3_stmt* s = conn->statement(*sql_text, last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sql::bind_blob(s, 1, pos_key);
    sqlite3_bind_int64(s, 2, pos_row);
    sqlite3_bind_int(s, 3, 1);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      if (damaged_row(s, key)) {
        sql_text = &then;
        continue;
      }
      return load(s, key, true);
    }
    if (rc == SQLITE_DONE) return fail(kRecordNotAvailable, "no more records in this order");
    return driver_fail(rc);
  }
}

void File::Impl::compute_keys() {
  key_values.resize(def.keys.size());
  key_null.resize(def.keys.size());
  for (size_t k = 0; k < def.keys.size(); ++k) {
    bool empty = false;
    layout::encode_key_raw(def, static_cast<int>(k), record, key_values[k], empty);
    key_null[k] = empty && def.keys[k].optional;
  }
}

// Whether the file holds triggers (that could change a row as it is written); true when the
// schema cannot be read, so that nothing is taken for granted.
bool File::Impl::has_triggers() {
  std::string error;
  auto st = sql::prepare(
      db(), "SELECT 1 FROM " + att->schema + ".sqlite_schema WHERE type='trigger' LIMIT 1", error);
  return !st || sqlite3_step(st.get()) != SQLITE_DONE;
}

// Binds image, keys and BLOBs as ?1, ?2.. in the order of insert_sql and update_sql.
void File::Impl::bind_record(sqlite3_stmt* s) {
  sqlite3_bind_blob(s, 1, record, static_cast<int>(def.record_size), SQLITE_STATIC);
  int p = 2;
  for (size_t k = 0; k < key_values.size(); ++k, ++p)
    sql::bind_blob(s, p, key_values[k], key_null[k]);
  for (size_t b = 0; b < blobs.size(); ++b, ++p) sql::bind_blob(s, p, blobs[b], blobs[b].empty());
}

// After a unique-constraint failure: names the key (from the driver's message "UNIQUE constraint
// failed: records.k2", or by looking for the other record when the message says nothing).
int File::Impl::duplicate_from(const std::string& message, int64_t exclude_row) {
  duplicate_key.clear();
  size_t dot = message.rfind(".k");
  if (dot != std::string::npos) {
    std::string digits = message.substr(dot + 2);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      size_t k = std::stoul(digits);
      if (k < def.keys.size()) duplicate_key = def.keys[k].name;
    }
  }
  for (size_t k = 0; duplicate_key.empty() && k < def.keys.size(); ++k) {
    if (!def.keys[k].unique || key_null[k]) continue;
    std::string c = layout::key_column(static_cast<int>(k));
    std::string error;
    sqlite3_stmt* s = conn->statement(
        "SELECT 1 FROM " + sql_schema + ".records WHERE " + c + " = ?1 AND id <> ?2 LIMIT 1",
        error);
    if (!s) continue;
    sql::Use use(s);
    sql::bind_blob(s, 1, key_values[k]);
    sqlite3_bind_int64(s, 2, exclude_row);
    if (sqlite3_step(s) == SQLITE_ROW) duplicate_key = def.keys[k].name;
  }
  last_error = message;
  return kDuplicateKey;
}

// --- File -----------------------------------------------------------------------------------

File::File(const FileDef& def, unsigned char* record, Connection& connection, std::string path)
    : impl_(std::make_unique<Impl>(def, record, &connection.impl(),
                                   path.empty() ? def.physical_name + ".isam" : std::move(path))) {}

File::~File() { close(); }

const FileDef& File::def() const { return impl_->def; }
const std::string& File::path() const { return impl_->path; }
const std::string& File::last_error() const { return impl_->last_error; }
const std::string& File::duplicate_key() const { return impl_->duplicate_key; }
bool File::is_open() const { return impl_->open; }
bool File::read_only() const { return impl_->open && impl_->mode == OpenMode::ReadOnly; }
bool File::has_current() const { return impl_->open && impl_->has_current; }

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
  f.conn->add_participant(&f);
  f.snapshot = Impl::Snapshot{};
  f.snapshot.armed = f.conn->in_transaction;
  f.last_error.clear();
  return kNoError;
}

int File::close() {
  Impl& f = *impl_;
  if (!f.open) return kNoError;
  if (f.conn) {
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
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(Connection::Impl::kBusyTimeoutMs);
  for (;;) {
    code = paths::probe(abs, error);
    if (code == kNoError)
      return f.fail(kFileExists, abs + " exists already: it is opened, never replaced");
    if (code != kFileNotFound) return f.fail(code, error);
    LockFile lock;
    code = lock.acquire(paths::lock_of(abs), LockFile::Mode::Exclusive, error);
    if (code == kAccessDenied && std::chrono::steady_clock::now() < deadline &&
        error.find("symbolic link") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // another is making it
      continue;
    }
    if (code != kNoError) return f.fail(code, error);
    struct stat st {};
    const bool empty_file = ::stat(abs.c_str(), &st) == 0 && st.st_size == 0;
    code = paths::probe(abs, error);
    if (code == kNoError)
      return f.fail(kFileExists, abs + " exists already: it is opened, never replaced");
    if (code != kFileNotFound) return f.fail(code, error);
    // What a crash left goes: a journal of an earlier file, an empty file.
    code = paths::remove_journals(abs, error);
    if (code == kNoError && empty_file) code = paths::remove_if_present(abs, error);
    if (code == kNoError) code = paths::link_new_file(abs, image, error);
    if (code != kNoError) return f.fail(code, error);
    f.last_error.clear();
    return kNoError;
  }
}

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

int File::set(int key) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  f.order = key;
  f.state = Impl::State::Start;
  f.pos_key.clear();
  f.pos_row = 0;
  return kNoError;
}

int File::set_at(int key) {
  Impl& f = *impl_;
  if (key < 0) return set(key);
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  bool empty = false;
  layout::encode_key_raw(f.def, key, f.record, f.pos_key, empty);
  f.order = key;
  f.state = Impl::State::Value;
  f.pos_row = 0;
  return kNoError;
}

int File::next() {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  const OrderSql& o = f.order_sql[static_cast<size_t>(f.order + 1)];
  switch (f.state) {
    case Impl::State::Start:
      return f.read(o.first, o.after, f.order);
    case Impl::State::Row:
      return f.read(o.after, o.after, f.order);
    case Impl::State::Value:
      return f.read(o.from, o.after, f.order);
  }
  return kDriverError;
}

int File::previous() {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  const OrderSql& o = f.order_sql[static_cast<size_t>(f.order + 1)];
  switch (f.state) {
    case Impl::State::Start:
      return f.read(o.last, o.before, f.order);
    case Impl::State::Row:
      return f.read(o.before, o.before, f.order);
    case Impl::State::Value:
      return f.read(o.below, o.before, f.order);
  }
  return kDriverError;
}

std::vector<DamagedRecord> File::damaged_records() {
  std::vector<DamagedRecord> out;
  out.swap(impl_->damaged);
  return out;
}

// Reads up to n (> 0) rows forward (without BLOBs) or backward (with them) from the position,
// stepping over damaged rows (another round reads what they took from the page); `took` runs for
// each row loaded, which is then the current record and the position.
int File::Impl::read_page(bool backward, int n, const std::function<void()>& took) {
  int code = usable();
  if (code != kNoError) return code;
  const OrderSql& o = order_sql[static_cast<size_t>(order + 1)];
  const std::string& text_at_start = backward ? o.last : o.page_first;
  const std::string& text_at_row = backward ? o.before : o.page_after;
  const std::string& text_at_value = backward ? o.below : o.page_from;
  int read = 0;
  for (bool again = true; again && read < n;) {
    const std::string& text = state == State::Start ? text_at_start
                              : state == State::Row ? text_at_row
                                                    : text_at_value;
    int rc = SQLITE_OK;
    sqlite3_stmt* s = conn->statement(text, last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sql::bind_blob(s, 1, pos_key);
    sqlite3_bind_int64(s, 2, pos_row);
    const int limit = n - read;
    sqlite3_bind_int(s, 3, limit);
    int rows = 0, skipped = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      ++rows;
      if (damaged_row(s, order)) {
        ++skipped;
        continue;
      }
      code = load(s, order, backward);
      if (code != kNoError) return code;
      took();
      ++read;
    }
    if (rc != SQLITE_DONE) return driver_fail(rc);
    again = skipped > 0 && rows == limit;  // a full round with damaged rows: more may follow
  }
  if (read == 0) return fail(kRecordNotAvailable, "no more records in this order");
  return kNoError;
}

int File::next_page(int n, std::vector<std::string>& out) {
  Impl& f = *impl_;
  if (n <= 0) return f.usable();
  int code = f.read_page(false, n, [&] { out.push_back(f.saved_image); });
  if (code != kNoError) return code;
  // The last record read is the current one: fetch its BLOBs too.
  if (!f.blobs_sql.empty()) {
    int rc = SQLITE_OK;
    sqlite3_stmt* s = f.conn->statement(f.blobs_sql, f.last_error, &rc);
    if (!s) return sql::error_code(rc);
    sql::Use use(s);
    sqlite3_bind_int64(s, 1, f.current_row);
    rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return f.driver_fail(rc);
    for (size_t b = 0; b < f.blobs.size(); ++b) {
      f.blobs[b].assign(rc == SQLITE_ROW ? sql::column_blob(s, static_cast<int>(b)) : "");
      f.saved_blobs[b] = f.blobs[b];
    }
  }
  return kNoError;
}

int File::previous_page(int n, std::vector<PageRow>& out) {
  Impl& f = *impl_;
  if (n <= 0) return f.usable();
  return f.read_page(true, n, [&] { out.push_back(PageRow{f.saved_image, f.pos_key, f.pos_row}); });
}

int File::get(int key) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (key < 0 || !f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  bool has_entry = false;
  std::string value = encode_key(f.def, key, f.record, has_entry);
  if (!has_entry) return f.fail(kRecordNotFound, "the key has no entry for empty values");
  int rc = SQLITE_OK;
  sqlite3_stmt* s =
      f.conn->statement(f.order_sql[static_cast<size_t>(key) + 1].get, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  sql::bind_blob(s, 1, value);
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return f.load(s, key, true);
  if (rc == SQLITE_DONE) return f.fail(kRecordNotFound, "no record has these key values");
  return f.driver_fail(rc);
}

int File::reget(const Position& pos) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(pos.key)) return f.fail(kDriverError, "no key " + std::to_string(pos.key));
  int rc = SQLITE_OK;
  sqlite3_stmt* s =
      f.conn->statement(f.order_sql[static_cast<size_t>(pos.key + 1)].by_id, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  sqlite3_bind_int64(s, 2, pos.row);
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) return f.load(s, pos.key, true);
  if (rc == SQLITE_DONE) return f.fail(kRecordNotFound, "the record is no longer there");
  return f.driver_fail(rc);
}

Position File::position() const {
  const Impl& f = *impl_;
  Position p;
  p.key = f.order;
  if (f.state != Impl::State::Start) p.key_value = f.pos_key;
  if (f.state == Impl::State::Row) p.row = f.pos_row;
  return p;
}

int File::reset(const Position& pos) {
  Impl& f = *impl_;
  int code = f.usable();
  if (code != kNoError) return code;
  if (!f.valid_key(pos.key)) return f.fail(kDriverError, "no key " + std::to_string(pos.key));
  f.order = pos.key;
  f.pos_key = pos.key_value;
  f.pos_row = pos.row;
  if (pos.row > 0)
    f.state = Impl::State::Row;
  else if (pos.key >= 0 && !pos.key_value.empty())
    f.state = Impl::State::Value;
  else
    f.state = Impl::State::Start;
  return kNoError;
}

int64_t File::records() {
  Impl& f = *impl_;
  if (f.usable() != kNoError) return -1;
  int rc = SQLITE_OK;
  sqlite3_stmt* s = f.conn->statement(f.count_sql, f.last_error, &rc);
  if (!s) return -1;
  sql::Use use(s);
  rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    f.driver_fail(rc);
    return -1;
  }
  return sqlite3_column_int64(s, 0);
}

int File::add() {
  Impl& f = *impl_;
  int code = f.writable();
  if (code != kNoError) return code;
  f.compute_keys();
  f.before_write();
  if (g_before_write_hook) g_before_write_hook(f.path);
  int rc = SQLITE_OK;
  sqlite3_stmt* s = f.conn->statement(f.insert_sql, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  f.bind_record(s);
  rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) {
    code = sql::error_code(rc);
    if (code == kDuplicateKey) return f.duplicate_from(sqlite3_errmsg(f.db()), 0);
    return f.driver_fail(rc);
  }
  f.has_current = true;
  f.current_row = sqlite3_last_insert_rowid(f.db());
  f.saved_image.assign(reinterpret_cast<const char*>(f.record), f.def.record_size);
  f.saved_blobs = f.blobs;
  return kNoError;
}

int File::settle_added(int key) {
  Impl& f = *impl_;
  if (!f.open || !f.has_current) return f.fail(kRecordNotAvailable, "no record was added");
  if (key < 0 || !f.valid_key(key)) return f.fail(kDriverError, "no key " + std::to_string(key));
  const size_t k = static_cast<size_t>(key);
  if (!f.rows_as_written || f.key_null[k]) return get(key);
  // The key value add() wrote is where get() would find the record.
  f.order = key;
  f.state = Impl::State::Row;
  f.pos_row = f.current_row;
  f.pos_key = f.key_values[k];
  return kNoError;
}

void File::say_waiting_to_write(bool waiting) { impl_->lock.say_waiting(waiting); }
bool File::others_waiting_to_write() const { return impl_->lock.others_waiting(); }

int File::put() {
  Impl& f = *impl_;
  int code = f.writable();
  if (code != kNoError) return code;
  if (!f.has_current) return f.fail(kRecordNotAvailable, "there is no current record to rewrite");
  f.compute_keys();
  f.before_write();
  if (g_before_write_hook) g_before_write_hook(f.path);
  int rc = SQLITE_OK;
  sqlite3_stmt* s = f.conn->statement(f.update_sql, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  f.bind_record(s);
  int p = 2 + static_cast<int>(f.def.keys.size() + f.def.blobs.size());
  sqlite3_bind_int64(s, p, f.current_row);
  sql::bind_blob(s, p + 1, f.saved_image);
  for (size_t b = 0; b < f.saved_blobs.size(); ++b)
    sql::bind_blob(s, p + 2 + static_cast<int>(b), f.saved_blobs[b], f.saved_blobs[b].empty());
  rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) {
    code = sql::error_code(rc);
    if (code == kDuplicateKey) return f.duplicate_from(sqlite3_errmsg(f.db()), f.current_row);
    return f.driver_fail(rc);
  }
  if (sqlite3_changes(f.db()) == 0)
    return f.fail(kRecordChanged, "the record was changed or deleted by another station");
  f.saved_image.assign(reinterpret_cast<const char*>(f.record), f.def.record_size);
  f.saved_blobs = f.blobs;
  return kNoError;
}

int File::erase() {
  Impl& f = *impl_;
  int code = f.writable();
  if (code != kNoError) return code;
  if (!f.has_current) return f.fail(kRecordNotAvailable, "there is no current record to delete");
  f.before_write();
  if (g_before_write_hook) g_before_write_hook(f.path);
  int rc = SQLITE_OK;
  sqlite3_stmt* s = f.conn->statement(f.erase_sql, f.last_error, &rc);
  if (!s) return sql::error_code(rc);
  sql::Use use(s);
  sqlite3_bind_int64(s, 1, f.current_row);
  rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return f.driver_fail(rc);
  f.has_current = false;
  return kNoError;
}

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

File::Cursor File::cursor() const {
  const Impl& f = *impl_;
  Cursor c;
  c.open = f.open;
  c.order = f.order;
  c.state = static_cast<int>(f.state);
  c.pos_key = f.pos_key;
  c.pos_row = f.pos_row;
  c.has_current = f.has_current;
  c.current_row = f.current_row;
  c.saved_image = f.saved_image;
  c.saved_blobs = f.saved_blobs;
  c.blobs = f.blobs;
  return c;
}

void File::begin_reading() {
  if (impl_->conn) impl_->conn->begin_reading();
}

void File::end_reading() {
  if (impl_->conn) impl_->conn->end_reading();
}

void File::set_cursor(const Cursor& c) {
  Impl& f = *impl_;
  if (c.blobs.size() == f.blobs.size()) f.blobs = c.blobs;
  if (!c.open || !f.open) return;
  f.order = c.order;
  f.state = static_cast<Impl::State>(c.state);
  f.pos_key = c.pos_key;
  f.pos_row = c.pos_row;
  f.has_current = c.has_current;
  f.current_row = c.current_row;
  f.saved_image = c.saved_image;
  f.saved_blobs = c.saved_blobs;
}

}  // namespace tarnuvo::storage
