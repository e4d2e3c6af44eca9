// The inside of a File: what it keeps of its open data file, its reading position and current
// record, and the SQL texts it reads and writes with. Internal to the storage engine; File's
// members are in file.cpp (opening, creating, closing, checking a file is ours), file_read.cpp
// (reading in key order) and file_write.cpp (writing one record at a time).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/connection_impl.h"
#include "platform/storage/isam.h"
#include "platform/storage/lock_file.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage {

// The SQL texts of one reading order (a key, or the physical order).
// Columns: 0 id, 1 image, 2 key value, 3.. BLOBs. Parameters: ?1 key value, ?2 row id, ?3 count.
struct OrderSql {
  std::string first, last, after, before, from, below, get, by_id;
  std::string page_first, page_after, page_from;  // without BLOBs
};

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
  std::string saved_image;       // the current record as last read or written here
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
  // The next record forward or backward from the reading position (next() and previous()).
  int read_on(bool forward);
  int read_page(bool backward, int n, const std::function<void()>& took);
  void compute_keys();
  void bind_record(sqlite3_stmt* s);
  bool has_triggers();
  int duplicate_from(const std::string& message, int64_t exclude_row);
};

}  // namespace tarnuvo::storage
