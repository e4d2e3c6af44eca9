#include "platform/backup/backup_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "platform/backup/backup_files.h"
#include "platform/backup/zip_archive.h"
#include "platform/core/datetime.h"
#include "platform/core/own_folder.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::backup {
namespace fs = std::filesystem;
using detail::all_digits;
using detail::data_file;
using detail::is_archive_name;
using detail::join;
using detail::ScratchDir;
using detail::sync_path;
namespace {

constexpr const char* kBackupPrefix = "Backup";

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

// An archive written into the Backup folder under the name of this second, numbered when taken.
// Another program may back up in the same second: a name is ours once its part file is created
// here (exclusively), and the archive takes its name with a link, which never replaces another's.
class PartArchive {
 public:
  explicit PartArchive(std::string base) : base_(std::move(base)) {}
  PartArchive(const PartArchive&) = delete;
  PartArchive& operator=(const PartArchive&) = delete;
  // The name it has now.
  std::string name() const { return nth(n_); }
  // Creates the part file under the first free name; false with `error`.
  bool create(std::string& error);
  // Adds the copies `taken` of the folder `scratch`, closes the archive with `header` as its
  // comment and syncs it; false with `error`.
  bool write(const std::vector<std::string>& taken, const std::vector<time_t>& modified,
             const std::string& scratch, const std::string& header, std::string& error);
  // Gives the archive its name, the next free one when another program took it meanwhile; false
  // with `error`.
  bool take_name(std::string& error);

 private:
  std::string nth(int n) const {
    return n == 1 ? base_ + ".zip" : base_ + "_" + std::to_string(n) + ".zip";
  }

  std::string base_;
  int n_ = 1;
  zip::Writer writer_;
  // Another program's clean-up takes an unlocked part file for litter: ours stays locked until it
  // has its final name (the part file itself goes afterwards, with `part_`).
  struct Held {
    int fd = -1;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  } held_;
  std::unique_ptr<TempFile> part_;
};

// (Names are looked at without following a symbolic link: one in the way is skipped.)
bool taken_name(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

bool PartArchive::create(std::string& error) {
  const std::string folder = BackupManager::Folder();
  int retries = 0;
  for (std::string name;; ++n_) {
    name = nth(n_);
    const std::string part_path = folder + "/." + name + ".part";
    if (taken_name(folder + "/" + name) || taken_name(part_path)) continue;
    if (writer_.create(part_path)) {
      part_ = std::make_unique<TempFile>(part_path);
      held_.fd = writer_.lock_holder();
      return true;
    }
    // A part file another program's clean-up took between its making and its lock is gone
    // again: the same name is tried anew.
    if (!taken_name(part_path) && ++retries <= 100) {
      --n_;
      continue;
    }
    if (!taken_name(part_path) || n_ > 10000) {
      error = writer_.error();
      return false;
    }
  }
}

bool PartArchive::write(const std::vector<std::string>& taken, const std::vector<time_t>& modified,
                        const std::string& scratch, const std::string& header, std::string& error) {
  bool ok = true;
  for (size_t i = 0; ok && i < taken.size(); ++i)
    ok = writer_.add_file(taken[i] + ".isam", scratch + "/" + taken[i] + ".isam", modified[i]);
  if (ok) ok = writer_.close(header);
  if (!ok) {
    error = writer_.error();
    return false;
  }
  if (!sync_path(part_->path(), false)) {
    error = "cannot write " + name() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool PartArchive::take_name(std::string& error) {
  const std::string folder = BackupManager::Folder();
  for (; ::link(part_->path().c_str(), (folder + "/" + nth(n_)).c_str()) != 0; ++n_) {
    if (errno != EEXIST) {
      error = "cannot write " + nth(n_) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The copies of the data files `files` in the folder `scratch`, each one read transaction on its
// file: those copied in `taken` with their modification times, those not there in `missing`;
// false with `error` when one cannot be copied.
bool take_snapshots(const std::vector<std::string>& files, const std::string& scratch,
                    std::vector<std::string>& taken, std::vector<time_t>& modified,
                    std::vector<std::string>& missing, std::string& error) {
  for (const auto& f : files) {
    struct stat st {};
    if (::stat(data_file(f).c_str(), &st) != 0) {
      missing.push_back(f);
      continue;
    }
    modified.push_back(st.st_mtime);
    int code = storage::File::copy_file(data_file(f), scratch + "/" + f + ".isam");
    if (code != storage::kNoError) {
      error = "cannot copy the data file " + f + " (error " + std::to_string(code) + ")";
      return false;
    }
    taken.push_back(f);
  }
  return true;
}

}  // namespace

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
  if (!own_folder("", Folder(), true, out.text)) return out;
  PartArchive archive(prefix + "_" + stamp_now());
  if (!archive.create(out.text)) return out;
  out.archive = archive.name();

  ScratchDir scratch;
  if (!scratch.make(Folder(), out.text)) return out;

  // Snapshots first: each copy is one read transaction on its file.
  std::vector<std::string> taken;
  std::vector<time_t> modified;
  if (!take_snapshots(files, scratch.path(), taken, modified, missing, out.text)) return out;

  std::string header;
  {
    std::lock_guard lock(mutex_);
    header = header_;
  }
  if (!archive.write(taken, modified, scratch.path(), header, out.text)) return out;
  if (!archive.take_name(out.text)) return out;
  out.archive = archive.name();  // the part file goes with `archive`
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
                   (missing.size() == 1
                        ? std::string("1 file that does not exist yet was")
                        : std::to_string(missing.size()) + " files that do not exist yet were") +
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

}  // namespace tarnuvo::backup
