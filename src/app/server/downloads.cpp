/*
 * Sends a data-folder file to the client as one numbered transfer of FileChunk pieces, or as a
 * single chunk marked missing and last when the file is not found, cannot be opened, is not a
 * regular file or is larger than kMaxDownloadBytes. Every chunk carries the base name and the
 * total size. client::send_pieces reads the descriptor and hands each piece to a callback, which
 * waits on the presenter's unsent bytes against kWindow before sending.
 */
#include "app/server/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/client/downloads.h"
#include "app/server/data_files.h"
#include "platform/present/net/net_presenter.h"

namespace tarnuvo::server {

namespace {

// What may lie unsent before the next piece is read.
constexpr size_t kWindow = 4 * present::kMaxFileChunk;

// Cuts after the last slash or backslash: "Pictures\\x.pdf" gives "x.pdf"; a name with neither is
// kept whole.
std::string base_name(const std::string& file) {
  size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

void send_download(present::NetPresenter& presenter, const std::filesystem::path& folder,
                   const std::string& file, uint32_t transfer) {
  present::FileChunk chunk;
  chunk.transfer = transfer;
  chunk.name = base_name(file);
  auto missing = [&] {
    // Size, offset and bytes are reset so that a missing chunk sent after some pieces carries none
    // of their data.
    chunk.missing = true;
    chunk.last = true;
    chunk.size = chunk.offset = 0;
    chunk.bytes.clear();
    presenter.send(chunk);
  };
  std::optional<std::filesystem::path> path = data_file(folder, file, kMaxDownloadBytes);
  int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxDownloadBytes) {
    if (fd >= 0) ::close(fd);
    return missing();
  }
  chunk.size = static_cast<uint64_t>(st.st_size);
  // Each piece waits until the ones before it have mostly gone.
  const client::Pieces sent = client::send_pieces(fd, chunk, [&](const present::FileChunk& c) {
    // Waits in 200 ms steps so that a dropped connection is noticed, and then answers false to
    // send_pieces instead of sending.
    while (!presenter.wait_unsent_below(kWindow, std::chrono::milliseconds(200))) {
      if (presenter.dropped()) return false;
    }
    presenter.send(c);
    return true;
  });
  // A file that shrank while it was being sent ends the transfer with a missing chunk.
  if (sent == client::Pieces::Shrank) missing();
  ::close(fd);
}

}  // namespace tarnuvo::server
