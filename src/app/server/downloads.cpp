#include "app/server/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/server/data_files.h"
#include "platform/present/net/net_presenter.h"

namespace tarnuvo::server {

namespace {

// What may lie unsent before the next piece is read.
constexpr size_t kWindow = 4 * present::kMaxFileChunk;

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
  for (;;) {
    while (!presenter.wait_unsent_below(kWindow, std::chrono::milliseconds(200))) {
      if (presenter.dropped()) {
        ::close(fd);
        return;
      }
    }
    chunk.bytes.resize(present::kMaxFileChunk);
    size_t got = 0;
    while (got < chunk.bytes.size() && chunk.offset + got < chunk.size) {
      ssize_t n = ::read(fd, chunk.bytes.data() + got, chunk.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    chunk.bytes.resize(got);
    chunk.last = chunk.offset + got >= chunk.size;
    if (got == 0 && !chunk.last) {  // the file shrank while it was read
      ::close(fd);
      return missing();
    }
    presenter.send(chunk);
    if (chunk.last) break;
    chunk.offset += got;
  }
  ::close(fd);
}

}  // namespace tarnuvo::server
