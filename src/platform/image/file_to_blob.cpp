#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

#include "platform/image/image.h"

namespace tarnuvo::image {

FileToBlobStatus FileToBlob(const std::string& path, std::string& bytes) {
  if (path.empty()) return FileToBlobStatus::NoFile;
  std::error_code ec;
  const std::filesystem::path p(path);
  if (!std::filesystem::is_regular_file(p, ec)) return FileToBlobStatus::NoFile;
  const uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) return FileToBlobStatus::Unreadable;
  if (size > kMaxPictureBytes) return FileToBlobStatus::TooLarge;
  std::ifstream in(p, std::ios::binary);
  if (!in) return FileToBlobStatus::Unreadable;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || data.size() > kMaxPictureBytes) return FileToBlobStatus::Unreadable;
  QByteArray raw = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead() || reader.read().isNull()) return FileToBlobStatus::NotAPicture;
  bytes = std::move(data);
  return FileToBlobStatus::Ok;
}

std::string FileToBlobMessage(FileToBlobStatus status, const std::string& path) {
  switch (status) {
    case FileToBlobStatus::Ok:
      return {};
    case FileToBlobStatus::NoFile:
      return path.empty() ? "Please choose a picture file." : "There is no file " + path + ".";
    case FileToBlobStatus::TooLarge:
      return "The picture " + path + " is larger than 20 MB.";
    case FileToBlobStatus::NotAPicture:
      return "The file " + path + " is not a picture this program can show.";
    case FileToBlobStatus::Unreadable:
      return "The file " + path + " could not be read.";
  }
  return {};
}

}  // namespace tarnuvo::image
