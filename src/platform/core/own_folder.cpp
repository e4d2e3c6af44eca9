/*
 * Opens a folder below a base by walking the relative path one part at a time, each part opened
 * from the descriptor of the part above with O_NOFOLLOW, so no link below the base is followed.
 * The base itself is opened as given, links included. open_own_folder hands the last descriptor to
 * the caller, who closes it; own_folder only checks the result and closes it. Every failure closes
 * what is open, returns -1 and puts a message for the user in `error`.
 */
#include "platform/core/own_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnuvo {

int open_own_folder(const std::string& base, const std::string& relative, bool create,
                    std::string& error) {
  // An empty base stands for the current folder.
  int fd = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "The folder " + base + " cannot be opened (" + std::strerror(errno) + ")";
    return -1;
  }
  std::string done;
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    // Repeated or trailing slashes and "." give parts that are skipped: "Invoices//2026/" walks
    // "Invoices", then "2026".
    if (part.empty() || part == ".") continue;
    done += (done.empty() ? "" : "/") + part;
    if (part == "..") {
      ::close(fd);
      error = "The folder " + relative + " is not inside the data folder";
      return -1;
    }
    // EEXIST is let through so an existing folder is reused; an existing link with that name is
    // caught by the openat below.
    if (create && ::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "The folder " + done + " cannot be created (" + std::strerror(errno) + ")";
      ::close(fd);
      return -1;
    }
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is kept before close(), which may overwrite it.
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      struct stat st {};
      const std::string path = base.empty() ? done : base + "/" + done;
      // O_NOFOLLOW on a link fails with ELOOP; the lstat by name also names a link that was
      // reported with another error.
      const bool link = err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
      error = link ? "The folder " + done +
                         " is a link to another place; the program writes its files only in "
                         "its own folders"
                   : "The folder " + done + " cannot be opened (" + std::strerror(err) + ")";
      return -1;
    }
    fd = next;
  }
  return fd;
}

bool own_folder(const std::string& base, const std::string& relative, bool create,
                std::string& error) {
  const int fd = open_own_folder(base, relative, create, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tarnuvo
