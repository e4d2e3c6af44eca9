#include "platform/storage/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/storage/isam.h"

namespace tarnuvo::storage {

int LockFile::acquire(const std::string& path, Mode mode, std::string& error, int wait_ms) {
  release();
  contended_ = false;
  const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // The lock file may be deleted and made again by a remove or rename between our open() and
  // flock(); then the lock we got is on a file nobody else sees, so try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
      error = "the lock file " + path + " is a symbolic link";
      return kAccessDenied;
    }
    if (fd < 0) {
      if (mode == Mode::Shared && (errno == EACCES || errno == EROFS)) {
        unlocked_grant_ = true;
        return kNoError;
      }
      error = "cannot make the lock file " + path + ": " + std::strerror(errno);
      return kAccessDenied;
    }
    int locked_rc;
    while ((locked_rc = ::flock(fd, op)) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (locked_rc != 0) {
      int e = errno;
      ::close(fd);
      contended_ = e == EWOULDBLOCK;
      error = e == EWOULDBLOCK ? "the file is in use by another (" + path + ")"
                               : "cannot lock " + path + ": " + std::strerror(e);
      return kAccessDenied;
    }
    struct stat locked {
    }, named{};
    if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return kNoError;
    }
    ::close(fd);
  }
  error = "the lock file " + path + " keeps changing";
  return kAccessDenied;
}

namespace {
constexpr off_t kWaitingByte = 1;  // the open lock is a flock() of the whole file, apart from this

struct flock waiting_lock(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kWaitingByte;
  l.l_len = 1;
  return l;
}
}  // namespace

void LockFile::say_waiting(bool waiting) {
  if (fd_ < 0) return;
  struct flock l = waiting_lock(waiting ? F_RDLCK : F_UNLCK);
  (void)::fcntl(fd_, F_OFD_SETLK, &l);  // a refusal only costs this station its turn
}

bool LockFile::others_waiting() const {
  if (fd_ < 0) return false;
  // Locks of this lock's own descriptor never conflict with it: only other stations' show.
  struct flock l = waiting_lock(F_WRLCK);
  return ::fcntl(fd_, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

void LockFile::unlink_and_release() {
  if (fd_ >= 0) ::unlink(path_.c_str());
  release();
}

void LockFile::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
  fd_ = -1;
  unlocked_grant_ = false;
  path_.clear();
}

}  // namespace tarnuvo::storage
