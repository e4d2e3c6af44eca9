// The exclusive-open lock: a file "<data file>.lck" beside the data file, locked with flock().
//
// Shared and read-only opens hold a shared lock, exclusive opens and whole-file operations an
// exclusive one; a conflict is answered at once unless the caller asks to wait. The lock file is
// never reached through a symbolic link (one in its place is refused). flock() locks belong to an
// open file description, so two opens in one process conflict just as two processes do.
// Internal to the storage engine.
#pragma once

#include <string>

namespace tarnuvo::storage {

class LockFile {
 public:
  enum class Mode { Shared, Exclusive };

  LockFile() = default;
  ~LockFile() { release(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // kNoError when held; kAccessDenied when another holds it in a conflicting mode (or the lock
  // file cannot be made and `mode` is Exclusive); error says why. A Shared lock in a folder where
  // no lock file can be made is granted without a file (nobody else can lock there either).
  // `wait_ms` > 0 waits that long for a conflicting holder to let go.
  int acquire(const std::string& path, Mode mode, std::string& error, int wait_ms = 0);
  // Deletes the lock file while still holding it (for a data file that is removed or renamed).
  void unlink_and_release();
  void release();
  bool held() const { return fd_ >= 0 || unlocked_grant_; }
  // Whether the last acquire failed because another holds the lock (not for another reason).
  bool contended() const { return contended_; }

  // Turns among stations waiting to write the file, kept apart from the open lock (a byte-range
  // lock of the same lock file): one that waits says so while it waits; one about to write lets
  // a station that says so go first, so a station writing record after record cannot keep
  // another out. Nothing happens where no lock file could be made.
  void say_waiting(bool waiting);
  bool others_waiting() const;

 private:
  int fd_ = -1;
  bool unlocked_grant_ = false;
  bool contended_ = false;
  std::string path_;
};

}  // namespace tarnuvo::storage
