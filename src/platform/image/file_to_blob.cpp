#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/image/image.h"

namespace tarnuvo::image {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the whole file with the system's read(): a read error (a failing disk, a file such as
// /proc/self/mem) answers false instead of throwing out of a stream.
bool read_whole(int fd, std::string& data) {
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(chunk, static_cast<size_t>(n));
    if (data.size() > kMaxPictureBytes) return true;  // the caller refuses it as too large
  }
}

}  // namespace

void AllowPicturesUpTo(uint64_t pixels) {
  // Qt counts the limit in megabytes of the decoded picture (4 bytes a pixel), rounded up.
  const uint64_t mb = (pixels * 4 + (1u << 20) - 1) >> 20;
  if (QImageReader::allocationLimit() < static_cast<int>(mb))
    QImageReader::setAllocationLimit(static_cast<int>(mb));
}

PictureCheck CheckPicture(std::string_view bytes) {
  AllowPicturesUpTo(kMaxPicturePixels);
  QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  PictureCheck check;
  if (!reader.canRead()) return check;
  const QSize size = reader.size();
  if (size.isValid()) {
    check.width = size.width();
    check.height = size.height();
    if (uint64_t(size.width()) * uint64_t(size.height()) > kMaxPicturePixels) {
      check.status = FileToBlobStatus::TooManyPixels;
      return check;
    }
    // Decoding a small copy reads the whole picture (a JPEG decodes straight to that size).
    reader.setScaledSize(size.scaled(256, 256, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return check;
  check.status = FileToBlobStatus::Ok;
  return check;
}

FileToBlobStatus FileToBlob(const std::string& path, std::string& bytes, PictureCheck* details) {
  if (path.empty()) return FileToBlobStatus::NoFile;
  // O_NONBLOCK: a pipe in the file's place must not hang the window.
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (in.fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? FileToBlobStatus::NoFile
                                               : FileToBlobStatus::Unreadable;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return FileToBlobStatus::Unreadable;
  if (!S_ISREG(st.st_mode)) return FileToBlobStatus::NoFile;
  if (static_cast<uintmax_t>(st.st_size) > kMaxPictureBytes) return FileToBlobStatus::TooLarge;
  std::string data;
  if (!read_whole(in.fd, data)) return FileToBlobStatus::Unreadable;
  if (data.size() > kMaxPictureBytes) return FileToBlobStatus::TooLarge;
  PictureCheck check = CheckPicture(data);
  if (details) *details = check;
  if (check.status != FileToBlobStatus::Ok) return check.status;
  bytes = std::move(data);
  return FileToBlobStatus::Ok;
}

std::string FileToBlobMessage(FileToBlobStatus status, const std::string& path,
                              const PictureCheck& details) {
  switch (status) {
    case FileToBlobStatus::Ok:
      return {};
    case FileToBlobStatus::NoFile:
      return path.empty() ? "Please choose a picture file." : "There is no file " + path + ".";
    case FileToBlobStatus::TooLarge:
      return "The picture " + path + " is larger than " + std::to_string(kMaxPictureBytes >> 20) +
             " MB.";
    case FileToBlobStatus::TooManyPixels:
      return "The picture " + path + " has " + std::to_string(details.width) + " x " +
             std::to_string(details.height) + " pixels; this program shows pictures of up to " +
             std::to_string(kMaxPicturePixels / 1000000) + " million pixels.";
    case FileToBlobStatus::NotAPicture:
      return "The file " + path + " is not a picture this program can show.";
    case FileToBlobStatus::Unreadable:
      return "The file " + path + " could not be read.";
  }
  return {};
}

}  // namespace tarnuvo::image
