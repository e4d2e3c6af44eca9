/*
 * Replays per-page display lists onto Qt painters and writes outputs through exclusively created,
 * locked temporary files. qfont and text_flags turn layout font and alignment specs into Qt terms.
 * replay_page scales each operation's millimetre rectangle by k and draws it; replay_document
 * brackets that with begin, one newPage between pages, and end. PartFile creates a hidden,
 * randomly named sibling of the target and holds an flock on it while it is written; commit fsyncs
 * it, checks the name still leads to the same inode, then renames it over the target.
 * remove_part_litter deletes names is_part_file_name recognises unless a live PartFile still locks
 * them.
 */
#include "platform/report/display_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QPen>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

namespace tarnuvo::report {

QFont qfont(const FontSpec& f) {
  QFont q(QString::fromStdString(f.family));
  // The size is in points, not millimetres, so the device's own resolution scales text and
  // replay's k never touches fonts.
  q.setPointSizeF(f.size);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  return q;
}

// Any HAlign other than Center or Right maps to left, and any VAlign other than Center or Bottom
// maps to top; e.g. Right, Bottom, wrap gives TextWordWrap | AlignRight | AlignBottom.
int text_flags(HAlign align, VAlign valign, bool wrap) {
  int flags = wrap ? Qt::TextWordWrap : 0;
  flags |= align == HAlign::Center  ? Qt::AlignHCenter
           : align == HAlign::Right ? Qt::AlignRight
                                    : Qt::AlignLeft;
  flags |= valign == VAlign::Center   ? Qt::AlignVCenter
           : valign == VAlign::Bottom ? Qt::AlignBottom
                                      : Qt::AlignTop;
  return flags;
}

void replay_page(QPainter& p, const Page& page, double k) {
  // Converts a millimetre rectangle to device units; with k = 4, a rect at (10, 20) sized 50 x 5
  // becomes (40, 80) sized 200 x 20.
  auto px = [k](const QRectF& r) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
  };
  for (const DrawOp& op : page.ops) {
    switch (op.kind) {
      case DrawOp::Text:
        p.setFont(qfont(op.font));
        p.setPen(Qt::black);
        p.drawText(px(op.rect), text_flags(op.align, op.valign, op.wrap),
                   QString::fromStdString(op.text));
        break;
      case DrawOp::Line:
        // The width is at least one device pixel, so a 0.2 mm pen at k = 3 (0.6 pixels) still
        // shows.
        p.setPen(QPen(Qt::black, std::max(1.0, op.pen * k)));
        // The line runs from the rect's top-left corner to its bottom-right corner, so a negative
        // width or height draws it leftwards or upwards.
        p.drawLine(QPointF(op.rect.left() * k, op.rect.top() * k),
                   QPointF(op.rect.right() * k, op.rect.bottom() * k));
        break;
      case DrawOp::Box:
        // A zero pen means no outline at all, unlike a Line, which is never thinner than a pixel.
        p.setPen(op.pen > 0 ? QPen(Qt::black, op.pen * k) : QPen(Qt::NoPen));
        // The fill is a colour name handed to QColor, such as "#rrggbb"; an empty fill leaves the
        // box hollow.
        p.setBrush(op.fill.empty() ? QBrush(Qt::NoBrush)
                                   : QBrush(QColor(QString::fromStdString(op.fill))));
        p.drawRect(px(op.rect));
        // Resets the brush so this box's fill does not carry over to shapes drawn later with the
        // same painter.
        p.setBrush(Qt::NoBrush);
        break;
      case DrawOp::Image:
        p.drawImage(px(op.rect), op.image);
        break;
    }
  }
}

ReplayResult replay_document(QPagedPaintDevice& device, const Document& doc, double k) {
  QPainter painter;
  // Nothing is drawn when the device refuses to start painting.
  if (!painter.begin(&device)) return ReplayResult::CannotBegin;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // The device starts on its first page, so a page is turned only before the second and later
    // pages; on failure the painter is ended before returning.
    if (i > 0 && !device.newPage()) {
      painter.end();
      return ReplayResult::CannotTurnPage;
    }
    replay_page(painter, doc.pages[i], k);
  }
  // With no pages, the painter is only begun and ended.
  return painter.end() ? ReplayResult::Done : ReplayResult::CannotEnd;
}

namespace {

constexpr std::string_view kPartMark = ".part-";
constexpr size_t kRandomChars = 10;
constexpr size_t kNameMax = 255;  // bytes of one name on the file systems we write to

// Returns kRandomChars characters, each one a random byte's value modulo the 62 letters and
// digits.
std::string random_chars() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal; the loop
  // retries on EINTR and stops on any other error.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (errno != EINTR)
      break;
  }
  if (got < sizeof bytes) {  // no kernel randomness: the library's generator
    // Refills every byte, so any partial kernel output is discarded.
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  std::string out;
  // sizeof kAlphabet - 1 leaves out the terminating NUL, giving 62 choices.
  for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
}

// For example, ENOENT on Linux gives "error 2: No such file or directory".
std::string system_reason(int err) {
  return "error " + std::to_string(err) + ": " + std::strerror(err);
}

}  // namespace

PartFile::~PartFile() { discard(); }

// Does nothing when no file is held, so create, commit and the destructor can all call it. The
// name is unlinked before the descriptor is closed.
void PartFile::discard() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

bool PartFile::create(const std::string& target, std::string& error) {
  discard();
  target_ = target;
  const size_t slash = target.find_last_of('/');
  // The folder keeps its trailing slash so it can be prefixed directly; a bare name gives an empty
  // folder, which is the current directory.
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string own = slash == std::string::npos ? target : target.substr(slash + 1);
  // Leaves room for the leading dot, the 6-byte mark and 10 random characters: 255 - 1 - 6 - 10 =
  // 238 bytes for the target's own name.
  const size_t room = kNameMax - 1 - kPartMark.size() - kRandomChars;
  if (own.size() > room) own.resize(room);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For example, target "/out/report.pdf" gives "/out/.report.pdf.part-" followed by 10 random
    // characters.
    path_ = folder + "." + own + std::string(kPartMark) + random_chars();
    // O_EXCL fails with EEXIST on any existing name and O_NOFOLLOW refuses a link there, so the
    // file opened is always one this call created. The mode 0666 is narrowed by the umask.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    // Only a name clash leads to another try; any other error ends the call at once.
    if (errno != EEXIST) {
      error = system_reason(errno);
      return false;
    }
  }
  // Reached only when all 100 names were taken.
  if (fd_ < 0) {
    error = system_reason(EEXIST);
    return false;
  }
  ::flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

// Returns -1 when no file is held or fstat fails. It measures through the descriptor, so bytes
// written through any descriptor of the same file count.
long long PartFile::size() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool PartFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = system_reason(EBADF);
    return false;
  }
  struct stat mine {
  }, named{};
  // fsync comes before the rename, so the data is on disk by the time the file appears under the
  // target's name.
  if (::fsync(fd_) != 0 || ::fstat(fd_, &mine) != 0) {
    error = system_reason(errno);
    discard();
    return false;
  }
  // Someone who may write in the folder could have put something else under the name meanwhile.
  if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != mine.st_dev ||
      named.st_ino != mine.st_ino) {
    // The name is not unlinked here because it now leads to something else; only the descriptor is
    // closed.
    error = "the temporary file " + path_ + " was replaced while it was written";
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // rename replaces the target in one step. The temporary file was made in the target's folder, so
  // both are on the same file system.
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    error = system_reason(errno);
    discard();
    return false;
  }
  ::close(fd_);
  // The name now belongs to the target, so closing only releases the lock and the destructor then
  // does nothing.
  fd_ = -1;
  return true;
}

bool is_part_file_name(const std::string& name) {
  const size_t mark = name.rfind(kPartMark);
  // mark == 0 rejects a name that begins with the mark itself.
  if (mark == std::string::npos || mark == 0) return false;
  const std::string tail = name.substr(mark + kPartMark.size());
  // Matches the form create makes: a leading dot and exactly 10 letters or digits after the last
  // mark, e.g. ".a.pdf.part-Xy3k9QwErT".
  if (name[0] == '.' && tail.size() == kRandomChars &&
      std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c); }))
    return true;
  // An older version's "<name>.part-<pid>-<n>".
  const size_t dash = tail.find('-');
  auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  // "a.pdf.part-123-4" matches; "a.part-12-" does not, because the part after the dash is empty.
  return dash != std::string::npos && digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

// Skips folders it may not read, and stops at the first iteration error, returning the count so
// far.
int remove_part_litter(const std::string& folder) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  // The iterator never descends through a link to a folder.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Entries at depth 2 are still listed but not entered, so the folder and two levels of
    // subfolders are searched.
    if (it.depth() >= 2) it.disable_recursion_pending();
    const std::string name = it->path().filename().string();
    if (!is_part_file_name(name)) continue;
    const std::string path = it->path().string();
    // O_NONBLOCK keeps open from hanging on a named pipe with a matching name, and O_NOFOLLOW
    // makes a link fail to open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;  // a link (never followed) or unreadable
    struct stat st {};
    // Only a regular file whose exclusive lock is free is removed. A live PartFile holds that
    // lock, so its file is left alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

std::string markup_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Bytes from 0x80 up pass through, so UTF-8 text survives; other control bytes, carriage
        // return included, are dropped: "a\rb" becomes "ab".
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

}  // namespace tarnuvo::report
