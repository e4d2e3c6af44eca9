// Small RAII wrappers over the SQLite C interface, and the mapping of its result codes to the
// engine's error codes. Internal to the storage engine.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnuvo::storage::sql {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Resets a statement and clears its bindings when the scope ends, so that no statement stays
// open (holding a read lock) between two calls of the engine.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  sqlite3_stmt* s_;
};

// Opens a database; `create` makes it when missing; `vfs` names the file layer (null: the
// default). Answers the SQLite result code; `db` holds the handle even on failure (so its message
// can be read), or null when out of memory.
int open(const std::string& path, bool create, Db& db, const char* vfs = nullptr);

// Runs one or more statements that return no rows. Answers the SQLite result code; on failure
// `error` holds the driver's text.
int exec(sqlite3* db, const std::string& sql, std::string& error);

// Prepares one statement; null on failure with `error` set.
Stmt prepare(sqlite3* db, const std::string& sql, std::string& error, int* rc = nullptr);

// The engine's error code for a failed SQLite call (busy → access denied, unique constraint →
// duplicate key, corrupt index → keys to rebuild, anything else → driver error).
int error_code(int sqlite_rc);

// An SQL string literal.
std::string quote(std::string_view text);

// A "file:" URI for `path` with every reserved character escaped; `must_exist` adds mode=rw so
// that ATTACH never creates a missing file.
std::string uri(const std::string& path, bool must_exist);

// Binds `bytes` as a BLOB, or NULL when `null` is set. The bytes must outlive the step.
inline int bind_blob(sqlite3_stmt* s, int i, std::string_view bytes, bool null = false) {
  if (null) return sqlite3_bind_null(s, i);
  if (bytes.empty()) return sqlite3_bind_zeroblob(s, i, 0);
  return sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

inline std::string_view column_blob(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  int n = sqlite3_column_bytes(s, i);
  if (!p || n <= 0) return {};
  return std::string_view(static_cast<const char*>(p), static_cast<size_t>(n));
}

}  // namespace tarnuvo::storage::sql
