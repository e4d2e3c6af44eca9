/*
 * Reads a delimited text file for import, one record at a time, keeping all state per thread.
 * Open_Import_File opens the file, by name or through a file dialog, under a shared lock and wraps
 * it in an ImportText. ImportText reads the file in 64 KiB windows and decides once whether it is
 * UTF-8 or Windows-1252. It finds records lazily and remembers where every kMarkEvery-th record
 * starts. Next_Import_Line and Previous_Import_Line load a record's text into the Reader, and
 * Next_Import_Field then splits that text field by field into Import_Field. Unquote, Deformat and
 * Import_Field_To_Number work on Import_Field in place, so a line must be read before its fields.
 */
#include "import/csv_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dictionary/globals.h"
#include "platform/core/fields.h"
#include "platform/core/picture.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::import {
namespace {

constexpr const char* kDialogTitle = "Import File";
constexpr const char* kDialogMask = "CSV Files|*.CSV|All Files|*.*";

bool blank(int c) { return c == ' ' || c == '\t'; }

void cut_field(std::string& text) {
  // utf8_fit keeps the cut on a character boundary, so a field longer than kMaxFieldBytes may end
  // short of the limit.
  if (text.size() > kMaxFieldBytes) text.resize(utf8_fit(text, kMaxFieldBytes));
}

// Whether bytes fed in pieces are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF); a character may be split between two pieces.
class Utf8Check {
 public:
  // need_ counts the continuation bytes still expected and cp_ gathers the code point; once ok_ is
  // false it stays false and the rest of the input is ignored.
  void feed(const char* data, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n && ok_; ++i) {
      const unsigned char c = p[i];
      if (need_ == 0) {
        if (c < 0x80) continue;
        // Leads C0 and C1 could only start overlong two-byte forms, and F5 and above would exceed
        // U+10FFFF, so they fall to the failure branch.
        if (c >= 0xC2 && c <= 0xDF) {
          need_ = len_ = 1;
          cp_ = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
          need_ = len_ = 2;
          cp_ = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
          need_ = len_ = 3;
          cp_ = c & 0x07;
        } else {
          ok_ = false;
        }
        continue;
      }
      if ((c & 0xC0) != 0x80) {
        ok_ = false;
        break;
      }
      cp_ = (cp_ << 6) | (c & 0x3F);
      if (--need_ > 0) continue;
      // len_ counts continuation bytes: 2 is a three-byte form, checked for overlong (E0 80 80
      // gives 0) and surrogates (ED A0 80 gives D800); 3 is a four-byte form, checked for overlong
      // and for exceeding 10FFFF.
      if ((len_ == 2 && (cp_ < 0x800 || (cp_ >= 0xD800 && cp_ <= 0xDFFF))) ||
          (len_ == 3 && (cp_ < 0x10000 || cp_ > 0x10FFFF)))
        ok_ = false;
    }
  }
  // A sequence still open at the end of the input makes the whole input invalid.
  bool valid() const { return ok_ && need_ == 0; }

 private:
  bool ok_ = true;
  int need_ = 0;
  int len_ = 0;
  uint32_t cp_ = 0;
};

constexpr size_t kWindowBytes = size_t{64} << 10;

// Encodes at most three bytes, which covers every code point its callers pass, all below 0x10000:
// 0xE9 gives C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// --- The thread's file -------------------------------------------------------------------------

struct Reader {
  std::unique_ptr<ImportText> text;
  int fd = -1;
  int64_t current = -1;  // index of the current record among the kept ones
  ImportRecord record;
  std::string line;
  // The 1-based byte where the next field starts in `line`; 0 when no field is left.
  int32_t position = 0;
  // Set once Import_Field has been deformatted; cleared with each new field.
  bool deformatted = false;

  void close() {
    text.reset();
    if (fd >= 0) ::close(fd);  // the lock goes with the descriptor
    fd = -1;
    current = -1;
    record = {};
    line.clear();
    position = 0;
  }
  ~Reader() { close(); }
};

// Each thread has its own import file, position and current record.
thread_local Reader t_reader;

struct OpenError {
  int code = 0;
  std::string text;
};

OpenError error_of(int err) {
  switch (err) {
    case ENOENT:
      return {storage::kFileNotFound, "File Not Found"};
    case ENOTDIR:
    case ENAMETOOLONG:
      return {storage::kPathNotFound, "Path Not Found"};
    case EACCES:
    case EPERM:
    // EWOULDBLOCK comes from the non-blocking flock below when another process holds an exclusive
    // lock.
    case EWOULDBLOCK:
      return {storage::kAccessDenied, "Access Denied"};
    default:
      return {storage::kDriverError, std::strerror(err)};
  }
}

void show_open_error(const OpenError& e) {
  ui::message("Error #" + std::to_string(e.code) + " - " + std::string(clip(e.text)),
              "Cannot OPEN " + std::string(clip(Import_File_Name)), data::Icon::Stop,
              data::Button_Ok);
}

// Opens Import_File_Name; answers its size, 0 for an empty file, -1 when it could not be opened
// (after the message).
int64_t open_named() {
  // The thread's previous file is closed first, even when the new one then fails to open.
  t_reader.close();
  const std::string path(clip(Import_File_Name));
  // Without waiting: a named pipe or a device must not hold the thread before its type is seen.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    show_open_error(error_of(errno));
    return -1;
  }
  auto fail = [fd](OpenError e) {
    ::close(fd);
    show_open_error(e);
    return int64_t{-1};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(error_of(errno));
  if (!S_ISREG(st.st_mode)) return fail({storage::kAccessDenied, "Not A Regular File"});
  const int flags = ::fcntl(fd, F_GETFL);
  // Blocking mode is restored for the reads that follow.
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return fail(error_of(errno));
  // Others may read the file meanwhile; a writer that locks it is kept out.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return fail(error_of(errno));
  if (st.st_size > kMaxFileBytes) {
    ::close(fd);
    // Shifting by 20 gives whole MB, rounded down.
    ui::message("The file is too large to import: it holds " + std::to_string(st.st_size >> 20) +
                    " MB, and at most " + std::to_string(kMaxFileBytes >> 20) +
                    " MB can be imported.",
                "Cannot OPEN " + path, data::Icon::Stop, data::Button_Ok);
    return -1;
  }
  // An empty file is closed without a message; the caller decides what to say.
  if (st.st_size == 0) {
    ::close(fd);
    return 0;
  }
  t_reader.fd = fd;
  t_reader.text = std::make_unique<ImportText>(fd, static_cast<uint64_t>(st.st_size));
  return st.st_size;
}

int32_t read_line(int64_t index) {
  // A line's fields always start again at byte 1; this is set even when the record is not found.
  t_reader.position = 1;
  ImportText* text = t_reader.text.get();
  ImportRecord r;
  // On failure the current record stays as it was, so reading past the end can be repeated.
  if (!text || index < 0 || !text->record(static_cast<size_t>(index), r)) return 0;
  t_reader.current = index;
  t_reader.record = r;
  text->text(r, t_reader.line);
  // The count covers the bytes from the end of the previous record to the end of this one,
  // including skipped blank lines and the line ending.
  return static_cast<int32_t>(r.bytes);
}

}  // namespace

// --- Rules -------------------------------------------------------------------------------------

uint8_t split_field(std::string_view line, int32_t& position, std::string& field) {
  field.clear();
  // A position of 0, or one past the end, means no field is left.
  if (position <= 0 || static_cast<size_t>(position) > line.size()) {
    position = 0;
    return kNoField;
  }
  const size_t start = static_cast<size_t>(position) - 1;
  size_t rest = start;
  while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t')) ++rest;
  if (rest == line.size()) {
    position = 0;
    return kNoField;
  }
  if (line[start] == '"') {
    size_t close = std::string_view::npos;
    for (size_t i = start + 1; i < line.size(); ++i) {
      if (line[i] != '"') continue;
      if (i + 1 < line.size() && line[i + 1] == '"') {
        ++i;  // a doubled quote
        continue;
      }
      close = i;
      break;
    }
    if (close == std::string_view::npos) {
      field.assign(line.substr(start + 1));
      position = 0;
    } else {
      field.assign(line.substr(start + 1, close - start - 1));
      // Whatever stands between the closing quote and the next comma is skipped.
      size_t comma = line.find(',', close + 1);
      // comma + 2 is the 1-based position just after the comma: in "a",b the comma is at index 3
      // and the next field starts at 5.
      position = comma == std::string_view::npos ? 0 : static_cast<int32_t>(comma + 2);
    }
    // The cut is measured on the text while its doubled quotes are still in it.
    cut_field(field);
    replace_all(field, "\"\"", "\"");
    return kQuotedField;
  }
  size_t comma = line.find(',', start);
  if (comma == std::string_view::npos) {
    field.assign(line.substr(start));
    position = 0;
  } else {
    field.assign(line.substr(start, comma - start));
    // A trailing comma puts position past the end, so no empty field is reported after it; an
    // empty field between two commas comes back as an empty kPlainField.
    position = static_cast<int32_t>(comma + 2);
  }
  cut_field(field);
  return kPlainField;
}

void replace_all(std::string& text, std::string_view search, std::string_view replacement) {
  // An empty search would match everywhere without advancing.
  if (search.empty()) return;
  size_t at = text.find(search);
  while (at != std::string::npos) {
    text.replace(at, search.size(), replacement);
    cut_field(text);
    // The search goes on after the inserted text, which is never searched again: replacing "" by "
    // in four quotes gives two.
    at = text.find(search, at + replacement.size());
  }
}

std::optional<std::string> number_text(std::string_view text) {
  text = clip(text);
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  text.remove_prefix(lead);
  // An empty or all-blank text answers an empty string rather than nullopt.
  if (text.empty()) return std::string();
  if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  std::string t;
  // The first comma is the decimal point: ",5" gives "0.5", "12," gives "12" and "-3,25" gives
  // "-3.25"; a second comma stays in the text and gets it rejected.
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    t = std::string(text);
  } else if (comma == 0) {
    t = "0." + std::string(text.substr(1));
  } else if (comma == text.size() - 1) {
    t = std::string(text.substr(0, comma));
  } else {
    t = std::string(text.substr(0, comma)) + "." + std::string(text.substr(comma + 1));
  }
  std::string out;
  size_t i = 0;
  // A '-' is kept and a '+' dropped, so "+7" gives "7"; after the sign only digits and one point
  // may follow, and at least one digit is required.
  if (t[0] == '-' || t[0] == '+') {
    if (t[0] == '-') out += '-';
    i = 1;
  }
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
    out += c;
  }
  if (!digit) return std::nullopt;
  return out;
}

bool picture_is_valid(std::string_view picture) {
  picture = clip(picture);
  // "@S20" passes, "@S" is too short, and "@X5" has no known type letter.
  if (picture.size() < 3 || picture[0] != '@') return false;
  if (std::string_view("SsNnPpKkEeDdTt").find(picture[1]) == std::string_view::npos) return false;
  return picture.substr(2).find_first_of("\r\n") == std::string_view::npos;
}

void append_windows_1252(std::string_view text, std::string& out) {
  // 0x80..0x9F; the five unassigned bytes keep their C1 code points.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Bytes below 0x80 pass unchanged, bytes 0x80 to 0x9F go through kHigh, and bytes 0xA0 to 0xFF
  // become the code point of the same value.
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      append_utf8(out, kHigh[c - 0x80]);
    } else {
      append_utf8(out, c);
    }
  }
}

// The encoding is settled here, before any record is read, by checking the whole file once.
ImportText::ImportText(int fd, uint64_t size) : fd_(fd), size_(size) { detect_encoding(); }

ImportText::ImportText(std::string bytes)
    : size_(bytes.size()), window_(std::move(bytes)), in_memory_(true) {
  detect_encoding();
}

int ImportText::load(uint64_t offset) {
  // An in-memory text has nothing to load; otherwise the window holds up to kWindowBytes from
  // offset.
  if (in_memory_ || offset >= size_) return -1;
  window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindowBytes, size_ - offset)));
  size_t got = 0;
  while (got < window_.size()) {
    ssize_t n =
        ::pread(fd_, window_.data() + got, window_.size() - got, static_cast<off_t>(offset + got));
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error or a file shorter than it was: its end
    got += static_cast<size_t>(n);
  }
  window_.resize(got);
  window_at_ = offset;
  // Nothing read at offset means the file ends earlier than its size said, so size_ is shortened
  // and later reads stop there.
  if (got == 0) {
    size_ = offset;
    return -1;
  }
  return static_cast<unsigned char>(window_[0]);
}

void ImportText::detect_encoding() {
  // A UTF-8 byte order mark is noted and kept out of both the check and the first record.
  bom_ = at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF;
  Utf8Check check;
  for (uint64_t o = bom_ ? 3 : 0; o < size_;) {
    if (at(o) < 0) break;
    // The rest of the current window from o is fed in one piece, so the loop advances a window at
    // a time.
    const uint64_t i = o - window_at_;
    const size_t n = window_.size() - static_cast<size_t>(i);
    check.feed(window_.data() + i, n);
    o += n;
  }
  // Any invalid sequence, or one cut off at the end, makes the whole file Windows-1252; an
  // all-ASCII file counts as UTF-8.
  windows_1252_ = !check.valid();
}

bool ImportText::scan(uint64_t from, int32_t line, ImportRecord& r) {
  enum class State { FieldStart, Plain, Quoted, AfterQuote };
  uint64_t pos = from == 0 && bom_ ? 3 : from;
  while (at(pos) >= 0) {
    const uint64_t start = pos;
    const int32_t start_line = line;
    State state = State::FieldStart;
    bool content = false;
    int32_t quote_line = 0;
    uint64_t length = 0;
    for (;;) {
      const int c = at(pos);
      if (c < 0) {
        length = pos - start;
        break;
      }
      // Inside quotes a line ending belongs to the field and only advances the line count, with CR
      // LF counted once, so a record may span several lines.
      if (state == State::Quoted) {
        if (c == '"') {
          if (at(pos + 1) == '"') {
            content = true;
            pos += 2;
            continue;
          }
          state = State::AfterQuote;
        } else if (c == '\n' || c == '\r') {
          if (c == '\r' && at(pos + 1) == '\n') ++pos;
          ++line;
        } else if (!blank(c)) {
          content = true;
        }
        ++pos;
        continue;
      }
      // Outside quotes a CR, LF or CR LF ends the record; length leaves the ending out, while pos
      // moves past it.
      if (c == '\n' || c == '\r') {
        length = pos - start;
        pos += c == '\r' && at(pos + 1) == '\n' ? 2 : 1;
        ++line;
        break;
      }
      if (c == ',') {
        state = State::FieldStart;
      } else if (state == State::FieldStart && c == '"') {
        state = State::Quoted;
        quote_line = line;
      } else if (state != State::AfterQuote) {
        state = State::Plain;
        content = content || !blank(c);
      }
      ++pos;
    }
    const bool open = state == State::Quoted;
    // A record is kept only if it has a non-blank character or an unclosed quote, so lines of
    // blanks and commas, or of empty quoted fields such as "", are skipped.
    if (content || open) {
      r.offset = start;
      r.length = length;
      r.end = pos;
      // bytes reaches back to `from`, counting skipped lines too; end_line is the line the next
      // scan starts on.
      r.bytes = static_cast<uint32_t>(pos - from);
      r.number = start_line;
      r.end_line = line;
      r.open_quote = open ? quote_line : 0;
      return true;
    }
  }
  return false;
}

void ImportText::found(size_t i, uint64_t from, int32_t line, const ImportRecord& r) {
  // A mark is added only when it is the next missing one, so marks_[k] holds where the scan for
  // record k * kMarkEvery starts.
  if (i % kMarkEvery == 0 && i / kMarkEvery == marks_.size()) marks_.push_back({from, line});
  have_last_ = true;
  last_index_ = i;
  last_ = r;
}

bool ImportText::record(size_t i, ImportRecord& r) {
  if (have_last_ && i == last_index_) {
    r = last_;
    return true;
  }
  size_t j = 0;
  uint64_t from = 0;
  int32_t line = 1;
  // Reading forward continues from the end of the last record, so each byte is scanned once.
  if (have_last_ && i == last_index_ + 1) {
    j = i;
    from = last_.end;
    line = last_.end_line;
  } else if (!marks_.empty()) {
    // Otherwise the scan starts at the nearest mark at or before i, or at the last mark when i
    // lies beyond them; stepping back one record rescans at most kMarkEvery records.
    const size_t k = std::min(i / kMarkEvery, marks_.size() - 1);
    j = k * kMarkEvery;
    from = marks_[k].from;
    line = marks_[k].line;
  }
  for (;; ++j) {
    ImportRecord next;
    // The file has fewer than i + 1 records.
    if (!scan(from, line, next)) return false;
    found(j, from, line, next);
    if (j == i) {
      r = next;
      return true;
    }
    from = next.end;
    line = next.end_line;
  }
}

void ImportText::text(const ImportRecord& r, std::string& out) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(r.length, kMaxLineBytes));
  // UTF-8 text goes straight into out; Windows-1252 text is gathered in raw_ and then converted.
  std::string& raw = windows_1252_ ? raw_ : out;
  raw.clear();
  for (uint64_t o = r.offset; raw.size() < n;) {
    if (at(o) < 0) break;
    const size_t i = static_cast<size_t>(o - window_at_);
    const size_t take = std::min(n - raw.size(), window_.size() - i);
    raw.append(window_, i, take);
    o += take;
  }
  if (!windows_1252_) {
    // When the record was longer than kMaxLineBytes or the read ended early, the cut is moved back
    // to a character boundary.
    if (raw.size() < r.length) raw.resize(utf8_fit(raw, raw.size()));
    return;
  }
  out.clear();
  // Every byte from 0x80 up becomes two or three bytes, so the converted line may exceed
  // kMaxLineBytes.
  append_windows_1252(raw, out);
}

// --- The thread's import file ------------------------------------------------------------------

int32_t Open_Import_File(std::string_view name) {
  // With a name given the dialog is skipped, and an empty file answers 0 without a message.
  if (!name.empty()) {
    Import_File_Name = std::string(name);
    const int64_t size = open_named();
    return size > 0 ? static_cast<int32_t>(size) : 0;
  }
  for (;;) {
    std::optional<std::string> chosen =
        ui::file_dialog(kDialogTitle, kDialogMask, false, Import_File_Name);
    if (!chosen) return 0;
    Import_File_Name = *chosen;
    const int64_t size = open_named();
    // A file that fails to open answers 0 after its message; only an empty file asks again.
    if (size < 0) return 0;
    if (size > 0) return static_cast<int32_t>(size);
    ui::message("That file is empty!  Please pick another file.", "Attention!",
                data::Icon::Information, data::Button_Ok);
  }
}

int32_t Next_Import_Line() {
  // Starting from current -1, the first call reads record 0.
  t_reader.position = 1;
  if (!t_reader.text) return 0;
  return read_line(t_reader.current + 1);
}

int32_t Previous_Import_Line() {
  // There is no line before the first one, and none at all before a line has been read.
  if (!t_reader.text || t_reader.current < 1) return 0;
  return read_line(t_reader.current - 1);
}

// The ImportText, its marks and its cached record stay, so the file is read again without
// reopening it; position 0 gives no field until a line is read.
void Rewind_Import_File(bool /*quick_scan*/) {
  t_reader.current = -1;
  t_reader.line.clear();
  t_reader.position = 0;
}

void Close_Import_File() { t_reader.close(); }

bool Import_File_Opened() { return t_reader.text != nullptr; }

int32_t Import_Line_Number() { return t_reader.current < 0 ? 0 : t_reader.record.number; }

uint64_t Import_Line_Length() { return t_reader.current < 0 ? 0 : t_reader.record.length; }

int32_t Import_Line_Open_Quote() { return t_reader.current < 0 ? 0 : t_reader.record.open_quote; }

const std::string& Import_Line() { return t_reader.line; }

uint8_t Next_Import_Field() {
  // Each new field may be deformatted once.
  t_reader.deformatted = false;
  return split_field(t_reader.line, t_reader.position, Import_Field);
}

void Unquote_Import_Field(std::string_view search, std::string_view replacement) {
  replace_all(Import_Field, search, replacement);
}

bool Deformat_Import_Field(std::string_view picture, std::string* error) {
  // A second call on the same field answers true and leaves the field as it is.
  if (t_reader.deformatted) return true;
  picture = clip(picture.substr(0, 30));
  // Pictures of type S or N, and pictures shorter than two bytes, leave the field as read but
  // still mark it deformatted.
  if (picture.size() >= 2 && std::string_view("SsNn").find(picture[1]) == std::string_view::npos) {
    std::string why;
    std::optional<Picture> p = Picture::parse(picture, &why);
    Value value;
    if (!p) {
      if (error) *error = "the picture " + std::string(picture) + " cannot be used: " + why;
      return false;
    }
    // On failure the field is unchanged and the flag stays clear, so the field can be tried again
    // with another picture.
    if (!deformat(*p, clip(Import_Field), value, why)) {
      if (error) *error = why;
      return false;
    }
    Import_Field = value.text();
    cut_field(Import_Field);
  }
  t_reader.deformatted = true;
  return true;
}

std::optional<std::string> Import_Field_To_Number() { return number_text(Import_Field); }

uint8_t Valid_Import_Picture(std::string_view picture) {
  // Answers 0 for a valid picture, and 5 after showing the message.
  if (picture_is_valid(picture)) return 0;
  ui::message(
      "Pictures must begin with \"@\" and indicate the data type, length, etc.  For example:||"
      "@S20\t20 character string|@S$10.2\t10 character money|@D10\tYYYY/MM/DD|"
      "@P(###) ####\t(123) 456",
      "Invalid Picture!", data::Icon::Information, data::Button_Ok);
  return 5;
}

}  // namespace tarnuvo::import
