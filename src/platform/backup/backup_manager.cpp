#include "platform/backup/backup_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "platform/backup/zip_archive.h"
#include "platform/core/datetime.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBackupPrefix = "Backup";
constexpr const char* kBeforeRestorePrefix = "BeforeRestore";
constexpr const char* kRestoringSuffix = ".restoring";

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
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool make(const std::string& parent, std::string& error) {
    std::string templ = parent + "/.work-XXXXXX";
    if (!::mkdtemp(templ.data())) {
      error = "cannot write in the folder " + parent + ": " + std::strerror(errno);
      return false;
    }
    path_ = templ;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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

bool looks_like_data_file(const std::string& path) {
  static const char kMagic[16] = "SQLite format 3";  // with its terminating zero
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

}  // namespace

// --- Set-up ------------------------------------------------------------------------------------

void BackupManager::AddFile(std::string physical_name) {
  std::lock_guard lock(mutex_);
  files_.push_back({std::move(physical_name), {}});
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
  fs::create_directories(Folder(), ec);
  if (ec) {
    out.text = "cannot create the folder " + Folder() + ": " + ec.message();
    return out;
  }
  std::string base = prefix + "_" + stamp_now();
  std::string name = base + ".zip";
  for (int n = 2;
       fs::exists(Folder() + "/" + name, ec) || fs::exists(Folder() + "/." + name + ".part", ec);
       ++n)
    name = base + "_" + std::to_string(n) + ".zip";
  out.archive = name;

  ScratchDir scratch;
  if (!scratch.make(Folder(), out.text)) return out;

  // Snapshots first: each copy is one read transaction on its file.
  std::vector<std::string> taken;
  for (const auto& f : files) {
    if (!fs::exists(data_file(f), ec)) {
      missing.push_back(f);
      continue;
    }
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
  TempFile part(Folder() + "/." + name + ".part");
  zip::Writer writer;
  bool ok = writer.create(part.path());
  for (size_t i = 0; ok && i < taken.size(); ++i)
    ok = writer.add_file(taken[i] + ".isam", scratch.path() + "/" + taken[i] + ".isam");
  if (ok) ok = writer.close(header);
  if (!ok) {
    out.text = writer.error();
    return out;
  }
  if (!sync_path(part.path(), false) ||
      std::rename(part.path().c_str(), (Folder() + "/" + name).c_str()) != 0) {
    out.text = "cannot write " + name + ": " + std::strerror(errno);
    return out;
  }
  part.keep();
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
  if (outcome.ok && !success_too) return;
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
    // Cleared first, so that a write made while the backup runs marks the data changed again.
    uint8_t was = changed ? changed->exchange(0) : 0;
    std::vector<std::string> missing;
    out = write_archive(kBackupPrefix, files, missing);
    std::string what = std::string("Backup ") + occasion;
    if (out.ok) {
      out.text = what + ": " + out.archive + ", " + out.text;
      if (!missing.empty()) out.text += "; missing, skipped: " + join(missing);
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
  return out;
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
  std::vector<std::string> registered;
  {
    std::lock_guard lock(mutex_);
    counter = open_windows_;
    for (const auto& f : files_) registered.push_back(f.physical_name);
  }
  if (counter && counter() > 0) {
    out.skipped = true;
    out.text = kCloseOthers;
    tell(out, true);
    return out;
  }
  {
    std::lock_guard work(work_);
    out = [&] {
      Outcome r;
      r.archive = name;
      if (name.empty() || name.find('/') != std::string::npos ||
          name.find('\\') != std::string::npos || name[0] == '.') {
        r.text = "Restore failed: " + name + " is not an archive of the Backup folder";
        return r;
      }
      zip::Reader reader;
      std::vector<zip::Entry> entries;
      if (!reader.open(Folder() + "/" + name) || !reader.entries(entries)) {
        r.text = "Restore failed: " + reader.error();
        return r;
      }
      // Only entries named exactly as a registered file; the first of a name counts.
      std::vector<std::string> chosen, ignored;
      for (const auto& e : entries) {
        auto it = std::find_if(registered.begin(), registered.end(),
                               [&](const std::string& f) { return e.name == f + ".isam"; });
        bool bad = it == registered.end() || e.name.find('/') != std::string::npos ||
                   e.name.find('\\') != std::string::npos ||
                   std::find(chosen.begin(), chosen.end(), *it) != chosen.end();
        if (bad)
          ignored.push_back(e.name);
        else
          chosen.push_back(*it);
      }
      if (chosen.empty()) {
        r.text = "Restore failed: " + name + " holds none of the backed-up data files";
        return r;
      }

      // Every file is extracted and checked before any is replaced.
      std::vector<std::unique_ptr<TempFile>> temps;
      for (const auto& f : chosen) {
        temps.push_back(std::make_unique<TempFile>(data_file(f) + kRestoringSuffix));
        if (!reader.extract(f + ".isam", temps.back()->path())) {
          r.text = "Restore failed: " + reader.error();
          return r;
        }
        if (!looks_like_data_file(temps.back()->path())) {
          r.text = "Restore failed: the entry " + f + ".isam is not a data file";
          return r;
        }
      }

      std::vector<std::string> missing;
      Outcome before = write_archive(kBeforeRestorePrefix, chosen, missing);
      if (!before.ok) {
        r.text = "Restore failed: the files in use could not be saved first: " + before.text;
        return r;
      }

      std::vector<std::string> restored, failed;
      for (size_t i = 0; i < chosen.size(); ++i) {
        int code = storage::File::rename_file(temps[i]->path(), data_file(chosen[i]));
        if (code == storage::kNoError) {
          temps[i]->keep();
          restored.push_back(chosen[i]);
        } else {
          failed.push_back(chosen[i] + (code == storage::kAccessDenied
                                            ? " (in use)"
                                            : " (error " + std::to_string(code) + ")"));
        }
      }
      sync_path(".", true);
      r.ok = failed.empty();
      r.text = (r.ok ? "Restored from " : "Restore incomplete from ") + name + ": " +
               (restored.empty() ? std::string("nothing") : join(restored)) + ".";
      if (!failed.empty()) r.text += " Not restored: " + join(failed) + ".";
      if (!ignored.empty()) r.text += " Ignored entries: " + join(ignored) + ".";
      r.text += " The files replaced are kept in " + before.archive + ".";
      return r;
    }();
    log(out, 0);
  }
  tell(out, true);
  return out;
}

}  // namespace tarnuvo::backup
