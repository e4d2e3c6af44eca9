// The CSV line reader of the two imports: opens a comma-separated file (asking the user for it),
// steps through its lines forward and back, splits the current line into fields and converts the
// current field through a display picture or as a number written with a decimal comma.
//
// The file is read whole into memory when it opens (at most kMaxFileBytes) and stays open with a
// shared lock until it is closed, so that others can read it but a writer that locks the file is
// kept out while the import runs. A UTF-8 byte-order mark is skipped; a file that is not valid
// UTF-8 is read as Windows-1252; lines end in LF or CR LF. Empty lines (nothing but blanks) are
// skipped: they are no line of the file as the routines see it.
//
// Fields: separated by commas; a field starting with a double quote runs to the next double quote
// that is not doubled ("" inside stands for one "), and everything after that closing quote up to
// the next comma is skipped, so columns never shift. A field cannot span lines. A plain field keeps
// its blanks and any quotes inside it.
//
// State: every routine works on the calling thread's own file, line and field (Import_Field and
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

// The whole text of an import file, decoded, with an index of its lines that hold more than blanks.
class ImportText {
 public:
  explicit ImportText(std::string bytes);

  size_t lines() const { return lines_.size(); }
  // Line `i` (0-based among the lines kept) as UTF-8, without its line end.
  std::string line(size_t i) const;
  // Its length in the file, in bytes, without its line end.
  size_t length(size_t i) const { return lines_[i].length; }
  // Bytes of the file from the end of the line before to the end of this one (skipped empty lines
  // and the line end included), so the lines add up to the file's size.
  uint32_t bytes(size_t i) const { return lines_[i].bytes; }
  // Its 1-based number among all the lines of the file, empty ones counted.
  int32_t number(size_t i) const { return lines_[i].number; }
  // The file was not valid UTF-8 and is read as Windows-1252.
  bool windows_1252() const { return windows_1252_; }

 private:
  struct Line {
    size_t offset = 0;
    size_t length = 0;
    uint32_t bytes = 0;
    int32_t number = 0;
  };
  std::string bytes_;
  std::vector<Line> lines_;
  bool windows_1252_ = false;
};

// Windows-1252 text as UTF-8.
std::string utf8_from_windows_1252(std::string_view text);

// --- The thread's import file ----------------------------------------------------------------
// Opens the import file and answers its size in bytes, or 0 when nothing was opened. With a name:
// that file, without dialog or message for an empty file. Without: the open-file dialog "Import
// File" until a file opens that is not empty ("Attention!" for an empty one), or 0 when cancelled
// or a file cannot be opened ("Cannot OPEN <name>").
int32_t Open_Import_File(std::string_view name);
// Reads the next line: answers its bytes (see ImportText::bytes), 0 at the end of the file.
int32_t Next_Import_Line();
// Steps back to the line before the current one and reads it; 0 (and nothing changed) on the
// first line or before any.
int32_t Previous_Import_Line();
// Back to before the first line. The quick-scan hint is accepted for its callers' sake: the file
// is in memory already.
void Rewind_Import_File(bool quick_scan);
// Closing a closed file does nothing.
void Close_Import_File();
bool Import_File_Opened();

// The current line: its 1-based number in the file (0 before the first), its length in bytes
// without its line end, and its text.
int32_t Import_Line_Number();
size_t Import_Line_Length();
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
