// The file manager: one per label and thread. It opens its data file (creating it when missing),
// reads, inserts, updates and deletes records with error reporting through the error manager,
// numbers new records of files with an autonumbered key, and checks field values before a record
// is written.
//
// Every operation answers a Level: Benign on success; Notify when it did not happen (a check
// failed, no such record, a refused write); the level of the message shown otherwise. The Try
// variants show nothing. error_code() and error_text() keep the storage error behind the last
// failure.
//
// Threads: a FileManager, its storage::File and its record buffer belong to the thread that built
// them (see thread_files.h). Only DataChangedFlag and the error manager are shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/definitions.h"
#include "platform/data/error_manager.h"
#include "platform/storage/isam.h"

namespace tarnuvo::data {

class RelationManager;

class FileManager {
 public:
  // How long assigning a number waits for other stations before "Auto Increment Error" is shown:
  // as long as any other write waits (the driver's busy timeout).
  static constexpr int kNumberWaitMs = 5000;
  // How long a write waits for another station's transaction.
  static constexpr int kLockWaitMs = 2000;

  // `label` (with its FileDef) must outlive the manager; the record buffer is label.buffer() of
  // the constructing thread. `connection` is this thread's connection of the label's relation
  // group; `path` is the data file's path, empty for "<physical name>.isam" in the current folder.
  // Constructing opens nothing.
  FileManager(const LabelDef& label, storage::Connection& connection, std::string path,
              ErrorManager& errors = GlobalErrorManager);
  ~FileManager();
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // --- What it manages ------------------------------------------------------------------------
  const LabelDef& label() const { return label_; }
  const storage::FileDef& def() const { return *label_.file; }
  const std::string& name() const { return label_.file->label; }
  // The file's text in messages (%File): the label's error text, else the label.
  const std::string& file_text() const;
  unsigned char* buffer() const { return buffer_; }
  storage::File& file() { return *file_; }
  storage::Connection& connection() { return connection_; }
  const std::string& path() const { return path_; }
  ErrorManager& errors() { return errors_; }
  // For an alias: the manager of the aliased file on this thread (its checks apply).
  FileManager* aliased_file() const { return aliased_; }
  void set_aliased_file(FileManager* aliased) { aliased_ = aliased; }

  // Create-when-missing, on by default. Off: opening a missing file answers Notify, shows nothing
  // and leaves error_code() at 2.
  void set_create(bool on) { create_ = on; }
  bool create() const { return create_; }

  // The key named `name` (full name, or as registered in label().key_names); -1 when none.
  int key_index(std::string_view name) const;
  // The key's name as registered (for messages).
  std::string key_name(int key) const;
  int autonumber_key() const { return autonumber_key_; }

  // --- Opening ---------------------------------------------------------------------------------
  // Counted per thread: only the first call opens the file, and Close() closes it when the count
  // falls back to 0. A missing file is created and opened (message 12 when creation fails). A file
  // held by another is tried once more, then opened read-only with message 2 (the open succeeds,
  // every write is refused). Damaged keys: message 30, one rebuild with the file opened
  // exclusively, and the open fails when that does.
  [[nodiscard]] Level Open(storage::OpenMode mode = storage::OpenMode::Shared);
  Level Close();
  bool opened() const { return open_count_ > 0; }
  bool read_only() const { return read_only_; }

  // Every level return but Close's and CancelAutoInc's is [[nodiscard]]: what failed was shown,
  // but the caller decides whether to go on; a deliberate ignore is written (void) with its
  // reason. Closing and giving up a reserved record are ways out with nothing left to decide.

  // --- Reading ---------------------------------------------------------------------------------
  // Exact fetch by the key values in the buffer. No such record: Notify, nothing shown.
  [[nodiscard]] Level Fetch(int key);
  [[nodiscard]] Level TryFetch(int key);
  // The next / previous record in the order set on file(); Notify past the end.
  [[nodiscard]] Level Next();
  // Shows one message (Notify) for each damaged record the file's reads stepped over since the
  // last call: the file and the record number. Reading in order never stops at one.
  void ReportDamaged();

  // --- New records -------------------------------------------------------------------------
  // Clears the buffer (and BLOBs), runs the label's prime hook, then `fill` (the caller's values,
  // such as the link to the parent record), and for a file with an autonumbered key adds the
  // record at once under the next number (one transaction: highest number + 1, 1 in an empty
  // file; retried when another station took it; message 35 once kNumberWaitMs has run out, or when
  // the highest number cannot grow). So the reserved record holds the caller's values from its
  // first write. The Insert that completes it rewrites that record in place; CancelAutoInc()
  // deletes it.
  [[nodiscard]] Level PrimeRecord(const std::function<void()>& fill = {});
  // Deletes the record added by PrimeRecord() (alone; RelationManager::CancelAutoInc deletes its
  // children too). Benign when none awaits.
  Level CancelAutoInc();
  // A record added by PrimeRecord() awaits its Insert.
  bool primed() const { return primed_; }

  // --- Writing -------------------------------------------------------------------------------
  // Each validates the whole record first; a record that fails is not written. Insert numbers a
  // record whose autonumbered number is 0 as PrimeRecord does. Duplicate key: message naming the
  // key. Update of a record another station changed since it was read: message 7 and the record
  // read again. An autonumbered number changed to 0 is refused (message 30).
  [[nodiscard]] Level Insert();
  [[nodiscard]] Level TryInsert();
  [[nodiscard]] Level Update();
  [[nodiscard]] Level TryUpdate();
  // Deletes the current record; on failure message 36 offers to try again.
  [[nodiscard]] Level DeleteRecord(bool report = true);

  // --- Checks ------------------------------------------------------------------------------
  // The checks of field `field_number` (1 = the first field), or of the field named so. On a
  // value out of range or not in the list: Notify, and when `report`, message 18 (17 for a list)
  // naming the field with the range text. For an alias the aliased file's checks are run on a
  // copy of this record.
  [[nodiscard]] Level ValidateField(int field_number, bool report);
  [[nodiscard]] Level ValidateField(std::string_view field, bool report);
  // Every field's checks, stopping at the first failure.
  [[nodiscard]] Level ValidateRecord(bool report);

  // --- Saving the buffer ----------------------------------------------------------------------
  // The record buffer and BLOB values of a manager, put back when the snapshot goes (unless
  // dismissed).
  class Snapshot {
   public:
    explicit Snapshot(FileManager& m);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    void restore();
    void dismiss() { dismissed_ = true; }
    const unsigned char* record() const { return record_.data(); }

   private:
    FileManager& m_;
    std::vector<unsigned char> record_;
    std::vector<std::string> blobs_;
    bool dismissed_ = false;
  };

  // The managers built on this thread and not yet destroyed, in the order built.
  static std::vector<FileManager*>& thread_managers();

  // --- Errors ------------------------------------------------------------------------------
  int error_code() const { return error_code_; }
  const std::string& error_text() const { return error_text_; }

 private:
  friend class RelationManager;

  struct Check {
    const FieldCheck* check;
    int field;
  };

  Level insert(bool report);
  Level update(bool report);
  Level validate_field_at(int index, bool report);
  Level validate_all(bool report);
  // Runs `check` on this record with the aliased file's buffer (for an alias).
  template <typename F>
  Level through_aliased(F check);

  // Adds the buffer under the next number (see PrimeRecord); storage code, 0 on success.
  // Shows message 35 itself when `report`; kAutoNumberFailed after it.
  int add_numbered(bool report);
  // file_->add(), and when `settle` the new record made the reading position as well, so that
  // position() names it (a cascade reads the stored record by it).
  int add_record(bool settle);
  void settle_added();
  int read_highest(int64_t& highest);
  // Begins this station's transaction for a number, waiting until `deadline` at most and taking
  // turns with the other stations that wait for this file.
  int begin_numbering(std::chrono::steady_clock::time_point deadline);
  int rewrite_primed();
  bool number_is_zero() const;

  // Refusals that need no storage call: not open (37), read-only (5).
  int writable() const;
  void fail(int code, std::string text = {});
  void succeed();
  // Shows message `msg` for this file with the current error; answers its level.
  Level report(int msg, std::string_view message = {});
  Level report_write_error(int msg_for_other_errors);
  Button ask(int msg, std::string_view message = {});

  const LabelDef& label_;
  storage::Connection& connection_;
  std::string path_;
  ErrorManager& errors_;
  unsigned char* buffer_;
  std::vector<unsigned char> own_buffer_;  // when the label has no thread buffer
  std::unique_ptr<storage::File> file_;
  FileManager* aliased_ = nullptr;
  std::vector<Check> checks_;
  int autonumber_key_ = -1;
  int autonumber_field_ = -1;
  // The highest number, known without reading it while the transaction that last numbered a
  // record runs and nothing else was written through the connection since.
  struct KnownHighest {
    bool known = false;
    int64_t number = 0;
    uint64_t transaction = 0;
    int64_t changes = 0;
  } highest_;
  bool create_ = true;
  int open_count_ = 0;
  bool read_only_ = false;
  bool primed_ = false;
  storage::Position primed_at_;
  bool track_position_ = false;  // a parent of relations: settle every add
  int error_code_ = 0;
  std::string error_text_;
};

// The runtime's text of a storage error code (or of the managers' own below): "Access denied".
const char* storage_error_text(int code);

// Storage answers are ints; these are the managers' own.
constexpr int kAutoNumberFailed = -35;  // numbering gave up (message 35 was shown when asked)
constexpr int kNumberZero = -30;        // an autonumbered number 0 refused

}  // namespace tarnuvo::data
