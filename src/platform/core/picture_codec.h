// The workings of each kind of display picture, with access to its parsed parts, and the text
// helpers they share. Internal to core: picture.cpp parses a picture and hands format() and
// deformat() to the kind's functions in picture_numbers.cpp (numbers and scientific),
// picture_dates.cpp (dates and times) and picture_patterns.cpp (patterns and key-in).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/picture.h"

namespace tarnuvo {

namespace picture_internal {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

inline size_t width_of(std::string_view t) {
  size_t n = 0;
  for (char c : t)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

inline std::string two_digits(int v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Reads a run of decimal digits at `pos`; -1 when there is none (or it is absurdly long).
inline int read_number(std::string_view t, size_t& pos) {
  size_t start = pos;
  int v = 0;
  while (pos < t.size() && is_digit(t[pos])) {
    if (pos - start >= 6) return -1;
    v = v * 10 + (t[pos] - '0');
    ++pos;
  }
  return pos == start ? -1 : v;
}

}  // namespace picture_internal

struct PictureCodec {
  using Kind = Picture::Kind;

  // Parsing the part after the kind's letter into `p`; false for a text that is no picture.
  static bool parse_number(std::string_view r, Picture& p);
  static bool parse_scientific(std::string_view r, Picture& p);
  // Date and time pictures: [0] form [separator] [B].
  static bool parse_form(std::string_view r, Picture& p, int last_form);
  // Pattern and key-in pictures: the pattern up to a closing letter of the kind, then [B].
  static bool parse_pattern(std::string_view r, char kind, Picture& p);

  // Showing a value: nullopt when it does not fit the size.
  static std::optional<std::string> number_text(const Picture& p, const Dec& value);
  static std::optional<std::string> scientific_text(const Picture& p, const Dec& v);
  static std::string date_text(const Picture& p, int64_t n);
  static std::string time_text(const Picture& p, int64_t t);
  static std::optional<std::string> pattern_text(const Picture& p, const Dec& value);
  static std::optional<std::string> keyin_text(const Picture& p, std::string_view value);

  // Reading typed text back, as deformat() does.
  static bool read_number_text(const Picture& p, std::string_view typed, Value& out,
                               std::string& error);
  static bool read_scientific(std::string_view typed, Value& out, std::string& error);
  static bool read_date(const Picture& p, std::string_view typed, Value& out, std::string& error);
  static bool read_time(std::string_view typed, Value& out, std::string& error);
  static bool read_pattern(const Picture& p, std::string_view typed, Value& out,
                           std::string& error);
  static bool read_keyin(const Picture& p, std::string_view typed, Value& out, std::string& error);
};

}  // namespace tarnuvo
