/*
 * Maps a data file's paths and errno values to the engine's error codes, and handles the files on
 * disk. absolute() makes the folder canonical but keeps the name. probe() and must_exist() judge
 * what lies at a path, and link_new_file() writes a whole file and names it only if that name is
 * free. The remove helpers count a missing file as done. Every function reports errors through
 * errno_code() and fills `error` with the path and reason.
 */
#include "platform/storage/file_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/storage/isam.h"

namespace tarnuvo::storage::paths {

int errno_code(int e) {
  // Any value not listed, such as ENOSPC, maps to kDriverError.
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
  // Examples: "data/a.dat" splits into folder "data" and name "a.dat"; "/a.dat" into "/" and
  // "a.dat"; "a.dat" into "." and "a.dat". A trailing slash leaves the name empty, which is an
  // error.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = path + " names a folder";
    return kDriverError;
  }
  // Only the folder goes through realpath(), so the file itself need not exist, and a final name
  // that is a symbolic link is kept as given.
  std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  struct stat st {};
  if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    int e = errno;
    // errno is examined only when realpath() failed. Otherwise the folder resolved but stat()
    // failed or it is not a folder.
    if (!real && (e == EACCES || e == EPERM)) {
      // A folder on the way that this user may not pass: the folder is there, the file unreached.
      error = "cannot reach " + path + ": " + std::strerror(e);
      return kAccessDenied;
    }
    error = "the folder " + folder + " does not exist";
    return kPathNotFound;
  }
  out = real.get();
  // A real path of "/" already ends in a slash, so none is added.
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
  // stat() follows symbolic links, so a link to a folder counts as a folder here.
  if (S_ISDIR(st.st_mode)) {
    error = abs + " is a folder, not a data file";
    return kDriverError;
  }
  return kNoError;
}

int probe(const std::string& abs, std::string& error) {
  // O_NONBLOCK: a pipe put in the data file's place must not hang the open.
  int fd = ::open(abs.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      error = abs + " does not exist";
      return kFileNotFound;
    }
    error = "cannot read " + abs + ": " + std::strerror(e);
    return e == EISDIR ? kDriverError : errno_code(e);
  }
  struct stat st {};
  int rc = ::fstat(fd, &st);
  // errno is saved before close() can change it.
  int e = errno;
  ::close(fd);
  if (rc != 0) {
    error = "cannot read " + abs + ": " + std::strerror(e);
    return kDriverError;
  }
  if (!S_ISREG(st.st_mode)) {
    error = abs + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file") +
            ", not a data file";
    return kDriverError;
  }
  // A zero-length file is reported like a missing one, since it may be created over.
  if (st.st_size == 0) {
    error = abs + " is empty";
    return kFileNotFound;
  }
  return kNoError;
}

namespace {

bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A write cut short by a signal is tried again; a partial write moves on past the bytes
    // written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data reaches the disk before the file is given its name.
  return ::fsync(fd) == 0;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder makes the new name durable; failures are ignored.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int link_new_file(const std::string& abs, const std::string& bytes, std::string& error) {
  const size_t slash = abs.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : abs.substr(0, slash);
  auto failed = [&](int e) {
    error = "cannot write " + abs + ": " + std::strerror(e);
    // A missing file here means the write itself failed, so kFileNotFound is never answered by a
    // write.
    return errno_code(e) == kFileNotFound ? kDriverError : errno_code(e);
  };
  // What a link (rc, errno e) answers.
  auto linked = [&](int rc, int e) -> int {
    if (rc == 0) {
      sync_folder(folder);
      return kNoError;
    }
    if (e == EEXIST) {
      error = abs + " exists already";
      return kFileExists;
    }
    return failed(e);
  };
  // A file without a name first: a crash leaves nothing. Where the file system cannot do that
  // (or /proc is missing), a hidden temporary name in the same folder.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (!write_all(fd, bytes)) {
      int e = errno;
      ::close(fd);
      return failed(e);
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // linkat() with AT_SYMLINK_FOLLOW names the unnamed file through /proc. It fails with EEXIST
    // if the name is taken, so an existing file is never replaced.
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, abs.c_str(), AT_SYMLINK_FOLLOW);
    int e = errno;
    ::close(fd);
    // ENOENT (no /proc), EXDEV and EPERM fall back to the temporary name; any other result is
    // final. A failed O_TMPFILE open falls back too.
    if (rc == 0 || (e != ENOENT && e != EXDEV && e != EPERM)) return linked(rc, e);
  }
  // Example: "/d/a.dat" gets "/d/.a.dat.new-XXXXXX", and mkstemp() replaces the X's.
  std::string temp = folder + "/." + abs.substr(slash + 1) + ".new-XXXXXX";
  fd = ::mkstemp(temp.data());
  if (fd < 0) return failed(errno);
  ::fchmod(fd, 0644);
  bool ok = write_all(fd, bytes);
  int e = errno;
  ::close(fd);
  // link() fails on an existing name rather than replacing it, unlike rename().
  int rc = ok ? ::link(temp.c_str(), abs.c_str()) : -1;
  if (ok) e = errno;
  ::unlink(temp.c_str());
  return linked(rc, e);
}

int remove_if_present(const std::string& file, std::string& error) {
  // A file that is already gone counts as removed.
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return kNoError;
  int e = errno;
  error = "cannot delete " + file + ": " + std::strerror(e);
  int code = errno_code(e);
  return code == kFileNotFound ? kDriverError : code;
}

int remove_journals(const std::string& abs, std::string& error) {
  // The WAL and shared-memory files are deleted as well as the rollback journal; the first failure
  // stops the loop.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    int code = remove_if_present(abs + suffix, error);
    if (code != kNoError) return code;
  }
  return kNoError;
}

}  // namespace tarnuvo::storage::paths
