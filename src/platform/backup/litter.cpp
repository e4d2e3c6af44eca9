// The clean-up of what crashed backups and restores left behind (backup_manager.h says what).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/backup/backup_files.h"
#include "platform/backup/backup_manager.h"
#include "platform/backup/restore_journal.h"
#include "platform/core/own_folder.h"

namespace tarnuvo::backup {
namespace fs = std::filesystem;
using detail::is_journal_temp_name;
using detail::Journal;
using detail::JournalState;
using detail::read_journal;
using detail::starts_with;
namespace {

constexpr const char* kRestoringSuffix = ".restoring";
// The lock file of the conversion's temporary copy of a data file ("<name>$tmp.isam").
constexpr const char* kConversionCopyLock = "$tmp.isam.lck";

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

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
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

}  // namespace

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

}  // namespace tarnuvo::backup
