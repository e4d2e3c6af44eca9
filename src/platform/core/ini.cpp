#include "platform/core/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/casefold.h"

namespace tarnuvo {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One line of the file: its text without the line end, and where it lies in the file.
struct Line {
  std::string_view text;
  size_t begin = 0;
  size_t end = 0;  // past the line end
  bool has_end() const { return end > begin + text.size(); }
};

std::vector<Line> split_lines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    size_t stop = nl == std::string_view::npos ? content.size() : nl;
    std::string_view text = content.substr(pos, stop - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    size_t end = nl == std::string_view::npos ? content.size() : nl + 1;
    lines.push_back(Line{text, pos, end});
    pos = end;
  }
  return lines;
}

enum class Kind { other, section, entry };

struct Parsed {
  Kind kind = Kind::other;
  std::string_view name;   // section or key, trimmed
  std::string_view value;  // entry value, trimmed and unquoted
};

Parsed parse_line(std::string_view line, bool first_line) {
  if (first_line && line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
  Parsed p;
  if (line.size() > IniFile::kMaxLineBytes) return p;
  line = trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return p;
  if (line.front() == '[') {
    size_t close = line.find(']');
    if (close == std::string_view::npos) return p;
    p.kind = Kind::section;
    p.name = trim(line.substr(1, close - 1));
    return p;
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return p;
  p.name = trim(line.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Kind::entry;
  std::string_view v = trim(line.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  p.value = v;
  return p;
}

// The entries of the named key in the named section(s), in file order, as line indexes; plus
// where a new key of the first such section goes (after its last entry, or after its header).
struct Found {
  std::vector<size_t> entries;
  std::optional<size_t> insert_after;
};

Found find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  const std::string want_section = fold_case(trim(section));
  const std::string want_key = fold_case(trim(key));
  Found f;
  bool in_section = false, in_first_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    Parsed p = parse_line(lines[i].text, i == 0);
    if (p.kind == Kind::section) {
      in_section = fold_case(p.name) == want_section;
      in_first_section = in_section && !f.insert_after;
      if (in_first_section) f.insert_after = i;
    } else if (p.kind == Kind::entry && in_section) {
      if (in_first_section) f.insert_after = i;
      if (fold_case(p.name) == want_key) f.entries.push_back(i);
    }
  }
  return f;
}

bool valid_section(std::string_view s) {
  s = trim(s);
  return !s.empty() && s.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool valid_key(std::string_view k) {
  k = trim(k);
  return !k.empty() && k.front() != '[' && k.front() != ';' && k.front() != '#' &&
         k.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

bool valid_value(std::string_view v) {
  return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The value as written in the file: quoted when reading it back would otherwise change it.
std::string encode_value(std::string_view v) {
  bool quote =
      !v.empty() &&
      (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' ||
       (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()));
  std::string out;
  if (quote) out.push_back('"');
  out.append(v);
  if (quote) out.push_back('"');
  return out;
}

// A number in the C form: [sign] digits [. digits] [e [sign] digits], blanks around; "5." and
// ".5" included. Digits holds the significant digits without leading zeros, `exp` the power of
// ten of the last one.
struct Number {
  bool negative = false;
  std::string digits;
  int64_t exp = 0;
};

std::optional<Number> parse_number(std::string_view t) {
  t = trim(t);
  Number n;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
  bool any = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!(n.digits.empty() && c == '0')) n.digits.push_back(c);
      if (point) --n.exp;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    int64_t e = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (t[i] - '0');
    n.exp += eneg ? -e : e;
  }
  if (i != t.size()) return std::nullopt;
  // Leading zeros after the point were not kept; the exponent already counts them.
  return n;
}

// |n| * 10^shift, rounded half away from zero when shift cuts digits (or cut toward zero when
// `round` is false); nullopt when the result reaches 10^max_digits.
std::optional<__int128> magnitude(const Number& n, int64_t shift, int max_digits, bool round) {
  const int64_t len = static_cast<int64_t>(n.digits.size());
  int64_t keep = len + shift;  // digits left of the point after shifting
  if (keep > max_digits) return std::nullopt;
  __int128 m = 0;
  for (int64_t i = 0; i < keep; ++i) m = m * 10 + (i < len ? n.digits[i] - '0' : 0);
  if (round && keep >= 0 && keep < len && n.digits[keep] >= '5') ++m;
  __int128 limit = 1;
  for (int i = 0; i < max_digits; ++i) limit *= 10;
  if (m >= limit) return std::nullopt;
  return m;
}

// Holds an exclusive flock on a folder, and its descriptor for fsync.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do rc = ::flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    locked_ = rc == 0;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_ >= 0 && locked_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Replaces `target` with `content` through a flushed temporary file renamed over it.
IniStatus replace_file(const fs::path& target, int folder_fd, std::string_view content) {
  fs::path folder = target.parent_path();
  std::string name = ".";
  name.append(target.filename().string()).append(".tmpXXXXXX");
  std::string tmp = (folder / name).string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return IniStatus::io_error;
  struct stat st;
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  bool ok = write_all(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return IniStatus::io_error;
  }
  ::fsync(folder_fd);  // the rename itself reaches the disk
  return IniStatus::ok;
}

fs::path folder_of(const fs::path& p) {
  fs::path folder = p.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

IniFile::IniFile(fs::path path) : path_(std::move(path)) {}

bool IniFile::read_file(std::string& content) const {
  content.clear();
  error_.clear();
  // O_NONBLOCK: a pipe under the file's name must never hang the program; its type is checked
  // before anything is read.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    cached_.valid = false;
    if (errno == ENOENT) return true;  // a missing file is an empty one
    error_ = path_.string() + " cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error_ = path_.string() + " cannot be read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    ok = false;
    error_ = path_.string() +
             (S_ISDIR(st.st_mode)    ? " is a folder"
              : S_ISFIFO(st.st_mode) ? " is a named pipe"
                                     : " is a device") +
             ", not a settings file";
  } else if (st.st_size > kMaxFileBytes) {
    ok = false;
    error_ = path_.string() + " holds " + std::to_string(st.st_size >> 20) +
             " MB, more than a settings file may (" + std::to_string(kMaxFileBytes >> 20) +
             " MB): it is not read";
  } else if (cached_.valid && cached_.dev == st.st_dev && cached_.ino == st.st_ino &&
             cached_.size == st.st_size && cached_.mtime.tv_sec == st.st_mtim.tv_sec &&
             cached_.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    ::close(fd);
    content = cached_.content;
    return true;
  } else {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        error_ = path_.string() + " cannot be read: " + std::strerror(errno);
      }
      if (n <= 0) break;
      content.append(buf, static_cast<size_t>(n));
      if (content.size() > static_cast<size_t>(kMaxFileBytes)) {  // grew while read
        ok = false;
        error_ = path_.string() + " holds more than a settings file may (" +
                 std::to_string(kMaxFileBytes >> 20) + " MB): it is not read";
        break;
      }
    }
  }
  ::close(fd);
  cached_.valid = false;
  if (!ok) {
    content.clear();
    cached_.content.clear();
    return false;
  }
  // Remembered only when the file did not change while it was read, and when its modification
  // time is over a second old: the clock that stamps files is coarse, so a change within the
  // same tick could keep the size and time of what was read.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (static_cast<off_t>(content.size()) == st.st_size && now.tv_sec - st.st_mtim.tv_sec > 1) {
    cached_.valid = true;
    cached_.dev = st.st_dev;
    cached_.ino = st.st_ino;
    cached_.size = st.st_size;
    cached_.mtime = st.st_mtim;
    cached_.content = content;
  }
  return true;
}

std::string IniFile::last_error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool IniFile::readable() const {
  std::lock_guard lock(mutex_);
  std::string content;
  return read_file(content);
}

std::string IniFile::fetch(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  std::string content;
  read_file(content);  // an unreadable file reads as empty
  std::vector<Line> lines = split_lines(content);
  Found f = find(lines, section, key);
  if (f.entries.empty()) return {};
  size_t i = f.entries.front();
  return std::string(parse_line(lines[i].text, i == 0).value);
}

bool IniFile::contains(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  std::string content;
  read_file(content);
  return !find(split_lines(content), section, key).entries.empty();
}

int64_t IniFile::fetch_int(std::string_view section, std::string_view key, int64_t min,
                           int64_t max) const {
  auto n = parse_number(fetch(section, key));
  if (!n) return 0;
  auto m = magnitude(*n, n->exp, 19, false);
  if (!m) return 0;
  __int128 v = n->negative ? -*m : *m;
  if (v < min || v > max) return 0;
  return static_cast<int64_t>(v);
}

Dec IniFile::fetch_dec(std::string_view section, std::string_view key, int scale) const {
  if (scale < 0) scale = 0;
  if (scale > Dec::kMaxScale) scale = Dec::kMaxScale;
  const Dec zero = Dec::scaled(0, scale);
  auto n = parse_number(fetch(section, key));
  if (!n) return zero;
  auto m = magnitude(*n, n->exp + scale, 37, true);
  if (!m) return zero;
  Dec d = Dec::scaled(n->negative ? -*m : *m, scale);
  return d.overflowed() ? zero : d;
}

IniStatus IniFile::update(std::string_view section, std::string_view key, std::string_view value) {
  if (!valid_value(value)) return IniStatus::bad_value;
  std::string v(value);
  return change(section, key, &v);
}

IniStatus IniFile::update_int(std::string_view section, std::string_view key, int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return update(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

IniStatus IniFile::update_dec(std::string_view section, std::string_view key, const Dec& value) {
  if (value.overflowed()) return IniStatus::bad_value;
  return update(section, key, value.to_string());
}

IniStatus IniFile::update_real(std::string_view section, std::string_view key, double value) {
  if (!std::isfinite(value)) return IniStatus::bad_value;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);  // shortest form, never localised
  return update(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

IniStatus IniFile::remove(std::string_view section, std::string_view key) {
  return change(section, key, nullptr);
}

IniStatus IniFile::change(std::string_view section, std::string_view key,
                          const std::string* value) {
  if (!valid_section(section) || !valid_key(key)) return IniStatus::bad_name;
  std::lock_guard lock(mutex_);

  // Write through a symbolic link to the file it names, not over the link.
  fs::path target = path_;
  std::error_code ec;
  if (fs::is_symlink(path_, ec)) {
    fs::path resolved = fs::weakly_canonical(path_, ec);
    if (!ec) target = resolved;
  }
  FolderLock folder(folder_of(target));
  if (!folder.ok()) {
    error_ = "the folder of " + target.string() + " cannot be written: " + std::strerror(errno);
    return IniStatus::io_error;
  }

  // A file that exists but cannot be read is not replaced: its settings would be lost.
  std::string old;
  if (!read_file(old)) return IniStatus::io_error;
  const std::vector<Line> lines = split_lines(old);
  const Found f = find(lines, section, key);
  const bool crlf = !lines.empty() && lines.front().has_end() &&
                    old[lines.front().begin + lines.front().text.size()] == '\r';
  const std::string eol = crlf ? "\r\n" : "\n";

  std::string out;
  if (!value) {
    if (f.entries.empty()) return IniStatus::ok;
    size_t pos = 0;
    for (size_t i : f.entries) {
      out.append(old, pos, lines[i].begin - pos);
      pos = lines[i].end;
    }
    out.append(old, pos, std::string::npos);
  } else if (!f.entries.empty()) {
    // Keep the key as the file spells it; replace the rest of the line, keep its line end.
    const Line& line = lines[f.entries.front()];
    bool first = f.entries.front() == 0;
    std::string_view text = line.text;
    size_t bom = first && text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    std::string_view spelled = trim(text.substr(bom, text.find('=') - bom));
    out.append(old, 0, line.begin + bom);
    out.append(spelled).append("=").append(encode_value(*value));
    out.append(old, line.begin + text.size(), std::string::npos);
  } else if (f.insert_after) {
    const Line& line = lines[*f.insert_after];
    out.append(old, 0, line.end);
    if (!line.has_end()) out.append(eol);
    out.append(std::string(trim(key))).append("=").append(encode_value(*value)).append(eol);
    out.append(old, line.end, std::string::npos);
  } else {
    out = old;
    if (!lines.empty()) {
      if (!lines.back().has_end()) out.append(eol);
      if (!trim(lines.back().text).empty()) out.append(eol);
    }
    out.append("[").append(trim(section)).append("]").append(eol);
    out.append(trim(key)).append("=").append(encode_value(*value)).append(eol);
  }
  if (out == old && fs::exists(target, ec)) return IniStatus::ok;
  IniStatus status = replace_file(target, folder.fd(), out);
  if (status != IniStatus::ok)
    error_ = target.string() + " cannot be written: " + std::strerror(errno);
  return status;
}

}  // namespace tarnuvo
