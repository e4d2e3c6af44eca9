// The backup kit's only contact with minizip: a zip archive written or read entry by entry.
// Internal to the backup kit. Each object owns its zipFile/unzFile handle; nothing throws, every
// operation answers whether it worked and leaves the reason in error().
#pragma once

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tarnuvo::backup::zip {

class Writer {
 public:
  Writer() = default;
  ~Writer();  // abandons an archive not closed (the caller removes the file)
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates the archive at `path`, which must not exist (a symbolic link there is refused). The
  // file stays locked (flock) while it is written, so a clean-up sees it is still in use.
  bool create(const std::string& path);
  // Adds the file at `source` as the entry `name`, deflated, dated `modified` (local time, as
  // zip dates are); 0 dates it with the source's own modification time.
  bool add_file(const std::string& name, const std::string& source, time_t modified = 0);
  // Writes the central directory with `comment` and closes the archive.
  bool close(const std::string& comment);
  // A second descriptor of the archive being written (-1 before create): the lock holds until the
  // caller closes it too, so the file is not taken for litter between close() and its renaming.
  int lock_holder() const { return fd_ >= 0 ? ::dup(fd_) : -1; }
  const std::string& error() const { return error_; }

 private:
  void* zip_ = nullptr;  // zipFile
  int fd_ = -1;          // the archive, locked
  std::string error_;
};

struct Entry {
  std::string name;
  uint64_t size = 0;    // uncompressed, as the archive's directory gives it
  time_t modified = 0;  // the entry's date (read as local time)
  uint64_t stored = 0;  // compressed, as the archive's directory gives it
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
  // Writes entry `name` to the new file `target` (which must not exist; a symbolic link there is
  // refused) and syncs it to disk. Fails, leaving the part written, when the entry gives more
  // than `max_bytes` (an archive whose directory understates an entry).
  bool extract(const std::string& name, const std::string& target, uint64_t max_bytes = UINT64_MAX);
  const std::string& error() const { return error_; }

 private:
  void* unz_ = nullptr;  // unzFile
  std::string error_;
};

}  // namespace tarnuvo::backup::zip
