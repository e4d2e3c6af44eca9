/*
 * Opens SQLite databases through the "file:" URIs that uri() builds, runs and prepares statements,
 * quotes literals, and maps SQLite result codes onto the engine's error codes. open() passes
 * must_exist as the opposite of create, so a database opened without create gets mode=rw and is
 * never made.
 */
#include "platform/storage/sqlite_util.h"

#include "platform/storage/isam.h"

namespace tarnuvo::storage::sql {

int open(const std::string& path, bool create, Db& db, const char* vfs) {
  sqlite3* raw = nullptr;
  // SQLITE_OPEN_URI is needed because the name given is the "file:" URI from uri(); with NOMUTEX
  // one handle must not be used by two threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(uri(path, !create).c_str(), &raw, flags, vfs);
  db.reset(raw);
  // Extended result codes let error_code tell SQLITE_CONSTRAINT_UNIQUE or SQLITE_CORRUPT_INDEX
  // from their primary codes.
  if (raw) sqlite3_extended_result_codes(raw, 1);
  return rc;
}

int exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) error = msg ? msg : sqlite3_errstr(rc);
  sqlite3_free(msg);
  return rc;
}

Stmt prepare(sqlite3* db, const std::string& sql, std::string& error, int* rc_out) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc_out) *rc_out = rc;
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Stmt(raw);
}

int error_code(int sqlite_rc) {
  // The low byte is the primary code, and the full value picks the extended cases:
  // SQLITE_CONSTRAINT_UNIQUE (2067) has low byte 19, SQLITE_CONSTRAINT.
  switch (sqlite_rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return kAccessDenied;
    case SQLITE_CONSTRAINT:
      if (sqlite_rc == SQLITE_CONSTRAINT_UNIQUE || sqlite_rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        return kDuplicateKey;
      return kDriverError;
    case SQLITE_CORRUPT:
      if (sqlite_rc == SQLITE_CORRUPT_INDEX) return kKeysMustBeRebuilt;
      return kDriverError;
    default:
      return kDriverError;
  }
}

std::string quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string uri(const std::string& path, bool must_exist) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file:";
  // A relative path that begins with "//" would read as an authority; make it explicit.
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') out += "///";
  for (unsigned char c : path) {
    // Any other byte is percent-encoded so that '?', '#' or '%' in a name stay part of the path:
    // "a b?" becomes "file:a%20b%3F".
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  if (must_exist) out += "?mode=rw";
  return out;
}

}  // namespace tarnuvo::storage::sql
