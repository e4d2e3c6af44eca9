/*
 * Keeps the backup kit's settings, its registered keys and its log as records of one ISAM file,
 * told apart by a one-letter kind and a number under a unique primary key on (kind, number). Each
 * public call opens its own Session on the calling thread, which opens the file or creates it, and
 * each write runs inside a transaction started with begin(5000). Settings live in record (S, 1),
 * keys in K records numbered from 1 and rewritten as a whole, log lines in L records added at the
 * next free number. Failures leave the path and code in error_ and answer false.
 */
#include "platform/backup/backup_store.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/core/fields.h"
#include "platform/storage/isam.h"

namespace tarnuvo::backup {
namespace {

#pragma pack(push, 1)
// One packed layout serves all three kinds; a key record reuses archive for the file name, result
// for the key name and size for the key number, and the offsets must match the field list in
// definition.
struct Record {
  Str<1> kind;
  int32_t seq;
  int32_t date;
  int32_t time;
  Str<100> archive;
  double size;
  Str<200> result;
  uint8_t at_start;
  uint8_t at_end;
  uint8_t smart_exit;
  int32_t keep;
};
#pragma pack(pop)

constexpr char kSettings = 'S';
constexpr char kKey = 'K';
constexpr char kLog = 'L';

// Zeroes every byte first, then clears the three text fields through Str's own clear.
void blank(Record& r) {
  std::memset(&r, 0, sizeof r);
  r.kind.clear();
  r.archive.clear();
  r.result.clear();
}

// A path without '/' gives npos + 1 == 0, so the whole path is kept; "data/DataBackup.isam" gives
// "DataBackup", and ".isam" alone is left as it is because the name must be longer than the
// extension.
std::string physical_of(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string ext = ".isam";
  if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  return name;
}

// The settings file opened on this thread for one call.
class Session {
 public:
  // Members are declared record_, def_, connection_, file_, so file_ is built after the definition
  // and connection it is given; file_ then reads and writes records through record_'s bytes.
  explicit Session(const std::string& path)
      : def_(Store::definition(physical_of(path))), file_(def_, bytes(), connection_, path) {
    blank(record_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // kFileExists after create is accepted so that a file another process created in between is
  // simply opened.
  int open() {
    int code = file_.open(storage::OpenMode::Shared);
    if (code == storage::kLayoutMismatch || code == storage::kKeysMustBeRebuilt) {
      // Our settings of another layout: kept aside as "<file>.old", and started afresh.
      code = storage::File::rename_file(file_.path(), file_.path() + ".old");
      if (code == storage::kNoError) code = storage::kFileNotFound;
    }
    if (code == storage::kFileNotFound) {
      // A file that is not ours (90) is never replaced: the defaults apply.
      code = file_.create();
      if (code == storage::kNoError || code == storage::kFileExists)
        code = file_.open(storage::OpenMode::Shared);
    }
    return code;
  }
  // Reads the records of `kind` in number order, each passed to `each`.
  template <typename Each>
  int scan(char kind, Each each) {
    blank(record_);
    record_.kind.set(std::string(1, kind));
    record_.seq = std::numeric_limits<int32_t>::min();
    int code = file_.set_at(0);
    while (code == storage::kNoError) {
      code = file_.next();
      if (code == storage::kRecordNotAvailable) return storage::kNoError;
      if (code != storage::kNoError) return code;
      if (record_.kind.view() != std::string_view(&kind, 1)) return storage::kNoError;
      each(record_);
    }
    return code;
  }
  // The next free number of `kind`.
  int next_seq(char kind, int32_t& out) {
    blank(record_);
    record_.kind.set(std::string(1, kind));
    record_.seq = std::numeric_limits<int32_t>::max();
    out = 1;
    int code = file_.set_at(0);
    if (code != storage::kNoError) return code;
    code = file_.previous();
    if (code == storage::kRecordNotAvailable) return storage::kNoError;
    if (code != storage::kNoError) return code;
    if (record_.kind.view() == std::string_view(&kind, 1)) out = record_.seq + 1;
    return storage::kNoError;
  }
  // Fetches the record (kind, seq): kRecordNotFound when there is none.
  int get(char kind, int32_t seq) {
    blank(record_);
    record_.kind.set(std::string(1, kind));
    record_.seq = seq;
    return file_.get(0);
  }
  Record& record() { return record_; }
  storage::File& file() { return file_; }
  storage::Connection& connection() { return connection_; }

 private:
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(&record_); }

  Record record_;
  storage::FileDef def_;
  storage::Connection connection_;
  storage::File file_;
};

// Gives "cannot open <path> (error N)", followed by the storage layer's message when there is one.
std::string failure(const char* what, const storage::File& f, int code) {
  std::string text = std::string(what) + " " + f.path() + " (error " + std::to_string(code) + ")";
  if (!f.last_error().empty()) text += ": " + f.last_error();
  return text;
}

}  // namespace

// Field 0 (Kind) and field 1 (Seq) make the single unique primary key that get, scan and next_seq
// search on.
storage::FileDef Store::definition(const std::string& physical_name) {
  using storage::FieldType;
  storage::FileDef d;
  d.label = "DataBackup";
  d.prefix = "DBK";
  d.physical_name = physical_name;
  d.description = "Backup settings and log";
  d.record_size = sizeof(Record);
  d.fields = {
      {"DBK:Kind", FieldType::Str, offsetof(Record, kind), 1},
      {"DBK:Seq", FieldType::Int32, offsetof(Record, seq), 4},
      {"DBK:Date", FieldType::Int32, offsetof(Record, date), 4},
      {"DBK:Time", FieldType::Int32, offsetof(Record, time), 4},
      {"DBK:Archive", FieldType::Str, offsetof(Record, archive), 100},
      {"DBK:Size", FieldType::Real, offsetof(Record, size), 8},
      {"DBK:Result", FieldType::Str, offsetof(Record, result), 200},
      {"DBK:AtStart", FieldType::UInt8, offsetof(Record, at_start), 1},
      {"DBK:AtEnd", FieldType::UInt8, offsetof(Record, at_end), 1},
      {"DBK:SmartExit", FieldType::UInt8, offsetof(Record, smart_exit), 1},
      {"DBK:Keep", FieldType::Int32, offsetof(Record, keep), 4},
  };
  storage::KeyDef key;
  key.name = "DBK:Kind_Seq_Key";
  key.components = {{0, true}, {1, true}};
  key.primary = true;
  key.unique = true;
  d.keys = {key};
  return d;
}

Store::Store(std::string path) : path_(std::move(path)) {}

// A file without a settings record answers true with the defaults; a start mode above 2 becomes
// Off, and a keep of 0 or less becomes the default keep.
bool Store::load(Settings& out) {
  out = Settings{};
  Session s(path_);
  int code = s.open();
  if (code != storage::kNoError) {
    error_ = failure("cannot open", s.file(), code);
    return false;
  }
  code = s.get(kSettings, 1);
  if (code == storage::kRecordNotFound) return true;
  if (code != storage::kNoError) {
    error_ = failure("cannot read", s.file(), code);
    return false;
  }
  const Record& r = s.record();
  out.at_start = r.at_start <= 2 ? static_cast<StartMode>(r.at_start) : StartMode::Off;
  out.at_end = r.at_end != 0;
  out.smart_exit = r.smart_exit != 0;
  out.keep = r.keep > 0 ? r.keep : Settings{}.keep;
  return true;
}

// The transaction is begun before the lookup, so deciding between put and add and then writing
// happen as one step.
bool Store::save(const Settings& settings) {
  Session s(path_);
  int code = s.open();
  // One writer at a time from the look to the write: two programs ending together would both
  // find no settings record and both add it.
  if (code == storage::kNoError) code = s.connection().begin(5000);
  if (code != storage::kNoError) {
    error_ = failure("cannot open", s.file(), code);
    return false;
  }
  code = s.get(kSettings, 1);
  bool found = code == storage::kNoError;
  if (!found && code != storage::kRecordNotFound) {
    s.connection().rollback();
    error_ = failure("cannot read", s.file(), code);
    return false;
  }
  Record& r = s.record();
  if (!found) {
    blank(r);
    r.kind.set("S");
    r.seq = 1;
  }
  r.at_start = static_cast<uint8_t>(settings.at_start);
  r.at_end = settings.at_end ? 1 : 0;
  r.smart_exit = settings.smart_exit ? 1 : 0;
  // A keep below 1 is stored as 1, so at least one archive is always kept.
  r.keep = settings.keep > 0 ? settings.keep : 1;
  code = found ? s.file().put() : s.file().add();
  if (code == storage::kNoError) code = s.connection().commit();
  if (code != storage::kNoError) {
    // A failed commit may already have ended the transaction, so rollback runs only while one is
    // still open.
    if (s.connection().in_transaction()) s.connection().rollback();
    error_ = failure("cannot write", s.file(), code);
    return false;
  }
  return true;
}

bool Store::save_keys(const std::vector<RegisteredKey>& keys) {
  Session s(path_);
  int code = s.open();
  if (code == storage::kNoError) code = s.connection().begin(5000);
  if (code != storage::kNoError) {
    error_ = failure("cannot open", s.file(), code);
    return false;
  }
  // The numbers are gathered first and erased afterwards, so that the erases do not run inside
  // scan's walk, which uses the same record buffer and file position.
  std::vector<int32_t> old;
  code = s.scan(kKey, [&](const Record& r) { old.push_back(int32_t{r.seq}); });
  for (size_t i = 0; code == storage::kNoError && i < old.size(); ++i) {
    code = s.get(kKey, old[i]);
    if (code == storage::kNoError) code = s.file().erase();
  }
  // New keys are numbered 1..n in the order given; the erases and adds share one transaction, so a
  // failure leaves the old keys in place.
  for (size_t i = 0; code == storage::kNoError && i < keys.size(); ++i) {
    Record& r = s.record();
    blank(r);
    r.kind.set("K");
    r.seq = static_cast<int32_t>(i + 1);
    r.archive.set(keys[i].file);
    r.result.set(keys[i].key);
    r.size = keys[i].number;
    code = s.file().add();
  }
  if (code == storage::kNoError) code = s.connection().commit();
  if (code != storage::kNoError) {
    if (s.connection().in_transaction()) s.connection().rollback();
    error_ = failure("cannot write", s.file(), code);
    return false;
  }
  return true;
}

bool Store::read_keys(std::vector<RegisteredKey>& out) {
  out.clear();
  Session s(path_);
  int code = s.open();
  if (code == storage::kNoError)
    code = s.scan(kKey, [&](const Record& r) {
      // The key number comes back from the double size field, where save_keys stored it.
      out.push_back({r.archive.str(), r.result.str(), static_cast<int>(r.size)});
    });
  if (code != storage::kNoError) {
    error_ = failure("cannot read", s.file(), code);
    return false;
  }
  return true;
}

bool Store::append(const LogLine& line) {
  Session s(path_);
  int code = s.open();
  int32_t seq = 1;
  // The free number is looked up inside the transaction, so two writers cannot both add the same
  // log number.
  if (code == storage::kNoError) code = s.connection().begin(5000);
  if (code == storage::kNoError) code = s.next_seq(kLog, seq);
  if (code == storage::kNoError) {
    Record& r = s.record();
    blank(r);
    r.kind.set("L");
    r.seq = seq;
    r.date = line.date;
    r.time = line.time;
    r.archive.set(line.archive);
    r.size = line.size;
    r.result.set(line.result);
    code = s.file().add();
  }
  if (code == storage::kNoError) code = s.connection().commit();
  if (code != storage::kNoError) {
    if (s.connection().in_transaction()) s.connection().rollback();
    error_ = failure("cannot write", s.file(), code);
    return false;
  }
  return true;
}

// Reads run without a transaction; the lines come back in number order, oldest first.
bool Store::read_log(std::vector<LogLine>& out) {
  out.clear();
  Session s(path_);
  int code = s.open();
  if (code == storage::kNoError)
    code = s.scan(kLog, [&](const Record& r) {
      out.push_back({r.date, r.time, r.archive.str(), r.size, r.result.str()});
    });
  if (code != storage::kNoError) {
    error_ = failure("cannot read", s.file(), code);
    return false;
  }
  return true;
}

}  // namespace tarnuvo::backup
