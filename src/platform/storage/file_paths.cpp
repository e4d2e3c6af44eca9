#include "platform/storage/file_paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/storage/isam.h"

namespace tarnuvo::storage::paths {

int errno_code(int e) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    default:
      return kDriverError;
  }
}

int absolute(const std::string& path, std::string& out, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return kFileNotFound;
  }
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = path + " names a folder";
    return kDriverError;
  }
  std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  struct stat st {};
  if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    int e = errno;
    error = "the folder " + folder + " does not exist";
    return (!real && (e == EACCES || e == EPERM)) ? kAccessDenied : kPathNotFound;
  }
  out = real.get();
  if (out.back() != '/') out += '/';
  out += name;
  return kNoError;
}

int must_exist(const std::string& abs, std::string& error) {
  struct stat st {};
  if (::stat(abs.c_str(), &st) != 0) {
    int e = errno;
    error = abs + ": " + std::strerror(e);
    return errno_code(e);
  }
  if (S_ISDIR(st.st_mode)) {
    error = abs + " is a folder, not a data file";
    return kDriverError;
  }
  return kNoError;
}

int remove_if_present(const std::string& file, std::string& error) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return kNoError;
  int e = errno;
  error = "cannot delete " + file + ": " + std::strerror(e);
  int code = errno_code(e);
  return code == kFileNotFound ? kDriverError : code;
}

int remove_journals(const std::string& abs, std::string& error) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    int code = remove_if_present(abs + suffix, error);
    if (code != kNoError) return code;
  }
  return kNoError;
}

}  // namespace tarnuvo::storage::paths
