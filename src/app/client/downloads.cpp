/*
 * Receives a download as pieces keyed by transfer id and writes them into a temporary file in the
 * folder. When the last piece arrives, the file is hard-linked under a free name and the temporary
 * is removed. `take` is the entry point, and every inconsistency goes through `fail`, which closes
 * and unlinks the temporary and forgets the transfer. The other half sends the other way:
 * `answer_file_dialog` calls `upload_file`, which calls `send_pieces`. Every piece is handed to
 * `send` before the answer is returned, so the caller's answer follows the upload.
 */
#include "app/client/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "printing/file_names.h"

namespace tarnuvo::client {
namespace fs = std::filesystem;

// Transfers still unfinished at destruction leave no temporary file behind.
Downloads::~Downloads() {
  for (auto& [id, o] : open_) {
    ::close(o.fd);
    ::unlink(o.temp.c_str());
  }
}

std::string Downloads::local_name(const std::string& name) {
  // Both '/' and '\\' count as separators, so "a\\b.pdf" gives "b.pdf".
  size_t slash = name.find_last_of("/\\");
  std::string base =
      printing::safe_name_part(slash == std::string::npos ? name : name.substr(slash + 1));
  while (!base.empty() && (base[0] == '.' || base[0] == ' ')) base.erase(0, 1);
  return base.empty() ? "download" : base;
}

// An unknown transfer only gets the message; done is true either way.
Downloads::Result Downloads::fail(uint32_t transfer, std::string name) {
  if (auto it = open_.find(transfer); it != open_.end()) {
    ::close(it->second.fd);
    ::unlink(it->second.temp.c_str());
    open_.erase(it);
  }
  return {true, {}, "The download of " + name + " failed."};
}

Downloads::Result Downloads::take(const present::FileChunk& c) {
  const std::string name = local_name(c.name);
  // A missing document ends the transfer with its own message; the message from `fail` is dropped.
  if (c.missing) {
    fail(c.transfer, name);
    return {true, {}, "No document was made (" + name + ")."};
  }
  auto it = open_.find(c.transfer);
  if (it == open_.end()) {
    // A new transfer must start at offset 0 and announce at most kMaxDownload (256 MiB); otherwise
    // no file is made.
    if (c.offset != 0 || c.size > kMaxDownload) return fail(c.transfer, name);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::string temp = (folder_ / ".tarnuvo-download-XXXXXX").string();
    // mkostemp replaces the XXXXXX in place and creates the file exclusively.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(c.transfer, name);
    it = open_.emplace(c.transfer, Open{fd, temp, name, c.size, 0}).first;
  }
  Open& o = it->second;
  // Each piece must continue exactly where the last one stopped, repeat the first piece's size and
  // stay within it. For example, with size 1000 and written 600, a 500-byte piece at 600 ends at
  // 1100 and fails.
  if (c.offset != o.written || c.size != o.size || o.written + c.bytes.size() > o.size)
    return fail(c.transfer, o.name);
  // A short write is continued from where it stopped, and EINTR is retried. A zero or failed write
  // ends the transfer.
  for (size_t done = 0; done < c.bytes.size();) {
    ssize_t n = ::write(o.fd, c.bytes.data() + done, c.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(c.transfer, o.name);
    done += static_cast<size_t>(n);
  }
  o.written += c.bytes.size();
  // A middle piece yields done false and says nothing.
  if (!c.last) return {};
  // The data must be whole and on disk before any name points at it.
  if (o.written != o.size || ::fsync(o.fd) != 0) return fail(c.transfer, o.name);
  // Its own name, or the first "name (n).ext" free: link() never replaces a file.
  const fs::path wanted(o.name);
  const std::string stem = wanted.stem().string(), ext = wanted.extension().string();
  fs::path placed;
  // "archive.tar.gz" splits into stem "archive.tar" and ext ".gz", so the second copy is
  // "archive.tar (1).gz". Only EEXIST moves on to the next number; any other error stops the
  // search.
  for (int n = 0; n < 10000 && placed.empty(); ++n) {
    fs::path candidate = folder_ / (n == 0 ? o.name : stem + " (" + std::to_string(n) + ")" + ext);
    if (::link(o.temp.c_str(), candidate.c_str()) == 0) {
      placed = candidate;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (placed.empty()) return fail(c.transfer, o.name);
  ::close(o.fd);
  ::unlink(o.temp.c_str());
  open_.erase(it);
  // Said as the program says it of a file it wrote itself, with where it landed here.
  std::string what = "The file";
  // Only these exact spellings are matched; ".Pdf" is called "The file".
  if (ext == ".pdf" || ext == ".PDF") what = "The PDF";
  if (ext == ".rtf" || ext == ".RTF") what = "The RTF file";
  return {true, placed, what + " was saved as " + placed.lexically_normal().string()};
}

void FileDialogs::asked(const ui::DialogRequest& request) {
  // Only file dialogs are remembered, so `answered` gives nullopt for every other kind.
  if (request.kind != ui::DialogKind::File) return;
  std::lock_guard lock(mutex_);
  // The stored value is whether the dialog saves; a repeated id overwrites.
  open_[request.id] = request.save;
}

std::optional<bool> FileDialogs::answered(ui::DialogId dialog) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(dialog);
  if (it == open_.end()) return std::nullopt;
  bool save = it->second;
  // Erased on the first answer, so a second answer for the same dialog gives nullopt.
  open_.erase(it);
  return save;
}

Pieces send_pieces(int fd, present::FileChunk& c,
                   const std::function<bool(const present::FileChunk&)>& send) {
  // Offsets restart at 0, so `fd` must be at the file's start.
  c.offset = 0;
  do {
    c.bytes.resize(present::kMaxFileChunk);
    size_t got = 0;
    // A piece fills up to kMaxFileChunk bytes but never reads past the announced size, even if the
    // file has grown.
    while (got < c.bytes.size() && c.offset + got < c.size) {
      ssize_t n = ::read(fd, c.bytes.data() + got, c.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    c.bytes.resize(got);
    // A zero-size file yields one empty piece marked last.
    c.last = c.offset + got >= c.size;
    // Fewer bytes than announced means the file shrank while being sent.
    if (got == 0 && !c.last) return Pieces::Shrank;
    if (!send(c)) return Pieces::Gone;
    c.offset += got;
  } while (!c.last);
  return Pieces::Sent;
}

bool upload_file(const fs::path& file, ui::DialogId dialog,
                 const std::function<bool(const present::FileChunk&)>& send, std::string& error) {
  // O_NONBLOCK keeps the open of a FIFO from blocking before fstat rejects it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file.string() + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The size checked is that of the opened descriptor, the same one that is then read.
  if (static_cast<uint64_t>(st.st_size) > kMaxUpload) {
    error = "The file " + file.string() +
            " is larger than 256 MiB, the most a file sent to the server may be. It was not sent.";
    ::close(fd);
    return false;
  }
  present::FileChunk c;
  c.transfer = dialog;
  c.name = file.filename().string();
  c.size = static_cast<uint64_t>(st.st_size);
  const Pieces sent = send_pieces(fd, c, send);
  if (sent == Pieces::Shrank) error = file.string() + " changed while it was sent";
  if (sent == Pieces::Gone) error = "the connection is gone";
  const bool ok = sent == Pieces::Sent;
  ::close(fd);
  return ok;
}

ui::DialogAnswer answer_file_dialog(ui::DialogAnswer answer, bool save,
                                    const std::function<fs::path(const std::string&)>& resolve,
                                    const std::function<bool(const present::FileChunk&)>& send,
                                    std::string& error) {
  if (!save && !answer.cancelled && !answer.path.empty()) {
    const fs::path file = resolve(answer.path);
    if (upload_file(file, answer.dialog, send, error)) {
      // Only the base name goes on to the session, never a local folder.
      answer.path = file.filename().string();
      return answer;
    }
  }
  // A save dialog, or an upload that failed, becomes a cancel; `error` keeps the upload's reason.
  answer.cancelled = true;
  answer.path.clear();
  return answer;
}

}  // namespace tarnuvo::client
