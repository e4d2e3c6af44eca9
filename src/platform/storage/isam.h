// The ISAM storage engine: indexed data files with fixed records, on SQLite.
//
// One data file is one SQLite database "<physical name>.isam" in the data folder. Each row holds
// the record image (the dictionary's fixed layout), one column per key with a byte-comparable
// encoding of its components, and one column per BLOB or memo. The file's own table holds its
// layout signature, so an open under another layout is refused with the runtime's error codes.
//
// Threads: a Connection and the Files opened through it belong to one thread. Two threads (or
// two processes) reach the same data file through connections of their own; SQLite's locks and
// the exclusive-open lock file keep them apart.
//
// Errors: every operation answers an error code (kNoError = 0) and leaves its details in
// last_error(); nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::storage {

// The runtime's error codes, as the file managers and the data-file conversion test them.
enum ErrorCode : int {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,         // locked by another, opened exclusively elsewhere, or read-only
  kRecordNotAvailable = 33,  // read past the end, or no current record
  kRecordNotFound = 35,      // exact fetch found nothing
  kFileNotOpen = 37,
  kDuplicateKey = 40,        // duplicate_key() names the key
  kKeysMustBeRebuilt = 46,   // the record layout matches but the keys differ or are damaged
  kLayoutMismatch = 47,      // the file's record layout is not the one declared
  kFileAlreadyOpen = 52,
  kRecordChanged = 89,       // the stored record changed since this File read it
  kDriverError = 90,         // not a data file, I/O error: last_error() has the driver's text
};

enum class OpenMode {
  Shared,     // read and write, others may open too
  ReadOnly,   // read only, others may open too; every write answers kAccessDenied
  Exclusive,  // read and write, no one else may have it open (kAccessDenied otherwise)
};

// One SQLite connection through which a thread reaches a group of related data files; a
// transaction covers every file of the group (each file is ATTACHed; a commit spanning files is
// atomic through SQLite's super-journal). At most ten files are open through one connection.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // BEGIN IMMEDIATE over every open file, waiting at most timeout_ms for other writers.
  // kAccessDenied when the wait runs out; kFileNotOpen when no file is open.
  int begin(int timeout_ms);
  int commit();
  void rollback();
  bool in_transaction() const;
  const std::string& last_error() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A saved reading position (key, key values and record), for reset().
struct Position {
  int key = -1;
  std::string key_value;
  int64_t row = 0;
};

// One thread's file structure: open state, reading position and current record of a data file.
// It reads into and writes from the caller's record buffer (def.record_size bytes), and keeps the
// BLOB and memo values of the current record beside it.
class File {
 public:
  // `record` must stay valid while the File exists. `path` is the data file's path; empty means
  // "<def.physical_name>.isam" in the current folder.
  File(const FileDef& def, unsigned char* record, Connection& connection, std::string path = {});
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const FileDef& def() const;
  const std::string& path() const;
  const std::string& last_error() const;
  const std::string& duplicate_key() const;  // name of the key that refused the last write

  // --- Opening ---------------------------------------------------------------------------
  // kFileNotFound / kPathNotFound when missing, kLayoutMismatch, kKeysMustBeRebuilt,
  // kAccessDenied when locked, kDriverError when the file is not a data file. A file without its
  // layout row counts as missing.
  int open(OpenMode mode = OpenMode::Shared);
  // Creates the file empty (schema and layout row in one transaction), replacing a file of that
  // name that is not open. The File stays closed.
  int create();
  int close();
  bool is_open() const;
  bool read_only() const;
  // On a file opened exclusively that answered kKeysMustBeRebuilt: close it, reopen it ignoring
  // the key part of the signature, recompute every key column and index from the record images
  // and store the new signature. Leaves the file closed.
  int build_keys();

  // --- Reading ---------------------------------------------------------------------------
  // key is an index into def().keys; -1 means physical (insertion) order.
  // Positions before the first record in that order (next() then reads the first).
  int set(int key);
  // Positions at the key values now in the record buffer: next() reads the first record whose
  // key is >= them, previous() the last one that is <.
  int set_at(int key);
  // Reads the next / previous record of the current order into the buffer (and its BLOBs);
  // kRecordNotAvailable past the end. Writes made meanwhile (by anyone) do not disturb it.
  int next();
  int previous();
  // Reads up to n next records (a list page); each image appended to `out`.
  int next_page(int n, std::vector<std::string>& out);
  // Exact fetch by the key values in the buffer: the first such record in key order.
  int get(int key);
  // Reads the record saved in `pos` (its row) again.
  int reget(const Position& pos);
  Position position() const;
  int reset(const Position& pos);  // next() continues after the saved record
  int64_t records();                // number of records; -1 when not open

  // --- Writing ---------------------------------------------------------------------------
  // Adds the buffer as a new record (with its BLOBs); it becomes the current record.
  int add();
  // Rewrites the current record from the buffer; kRecordChanged when the stored record differs
  // from what this File last read or wrote; kRecordNotAvailable with no current record.
  int put();
  // Deletes the current record.
  int erase();
  bool has_current() const;

  // BLOB or memo `i` (index into def().blobs) of the current record / for the next write.
  std::string& blob(int i);
  void clear_blobs();

  // --- Whole files (the file must not be open anywhere) ------------------------------------
  static int remove_file(const std::string& path);
  static int rename_file(const std::string& from, const std::string& to);
  static int copy_file(const std::string& from, const std::string& to);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The byte-comparable value of key `key` of the record image, as stored in the key's column;
// empty (no entry) when the key is optional and every component is empty or zero.
// `has_entry` tells the two empties apart.
std::string encode_key(const FileDef& def, int key, const unsigned char* record, bool& has_entry);

// Test hook: called before every row write (insert, update, delete) with the file's path.
// A crash test kills the process from here.
extern void (*g_before_write_hook)(const std::string& path);

}  // namespace tarnuvo::storage
