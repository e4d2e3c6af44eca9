/*
 * Wraps minizip for writing and reading zip archives. Writer::create opens and flock-locks the
 * file itself, then hands minizip a dup of that descriptor through a replaced open hook, so the
 * lock on fd_ lasts beyond zipClose; add_file streams each source in kChunk pieces, and close
 * writes the directory. Reader opens by path, lists entries or reads the comment, and extract
 * copies one entry into a new file, capped at max_bytes and synced. Each failure returns false and
 * leaves its reason in error_.
 */
#include "platform/backup/zip_archive.h"

#include <fcntl.h>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarnuvo::backup::zip {
namespace {

// Copy buffer size for add_file and extract, each of which allocates one per call.
constexpr size_t kChunk = 64 * 1024;

// Lets FilePtr close the source stream on every return path of add_file.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Closes the extract target on every return path; the -1 from a failed open is skipped.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// For example, with_code("damaged archive directory", -103) gives "damaged archive directory (zip
// error -103)".
std::string with_code(const char* what, int code) {
  return std::string(what) + " (zip error " + std::to_string(code) + ")";
}

}  // namespace

// --- Writer --------------------------------------------------------------------------------

Writer::~Writer() {
  // minizip's stream is a dup of fd_, so zipClose closes only that copy; fd_ is closed separately
  // afterwards.
  if (zip_) zipClose(static_cast<zipFile>(zip_), nullptr);
  if (fd_ >= 0) ::close(fd_);
}

namespace {
// minizip opens the archive through this: a stream on the descriptor Writer::create opened.
voidpf open_on_fd(voidpf opaque, const void*, int) {
  // The path and mode arguments are ignored. minizip closes the stream it gets, so handing it a
  // dup keeps fd_ and its lock open after zipClose.
  int fd = ::dup(*static_cast<int*>(opaque));
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  // Closes the dup if fdopen fails; the null return then makes zipOpen2_64 fail.
  if (!f) ::close(fd);
  return f;
}
}  // namespace

bool Writer::create(const std::string& path) {
  if (zip_) {
    error_ = "an archive is already open";
    return false;
  }
  // O_EXCL and O_NOFOLLOW make an existing file or a symbolic link at path fail instead of being
  // overwritten.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Another program's clean-up may take the new file before it is locked (it removes what it
  // holds locked): then it is held by that one, or already unlinked.
  struct stat st {};
  // The lock is non-blocking, so a file already locked by another process fails at once. A link
  // count of 0 means the file was unlinked before the lock was taken, and writing on would fill a
  // nameless file.
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &st) != 0 ||
      st.st_nlink == 0) {
    error_ = "cannot create " + path + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  // Only the open hook is replaced; reads, writes, seeks and close still come from the stdio set
  // and act on the FILE* that open_on_fd returns.
  functions.zopen64_file = &open_on_fd;
  functions.opaque = &fd_;
  zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip_) {
    error_ = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Writer::add_file(const std::string& name, const std::string& source, time_t modified) {
  if (!zip_) {
    error_ = "no archive is open";
    return false;
  }
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) {
    error_ = "cannot read " + source + ": " + std::strerror(errno);
    return false;
  }
  zip_fileinfo info{};
  struct stat st {};
  struct tm local {};
  // A modified value of 0 asks for the source's own mtime. If fstat fails too, the entry keeps the
  // zeroed date.
  if (modified == 0 && ::fstat(::fileno(in.get()), &st) == 0) modified = st.st_mtime;
  if (modified != 0 && ::localtime_r(&modified, &local)) {
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);  // 0-11, as in struct tm
    // struct tm counts years from 1900, while tmz_date takes the full year.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  }
  // The final 1 turns on zip64 for this entry, so it can hold sizes past 4 GiB.
  int rc = zipOpenNewFileInZip64(static_cast<zipFile>(zip_), name.c_str(), &info, nullptr, 0,
                                 nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
  if (rc != ZIP_OK) {
    error_ = with_code(("cannot add " + name).c_str(), rc);
    return false;
  }
  std::vector<char> buffer(kChunk);
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
    rc = zipWriteInFileInZip(static_cast<zipFile>(zip_), buffer.data(), static_cast<unsigned>(n));
    if (rc != ZIP_OK) {
      error_ = with_code(("cannot write " + name).c_str(), rc);
      // Closes the half-written entry so that no entry is left open on the handle.
      zipCloseFileInZip(static_cast<zipFile>(zip_));
      return false;
    }
  }
  // fread returns 0 both at end of file and on error; ferror tells the two apart.
  if (std::ferror(in.get())) {
    error_ = "cannot read " + source;
    zipCloseFileInZip(static_cast<zipFile>(zip_));
    return false;
  }
  rc = zipCloseFileInZip(static_cast<zipFile>(zip_));
  if (rc != ZIP_OK) {
    error_ = with_code(("cannot finish " + name).c_str(), rc);
    return false;
  }
  return true;
}

bool Writer::close(const std::string& comment) {
  if (!zip_) {
    error_ = "no archive is open";
    return false;
  }
  int rc = zipClose(static_cast<zipFile>(zip_), comment.c_str());
  // Cleared whatever rc says, so the destructor never closes the handle a second time. fd_ stays
  // open, keeping the lock until destruction.
  zip_ = nullptr;
  if (rc != ZIP_OK) {
    error_ = with_code("cannot finish the archive", rc);
    return false;
  }
  return true;
}

// --- Reader --------------------------------------------------------------------------------

Reader::~Reader() {
  if (unz_) unzClose(static_cast<unzFile>(unz_));
}

bool Reader::open(const std::string& path) {
  if (unz_) {
    error_ = "an archive is already open";
    return false;
  }
  unz_ = unzOpen64(path.c_str());
  if (!unz_) {
    error_ = "cannot open " + path + " as a zip archive";
    return false;
  }
  return true;
}

bool Reader::entries(std::vector<Entry>& out) {
  out.clear();
  if (!unz_) {
    error_ = "no archive is open";
    return false;
  }
  auto* z = static_cast<unzFile>(unz_);
  // For an empty archive the first call already returns UNZ_END_OF_LIST_OF_FILE, so out stays
  // empty and the result is true. Any other code ends the walk as a damaged directory.
  int rc = unzGoToFirstFile(z);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    // A name longer than this buffer is cut short; strnlen bounds its length when no terminator
    // fits.
    char name[1024];
    rc = unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK) break;
    struct tm date {};
    date.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    date.tm_min = static_cast<int>(info.tmu_date.tm_min);
    date.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    date.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    date.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    date.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    // A tm_isdst of -1 lets mktime choose daylight saving, since the stored date is local time.
    date.tm_isdst = -1;
    out.push_back({std::string(name, strnlen(name, sizeof name)), info.uncompressed_size,
                   date.tm_mday == 0 ? 0 : ::mktime(&date), info.compressed_size});
    rc = unzGoToNextFile(z);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    error_ = with_code("damaged archive directory", rc);
    return false;
  }
  return true;
}

bool Reader::comment(std::string& out) {
  out.clear();
  if (!unz_) {
    error_ = "no archive is open";
    return false;
  }
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(static_cast<unzFile>(unz_), &info) != UNZ_OK) {
    error_ = "damaged archive";
    return false;
  }
  if (info.size_comment == 0) return true;
  // The extra byte leaves room for the terminator; n, the byte count returned, sets the length.
  std::vector<char> text(info.size_comment + 1);
  int n =
      unzGetGlobalComment(static_cast<unzFile>(unz_), text.data(), static_cast<uLong>(text.size()));
  if (n < 0) {
    error_ = with_code("cannot read the archive comment", n);
    return false;
  }
  out.assign(text.data(), static_cast<size_t>(n));
  return true;
}

bool Reader::extract(const std::string& name, const std::string& target, uint64_t max_bytes) {
  if (!unz_) {
    error_ = "no archive is open";
    return false;
  }
  auto* z = static_cast<unzFile>(unz_);
  // A case sensitivity of 1 requires an exact name match.
  int rc = unzLocateFile(z, name.c_str(), 1);
  if (rc != UNZ_OK) {
    error_ = "the archive holds no " + name;
    return false;
  }
  rc = unzOpenCurrentFile(z);
  if (rc != UNZ_OK) {
    error_ = with_code(("cannot read " + name).c_str(), rc);
    return false;
  }
  FdCloser out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (out.fd < 0) {
    error_ = "cannot write " + target + ": " + std::strerror(errno);
    // The entry is already open here, so it is closed before returning.
    unzCloseCurrentFile(z);
    return false;
  }
  std::vector<char> buffer(kChunk);
  int n = 0;
  bool ok = true;
  uint64_t written = 0;
  while ((n = unzReadCurrentFile(z, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    written += static_cast<uint64_t>(n);
    // The check runs before any write, so a chunk that crosses the limit is never written. For
    // example, with max_bytes 100 and a first read of 150 bytes, written becomes 150 and nothing
    // reaches the target.
    if (written > max_bytes) {
      error_ = "the entry " + name + " holds more than its archive says (" +
               std::to_string(max_bytes) + " bytes)";
      ok = false;
      break;
    }
    const char* p = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      ssize_t w = ::write(out.fd, p, left);
      // An interrupted write is retried; a zero-byte write counts as a failure.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error_ = "cannot write " + target + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
    if (!ok) break;
  }
  // A negative n is a read or inflate error; it is reported only if the loop has not already
  // failed.
  if (ok && n < 0) {
    error_ = with_code(("damaged entry " + name).c_str(), n);
    ok = false;
  }
  // A wrong checksum shows only at the close.
  rc = unzCloseCurrentFile(z);
  // The close always runs to release the entry, but its code replaces error_ only if nothing
  // failed earlier, so the first error is the one reported.
  if (ok && rc != UNZ_OK) {
    error_ = with_code(("damaged entry " + name).c_str(), rc);
    ok = false;
  }
  if (ok && ::fsync(out.fd) != 0) {
    error_ = "cannot write " + target + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace tarnuvo::backup::zip
