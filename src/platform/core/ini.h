// Settings file: the program's ".\Tarnuvo.INI" and any other file of sections and keys.
//
//   ; a comment                 lines are kept as they are, in their order, whatever they hold
//   [Preserved]                 a section: the text between "[" and the first "]", trimmed
//   GLO:PREF:Tax=7.5            a key: the text before the first "=", trimmed; its value: the
//   Target:Selected=3           rest of the line, trimmed, without one pair of surrounding quotes
//
// What the program relies on:
//   - Section and key names compare without regard to letter case (Unicode simple case folding)
//     and to blanks around them. A key may hold ":" and any other character but "=".
//   - A missing file, section or key reads as the empty text; so does a file that cannot be read.
//     When names repeat, the first matching key of the matching sections counts.
//   - Writing one value changes that one line (or adds it at the end of its section, or adds the
//     section at the end of the file); every other line stays byte for byte, comments, blank
//     lines, unknown text and line ends (LF or CR LF) included.
//   - Every write replaces the file atomically: the new text goes to a temporary file in the same
//     folder, is flushed to disk, takes the old file's permissions and is renamed over it, and
//     the folder is flushed. A crash leaves the old file or the new one, never a mix; it may
//     leave a temporary file named "." + the file's name + ".tmp" + six characters behind.
//   - Anything can be read without harm: binary bytes, zero bytes, no sections, a line over
//     kMaxLineBytes (ignored, but kept on a write), a missing final line end, a UTF-8 BOM.
//   - Numbers are written and read in the C form ("7.5", "-12") whatever the process's locale.
//     Reading as a number: a text that is not a number, or a number out of range, reads as 0.
//
// Thread safety: every operation holds the object's mutex; operations that write also hold an
// exclusive lock (flock) on the file's folder while they read, change and replace the file, so
// writes through other IniFile objects or other processes on the same folder do not lose each
// other's values. Reads take no folder lock: the rename makes each read see a whole file.
// The file is read once per change: every operation checks the file's identity (its inode,
// size and modification time) and reads it again only when it changed, so changes made by
// others are seen at once. A file over kMaxFileBytes is not read at all: it reads as empty,
// cannot be written, and last_error() says why.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"

namespace tarnuvo {

enum class IniStatus {
  ok,
  bad_name,   // empty section or key, or one holding a character its place cannot hold
  bad_value,  // a value holding a line end or a zero byte; a number that is no number
  io_error,   // the file could not be written (or exists but could not be read); it is unchanged
};

class IniFile {
 public:
  // Lines longer than this are not read as sections or keys (but are kept when writing).
  static constexpr size_t kMaxLineBytes = 64 * 1024;
  // A settings file holds a few hundred short lines; anything much larger is refused.
  static constexpr long long kMaxFileBytes = 4 * 1024 * 1024;

  // Nothing is read or created until an operation runs.
  explicit IniFile(std::filesystem::path path);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Why the last operation could not read or write the file ("" when it could): names the file
  // and the reason ("Tarnuvo.INI is a folder, not a settings file").
  std::string last_error() const;
  // Whether the file can be read (a missing file can); last_error() says why not. Never blocks:
  // the file's type is checked before it is read.
  bool readable() const;

  // --- Reading ---------------------------------------------------------------------------------

  // The key's value; the empty text when the file, section or key is missing.
  std::string fetch(std::string_view section, std::string_view key) const;
  // Whether the key is present (even with an empty value).
  bool contains(std::string_view section, std::string_view key) const;
  // The value as a whole number; a decimal value is cut toward zero ("7.9" reads 7), and an
  // exponent is allowed ("1e3"). 0 when missing, not a number, or outside [min, max].
  int64_t fetch_int(std::string_view section, std::string_view key,
                    int64_t min = std::numeric_limits<int64_t>::min(),
                    int64_t max = std::numeric_limits<int64_t>::max()) const;
  // The value as a decimal rounded half away from zero to `scale` places (0..18). 0 (at that
  // scale) when missing, not a number, or too large for Dec.
  Dec fetch_dec(std::string_view section, std::string_view key, int scale) const;

  // --- Writing ---------------------------------------------------------------------------------

  // Sets the key's value, creating the file, section or key as needed. A value that starts or
  // ends with a blank, or is wrapped in quotes, is written in double quotes so that it reads
  // back exactly.
  IniStatus update(std::string_view section, std::string_view key, std::string_view value);
  IniStatus update_int(std::string_view section, std::string_view key, int64_t value);
  // Written with the value's own decimals ("7.50"); an overflowed value is refused (bad_value).
  IniStatus update_dec(std::string_view section, std::string_view key, const Dec& value);
  // The shortest text that reads back as the same double ("7.5", "0.1"); no NaN or infinity.
  IniStatus update_real(std::string_view section, std::string_view key, double value);
  // Removes every occurrence of the key in its section. It is not an error if the key, the
  // section or the file does not exist (nothing is written then).
  IniStatus remove(std::string_view section, std::string_view key);

 private:
  // The file's bytes; a missing file reads as empty. False (and empty) when it exists but
  // cannot be read as a regular file.
  bool read_file(std::string& content) const;
  IniStatus change(std::string_view section, std::string_view key, const std::string* value);

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  mutable std::string error_;  // guarded by mutex_
  // The file as last read, with what identified it then (guarded by mutex_).
  struct Cached {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    std::string content;
  };
  mutable Cached cached_;
};

}  // namespace tarnuvo
