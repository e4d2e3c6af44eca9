#include "import/csv_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void cut_field(std::string& text) {
  if (text.size() > kMaxFieldBytes) text.resize(utf8_fit(text, kMaxFieldBytes));
}

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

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
  int64_t current = -1;  // index of the current line among the kept lines
  std::string line;
  int32_t position = 0;
  bool deformatted = false;

  void close() {
    if (fd >= 0) ::close(fd);  // the lock goes with the descriptor
    fd = -1;
    text.reset();
    current = -1;
    line.clear();
    position = 0;
  }
  ~Reader() { close(); }
};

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

// Opens Import_File_Name and reads it; answers its size, 0 for an empty file, -1 when it could
// not be opened (after the message).
int64_t open_named() {
  t_reader.close();
  const std::string path(clip(Import_File_Name));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (!S_ISREG(st.st_mode)) return fail({storage::kFileNotFound, "File Not Found"});
  // Others may read the file meanwhile; a writer that locks it is kept out.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return fail(error_of(errno));
  if (st.st_size > kMaxFileBytes) {
    ::close(fd);
    ui::message("The file is too large to import: it holds " + std::to_string(st.st_size >> 20) +
                    " MB, and at most " + std::to_string(kMaxFileBytes >> 20) +
                    " MB can be imported.",
                "Cannot OPEN " + path, data::Icon::Stop, data::Button_Ok);
    return -1;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(error_of(errno));
    if (n == 0) break;  // shorter than it said: what is there
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  if (bytes.empty()) {
    ::close(fd);
    return 0;
  }
  t_reader.fd = fd;
  t_reader.text = std::make_unique<ImportText>(std::move(bytes));
  return static_cast<int64_t>(got);
}

int32_t read_line(int64_t index) {
  t_reader.position = 1;
  const ImportText* text = t_reader.text.get();
  if (!text || index < 0 || index >= static_cast<int64_t>(text->lines())) return 0;
  const size_t i = static_cast<size_t>(index);
  t_reader.current = index;
  t_reader.line = text->line(i);
  return static_cast<int32_t>(text->bytes(i));
}

}  // namespace

// --- Rules -------------------------------------------------------------------------------------

uint8_t split_field(std::string_view line, int32_t& position, std::string& field) {
  field.clear();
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
      position = comma == std::string_view::npos ? 0 : static_cast<int32_t>(comma + 2);
    }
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
    position = static_cast<int32_t>(comma + 2);
  }
  cut_field(field);
  return kPlainField;
}

void replace_all(std::string& text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return;
  size_t at = text.find(search);
  while (at != std::string::npos) {
    text.replace(at, search.size(), replacement);
    cut_field(text);
    at = text.find(search, at + replacement.size());
  }
}

std::optional<std::string> number_text(std::string_view text) {
  text = clip(text);
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  text.remove_prefix(lead);
  if (text.empty()) return std::string();
  if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  std::string t;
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
  if (picture.size() < 3 || picture[0] != '@') return false;
  if (std::string_view("SsNnPpKkEeDdTt").find(picture[1]) == std::string_view::npos) return false;
  return picture.substr(2).find_first_of("\r\n") == std::string_view::npos;
}

std::string utf8_from_windows_1252(std::string_view text) {
  // 0x80..0x9F; the five unassigned bytes keep their C1 code points.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      append_utf8(out, kHigh[c - 0x80]);
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

ImportText::ImportText(std::string bytes) : bytes_(std::move(bytes)) {
  size_t begin = 0;
  if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
  windows_1252_ = !valid_utf8(std::string_view(bytes_).substr(begin));
  size_t counted = 0;  // bytes of the file given to a line so far
  int32_t number = 0;
  while (begin < bytes_.size()) {
    size_t end = bytes_.find('\n', begin);
    const size_t next = end == std::string::npos ? bytes_.size() : end + 1;
    if (end == std::string::npos) end = bytes_.size();
    size_t len = end - begin;
    if (len > 0 && bytes_[begin + len - 1] == '\r') --len;
    ++number;
    bool empty = true;
    for (size_t i = begin; i < begin + len && empty; ++i) empty = blank(bytes_[i]);
    if (!empty) {
      lines_.push_back({begin, len, static_cast<uint32_t>(next - counted), number});
      counted = next;
    }
    begin = next;
  }
}

std::string ImportText::line(size_t i) const {
  std::string_view raw = std::string_view(bytes_).substr(lines_[i].offset, lines_[i].length);
  return windows_1252_ ? utf8_from_windows_1252(raw) : std::string(raw);
}

// --- The thread's import file ------------------------------------------------------------------

int32_t Open_Import_File(std::string_view name) {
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
    if (size < 0) return 0;
    if (size > 0) return static_cast<int32_t>(size);
    ui::message("That file is empty!  Please pick another file.", "Attention!",
                data::Icon::Information, data::Button_Ok);
  }
}

int32_t Next_Import_Line() {
  t_reader.position = 1;
  if (!t_reader.text) return 0;
  return read_line(t_reader.current + 1);
}

int32_t Previous_Import_Line() {
  if (!t_reader.text || t_reader.current < 1) return 0;
  return read_line(t_reader.current - 1);
}

void Rewind_Import_File(bool /*quick_scan*/) {
  t_reader.current = -1;
  t_reader.line.clear();
  t_reader.position = 0;
}

void Close_Import_File() { t_reader.close(); }

bool Import_File_Opened() { return t_reader.text != nullptr; }

int32_t Import_Line_Number() {
  if (!t_reader.text || t_reader.current < 0) return 0;
  return t_reader.text->number(static_cast<size_t>(t_reader.current));
}

size_t Import_Line_Length() {
  if (!t_reader.text || t_reader.current < 0) return 0;
  return t_reader.text->length(static_cast<size_t>(t_reader.current));
}

const std::string& Import_Line() { return t_reader.line; }

uint8_t Next_Import_Field() {
  t_reader.deformatted = false;
  return split_field(t_reader.line, t_reader.position, Import_Field);
}

void Unquote_Import_Field(std::string_view search, std::string_view replacement) {
  replace_all(Import_Field, search, replacement);
}

bool Deformat_Import_Field(std::string_view picture, std::string* error) {
  if (t_reader.deformatted) return true;
  picture = clip(picture.substr(0, 30));
  if (picture.size() >= 2 && std::string_view("SsNn").find(picture[1]) == std::string_view::npos) {
    std::string why;
    std::optional<Picture> p = Picture::parse(picture, &why);
    Value value;
    if (!p) {
      if (error) *error = "the picture " + std::string(picture) + " cannot be used: " + why;
      return false;
    }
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
  if (picture_is_valid(picture)) return 0;
  ui::message(
      "Pictures must begin with \"@\" and indicate the data type, length, etc.  For example:||"
      "@S20\t20 character string|@S$10.2\t10 character money|@D10\tYYYY/MM/DD|"
      "@P(###) ####\t(123) 456",
      "Invalid Picture!", data::Icon::Information, data::Button_Ok);
  return 5;
}

}  // namespace tarnuvo::import
