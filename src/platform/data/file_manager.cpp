/*
 * Manages one label's record file over a record buffer. It opens files, creating missing ones,
 * falling back to read-only and rebuilding damaged keys, and it fetches, validates and writes
 * records and assigns auto-numbers inside a transaction. Each operation records an error code and
 * text through fail() or succeed(). When the user must be told, it passes them, with the label's
 * file text, to the error manager before throwing a message. Snapshot saves the buffer and blobs
 * and restores them on scope exit, so internal reads leave the caller's record as it was. Each
 * successful write sets DataChangedFlag.
 */
#include "platform/data/file_manager.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/data/data_changed.h"
#include "platform/data/record_text.h"

namespace tarnuvo::data {

using storage::OpenMode;

// Default texts for the storage codes and the two manager codes; any other code reads "Error".
const char* storage_error_text(int code) {
  switch (code) {
    case storage::kFileNotFound:
      return "File not found";
    case storage::kPathNotFound:
      return "Path not found";
    case storage::kAccessDenied:
      return "Access denied";
    case storage::kRecordNotAvailable:
      return "No record available";
    case storage::kRecordNotFound:
      return "Record not found";
    case storage::kFileNotOpen:
      return "File not open";
    case storage::kDuplicateKey:
      return "Duplicate key";
    case storage::kKeysMustBeRebuilt:
      return "Keys must be rebuilt";
    case storage::kLayoutMismatch:
      return "Record layout does not match the file";
    case storage::kFileAlreadyOpen:
      return "File already open";
    case storage::kFileExists:
      return "File exists";
    case storage::kRecordChanged:
      return "Record changed by another station";
    case storage::kDriverError:
      return "File system error";
    case kAutoNumberFailed:
      return "No number could be assigned";
    case kNumberZero:
      return "Number 0 is not allowed";
    default:
      return "Error";
  }
}

// --- Snapshot ------------------------------------------------------------------------------

FileManager::Snapshot::Snapshot(FileManager& m)
    : m_(m), record_(m.buffer_, m.buffer_ + m.def().record_size) {
  // Each blob is saved by its index so restore() can assign it back to the same slot.
  for (size_t i = 0; i < m.def().blobs.size(); ++i)
    blobs_.push_back(m.file_->blob(static_cast<int>(i)));
}

FileManager::Snapshot::~Snapshot() {
  // Restoring on destruction makes the snapshot an undo at scope exit, unless it was dismissed.
  if (!dismissed_) restore();
}

void FileManager::Snapshot::restore() {
  std::memcpy(m_.buffer_, record_.data(), record_.size());
  for (size_t i = 0; i < blobs_.size(); ++i) m_.file_->blob(static_cast<int>(i)) = blobs_[i];
}

// --- Construction --------------------------------------------------------------------------

FileManager::FileManager(const LabelDef& label, storage::Connection& connection, std::string path,
                         ErrorManager& errors)
    : label_(label),
      connection_(connection),
      path_(std::move(path)),
      errors_(errors),
      buffer_(label.buffer ? label.buffer() : nullptr) {
  // A label without a buffer function, or one that returns null, gets a zeroed buffer owned by
  // this manager. buffer_ must be set before file_ is made, since the File is given it.
  if (!buffer_) {
    own_buffer_.assign(def().record_size, 0);
    buffer_ = own_buffer_.data();
  }
  file_ = std::make_unique<storage::File>(def(), buffer_, connection_, path_);
  // The list is thread-local and the destructor erases from the destroying thread's list, so only
  // a manager destroyed on the thread that built it leaves this list.
  thread_managers().push_back(this);
  for (const auto& c : label_.checks) {
    int f = find_field(def(), c.field);
    // A check naming a field that is not in the layout is dropped silently.
    if (f >= 0) checks_.push_back({&c, f});
  }
  // Sorting by field index keeps checks of one field adjacent and in declaration order;
  // validate_all skips repeats on that basis.
  std::stable_sort(checks_.begin(), checks_.end(),
                   [](const Check& a, const Check& b) { return a.field < b.field; });
  // Only the first key that is auto-numbered, has one component and that component an integer
  // field, qualifies; the loop stops once one is found.
  for (size_t k = 0; k < def().keys.size() && autonumber_key_ < 0; ++k) {
    const auto& key = def().keys[k];
    if (key.autonumber && key.components.size() == 1 &&
        is_integer_field(def().fields[key.components[0].field])) {
      autonumber_key_ = static_cast<int>(k);
      autonumber_field_ = key.components[0].field;
    }
  }
}

FileManager::~FileManager() {
  std::erase(thread_managers(), this);
  // The file is closed once, however many nested opens are outstanding.
  if (open_count_ > 0) file_->close();
}

std::vector<FileManager*>& FileManager::thread_managers() {
  thread_local std::vector<FileManager*> managers;
  return managers;
}

const std::string& FileManager::file_text() const {
  return label_.error_file_text.empty() ? label_.file->label : label_.error_file_text;
}

int FileManager::key_index(std::string_view name) const {
  // Declared names are tried first, then registered names without letter case; the position in
  // key_names is taken as the key index.
  int k = def().key_index(std::string(name));
  if (k >= 0) return k;
  for (size_t i = 0; i < label_.key_names.size(); ++i)
    if (label_.key_names[i].size() == name.size() &&
        strncasecmp(label_.key_names[i].data(), name.data(), name.size()) == 0)
      return static_cast<int>(i);
  return -1;
}

std::string FileManager::key_name(int key) const {
  if (key < 0 || static_cast<size_t>(key) >= def().keys.size()) return {};
  // An out-of-range key gives an empty name; an empty registered name falls back to the declared
  // one.
  if (static_cast<size_t>(key) < label_.key_names.size() && !label_.key_names[key].empty())
    return label_.key_names[key];
  return def().keys[key].name;
}

// --- Errors --------------------------------------------------------------------------------

void FileManager::fail(int code, std::string text) {
  error_code_ = code;
  // With a positive code and no text the driver's last error is used, then the table text. Code 0
  // with text, as validation uses, keeps the text.
  if (text.empty() && code > 0) text = file_->last_error();
  error_text_ = text.empty() ? storage_error_text(code) : std::move(text);
}

void FileManager::succeed() {
  error_code_ = 0;
  error_text_.clear();
}

Level FileManager::report(int msg, std::string_view message) {
  // File text and error are set on the calling thread's status first, so the thrown message fills
  // %File, %ErrorCode and %Error from them.
  errors_.SetFile(file_text());
  errors_.SetErrors(error_code_, error_text_);
  return errors_.Throw(msg, message);
}

Button FileManager::ask(int msg, std::string_view message) {
  errors_.SetFile(file_text());
  errors_.SetErrors(error_code_, error_text_);
  return errors_.Ask(msg, message);
}

Level FileManager::report_write_error(int msg_for_other_errors) {
  switch (error_code_) {
    case storage::kDuplicateKey:
      // A duplicate-key name not found among the keys gives index -1, so %Message is empty.
      return report(Msg_DuplicateKey, key_name(key_index(file_->duplicate_key())));
    case storage::kAccessDenied:
      return report(Msg_AccessDenied);
    case storage::kRecordChanged:
      return report(Msg_RecordChanged);
    case kNumberZero:
      return report(Msg_InvalidKey,
                    "the number of " + key_name(autonumber_key_) + " cannot be changed to 0");
    default:
      return report(msg_for_other_errors);
  }
}

int FileManager::writable() const {
  // Answers 0 when writes may go ahead, else the code to fail with; callers test it inside an
  // if-initialiser.
  if (open_count_ == 0) return storage::kFileNotOpen;
  if (read_only_) return storage::kAccessDenied;
  return 0;
}

// --- Opening -------------------------------------------------------------------------------

Level FileManager::Open(OpenMode mode) {
  // A nested open only counts; its mode is ignored and the file stays in the first open's mode.
  if (open_count_ > 0) {
    ++open_count_;
    return Level::Benign;
  }
  int rc = file_->open(mode);
  if (rc == storage::kFileNotFound || rc == storage::kPathNotFound) {
    // Without create_, a missing file is answered with Notify and no message.
    if (!create_) {
      fail(rc);
      return Level::Notify;
    }
    // Only a missing (or empty) file is made; one made meanwhile by another thread or station
    // (kFileExists) is opened as it is.
    rc = file_->create();
    if (rc != 0 && rc != storage::kFileExists) {
      fail(rc);
      return report(Msg_CreateFailed);
    }
    rc = file_->open(mode);
  }
  // A locked file gets one more try, then a read-only open. That case reports message 2 but
  // answers Benign, so the caller goes on reading while writable() refuses writes.
  if (rc == storage::kAccessDenied && mode != OpenMode::ReadOnly) {
    // Held by another: once more, then read-only.
    rc = file_->open(mode);
    if (rc == storage::kAccessDenied && file_->open(OpenMode::ReadOnly) == 0) {
      read_only_ = true;
      open_count_ = 1;
      fail(storage::kAccessDenied);
      report(Msg_AccessDenied);
      return Level::Benign;
    }
  }
  // After telling the user, an exclusive open either rebuilds the keys or finds them already
  // repaired. Any other failure of it falls through to the open-failed report.
  if (rc == storage::kKeysMustBeRebuilt) {
    fail(rc);
    report(Msg_InvalidKey, "its keys are damaged and will be rebuilt");
    rc = file_->open(OpenMode::Exclusive);
    if (rc == storage::kKeysMustBeRebuilt) {
      rc = file_->build_keys();
    } else if (rc == 0) {
      file_->close();  // repaired meanwhile
    }
    if (rc == 0) rc = file_->open(mode);
  }
  if (rc != 0) {
    fail(rc);
    return report(Msg_OpenFailed);
  }
  read_only_ = mode == OpenMode::ReadOnly;
  open_count_ = 1;
  succeed();
  return Level::Benign;
}

Level FileManager::Close() {
  if (open_count_ == 0) {
    fail(storage::kFileNotOpen);
    return Level::Notify;
  }
  // Only the last close shuts the file and forgets priming; a reserved record stays stored.
  if (--open_count_ == 0) {
    file_->close();
    read_only_ = false;
    primed_ = false;
  }
  succeed();
  return Level::Benign;
}

// --- Reading -------------------------------------------------------------------------------

namespace {
// Both codes mean there is nothing to read, which callers get as Notify with no message.
bool is_not_found(int rc) {
  return rc == storage::kRecordNotFound || rc == storage::kRecordNotAvailable;
}
}  // namespace

Level FileManager::Fetch(int key) {
  int rc = opened() ? file_->get(key) : storage::kFileNotOpen;
  if (rc == 0) {
    succeed();
    return Level::Benign;
  }
  fail(rc);
  return is_not_found(rc) ? Level::Notify : report(Msg_FetchFailed);
}

// Like Fetch, but never shows a message.
Level FileManager::TryFetch(int key) {
  int rc = opened() ? file_->get(key) : storage::kFileNotOpen;
  if (rc == 0) {
    succeed();
    return Level::Benign;
  }
  fail(rc);
  return Level::Notify;
}

// Each damaged record is thrown at level Notify with its row and sizes in the error text.
void FileManager::ReportDamaged() {
  for (const storage::DamagedRecord& d : file_->damaged_records()) {
    fail(storage::kDriverError, "record " + std::to_string(d.row) + " of " + file_->path() +
                                    " is damaged (its image has " + std::to_string(d.size) +
                                    " bytes, not " + std::to_string(def().record_size) +
                                    ") and is skipped");
    errors_.SetFile(file_text());
    errors_.SetErrors(error_code_, error_text_);
    errors_.ThrowAt(Msg_FetchFailed, Level::Notify);
  }
}

Level FileManager::Next() {
  int rc = opened() ? file_->next() : storage::kFileNotOpen;
  // Damage is reported before rc is looked at, so the messages appear even when next() succeeds
  // and succeed() then clears the code.
  ReportDamaged();
  if (rc == 0) {
    succeed();
    return Level::Benign;
  }
  fail(rc);
  return is_not_found(rc) ? Level::Notify : report(Msg_FetchFailed);
}

// --- Numbering -----------------------------------------------------------------------------

bool FileManager::number_is_zero() const {
  // False when the label has no auto-number field.
  return autonumber_field_ >= 0 && field_integer(def().fields[autonumber_field_], buffer_) == 0;
}

int FileManager::read_highest(int64_t& highest) {
  const auto& field = def().fields[autonumber_field_];
  const bool ascending = def().keys[autonumber_key_].components[0].ascending;
  int rc;
  // In a descending key the first record holds the highest number.
  if (!ascending) {
    // The highest number comes first in a descending key.
    rc = file_->set(autonumber_key_);
    if (rc == 0) rc = file_->next();
  } else {
    // Position at the largest value the field holds: a record with it is read by next(),
    // otherwise previous() reads the last one.
    set_field_integer(field, buffer_, field_integer_max(field));
    rc = file_->set_at(autonumber_key_);
    if (rc == 0) rc = file_->next();
    if (rc == storage::kRecordNotAvailable) {
      // The key value is set again because the failed next() may have changed the buffer.
      set_field_integer(field, buffer_, field_integer_max(field));
      rc = file_->set_at(autonumber_key_);
      if (rc == 0) rc = file_->previous();
    }
  }
  highest = 0;
  // An empty file answers 0 with highest 0, so the first number given is 1.
  if (rc == storage::kRecordNotAvailable) return 0;  // empty
  if (rc == 0) highest = field_integer(field, buffer_);
  return rc;
}

int FileManager::begin_numbering(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  // Both waits below poll at this interval until the deadline.
  constexpr auto kPoll = std::chrono::microseconds(200);
  // A station that waits already goes first: this one adding record after record would keep it
  // out, as the driver's own wait looks for a free moment only now and then.
  while (file_->others_waiting_to_write() && Clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  // Only kAccessDenied is retried; any other result, success included, is answered at once.
  int rc = connection_.begin(0);
  if (rc != storage::kAccessDenied) return rc;
  // While retrying, this station announces it is waiting, which other stations honour in the loop
  // above.
  file_->say_waiting_to_write(true);
  while (rc == storage::kAccessDenied && Clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    rc = connection_.begin(0);
  }
  // Cleared however the loop ends; a timeout answers kAccessDenied.
  file_->say_waiting_to_write(false);
  return rc;
}

int FileManager::add_numbered(bool report) {
  using Clock = std::chrono::steady_clock;
  const auto& field = def().fields[autonumber_field_];
  for (;;) {
    std::string reason;
    // Each round has its own deadline; a Yes to message 35 starts a fresh one.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kNumberWaitMs);
    for (;;) {
      // Inside the caller's transaction the add joins it: no begin, commit or rollback happens
      // here.
      const bool own = !connection_.in_transaction();
      int rc = own ? begin_numbering(deadline) : 0;
      if (rc != 0) {
        reason = "the file is in use by another station";
        break;
      }
      int64_t highest = 0;
      // The cached number is reused only when no other change has gone into this transaction since
      // this manager's last numbered add.
      if (highest_.known && connection_.transaction_number() == highest_.transaction &&
          connection_.changes() == highest_.changes) {
        highest = highest_.number;  // this transaction numbered the last record itself
      } else {
        // read_highest overwrites the buffer; the snapshot restores the record being added.
        Snapshot keep(*this);
        rc = read_highest(highest);
      }
      if (rc == 0 && highest >= field_integer_max(field)) {
        rc = kAutoNumberFailed;
        reason = "the highest number " + std::to_string(highest) + " has been reached";
      }
      if (rc == 0) {
        // A negative highest counts as 0. Example: highest 7 gives number 8.
        const int64_t number = std::max<int64_t>(highest, 0) + 1;
        set_field_integer(field, buffer_, number);
        rc = add_record(true);
        if (rc == 0)
          highest_ = {true, number, connection_.transaction_number(), connection_.changes()};
        if (rc == 0 && own) rc = connection_.commit();
        if (rc == 0) return 0;
        // The number is reset to 0 so a later insert numbers the record afresh.
        set_field_integer(field, buffer_, 0);
      }
      highest_.known = false;
      if (own) connection_.rollback();
      if (rc == kAutoNumberFailed) break;  // retrying now cannot help
      // A duplicate on the auto-number key means another station took the number first; it is
      // retried with a fresh begin until the deadline. A duplicate on another key is answered to
      // the caller.
      if (rc == storage::kDuplicateKey && key_index(file_->duplicate_key()) == autonumber_key_) {
        reason = "another station took the number";
        if (Clock::now() < deadline) continue;
        break;
      }
      fail(rc);
      return rc;  // reported by the caller as any failed add
    }
    fail(kAutoNumberFailed, reason);
    // With report false, or any answer but Yes, the failure is answered; Yes starts another round.
    if (!report || ask(Msg_AutoIncrementError, reason) != Button_Yes) return kAutoNumberFailed;
  }
}

int FileManager::add_record(bool settle) {
  int rc = file_->add();
  if (rc == 0 && settle) settle_added();
  return rc;
}

void FileManager::settle_added() {
  // A unique auto-number key with a non-zero number lets the driver position on the number itself.
  if (autonumber_key_ >= 0 && !number_is_zero() && def().keys[autonumber_key_].unique) {
    file_->settle_added(autonumber_key_);  // the record just written, in its number's order
    return;
  }
  // The newest row is the last in physical order, unless another station added one since.
  Snapshot keep(*this);
  // Scans back from the physical end through at most 16 rows for a byte-identical record, leaving
  // the file on the match. The snapshot puts the buffer back either way.
  if (file_->set(-1) != 0) return;
  for (int i = 0; i < 16 && file_->previous() == 0; ++i)
    if (std::memcmp(buffer_, keep.record(), def().record_size) == 0) return;
}

Level FileManager::PrimeRecord(const std::function<void()>& fill) {
  // Order: clear, blobs, the label's prime hook, then the caller's fill, so fill sees the defaults
  // and may override them.
  clear_record(def(), buffer_);
  file_->clear_blobs();
  if (label_.prime) label_.prime(buffer_);
  if (fill) fill();
  primed_ = false;
  succeed();
  if (autonumber_key_ < 0) return Level::Benign;
  if (int rc = writable()) {
    fail(rc);
    return report_write_error(Msg_AddFailed);
  }
  // The record is added now so its number is held; primed_at_ keeps its position for insert() or
  // CancelAutoInc().
  int rc = add_numbered(true);
  // Failure was already shown through the retry question, so only Notify is answered.
  if (rc == kAutoNumberFailed) return Level::Notify;
  if (rc != 0) {
    fail(rc);
    return report_write_error(Msg_AddFailed);
  }
  primed_ = true;
  primed_at_ = file_->position();
  succeed();
  DataChangedFlag = 1;
  return Level::Benign;
}

int FileManager::rewrite_primed() {
  int rc;
  {
    // reget loads the stored record; the snapshot then restores the caller's values, so put()
    // writes them at the reserved position.
    Snapshot keep(*this);
    rc = file_->reget(primed_at_);
  }
  return rc != 0 ? rc : file_->put();
}

Level FileManager::CancelAutoInc() {
  if (!primed_) return Level::Benign;
  int rc = writable();
  if (rc == 0) rc = file_->reget(primed_at_);
  if (rc == 0) rc = file_->erase();
  // A reserved record that is already gone counts as cancelled.
  if (rc != 0 && !is_not_found(rc)) {
    fail(rc);
    return report(Msg_DeleteFailed);
  }
  primed_ = false;
  succeed();
  DataChangedFlag = 1;
  return Level::Benign;
}

// --- Writing -------------------------------------------------------------------------------

Level FileManager::insert(bool report) {
  if (int rc = writable()) {
    fail(rc);
    return report ? report_write_error(Msg_AddFailed) : Level::Notify;
  }
  // The checks have shown their own messages when report is set.
  if (validate_all(report) != Level::Benign) return Level::Notify;
  constexpr int kNotTried = -1;
  int rc = kNotTried;
  if (primed_) {
    // Complete the record reserved when it was primed.
    if (number_is_zero()) {
      // A number cleared to 0 after priming is refused and reported as an invalid key.
      rc = kNumberZero;
    } else {
      rc = rewrite_primed();
      if (is_not_found(rc)) rc = kNotTried;  // the reserved record is gone: add anew
      if (rc == 0) primed_ = false;
    }
  }
  if (rc == kNotTried) {
    primed_ = false;
    // A numbered add always settles its position; a plain add settles only with track_position_.
    rc = autonumber_key_ >= 0 && number_is_zero() ? add_numbered(report)
                                                  : add_record(track_position_);
  }
  if (rc == 0) {
    succeed();
    DataChangedFlag = 1;
    return Level::Benign;
  }
  // Already shown or asked inside add_numbered.
  if (rc == kAutoNumberFailed) return Level::Notify;
  fail(rc);
  return report ? report_write_error(Msg_AddFailed) : Level::Notify;
}

Level FileManager::Insert() { return insert(true); }
Level FileManager::TryInsert() { return insert(false); }

Level FileManager::update(bool report) {
  if (int rc = writable()) {
    fail(rc);
    return report ? report_write_error(Msg_PutFailed) : Level::Notify;
  }
  if (validate_all(report) != Level::Benign) return Level::Notify;
  int rc = number_is_zero() ? kNumberZero : file_->put();
  if (rc == 0) {
    succeed();
    DataChangedFlag = 1;
    return Level::Benign;
  }
  fail(rc);
  if (!report) return Level::Notify;
  Level level = report_write_error(Msg_PutFailed);
  // After a conflict the stored record is reloaded into the buffer once the message is shown.
  if (rc == storage::kRecordChanged) file_->reget(file_->position());  // show what is stored
  return level;
}

Level FileManager::Update() { return update(true); }
Level FileManager::TryUpdate() { return update(false); }

Level FileManager::DeleteRecord(bool report) {
  if (int rc = writable()) {
    fail(rc);
    return report ? report_write_error(Msg_DeleteFailed) : Level::Notify;
  }
  for (;;) {
    // Decided before erase(), which moves the current position.
    const bool was_primed =
        primed_ && file_->has_current() && file_->position().row == primed_at_.row;
    int rc = file_->erase();
    if (rc == 0) {
      if (was_primed) primed_ = false;
      succeed();
      DataChangedFlag = 1;
      return Level::Benign;
    }
    fail(rc);
    // Each Yes to message 36 tries the erase again.
    if (!report || ask(Msg_DeleteFailed) != Button_Yes) return Level::Notify;
  }
}

// --- Checks --------------------------------------------------------------------------------

template <typename F>
Level FileManager::through_aliased(F check) {
  FileManager& a = *aliased_;
  // Only the common prefix is copied; bytes beyond it keep the aliased manager's current values,
  // and its buffer is restored afterwards.
  const size_t n = std::min(def().record_size, a.def().record_size);
  std::vector<unsigned char> saved(a.buffer_, a.buffer_ + a.def().record_size);
  std::memcpy(a.buffer_, buffer_, n);
  Level level = check(a);
  std::memcpy(a.buffer_, saved.data(), saved.size());
  // The alias takes over the error, so its own fail state reflects the check.
  error_code_ = a.error_code_;
  error_text_ = a.error_text_;
  return level;
}

Level FileManager::validate_field_at(int index, bool report) {
  if (aliased_)
    return through_aliased([&](FileManager& a) { return a.validate_field_at(index, report); });
  for (const Check& c : checks_) {
    if (c.field != index) continue;
    errors_.SetField(c.check->field);
    const double v = field_number(def().fields[c.field], buffer_);
    bool ok = v >= c.check->low && v <= c.check->high;
    // A list check also requires a whole number. Example: with 0..100, 50.5 passes a range check
    // but fails a list check.
    if (ok && c.check->list) ok = v == static_cast<double>(static_cast<int64_t>(v));
    if (ok) continue;
    fail(0, c.check->list ? "Value Error" : "Range Error");
    if (report) {
      errors_.SetFile(file_text());
      // Clears any stored error before the throw, so %ErrorCode and %Error hold nothing from an
      // earlier failure.
      errors_.SetErrors(0, {});
      errors_.Throw(c.check->list ? Msg_FieldNotInList : Msg_FieldOutOfRange, c.check->range_text);
    }
    // The first failing check of the field ends the validation.
    return Level::Notify;
  }
  return Level::Benign;
}

Level FileManager::validate_all(bool report) {
  if (aliased_) return through_aliased([&](FileManager& a) { return a.validate_all(report); });
  int last = -1;
  for (const Check& c : checks_) {
    if (c.field == last) continue;  // validate_field_at ran every check of that field
    last = c.field;
    if (Level l = validate_field_at(c.field, report); l != Level::Benign) return l;
  }
  return Level::Benign;
}

Level FileManager::ValidateField(int field_number, bool report) {
  // Numbers are 1-based; one outside the layout is answered Benign without a check.
  if (field_number < 1 || static_cast<size_t>(field_number) > def().fields.size())
    return Level::Benign;
  return validate_field_at(field_number - 1, report);
}

Level FileManager::ValidateField(std::string_view field, bool report) {
  int index = find_field(def(), field);
  // An unknown field name passes without a check.
  return index < 0 ? Level::Benign : validate_field_at(index, report);
}

Level FileManager::ValidateRecord(bool report) { return validate_all(report); }

}  // namespace tarnuvo::data
