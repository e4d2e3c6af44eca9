#include "platform/backup/backup_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "platform/backup/zip_archive.h"
#include "platform/core/datetime.h"
#include "platform/core/own_folder.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBackupPrefix = "Backup";
constexpr const char* kBeforeRestorePrefix = "BeforeRestore";
constexpr const char* kRestoringSuffix = ".restoring";
// The lock file of the conversion's temporary copy of a data file ("<name>$tmp.isam").
constexpr const char* kConversionCopyLock = "$tmp.isam.lck";

// "YYYYMMDD_HHMMSS" of the program's clock.
std::string stamp_now() {
  Ymd d = ymd_of(today());
  Hms t = hms_of(clock_time());
  char b[32];
  std::snprintf(b, sizeof b, "%04d%02d%02d_%02d%02d%02d", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  return b;
}

std::string today_stamp() { return stamp_now().substr(0, 8); }

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An archive name taken apart: "<prefix>_<YYYYMMDD>_<HHMMSS>[_<n>].zip".
struct NameParts {
  std::string prefix, stamp;  // stamp "YYYYMMDD_HHMMSS", empty when the name has none
  int n = 1;
};

NameParts parse_name(const std::string& name) {
  NameParts p;
  std::string stem = name.substr(0, name.size() - 4);  // without ".zip"
  size_t first = stem.find('_');
  if (first == std::string::npos) {
    p.prefix = stem;
    return p;
  }
  p.prefix = stem.substr(0, first);
  std::string rest = stem.substr(first + 1);
  if (rest.size() < 15 || rest[8] != '_' || !all_digits(rest.substr(0, 8)) ||
      !all_digits(rest.substr(9, 6)))
    return p;
  if (rest.size() > 15) {
    if (rest[15] != '_' || !all_digits(rest.substr(16)) || rest.size() > 22) return p;
    p.n = std::stoi(rest.substr(16));
  }
  p.stamp = rest.substr(0, 15);
  return p;
}

bool is_plain_name(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

bool is_archive_name(const std::string& name) {
  return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".zip") == 0;
}

bool sync_path(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string data_file(const std::string& physical_name) { return "./" + physical_name + ".isam"; }

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A scratch folder removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir() = default;
  ~ScratchDir() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool make(const std::string& parent, std::string& error) {
    // Locked while in use, so that a clean-up by another process leaves it alone. Another
    // program's clean-up may take the folder between its making and our lock (it removes what
    // it holds locked): then it is gone or held, and another name is made.
    for (int tries = 0; tries < 100; ++tries) {
      std::string templ = parent + "/.work-XXXXXX";
      if (!::mkdtemp(templ.data())) {
        error = "cannot write in the folder " + parent + ": " + std::strerror(errno);
        return false;
      }
      const int fd = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
          st.st_nlink > 0) {
        path_ = templ;
        fd_ = fd;
        return true;
      }
      if (fd >= 0) ::close(fd);
    }
    error = "cannot keep a scratch folder in " + parent + ": other programs remove them";
    return false;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Removes `path` (a scratch folder or an unfinished archive) when nobody holds a lock on it: then
// it is what a crash left. The lock is held through the removal, so that a program making it
// just now either finds it held or finds it gone, never loses it after locking it. A symbolic
// link is never followed (nor counted as litter).
bool remove_unheld(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  std::error_code ec;
  const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && fs::remove_all(path, ec) > 0 && !ec;
  ::close(fd);
  return removed;
}

// Removes the regular file `path` unless a live process holds it, holding it meanwhile (so that
// nobody takes it between the look and the removal); `empty_only`: only when it holds nothing.
// Never through a link.
bool remove_unheld_file(const std::string& path, bool empty_only) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       (!empty_only || st.st_size == 0) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A super-journal SQLite left beside a data file ("<file>-mj<hex>") is stale when none of the
// journals it names is there any more: nothing can need it then. (While one is there, the
// transaction it belongs to may still be rolled back through it, so it stays.)
bool stale_super_journal(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
    text.append(chunk, n);
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    std::string child = text.substr(start, end - start);
    std::error_code ec;
    if (!child.empty() && fs::exists(child, ec)) return false;
    start = end + 1;
  }
  return true;
}

// A file removed when the object goes, unless kept.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  void keep() { path_.clear(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// At most `few` names, then how many more.
std::string some_of(const std::vector<std::string>& items, size_t few = 3) {
  std::vector<std::string> shown(items.begin(), items.begin() + std::min(few, items.size()));
  std::string out = join(shown);
  if (items.size() > few) out += " and " + std::to_string(items.size() - few) + " more";
  return out;
}

uint64_t free_bytes(const std::string& folder) {
  if (g_free_space) return g_free_space(folder);
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// What a restore under way records before its first rename: the archive restored (for the
// message), the archive of the files it replaces, the scratch folder the new files come from, and
// each file moved (its physical name, and whether it existed before).
struct Journal {
  std::string archive, before, scratch;
  struct Move {
    std::string name;
    bool existed = true;
    // The new file (a rename keeps it): moved when the data file is it, still to move when the
    // scratch file is, lost when neither is.
    dev_t dev = 0;
    ino_t ino = 0;
  };
  std::vector<Move> moves;
};

std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = '?';
  return s;
}

// The journal's lines but its last, as written.
std::string journal_lines(const Journal& j) {
  std::string text = "archive\t" + one_line(j.archive) + "\nbefore\t" + one_line(j.before) +
                     "\nscratch\t" + one_line(j.scratch) + "\n";
  for (const auto& m : j.moves)
    text += "move\t" + one_line(m.name) + "\t" + (m.existed ? "1" : "0") + "\t" +
            std::to_string(m.dev) + "\t" + std::to_string(m.ino) + "\n";
  return text;
}

// Written whole or not at all (a flushed temporary file renamed into place; the temporary file
// stays locked while it is written, so that a clean-up leaves it alone).
bool write_journal(const Journal& j, std::string& error) {
  std::string text = journal_lines(j);
  text += journal_end_line(text);
  std::string temp = std::string("./") + kRestoreJournal + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot write ") + kRestoreJournal + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  ok = ok && ::rename(temp.c_str(), kRestoreJournal) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    error = std::string("cannot write ") + kRestoreJournal + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return sync_path(".", true);
}

void remove_journal() {
  ::unlink(kRestoreJournal);
  sync_path(".", true);
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> parts;
  for (size_t p = 0;;) {
    size_t tab = line.find('\t', p);
    parts.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
    if (tab == std::string::npos) return parts;
    p = tab + 1;
  }
}

// `head` and the six characters mkstemp and mkdtemp put in a name of their making.
bool is_temp_name(const std::string& name, const std::string& head) {
  return name.size() == head.size() + 6 && starts_with(name, head) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c); });
}

// The journal's temporary file.
bool is_journal_temp_name(const std::string& name) {
  return is_temp_name(name, std::string(kRestoreJournal) + ".");
}

// A scratch folder of the program's own making.
bool is_scratch_name(const std::string& path) {
  return is_temp_name(path, BackupManager::Folder() + "/.work-");
}

// What is in the data folder's journal. Refused: there is one, but it is cut short, damaged or
// names something outside what a restore of this program touches; nothing may be done by it.
enum class JournalState { None, Valid, Refused };

JournalState read_journal(Journal& j, const std::vector<std::string>& registered,
                          std::string& why) {
  struct stat st {};
  if (::lstat(kRestoreJournal, &st) != 0) return JournalState::None;
  auto refuse = [&](const std::string& reason) {
    why = reason;
    return JournalState::Refused;
  };
  int fd = ::open(kRestoreJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("it cannot be read (" + std::string(std::strerror(errno)) + ")");
  std::string text;
  bool read_ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
    text.resize(static_cast<size_t>(st.st_size));
    read_ok = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  if (!read_ok) return refuse("it is not a file of this program");

  // The last line closes it: the number of moves and the checksum of the lines above.
  const std::string damaged = "it is cut short or damaged";
  if (text.empty() || text.back() != '\n') return refuse(damaged + " (no end line)");
  const size_t last = text.rfind('\n', text.size() - 2);
  const size_t body = last == std::string::npos ? 0 : last + 1;
  if (text.compare(body, std::string::npos, journal_end_line(text.substr(0, body))) != 0)
    return refuse(damaged + (starts_with(std::string_view(text).substr(body), "end\t")
                                 ? " (its checksum does not match)"
                                 : " (no end line)"));

  std::vector<std::vector<std::string>> lines;
  for (size_t start = 0; start < body;) {
    size_t end = text.find('\n', start);
    lines.push_back(split_tabs(text.substr(start, end - start)));
    start = end + 1;
  }
  auto field = [&](size_t i, const char* name) -> const std::string* {
    return i < lines.size() && lines[i].size() == 2 && lines[i][0] == name ? &lines[i][1]
                                                                           : nullptr;
  };
  const std::string* archive = field(0, "archive");
  const std::string* before = field(1, "before");
  const std::string* scratch = field(2, "scratch");
  if (!archive || !before || !scratch || lines.size() < 4) return refuse(damaged);
  j.archive = *archive;
  j.before = *before;
  j.scratch = *scratch;
  if (!is_scratch_name(j.scratch))
    return refuse("its scratch folder " + j.scratch + " is not one of this program's (" +
                  BackupManager::Folder() + "/.work-...)");
  if (!is_archive_name(j.before) || !is_plain_name(j.before))
    return refuse("its archive of the replaced files " + j.before + " is not an archive of the " +
                  BackupManager::Folder() + " folder");
  for (size_t i = 3; i < lines.size(); ++i) {
    const auto& parts = lines[i];
    if (parts.size() != 5 || parts[0] != "move" || (parts[2] != "0" && parts[2] != "1") ||
        !all_digits(parts[3]) || !all_digits(parts[4]))
      return refuse(damaged);
    const std::string& name = parts[1];
    if (std::find(registered.begin(), registered.end(), name) == registered.end())
      return refuse("it names " + name + ", which is not one of the program's data files");
    if (std::any_of(j.moves.begin(), j.moves.end(),
                    [&](const Journal::Move& m) { return m.name == name; }))
      return refuse("it names " + name + " twice");
    j.moves.push_back({name, parts[2] == "1",
                       static_cast<dev_t>(std::strtoull(parts[3].c_str(), nullptr, 10)),
                       static_cast<ino_t>(std::strtoull(parts[4].c_str(), nullptr, 10))});
  }
  // Its folders are real folders here, not links to elsewhere.
  for (const std::string& folder : {BackupManager::Folder(), j.scratch}) {
    if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return refuse("the folder " + folder + " is not a folder of this program (a link?)");
  }
  return JournalState::Valid;
}

}  // namespace

void (*g_restore_step_hook)(size_t i, size_t n) = nullptr;
uint64_t (*g_free_space)(const std::string& folder) = nullptr;

std::string journal_end_line(std::string_view lines) {
  // FNV-1a: catches a journal cut short or changed by accident, which is all it is for.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : lines) hash = (hash ^ c) * 1099511628211ull;
  size_t moves = 0;
  for (size_t at = 0; (at = lines.find("move\t", at)) != std::string_view::npos; at += 5)
    if (at == 0 || lines[at - 1] == '\n') ++moves;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "end\t" + std::to_string(moves) + "\t" + hex + "\n";
}

std::vector<std::string> BackupManager::registered_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& f : files_) names.push_back(f.physical_name);
  return names;
}

// --- Set-up ------------------------------------------------------------------------------------

void BackupManager::AddFile(std::string physical_name, std::vector<storage::FileDef> layouts) {
  std::lock_guard lock(mutex_);
  files_.push_back({std::move(physical_name), std::move(layouts), {}});
}

void BackupManager::AddKey(std::string key_name, int key_number) {
  std::lock_guard lock(mutex_);
  if (!files_.empty()) files_.back().keys.emplace_back(std::move(key_name), key_number);
}

bool BackupManager::Init(std::string settings_file) {
  std::replace(settings_file.begin(), settings_file.end(), '\\', '/');
  Store store(settings_file);
  Settings settings;
  std::vector<RegisteredKey> keys;
  {
    std::lock_guard lock(mutex_);
    for (const auto& f : files_)
      for (const auto& [name, number] : f.keys) keys.push_back({f.physical_name, name, number});
  }
  bool ok = store.load(settings) && store.save_keys(keys);
  if (!ok) std::fprintf(stderr, "backup: %s\n", store.error().c_str());
  RemoveLitter();
  std::lock_guard lock(mutex_);
  store_ = store;
  settings_ = settings;
  return ok;
}

void BackupManager::SetTitle(std::string title) {
  std::lock_guard lock(mutex_);
  title_ = std::move(title);
}

void BackupManager::SetHeader(std::string header) {
  std::lock_guard lock(mutex_);
  header_ = std::move(header);
}

void BackupManager::SetChangedFlag(std::atomic<uint8_t>* flag) {
  std::lock_guard lock(mutex_);
  changed_ = flag;
  if (changed_) changed_->store(0);
}

void BackupManager::SetOpenWindowCounter(std::function<int()> counter) {
  std::lock_guard lock(mutex_);
  open_windows_ = std::move(counter);
}

Settings BackupManager::GetSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void BackupManager::SetSettings(const Settings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  if (settings_.keep < 1) settings_.keep = 1;
}

bool BackupManager::SaveSettings() {
  Store store;
  Settings settings;
  {
    std::lock_guard lock(mutex_);
    store = store_;
    settings = settings_;
  }
  if (!store.configured()) return false;
  if (store.save(settings)) return true;
  std::fprintf(stderr, "backup: %s\n", store.error().c_str());
  return false;
}

// --- Archives ------------------------------------------------------------------------------

std::vector<ArchiveInfo> BackupManager::Archives() const {
  struct Found {
    NameParts parts;
    ArchiveInfo info;
  };
  std::vector<Found> found;
  std::error_code ec;
  std::string error;
  if (!own_folder("", Folder(), false, error)) return {};
  for (fs::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code ec2;
    if (!is_archive_name(name) || !it->is_regular_file(ec2)) continue;
    Found f;
    f.parts = parse_name(name);
    f.info.name = name;
    f.info.size = it->file_size(ec2);
    if (ec2) f.info.size = 0;
    if (!f.parts.stamp.empty()) {
      const std::string& s = f.parts.stamp;
      f.info.date = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
      f.info.time = s.substr(9, 2) + ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
    }
    found.push_back(std::move(f));
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.parts.stamp, a.parts.n, a.info.name) >
           std::tie(b.parts.stamp, b.parts.n, b.info.name);
  });
  std::vector<ArchiveInfo> out;
  for (auto& f : found) out.push_back(std::move(f.info));
  return out;
}

std::vector<LogLine> BackupManager::Log() const {
  Store store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  std::vector<LogLine> lines;
  if (store.configured()) store.read_log(lines);
  return lines;
}

int BackupManager::RemoveLitter() {
  int removed = 0;
  // The scratch folder of an interrupted restore stays until the restore is finished; while a
  // journal is there that cannot be trusted, every scratch folder stays for the user to look at.
  Journal journal;
  std::string why;
  const JournalState state = read_journal(journal, registered_names(), why);
  const std::string pending =
      state == JournalState::Valid ? fs::path(journal.scratch).filename().string() : std::string();
  std::error_code ec;
  auto remove = [&](const fs::path& p) {
    std::error_code e;
    if (fs::remove_all(p, e) > 0 && !e) ++removed;
  };
  // Never in a Backup folder that is a link to elsewhere.
  const std::string backup_folder = own_folder("", Folder(), false, why) ? Folder() : "";
  for (fs::directory_iterator it(backup_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string path = it->path().string();
    if (starts_with(name, ".work-") && name != pending && state != JournalState::Refused &&
        remove_unheld(path, true))
      ++removed;
    if (starts_with(name, ".") && ends_with(name, ".zip.part") && remove_unheld(path, false))
      ++removed;
  }
  ec.clear();
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    if (ends_with(name, std::string(".isam") + kRestoringSuffix) && remove_unheld(name, false))
      ++removed;
    else if (name.find(".isam-mj") != std::string::npos && stale_super_journal(name))
      remove(name);
    // The journal's temporary file, left by a kill before its rename.
    else if (is_journal_temp_name(name) && remove_unheld_file(name, false))
      ++removed;
    // The lock file of the conversion's temporary copy, left by a kill during its swap.
    else if (ends_with(name, kConversionCopyLock) &&
             !fs::exists(fs::symlink_status(name.substr(0, name.size() - 4), e)) &&
             remove_unheld_file(name, true))
      ++removed;
  }
  return removed;
}

void BackupManager::prune() {
  RemoveLitter();
  int keep = GetSettings().keep;
  std::vector<ArchiveInfo> archives = Archives();  // newest first
  int kept = 0;
  for (const auto& a : archives) {
    if (parse_name(a.name).prefix != kBackupPrefix) continue;
    if (++kept <= keep) continue;
    std::error_code ec;
    fs::remove(Folder() + "/" + a.name, ec);
  }
}

Outcome BackupManager::write_archive(const std::string& prefix,
                                     const std::vector<std::string>& files,
                                     std::vector<std::string>& missing) {
  Outcome out;
  std::error_code ec;
  if (!own_folder("", Folder(), true, out.text)) return out;
  // The name of this second, numbered when taken. Another program may back up in the same
  // second: a name is ours once its part file is created here (exclusively), and the archive
  // takes its name with a link, which never replaces another's.
  const std::string base = prefix + "_" + stamp_now();
  auto nth = [&](int n) { return n == 1 ? base + ".zip" : base + "_" + std::to_string(n) + ".zip"; };
  // (Names are looked at without following a symbolic link: one in the way is skipped.)
  auto taken_name = [&](const std::string& path) {
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  };
  zip::Writer writer;
  // Another program's clean-up takes an unlocked part file for litter: ours stays locked until it
  // has its final name (the part file itself goes afterwards, with `part`).
  struct Held {
    int fd = -1;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  } held;
  std::unique_ptr<TempFile> part;
  int n = 1, retries = 0;
  for (std::string name;; ++n) {
    name = nth(n);
    const std::string part_path = Folder() + "/." + name + ".part";
    if (taken_name(Folder() + "/" + name) || taken_name(part_path)) continue;
    if (writer.create(part_path)) {
      part = std::make_unique<TempFile>(part_path);
      held.fd = writer.lock_holder();
      break;
    }
    // A part file another program's clean-up took between its making and its lock is gone
    // again: the same name is tried anew.
    if (!taken_name(part_path) && ++retries <= 100) {
      --n;
      continue;
    }
    if (!taken_name(part_path) || n > 10000) {
      out.text = writer.error();
      return out;
    }
  }
  out.archive = nth(n);

  ScratchDir scratch;
  if (!scratch.make(Folder(), out.text)) return out;

  // Snapshots first: each copy is one read transaction on its file.
  std::vector<std::string> taken;
  std::vector<time_t> modified;
  for (const auto& f : files) {
    struct stat st {};
    if (::stat(data_file(f).c_str(), &st) != 0) {
      missing.push_back(f);
      continue;
    }
    modified.push_back(st.st_mtime);
    int code = storage::File::copy_file(data_file(f), scratch.path() + "/" + f + ".isam");
    if (code != storage::kNoError) {
      out.text = "cannot copy the data file " + f + " (error " + std::to_string(code) + ")";
      return out;
    }
    taken.push_back(f);
  }

  std::string header;
  {
    std::lock_guard lock(mutex_);
    header = header_;
  }
  bool ok = true;
  for (size_t i = 0; ok && i < taken.size(); ++i)
    ok = writer.add_file(taken[i] + ".isam", scratch.path() + "/" + taken[i] + ".isam",
                         modified[i]);
  if (ok) ok = writer.close(header);
  if (!ok) {
    out.text = writer.error();
    return out;
  }
  if (!sync_path(part->path(), false)) {
    out.text = "cannot write " + out.archive + ": " + std::strerror(errno);
    return out;
  }
  for (; ::link(part->path().c_str(), (Folder() + "/" + nth(n)).c_str()) != 0; ++n) {
    if (errno != EEXIST) {
      out.text = "cannot write " + nth(n) + ": " + std::strerror(errno);
      return out;
    }
  }
  out.archive = nth(n);  // the part file goes with `part`
  sync_path(Folder(), true);
  out.ok = true;
  out.text = std::to_string(taken.size()) + (taken.size() == 1 ? " file" : " files");
  return out;
}

void BackupManager::log(const Outcome& outcome, double size) {
  Store store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  if (!store.configured()) return;
  LogLine line{today(), clock_time(), outcome.archive, size, outcome.text};
  if (!store.append(line)) std::fprintf(stderr, "backup: %s\n", store.error().c_str());
}

void BackupManager::tell(const Outcome& outcome, bool success_too) {
  if (outcome.ok && !success_too) {
    // A backup that went well says so in the frame's status line, not in a box to close.
    if (!outcome.skipped && !outcome.text.empty())
      ui::show_status(outcome.said.empty() ? outcome.text : outcome.said);
    return;
  }
  std::string title;
  {
    std::lock_guard lock(mutex_);
    title = title_;
  }
  ui::message(outcome.text, title, outcome.ok ? data::Icon::Information : data::Icon::Exclamation);
}

Outcome BackupManager::run_backup(const char* occasion) {
  Outcome out;
  {
    std::lock_guard work(work_);
    std::vector<std::string> files;
    std::atomic<uint8_t>* changed = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (const auto& f : files_) files.push_back(f.physical_name);
      changed = changed_;
    }
    RemoveLitter();
    // Cleared first, so that a write made while the backup runs marks the data changed again.
    uint8_t was = changed ? changed->exchange(0) : 0;
    std::vector<std::string> missing;
    out = write_archive(kBackupPrefix, files, missing);
    std::string what = std::string("Backup ") + occasion;
    if (out.ok) {
      out.text = what + ": " + out.archive + ", " + out.text;
      if (!missing.empty()) {
        // The log names the data files; the user is told how many, in words of their own.
        out.said = out.text + "; " +
                   (missing.size() == 1 ? std::string("1 file that does not exist yet was")
                                        : std::to_string(missing.size()) +
                                              " files that do not exist yet were") +
                   " skipped";
        out.text += "; missing, skipped: " + join(missing);
      }
      prune();
    } else {
      if (was && changed) changed->store(1);
      out.text = what + " failed: " + out.text;
      out.archive.clear();
    }
    std::error_code ec;
    double size = 0;
    if (out.ok) size = static_cast<double>(fs::file_size(Folder() + "/" + out.archive, ec));
    log(out, ec ? 0 : size);
  }
  tell(out, false);
  if (out.ok) refresh_managers();
  return out;
}

void BackupManager::refresh_managers() {
  std::vector<int> threads;
  {
    std::lock_guard lock(mutex_);
    threads = manager_threads_;
  }
  const int me = ui::thread_number();
  for (int thread : threads) {
    if (thread != me) ui::post_to_thread(thread, ui::Event{ui::EventCode::GainFocus});
  }
}

bool BackupManager::BackupDueAtStart() {
  switch (GetSettings().at_start) {
    case StartMode::Off:
      return false;
    case StartMode::Always:
      return true;
    case StartMode::Daily: {
      std::string today = today_stamp();
      for (const auto& a : Archives()) {
        NameParts p = parse_name(a.name);
        if (p.prefix == kBackupPrefix && p.stamp.compare(0, 8, today) == 0) return false;
      }
      return true;
    }
  }
  return false;
}

Outcome BackupManager::BackupAtStart() { return run_backup("at start"); }

Outcome BackupManager::BackupNow() { return run_backup("now"); }

Outcome BackupManager::BackupAtEnd() {
  Settings s;
  std::atomic<uint8_t>* changed = nullptr;
  {
    std::lock_guard lock(mutex_);
    s = settings_;
    changed = changed_;
  }
  Outcome skip;
  skip.ok = true;
  skip.skipped = true;
  if (!s.at_end) {
    skip.text = "no backup at end";
    return skip;
  }
  if (s.smart_exit && changed && changed->load() == 0) {
    skip.text = "no backup at end: nothing changed";
    return skip;
  }
  return run_backup("at end");
}

// --- Restore -----------------------------------------------------------------------------

Outcome BackupManager::Restore(const std::string& name) {
  Outcome out;
  out.archive = name;
  std::function<int()> counter;
  std::vector<Registered> registered;
  {
    std::lock_guard lock(mutex_);
    counter = open_windows_;
    registered = files_;
  }
  if (counter && counter() > 0) {
    out.skipped = true;
    out.text = kCloseOthers;
    tell(out, true);
    return out;
  }
  {
    std::lock_guard work(work_);
    out = restore(name, registered);
    log(out, 0);
  }
  tell(out, true);
  return out;
}

namespace {

// An archive entry a restore installs: the registered data file it replaces.
struct Chosen {
  std::string name;                              // the file's physical name
  const std::vector<storage::FileDef>* layouts;  // the layouts its copy may have
  uint64_t size, stored;
};

// Why the entries cannot be restored by their sizes as the archive's directory gives them,
// before anything is written (empty when they can): too large, more than the disk holds, or far
// beyond what a data folder of this program holds (a file made to fill the disk).
std::string refuse_sizes(const std::vector<Chosen>& chosen) {
  uint64_t needed = 0;
  for (const Chosen& c : chosen) {
    if (c.size > kMaxRestoreEntryBytes)
      return "the entry " + c.name + ".isam is too large (" + std::to_string(c.size >> 20) +
             " MB; at most " + std::to_string(kMaxRestoreEntryBytes >> 20) + " MB).";
    std::error_code ec;
    uint64_t current = fs::file_size(data_file(c.name), ec);
    needed += c.size + (ec ? 0 : current);  // the restored copy and the saved one
  }
  // The copies are made in the Backup folder and end in the data folder: the less free of their
  // disks counts, and a restore leaves room on it.
  const uint64_t free = std::min(free_bytes(BackupManager::Folder()), free_bytes("."));
  if (needed + kRestoreFreeMargin > free)
    return "the archive's files need " + std::to_string(needed >> 20) + " MB (and " +
           std::to_string(kRestoreFreeMargin >> 20) + " MB kept free) but only " +
           std::to_string(free >> 20) + " MB of the disk are free.";
  uint64_t total = 0;
  for (const Chosen& c : chosen) {
    if (c.size > kRatioCheckedBytes && c.size / std::max<uint64_t>(c.stored, 1) > kMaxRestoreRatio)
      return "the entry " + c.name + ".isam expands " +
             std::to_string(c.size / std::max<uint64_t>(c.stored, 1)) + " times (from " +
             std::to_string(c.stored >> 10) + " KB to " + std::to_string(c.size >> 20) +
             " MB), far beyond what a data file of this program does.";
    total += c.size;
    if (total > kMaxRestoreTotalBytes)
      return "the entries up to " + c.name + ".isam hold " + std::to_string(total >> 20) +
             " MB, more than a data folder of this program (" +
             std::to_string(kMaxRestoreTotalBytes >> 20) + " MB at most).";
  }
  return {};
}

// Extracts every entry into `scratch` and checks it against its file's layouts; answers why one
// cannot be used (empty when all can). `earlier` gets the files whose copy has an earlier layout.
std::string extract_and_check(zip::Reader& reader, const std::vector<Chosen>& chosen,
                              const std::string& scratch, std::vector<std::string>& earlier) {
  std::string error;
  for (const Chosen& c : chosen) {
    const std::string entry = c.name + ".isam";
    const std::string target = scratch + "/" + entry;
    if (!reader.extract(entry, target, c.size)) return reader.error() + ".";
    std::vector<const storage::FileDef*> layouts;
    for (const auto& d : *c.layouts) layouts.push_back(&d);
    int matched = -1;
    int code = storage::File::check_file(target, layouts, error, &matched);
    if (code != storage::kNoError) {
      // The scratch path says nothing to the user: name the entry instead.
      const std::string at = target;
      for (size_t p = error.find(at); p != std::string::npos; p = error.find(at))
        error.replace(p, at.size(), entry);
      return "the entry " + entry + " cannot be used (error " + std::to_string(code) + ": " +
             error + ").";
    }
    if (matched >= 0 && matched + 1 < static_cast<int>(layouts.size())) earlier.push_back(c.name);
  }
  return {};
}

std::string close_windows_using(const std::vector<std::string>& files) {
  return "close every window (here and on other stations) that uses " + join(files) +
         ", then restore again.";
}

// The journal's moves of the restored copies in `scratch` over the data files; answers why not
// (empty when written).
std::string journal_moves(Journal& journal, const std::vector<std::string>& names,
                          const std::vector<std::string>& missing,
                          std::vector<std::pair<std::string, std::string>>& moves) {
  for (const auto& f : names) {
    moves.emplace_back(journal.scratch + "/" + f + ".isam", data_file(f));
    struct stat st {};
    if (::lstat(moves.back().first.c_str(), &st) != 0)
      return "the restored copy of " + f + " is gone.";
    journal.moves.push_back(
        {f, std::find(missing.begin(), missing.end(), f) == missing.end(), st.st_dev, st.st_ino});
  }
  std::string error;
  if (!write_journal(journal, error)) return error + ".";
  return {};
}

// What a restore that replaced `names` says.
std::string restored_text(const std::string& name, const std::vector<std::string>& names,
                          const std::vector<std::string>& earlier,
                          const std::vector<std::string>& ignored, const std::string& kept_in) {
  std::string text = "Restored from " + name + ": " + join(names) + ".";
  if (!earlier.empty())
    text += " " + join(earlier) + " of an earlier layout: converted at the next start.";
  if (!ignored.empty())
    text += " " + std::to_string(ignored.size()) + (ignored.size() == 1 ? " entry" : " entries") +
            " ignored: " + some_of(ignored) + ".";
  text += " The files replaced are kept in " + kept_in + ".";
  return text;
}

}  // namespace

Outcome BackupManager::restore(const std::string& name, const std::vector<Registered>& registered) {
  Outcome r;
  r.archive = name;
  auto failed = [&](const std::string& why) {
    r.text = "Restore failed: " + why + " Nothing was replaced.";
    return r;
  };
  if (name.empty() || !is_plain_name(name) || name[0] == '.')
    return failed(name + " is not an archive of the Backup folder.");
  std::string error;
  if (!own_folder("", Folder(), false, error)) return failed(error + ".");
  zip::Reader reader;
  std::vector<zip::Entry> entries;
  if (!reader.open(Folder() + "/" + name) || !reader.entries(entries))
    return failed(reader.error() + ".");

  // Only entries named exactly as a registered file; the first of a name counts.
  std::vector<Chosen> chosen;
  std::vector<std::string> ignored;
  for (const auto& e : entries) {
    auto it = std::find_if(registered.begin(), registered.end(), [&](const Registered& f) {
      return e.name == f.physical_name + ".isam";
    });
    bool bad = it == registered.end() || !is_plain_name(e.name) ||
               std::any_of(chosen.begin(), chosen.end(),
                           [&](const Chosen& c) { return c.layouts == &it->layouts; });
    if (bad)
      ignored.push_back(e.name);
    else
      chosen.push_back({it->physical_name, &it->layouts, e.size, e.stored});
  }
  if (chosen.empty()) return failed(name + " holds none of the backed-up data files.");
  if (std::string why = refuse_sizes(chosen); !why.empty()) return failed(why);

  // Every file is extracted and checked before any is replaced.
  ScratchDir scratch;
  if (!scratch.make(Folder(), error)) return failed(error + ".");
  std::vector<std::string> earlier;
  if (std::string why = extract_and_check(reader, chosen, scratch.path(), earlier); !why.empty())
    return failed(why);

  // All or nothing: no file may be in use.
  std::vector<std::string> busy;
  for (const Chosen& c : chosen)
    if (storage::File::in_use(data_file(c.name))) busy.push_back(c.name);
  if (!busy.empty()) return failed(close_windows_using(busy));

  std::vector<std::string> names, missing;
  for (const Chosen& c : chosen) names.push_back(c.name);
  Outcome before = write_archive(kBeforeRestorePrefix, names, missing);
  if (!before.ok) return failed("the files in use could not be saved first: " + before.text + ".");

  std::vector<std::pair<std::string, std::string>> moves;
  Journal journal{name, before.archive, scratch.path(), {}};
  if (std::string why = journal_moves(journal, names, missing, moves); !why.empty())
    return failed(why);
  std::vector<std::string> busy_now;
  int code = storage::File::replace_files(moves, busy_now, error, [](size_t i, size_t n) {
    if (g_restore_step_hook) g_restore_step_hook(i, n);
  });
  sync_path(".", true);
  if (code == storage::kNoError || !busy_now.empty()) remove_journal();
  if (code == storage::kAccessDenied && !busy_now.empty()) {
    std::vector<std::string> in_use;
    for (const auto& f : names)
      if (std::find(busy_now.begin(), busy_now.end(), data_file(f)) != busy_now.end())
        in_use.push_back(f);
    return failed(close_windows_using(in_use));
  }
  if (code != storage::kNoError) {
    // Some files may have moved: finished or undone now, as the next start would.
    Outcome settled = settle_restore();
    r.text = "Restore from " + name + " stopped (" + error + "). " + settled.text;
    return r;
  }
  r.ok = true;
  r.text = restored_text(name, names, earlier, ignored, before.archive);
  return r;
}

Outcome BackupManager::FinishRestore() {
  Outcome out;
  {
    std::lock_guard work(work_);
    out = settle_restore();
  }
  if (out.skipped) return out;
  std::fprintf(stderr, "backup: %s\n", out.text.c_str());
  log(out, 0);
  tell(out, true);
  return out;
}

Outcome BackupManager::settle_restore() {
  Outcome out;
  Journal j;
  std::string why;
  switch (read_journal(j, registered_names(), why)) {
    case JournalState::None:
      out.skipped = true;
      return out;
    case JournalState::Refused:
      out.text = std::string("The data folder holds a restore journal (") + kRestoreJournal +
                 ") that cannot be trusted: " + why +
                 ". Nothing was moved or deleted; the files are left as they are for you to "
                 "look at.";
      return out;
    case JournalState::Valid:
      break;
  }
  out.archive = j.archive;
  std::vector<std::string> names;
  for (const auto& m : j.moves) names.push_back(m.name);
  const std::string what = "The restore from " + j.archive + " was interrupted";
  auto scratch_file = [&](const Journal::Move& m) { return j.scratch + "/" + m.name + ".isam"; };
  auto is_new_file = [](const std::string& p, const Journal::Move& m) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m.dev &&
           st.st_ino == m.ino;
  };
  std::string error;
  auto busy_text = [&](const std::vector<std::string>& busy) {
    std::vector<std::string> in_use;
    for (const auto& m : j.moves)
      if (std::find(busy.begin(), busy.end(), data_file(m.name)) != busy.end())
        in_use.push_back(m.name);
    return what + " and cannot be settled while " + join(in_use) +
           " are in use: close every window (here and on other stations) that uses them, then "
           "start again.";
  };

  // Done either way: the journal and the scratch folder go.
  auto settled = [&](const std::string& how) {
    remove_journal();
    std::error_code ec;
    fs::remove_all(j.scratch, ec);
    out.ok = true;
    out.text = what + how;
    return out;
  };

  // Finished when every file is either moved (the data file is the new file) or still there to
  // move (the scratch file is).
  std::vector<std::pair<std::string, std::string>> moves;
  bool finishable = true;
  for (const auto& m : j.moves) {
    if (is_new_file(data_file(m.name), m)) continue;
    finishable = finishable && is_new_file(scratch_file(m), m);
    moves.emplace_back(scratch_file(m), data_file(m.name));
  }
  if (finishable) {
    std::vector<std::string> busy;
    int code = storage::File::replace_files(moves, busy, error);
    sync_path(".", true);
    if (code == storage::kNoError)
      return settled("; it has been finished: " + join(names) + " are restored.");
    if (!busy.empty()) {
      out.text = busy_text(busy);
      return out;
    }
  }

  // Otherwise undone: every file back as the archive of the replaced files holds it, and the
  // files that were not there before removed again.
  zip::Reader reader;
  ScratchDir undo;
  moves.clear();
  bool ok = reader.open(Folder() + "/" + j.before) && undo.make(Folder(), error);
  if (!ok && error.empty()) error = reader.error();
  for (const auto& m : j.moves) {
    if (!ok || !m.existed) continue;
    const std::string target = undo.path() + "/" + m.name + ".isam";
    ok = reader.extract(m.name + ".isam", target, kMaxRestoreEntryBytes);
    if (!ok) error = reader.error();
    moves.emplace_back(target, data_file(m.name));
  }
  if (ok) {
    std::vector<std::string> busy;
    for (const auto& m : j.moves)
      if (!m.existed && storage::File::in_use(data_file(m.name))) busy.push_back(data_file(m.name));
    int code = busy.empty() ? storage::File::replace_files(moves, busy, error)
                            : storage::kAccessDenied;
    for (const auto& m : j.moves) {
      if (code != storage::kNoError || m.existed) continue;
      std::error_code ec;
      if (fs::exists(data_file(m.name), ec)) code = storage::File::remove_file(data_file(m.name));
      if (code != storage::kNoError) error = "cannot remove " + m.name;
    }
    sync_path(".", true);
    if (code == storage::kNoError) {
      return settled(" and could not be finished; it has been undone: " + join(names) +
                     " are as they were before it.");
    }
    if (!busy.empty()) {
      out.text = busy_text(busy);
      return out;
    }
  }
  out.text = what + " and can be neither finished nor undone (" + error +
             "). The files it replaced are kept in " + j.before + ".";
  return out;
}

}  // namespace tarnuvo::backup
