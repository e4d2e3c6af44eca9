// The backup kit's only contact with minizip: a zip archive written or read entry by entry.
// Internal to the backup kit. Each object owns its zipFile/unzFile handle; nothing throws, every
// operation answers whether it worked and leaves the reason in error().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnuvo::backup::zip {

class Writer {
 public:
  Writer() = default;
  ~Writer();  // abandons an archive not closed (the caller removes the file)
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates (replaces) the archive at `path`.
  bool create(const std::string& path);
  // Adds the file at `source` as the entry `name`, deflated.
  bool add_file(const std::string& name, const std::string& source);
  // Writes the central directory with `comment` and closes the archive.
  bool close(const std::string& comment);
  const std::string& error() const { return error_; }

 private:
  void* zip_ = nullptr;  // zipFile
  std::string error_;
};

struct Entry {
  std::string name;
  uint64_t size = 0;  // uncompressed
};

class Reader {
 public:
  Reader() = default;
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool open(const std::string& path);
  // The entries in archive order.
  bool entries(std::vector<Entry>& out);
  bool comment(std::string& out);
  // Writes entry `name` to the file `target` (created or truncated) and syncs it to disk.
  bool extract(const std::string& name, const std::string& target);
  const std::string& error() const { return error_; }

 private:
  void* unz_ = nullptr;  // unzFile
  std::string error_;
};

}  // namespace tarnuvo::backup::zip
