// The CSV line reader of the two imports: opens a comma-separated file (asking the user for it),
// steps through its records forward and back, splits the current record into fields and converts
// the current field through a display picture or as a number written with a decimal comma.
//
// The file stays open with a shared lock until it is closed, so that others can read it but a
// writer that locks the file is kept out while the import runs. Only a regular file is opened: its
// type is checked before anything could wait on it (a named pipe is refused at once). The file is
// read as it is needed, never whole: memory stays small whatever its size, and stepping back finds
// a record from a few marks kept along the way.
//
// A UTF-8 byte-order mark is skipped; a file that is not valid UTF-8 is read as Windows-1252. Lines
// end in LF, CR LF or CR alone. A record is one line, or several when a quoted field holds line
// ends (as spreadsheets write an address or a note); it is numbered by the file line it starts on.
// A record whose fields are all empty (an empty line, a line of blanks, ",,,") is skipped: it is no
// record as the routines see it.
//
// Fields: separated by commas; a field starting with a double quote runs to the next double quote
// that is not doubled ("" inside stands for one "), across line ends, and everything after that
// closing quote up to the next comma is skipped, so columns never shift. A quote never closed runs
// to the end of the file; the record says where it opened. A plain field keeps its blanks and any
// quotes inside it.
//
// State: every routine works on the calling thread's own file, record and field (Import_Field and
// Import_File_Name of dictionary/globals.h), so imports on two threads never meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::import {

// What the splitter found.
enum FieldKind : uint8_t { kNoField = 0, kQuotedField = 1, kPlainField = 2 };

inline constexpr size_t kMaxLineBytes = 16000;  // a longer line is refused by the import run
inline constexpr size_t kMaxFieldBytes = 4000;  // a field's text is cut here
inline constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// --- Rules without state ---------------------------------------------------------------------
// The next field of `line` from the 1-based `position` (0: the line has no further field): puts
// its text into `field` (cut to kMaxFieldBytes), moves `position` on (0 after the last field) and
// answers its kind. Blanks to the end of the line are no field, so a trailing comma gives none.
uint8_t split_field(std::string_view line, int32_t& position, std::string& field);

// Replaces every `search` in `text` by `replacement`, scanning on after each replacement; the
// text is kept within kMaxFieldBytes.
void replace_all(std::string& text, std::string_view search, std::string_view replacement);

// A number written with a decimal comma in its plain form: "12,5" -> "12.5", ",5" -> "0.5",
// "12," -> "12"; blank -> "" (no value). Refused (nullopt) unless the text, once its first comma
// became the point, is an optional sign and digits with at most one point and at least one digit
// ("abc", "1.234,5", "12a", "-").
std::optional<std::string> number_text(std::string_view text);

// The check of Valid_Import_Picture without its message: "@", a type letter of S, N, P, K, E, D or
// T in either case, and at least one more character.
bool picture_is_valid(std::string_view picture);

// One record of an import file.
struct ImportRecord {
  uint64_t offset = 0;     // its first byte in the file
  uint64_t length = 0;     // its bytes, without its final line end
  uint64_t end = 0;        // the first byte after its final line end
  uint32_t bytes = 0;      // bytes from the end of the record before to `end` (skipped lines and
                           // line ends included), so the records add up to the file's size
  int32_t number = 0;      // the 1-based file line it starts on, empty lines counted
  int32_t end_line = 0;    // the file line at `end`
  int32_t open_quote = 0;  // the line of a quote never closed (the record runs to the end), or 0
};

// The records of an import file, read through a small window as they are asked for.
class ImportText {
 public:
  // The `size` bytes of the open descriptor `fd` (not taken over), read with pread.
  ImportText(int fd, uint64_t size);
  // A text in memory.
  explicit ImportText(std::string bytes);

  // Record `i` (0-based among the records kept); false when the file has fewer.
  bool record(size_t i, ImportRecord& r);
  // The record's text as UTF-8, at most kMaxLineBytes of the file's bytes, into `out`.
  void text(const ImportRecord& r, std::string& out);
  // The file was not valid UTF-8 and is read as Windows-1252.
  bool windows_1252() const { return windows_1252_; }

 private:
  struct Mark {
    uint64_t from;  // where the scan for the record begins: the end of the one before
    int32_t line;   // the file line there
  };
  static constexpr size_t kMarkEvery = 256;  // records between two marks

  int at(uint64_t offset) {
    const uint64_t i = offset - window_at_;
    return i < window_.size() ? static_cast<unsigned char>(window_[i]) : load(offset);
  }
  int load(uint64_t offset);
  void detect_encoding();
  // The first record with content at or after `from`, whose line is `line`.
  bool scan(uint64_t from, int32_t line, ImportRecord& r);
  // Record `i`, found from `from`, is known: remembered as the last and marked when it is due.
  void found(size_t i, uint64_t from, int32_t line, const ImportRecord& r);

  int fd_ = -1;
  uint64_t size_ = 0;
  std::string window_;  // bytes of the file from window_at_ (the whole text when in memory)
  uint64_t window_at_ = 0;
  bool in_memory_ = false;
  bool bom_ = false;
  bool windows_1252_ = false;
  std::vector<Mark> marks_;  // marks_[k]: the scan for record k * kMarkEvery
  bool have_last_ = false;
  size_t last_index_ = 0;
  ImportRecord last_;
  std::string raw_;
};

// Windows-1252 text appended to `out` as UTF-8.
void append_windows_1252(std::string_view text, std::string& out);

// --- The thread's import file ----------------------------------------------------------------
// Opens the import file and answers its size in bytes, or 0 when nothing was opened. With a name:
// that file, without dialog or message for an empty file. Without: the open-file dialog "Import
// File" until a file opens that is not empty ("Attention!" for an empty one), or 0 when cancelled
// or a file cannot be opened ("Cannot OPEN <name>").
int32_t Open_Import_File(std::string_view name);
// Reads the next record: answers its bytes (see ImportRecord::bytes), 0 at the end of the file.
int32_t Next_Import_Line();
// Steps back to the record before the current one and reads it; 0 (and nothing changed) on the
// first record or before any.
int32_t Previous_Import_Line();
// Back to before the first record. The quick-scan hint is accepted for its callers' sake: the file
// is read through a window in any case.
void Rewind_Import_File(bool quick_scan);
// Closing a closed file does nothing.
void Close_Import_File();
bool Import_File_Opened();

// The current record: the 1-based file line it starts on (0 before the first), its length in
// bytes without its final line end, the line of a quote it leaves open (0 when none), and its text.
int32_t Import_Line_Number();
uint64_t Import_Line_Length();
int32_t Import_Line_Open_Quote();
const std::string& Import_Line();

// Puts the next field of the current line into Import_Field and answers its kind.
uint8_t Next_Import_Field();
void Unquote_Import_Field(std::string_view search, std::string_view replacement);
// Once per field: a picture of any kind but text (S) and number (N) turns Import_Field into its
// stored form (a date picture gives the day number, a pattern its digits). False, with
// Import_Field unchanged and the reason in `error`, when the text cannot be read in that picture.
bool Deformat_Import_Field(std::string_view picture, std::string* error = nullptr);
// number_text of Import_Field.
std::optional<std::string> Import_Field_To_Number();
// 0 for a valid picture; otherwise the "Invalid Picture!" message and 5.
uint8_t Valid_Import_Picture(std::string_view picture);

}  // namespace tarnuvo::import
