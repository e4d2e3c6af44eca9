#include "platform/backup/backup_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tarnuvo::backup::detail {
namespace fs = std::filesystem;

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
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

ScratchDir::~ScratchDir() {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool ScratchDir::make(const std::string& parent, std::string& error) {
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

}  // namespace tarnuvo::backup::detail
