/*
 * Writes each transfer's pieces, in order, to a new file in its own subfolder of the session
 * folder, and keeps the finished file's path for copy_for. A transfer stays in open_ while its
 * pieces arrive. On its exact last piece it moves to whole_. On any break it is closed and its
 * file unlinked. refused_ holds transfers let through unwritten.
 */
#include "app/server/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/client/downloads.h"

namespace tarnuvo::server {
namespace fs = std::filesystem;

Uploads::~Uploads() {
  for (auto& [id, o] : open_) ::close(o.fd);
}

bool Uploads::take(const present::FileChunk& c) {
  if (c.missing || whole_.count(c.transfer)) return false;
  if (refused_.count(c.transfer)) return true;  // its pieces are let pass and dropped
  auto it = open_.find(c.transfer);
  if (it == open_.end()) {
    if (c.offset != 0) return false;
    // total_ counts declared sizes, so with 900 MiB already counted a 200 MiB file makes 1100 MiB,
    // which exceeds 1 GiB and is refused.
    if (folder_.empty() || c.size > kMaxUploadBytes || total_ + c.size > kMaxSessionUploads) {
      // Too large, or no room: the dialog's answer counts as cancelled.
      refused_.insert(c.transfer);
      return true;
    }
    // One folder a dialog, the chosen file's base name made safe inside it.
    const fs::path dir = folder_ / std::to_string(c.transfer);
    if (::mkdir(dir.c_str(), 0700) != 0) return false;
    const fs::path file = dir / client::Downloads::local_name(c.name);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The declared size is counted when the file opens and stays counted even if the transfer
    // later fails.
    total_ += c.size;
    it = open_.emplace(c.transfer, Open{fd, file, c.size, 0}).first;
  }
  Open& o = it->second;
  // Each piece must repeat the declared size and start where the last one ended: with size 100 and
  // 60 written, 50 bytes at offset 60 reach 110 and fail.
  bool ok = c.offset == o.written && c.size == o.size && o.written + c.bytes.size() <= o.size;
  for (size_t done = 0; ok && done < c.bytes.size();) {
    ssize_t n = ::write(o.fd, c.bytes.data() + done, c.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (ok) o.written += c.bytes.size();
  // A last piece must complete the file exactly: 90 of 100 written with last set is a failure.
  if (ok && c.last) ok = o.written == o.size;
  if (!ok || c.last) {
    ::close(o.fd);
    if (ok) {
      whole_[c.transfer] = o.file.string();
    } else {
      ::unlink(o.file.c_str());
    }
    open_.erase(it);
  }
  return ok;
}

std::string Uploads::copy_for(uint32_t dialog) const {
  auto it = whole_.find(dialog);
  return it == whole_.end() ? std::string() : it->second;
}

}  // namespace tarnuvo::server
