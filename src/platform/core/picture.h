// Display pictures: how a value is shown as text, and how typed text is read back.
//
// A picture is a short text such as "@n$-14.2B", "@D17", "@s50" or "@P###-###P"; a stored picture
// without the leading "@" ("n$10.2", "D8") is the same picture. The letter after "@" gives the
// kind, in either case:
//
//   S  text       "@s50"        at most 50 bytes of UTF-8, cut at a character boundary
//   N  number     "@n$-14.2B"   N [currency] [sign] [fill] size [grouping] [.places] [sign]
//                               [currency] [B]
//        currency  "$" before, or "~text~" before or after ("~%~", "~ USD~")
//        sign      "-" leading or trailing, or "(" ... ")"; without one a negative value still
//                  shows a leading "-" (a sign is never dropped)
//        fill      "0" leading zeros, "*" leading asterisks, "_" blanks without grouping; "0"
//                  also turns the default grouping off
//        size      the whole width: digits, grouping, point, sign and currency
//        grouping  "," by default; "." "-" or "_" (blank) written right after the size
//        places    ".2" with a decimal point, "'2" with a decimal comma
//        B         blank when the value, rounded to its places, is zero
//      A number is right-aligned in its size; one that does not fit shows as size "#" marks.
//   E  scientific "@E12.3"      mantissa with 3 places and a three-digit exponent: "4.551e+003"
//   D  date       "@D6"         forms 1..18 of day numbers (table below), then an optional
//                               separator ("." "-" "_" blank "'" comma) and "B"
//   T  time       "@T1"         forms 1..8 of time numbers, separator and "B" as for dates
//   P  pattern    "@P###-###P"  a whole number: each "#" one digit (zeros shown), "<" one digit
//                               shown blank while it is a leading zero, other characters as
//                               written ("@P###-###P" shows 1234 as "001-234")
//   K  key-in     "@K###-@@@K"  a text typed per position: "#" digit, "@" letter, "^" letter
//                               in upper case, "_" letter in lower case, "?" any character,
//                               other characters as written
//
// Dates: 1 mm/dd/yy, 2 mm/dd/yyyy, 3 mmm dd, yyyy, 4 mmmmmmmmm dd, yyyy, 5 dd/mm/yy,
// 6 dd/mm/yyyy, 7 dd mmm yy, 8 dd mmm yyyy, 9 yy/mm/dd, 10 yyyy/mm/dd, 11 yymmdd, 12 yyyymmdd,
// 13 mm/yy, 14 mm/yyyy, 15 yy/mm, 16 yyyy/mm, 17 the short date form, 18 the long date form (both
// process-wide settings, 6 and 4 unless set). Month names are English ("Dec", "December"). Day
// and month are shown with two digits. A date or time of 0 (none) always shows blank.
// Times: 1 hh:mm, 2 hhmm, 3 hh:mmXM, 4 hh:mm:ss, 5 hhmmss, 6 hh:mm:ssXM, 7 = 1, 8 = 4.
//
// Reading back (deformat) takes what a user types in that form, with some freedom: blanks
// around, any date separator, one- or two-digit days and months, two-digit years (within 80 years
// before and 19 after today), month names in any case; numbers with or without the grouping, the
// currency or a sign. Input that cannot be read gives false and a message, never a wrong value.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/decimal.h"

namespace tarnuvo {

// A value to show: a text, or a number (amounts, counts, and the day and time numbers of dates
// and times). Each kind reads as the other when a picture needs it.
class Value {
 public:
  Value() : v_(std::string()) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(const char* text) : v_(std::string(text)) {}
  Value(std::string text) : v_(std::move(text)) {}
  Value(const Dec& number) : v_(number) {}
  template <std::integral I>
  Value(I number) : v_(Dec::of(static_cast<int64_t>(number))) {}

  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  // The number; a text reads as one ("12.50", blanks around) or else as 0.
  Dec number() const;
  // The text; a number reads as its plain decimal text ("12.5", "-3").
  std::string text() const;
  // The number's integer part.
  int64_t integer() const { return number().to_int(); }

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::string, Dec> v_;
};

class Picture {
 public:
  enum class Kind { Text, Number, Scientific, Date, Time, Pattern, KeyIn };

  // Parses a picture, with or without its leading "@". nullopt (and a message in `error` when
  // given) for a text that is no picture.
  static std::optional<Picture> parse(std::string_view text, std::string* error = nullptr);

  Kind kind() const { return kind_; }
  // The picture as written, with its leading "@".
  const std::string& text() const { return text_; }
  // Text: bytes; number and scientific: the width; pattern and key-in: the pattern's characters.
  int size() const { return size_; }
  // Decimal places of a number or scientific picture.
  int places() const { return places_; }
  // The numbered form of a date or time picture (17 and 18 as written, not resolved).
  int form() const { return form_; }
  bool blank_when_zero() const { return blank_; }

 private:
  friend struct PictureCodec;

  Kind kind_ = Kind::Text;
  std::string text_;
  int size_ = 0;
  int places_ = 0;
  bool blank_ = false;
  // Numbers.
  std::string currency_;
  bool currency_after_ = false;
  bool sign_before_currency_ = false;
  char sign_ = 0;  // 0 none, '-' leading, 't' trailing minus, '(' parentheses
  char fill_ = ' ';
  char grouping_ = ',';  // 0 for none
  char point_ = '.';
  // Dates and times.
  int form_ = 0;
  char separator_ = 0;  // 0: the form's own
  // Patterns and key-in pictures.
  std::string pattern_;
};

// The value as the picture shows it. Numbers are rounded half away from zero to the picture's
// places; a number too wide for its size shows as size "#" marks; "blank" is the empty text.
std::string format(const Picture& picture, const Value& value);

// Reads typed text back into a value: a text for text and key-in pictures (key-in without its
// literal characters), a number rounded to the places for numbers, the whole number of a
// pattern, a day number for dates and a time number for times (0 for blank input). False, with
// `out` unchanged and a message in `error`, when the text cannot be read in that picture or the
// value does not fit it.
bool deformat(const Picture& picture, std::string_view typed, Value& out, std::string& error);

// format() with a picture given as text, parsed on each call; an invalid picture shows the
// value's plain text.
std::string format_picture(std::string_view picture, const Value& value);

// The numbered date forms (1..16) that "@D17" and "@D18" stand for, process-wide. False, and
// nothing changed, for another number.
bool set_short_date_form(int form);
bool set_long_date_form(int form);
int short_date_form();
int long_date_form();

}  // namespace tarnuvo
