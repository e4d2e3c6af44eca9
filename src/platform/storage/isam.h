// The ISAM storage engine: indexed data files with fixed records, on SQLite.
//
// One data file is one SQLite database "<physical name>.isam" in the data folder. Each row holds
// the record image (the dictionary's fixed layout), one column per key with a byte-comparable
// encoding of its components, and one column per BLOB or memo. The file's own table holds its
// layout signature, so an open under another layout is refused with the runtime's error codes.
//
// Threads: a Connection and the Files opened through it belong to one thread. Two threads (or
// two processes) reach the same data file through connections of their own; SQLite's locks and
// the exclusive-open lock file "<data file>.lck" keep them apart.
//
// Reading positions are keyed seeks: a File remembers (key value, row id) of its position and
// asks for the next row after it, so nothing stays open between calls and writes by anyone never
// disturb a position. Writes outside a transaction are each their own transaction.
//
// Errors: every operation answers an error code (kNoError = 0) and leaves its details in
// last_error(), which names the file; nothing throws.
//
// What an open finds at a data file's path, judged in one place (paths::probe, then the layout
// check of File::open), and what may follow:
//   nothing there, or a file of zero length     2 (3 without its folder): the only files that
//                                               create() makes
//   a file this process may not read            5, with the system's reason
//   a folder, a pipe, a device                  90 "not a data file"
//   no SQLite database, a SQLite database of    90 "not a data file" (last_error says why)
//   another program (no layout table), an
//   empty or unreadable layout table
//   our layout table, another record layout     47: the conversion reads it under an earlier one
//   same record layout, other or damaged keys   46: build_keys() rebuilds them
// An existing non-empty file is never created over: create() answers 80 and leaves it byte for
// byte as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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
  kDuplicateKey = 40,       // duplicate_key() names the key
  kKeysMustBeRebuilt = 46,  // the record layout matches but the keys differ or are damaged
  kLayoutMismatch = 47,     // the file's record layout is not the one declared
  kFileAlreadyOpen = 52,
  kFileExists = 80,     // create() found a file there: it never replaces one
  kRecordChanged = 89,  // the stored record changed since this File read it
  kDriverError = 90,    // not a data file, I/O error: last_error() has the driver's text
};

enum class OpenMode {
  Shared,     // read and write, others may open too
  ReadOnly,   // read only, others may open too; every write answers kAccessDenied
  Exclusive,  // read and write, no one else may have it open (kAccessDenied otherwise)
};

// One SQLite connection through which a thread reaches a group of related data files; a
// transaction covers every file of the group (each file is ATTACHed; a commit spanning files is
// atomic through SQLite's super-journal). At most ten files are open through one connection.
// The first file opened is the connection's main database (the super-journal lies beside it);
// when it is closed while others stay open, the connection moves to one of those. An alias opened
// through the same Connection shares its file's attachment. A Connection must outlive its Files;
// a File whose Connection goes first becomes a closed File.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // BEGIN IMMEDIATE over every open file, waiting at most timeout_ms for other writers.
  // kAccessDenied when the wait runs out; kFileNotOpen when no file is open; kDriverError when a
  // transaction is already running (they do not nest).
  int begin(int timeout_ms);
  // kDriverError without a transaction. A commit that fails rolls back (kAccessDenied when other
  // readers kept it from finishing).
  int commit();
  // After a rollback every File forgets what it wrote in the transaction: its current record is
  // again the one it had before its first write in it.
  void rollback();
  bool in_transaction() const;
  const std::string& last_error() const;
  // Which transaction is running: a new number at each begin(). With changes(), the rows added,
  // rewritten or deleted through this connection so far, it tells a caller whether anything was
  // written since it last looked (no other station writes while a transaction runs).
  uint64_t transaction_number() const;
  int64_t changes() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A record whose stored image has the wrong length, stepped over by reading in order.
struct DamagedRecord {
  int64_t row = 0;  // its record number (physical order)
  size_t size = 0;  // the bytes its image has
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
  // kFileNotFound / kPathNotFound when missing (or of zero length), kLayoutMismatch,
  // kKeysMustBeRebuilt, kAccessDenied when locked or not readable, kDriverError when the file is
  // not a data file (see the table above). The signatures compare the layout, not field or key
  // names. A failed open leaves the File closed. Positioned at the start of the physical order.
  int open(OpenMode mode = OpenMode::Shared);
  // Creates the file empty (schema and layout row) where nothing is, or a file of zero length:
  // it appears whole, under its name, at once. kFileExists when a file with content is there
  // (made meanwhile by another thread or station, or not ours); it is never replaced. While
  // another creates the same file, waits for it (at most the busy timeout). The File stays
  // closed.
  int create();
  int close();
  bool is_open() const;
  bool read_only() const;
  // On a file opened exclusively that answered kKeysMustBeRebuilt: close it, reopen it ignoring
  // the key part of the signature, recompute every key column and index from the record images
  // and store the new signature. Leaves the file closed. Works on a closed File too (it takes the
  // exclusive lock itself: kAccessDenied when the file is open anywhere). kDuplicateKey, with
  // duplicate_key() naming the key, when a unique key would hold two records; then, as after any
  // failure, the file is left as it was.
  int build_keys();

  // --- Reading ---------------------------------------------------------------------------
  // key is an index into def().keys; -1 means physical (insertion) order.
  // Positions before the first record in that order (next() then reads the first, previous() the
  // last). Records without an entry in the key are never read in its order.
  int set(int key);
  // Positions at the key values now in the record buffer: next() reads the first record whose
  // key is >= them, previous() the last one that is <. set_at(-1) is set(-1).
  int set_at(int key);
  // Reads the next / previous record of the current order into the buffer (and its BLOBs);
  // kRecordNotAvailable past the end (the position and buffer stay as they were). Writes made
  // meanwhile (by anyone) do not disturb it; the deleted current record still marks the place.
  int next();
  int previous();
  // Reads up to n next records (a list page) in one statement; each image appended to `out`.
  // As n next() calls: the last record read is in the buffer (with its BLOBs), the current
  // record and the position. kRecordNotAvailable when none is left.
  int next_page(int n, std::vector<std::string>& out);
  // The same backwards: up to n previous records, nearest first, in one statement, as n
  // previous() calls; each one's image, key value in the current order (empty in physical order)
  // and record number appended to `out`.
  struct PageRow {
    std::string image;
    std::string key_value;
    int64_t row = 0;
  };
  int previous_page(int n, std::vector<PageRow>& out);
  // next(), previous(), next_page() and previous_page() step over a record whose image has the
  // wrong length (a damaged record): the others still read. Each such record is listed here once in
  // the life of this File; this takes the list.
  std::vector<DamagedRecord> damaged_records();
  // Exact fetch by the key values in the buffer: the first such record in key order. It becomes
  // the current record and the position (next() continues after it in that key).
  // kRecordNotFound when none matches or the key has no entry for these values.
  int get(int key);
  // Reads the record saved in `pos` (its row) again and positions there in pos.key's order;
  // kRecordNotFound when it was deleted.
  int reget(const Position& pos);
  Position position() const;
  int reset(const Position& pos);  // next() continues after the saved record
  int64_t records();               // number of records; -1 when not open

  // --- Writing ---------------------------------------------------------------------------
  // Writes leave the reading position alone; g_before_write_hook runs before each.
  // Adds the buffer as a new record (with its BLOBs); it becomes the current record.
  // kDuplicateKey (duplicate_key() names the key) leaves the file unchanged.
  int add();
  // After add(): the added record becomes the reading position in key `key`'s order, as a get()
  // by that key would make it. It is read back only when the file could have changed it on the
  // way in (a file with triggers); otherwise what was written is what is stored.
  int settle_added(int key);
  // Turns among stations waiting to write this file (see LockFile::say_waiting).
  void say_waiting_to_write(bool waiting);
  bool others_waiting_to_write() const;
  // Rewrites the current record from the buffer; kRecordChanged when the stored record (image or
  // BLOBs) differs from what this File last read or wrote, or was deleted, and then nothing is
  // written; kRecordNotAvailable with no current record.
  int put();
  // Deletes the current record (not checked for changes; already gone counts as deleted).
  int erase();
  bool has_current() const;

  // BLOB or memo `i` (index into def().blobs) of the current record / for the next write.
  std::string& blob(int i);
  void clear_blobs();

  // What a reader of this File relies on besides its record buffer: the reading order and
  // position, the current record (what put() and erase() act on, with the image put() compares
  // against) and the BLOB values. A window that reads the file on a caller's behalf takes it and
  // puts it back, so the caller's next write lands on its own record.
  struct Cursor {
    bool open = false;
    int order = -1;
    int state = 0;
    std::string pos_key;
    int64_t pos_row = 0;
    bool has_current = false;
    int64_t current_row = 0;
    std::string saved_image;
    std::vector<std::string> saved_blobs;
    std::vector<std::string> blobs;
  };
  Cursor cursor() const;
  // Puts back a cursor taken from this File. The position and current record come back only
  // while the file is open, as it was when the cursor was taken; the BLOB values always.
  void set_cursor(const Cursor& cursor);

  // Reads of this File's connection between begin_reading() and end_reading() (nested spans
  // count) share one read transaction: the shared lock is taken and the page cache checked once,
  // not per statement. Outside a write transaction only; a begin() ends it early. Keep a span to
  // reads that ask nothing of the user: other stations cannot commit while it lasts.
  void begin_reading();
  void end_reading();
  class Reading {
   public:
    explicit Reading(File& f) : f_(f) { f_.begin_reading(); }
    ~Reading() { f_.end_reading(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    File& f_;
  };

  // --- Whole files (the file must not be open anywhere) ------------------------------------
  // Each holds the exclusive-open locks while it works: kAccessDenied when a file is open
  // (copy_file lets the source be open shared or read-only); kFileNotFound / kPathNotFound.
  // remove_file deletes the data file, its journal and its lock file. rename_file first rolls
  // back a transaction a crash left in the journal, drops a stale journal of the target name,
  // and replaces an existing target. copy_file makes a consistent copy through SQLite's backup,
  // replacing the target.
  static int remove_file(const std::string& path);
  static int rename_file(const std::string& from, const std::string& to);
  static int copy_file(const std::string& from, const std::string& to);

  // Whether the data file at `path` can be used as it stands: one of `layouts` opens it (the
  // current layout or an earlier one; keys to rebuild count as usable) and SQLite's
  // integrity_check finds nothing wrong. With no layouts, any file with our layout table will
  // do. Answers kNoError, or the open's error (kDriverError when not a data file or damaged,
  // kLayoutMismatch when no layout fits) with `error` naming the file and the reason.
  // `matched` (optional) receives the index of the layout that opened it.
  static int check_file(const std::string& path, const std::vector<const FileDef*>& layouts,
                        std::string& error, int* matched = nullptr);
  // Whether the data file is open anywhere (another thread, window or station holds its lock).
  static bool in_use(const std::string& path);
  // Moves each (from, to) over its target, all or nothing as far as use goes: the exclusive
  // locks of every file are taken first, and when any target is in use nothing is moved,
  // kAccessDenied is answered and `busy` names those targets (as given).
  // `before_move` (optional) runs before move i of n, and with i == n after the last.
  static int replace_files(const std::vector<std::pair<std::string, std::string>>& moves,
                           std::vector<std::string>& busy, std::string& error,
                           const std::function<void(size_t i, size_t n)>& before_move = nullptr);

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

// Test hooks: a SQLite result code (SQLITE_FULL, SQLITE_BUSY, ...) that the next begin() or
// commit() on any connection answers as though the driver had, without running its statement;
// a failed commit then rolls back as usual. Each goes back to 0 (none) once used.
extern std::atomic<int> g_next_begin_fails_with;
extern std::atomic<int> g_next_commit_fails_with;

}  // namespace tarnuvo::storage
