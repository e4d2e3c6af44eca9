// File: writing one record at a time. A write checks the record it rewrites or deletes is still
// the one this File last read or wrote, and names the key a duplicate broke.
#include <sqlite3.h>

#include "platform/storage/file_impl.h"
#include "platform/storage/layout.h"

namespace tarnuvo::storage {

// Null unless a test sets it; add(), put() and erase() each call it after before_write() and
// before preparing their statement, so a hook that ends the process leaves that row unwritten.
void (*g_before_write_hook)(const std::string& path) = nullptr;

// Encodes one value per key from the record buffer. A key is marked null only when its encoding is
// empty and the key is optional. bind_record and duplicate_from read these vectors, so this must
// run first.
void File::Impl::compute_keys() {
  key_values.resize(def.keys.size());
  key_null.resize(def.keys.size());
  for (size_t k = 0; k < def.keys.size(); ++k) {
    bool empty = false;
    layout::encode_key_raw(def, static_cast<int>(k), record, key_values[k], empty);
    key_null[k] = empty && def.keys[k].optional;
  }
}

// Binds image, keys and BLOBs as ?1, ?2.. in the order of insert_sql and update_sql.
void File::Impl::bind_record(sqlite3_stmt* s) {
  // SQLITE_STATIC makes SQLite use the caller's buffer without copying it, so the record must not
  // change until the statement has been stepped.
  sqlite3_bind_blob(s, 1, record, static_cast<int>(def.record_size), SQLITE_STATIC);
  // Example with two keys and one BLOB: the image is ?1, the keys are ?2 and ?3, and the BLOB is
  // ?4. put() counts on this order to place its own parameters at ?5 and beyond.
  int p = 2;
  for (size_t k = 0; k < key_values.size(); ++k, ++p)
    sql::bind_blob(s, p, key_values[k], key_null[k]);
  // An empty BLOB value is passed with the null flag set.
  for (size_t b = 0; b < blobs.size(); ++b, ++p) sql::bind_blob(s, p, blobs[b], blobs[b].empty());
}

// After a unique-constraint failure: names the key (from the driver's message "UNIQUE constraint
// failed: records.k2", or by looking for the other record when the message says nothing).
int File::Impl::duplicate_from(const std::string& message, int64_t exclude_row) {
  duplicate_key.clear();
  // rfind takes the last ".k", so "UNIQUE constraint failed: records.k2" leaves the digits "2" and
  // names key 2. A suffix that is not all digits falls through to the search below.
  size_t dot = message.rfind(".k");
  if (dot != std::string::npos) {
    std::string digits = message.substr(dot + 2);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      size_t k = std::stoul(digits);
      if (k < def.keys.size()) duplicate_key = def.keys[k].name;
    }
  }
  // The fallback looks, for each unique key that has an entry, for another row holding the same
  // encoded value. exclude_row keeps put()'s own row from matching itself. The first key found
  // wins.
  for (size_t k = 0; duplicate_key.empty() && k < def.keys.size(); ++k) {
    if (!def.keys[k].unique || key_null[k]) continue;
    std::string c = layout::key_column(static_cast<int>(k));
    std::string error;
    sqlite3_stmt* s = conn->statement(
        "SELECT 1 FROM " + sql_schema + ".records WHERE " + c + " = ?1 AND id <> ?2 LIMIT 1",
        error);
    // A key whose query cannot be prepared is skipped.
    if (!s) continue;
    sql::Use use(s);
    sql::bind_blob(s, 1, key_values[k]);
    sqlite3_bind_int64(s, 2, exclude_row);
    if (sqlite3_step(s) == SQLITE_ROW) duplicate_key = def.keys[k].name;
  }
  // Always answers kDuplicateKey, even when no key could be named and duplicate_key stays empty.
  last_error = message;
  return kDuplicateKey;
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
  // The new row becomes current. Its image and BLOBs are saved as the values a later put() must
  // find stored.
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
  // The record is read back through get() when the file may alter rows as they are written, or
  // when the key has no entry for this record.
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
  // After the new values come the row id, the saved image and the saved BLOBs. With two keys and
  // one BLOB, p is 5: the row id is ?5, the image is ?6 and the BLOB is ?7.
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
  // When no row was updated, the result is kRecordChanged and nothing was written.
  if (sqlite3_changes(f.db()) == 0)
    return f.fail(kRecordChanged, "the record was changed or deleted by another station");
  // The saved values are refreshed, so the next put() compares against what was just written.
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
  // A row that is already gone still gives SQLITE_DONE, so it counts as deleted.
  if (rc != SQLITE_DONE) return f.driver_fail(rc);
  // Once the current record is dropped, a following put() or erase() answers kRecordNotAvailable.
  f.has_current = false;
  return kNoError;
}

}  // namespace tarnuvo::storage
