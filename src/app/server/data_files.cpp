/*
 * Maps a name the program uses onto a regular file inside the data folder, and reads it. data_file
 * turns backslashes into slashes and drops leading "./", refuses names that start with "~" or "/",
 * contain ":" or have a ".." part, then resolves the path with canonical. The result is kept only
 * when it starts with the canonical folder plus "/", is a regular file and is no larger than the
 * limit. read_data_file calls data_file, then reads through a descriptor whose type and size it
 * checks again.
 */
#include "app/server/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tarnuvo::server {
namespace fs = std::filesystem;

namespace {

// Compares byte by byte through tolower; names of different lengths never match.
bool same_letters(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::optional<fs::path> data_file(const fs::path& folder, const std::string& name,
                                  uint64_t max_bytes) {
  std::string n = name;
  // ".\\Pictures\\x.jpg" becomes "./Pictures/x.jpg", and dropping every leading "./" leaves
  // "Pictures/x.jpg".
  std::replace(n.begin(), n.end(), '\\', '/');
  while (n.rfind("./", 0) == 0) n.erase(0, 2);
  // Built-in pictures ("~x.ico") are the client's own; absolute names (also "C:/...") are not
  // the data folder's.
  if (n.empty() || n[0] == '~' || n[0] == '/' || n.find(':') != std::string::npos) return {};
  fs::path relative(n);
  for (const fs::path& part : relative) {
    if (part == "..") return {};
  }
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return {};
  fs::path wanted = root / relative;
  // symlink_status makes a dangling link count as present, so it goes straight to canonical, which
  // then fails.
  if (!fs::exists(fs::symlink_status(wanted, ec))) {
    // The program's names vary in case: the one entry of that name, letter case aside.
    fs::path found;
    // Only the last part of the name is matched whatever its case; the parent must exist under its
    // exact name, or the iteration yields nothing and nothing is found.
    for (const auto& entry : fs::directory_iterator(wanted.parent_path(), ec)) {
      if (same_letters(entry.path().filename().string(), wanted.filename().string())) {
        found = entry.path();
        break;
      }
    }
    if (found.empty()) return {};
    wanted = found;
  }
  const fs::path real = fs::canonical(wanted, ec);
  if (ec) return {};
  // The trailing slash keeps a sibling such as "/data2" from passing as inside "/data", and the
  // folder itself never passes.
  const std::string inside = root.string() + "/";
  if (real.string().compare(0, inside.size(), inside) != 0) return {};
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > max_bytes)
    return {};
  return real;
}

std::optional<std::string> read_data_file(const fs::path& folder, const std::string& name,
                                          uint64_t max_bytes) {
  std::optional<fs::path> path = data_file(folder, name, max_bytes);
  if (!path) return {};
  // Opened without following a link and checked again: the file may have changed since.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string out;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= max_bytes;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t r = ::read(fd, out.data() + done, out.size() - done);
      if (r < 0 && errno == EINTR) continue;
      // A read that answers zero early means the file shrank, so done stays short and the result
      // is nullopt.
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    ok = done == out.size();
  }
  ::close(fd);
  if (!ok) return {};
  return out;
}

}  // namespace tarnuvo::server
