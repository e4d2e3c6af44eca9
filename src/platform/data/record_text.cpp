/*
 * Converts the fields of a record image to text and back, following each field's storage::FieldDef
 * type, offset, size, scale and precision. The setters trim the text (text fields are only
 * clipped), parse it by type and write the bytes at the field's offset, answering a FieldTextError
 * instead of writing when the text does not fit. Integers are stored low byte first, decimals as
 * BCD, reals as raw doubles, and dates and times through DateField and TimeField. Names are
 * resolved by find_field, which the by-name get and set share.
 */
#include "platform/data/record_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/fields.h"

namespace tarnuvo::data {
namespace {

using storage::FieldDef;
using storage::FieldType;

// Bounds and width of each integer field type; bytes 0 marks every other type, which
// is_integer_field and field_integer test.
struct IntRange {
  int64_t min, max;
  int bytes;
};

IntRange int_range(FieldType t) {
  switch (t) {
    case FieldType::Int8:
      return {INT8_MIN, INT8_MAX, 1};
    case FieldType::UInt8:
      return {0, UINT8_MAX, 1};
    case FieldType::Int16:
      return {INT16_MIN, INT16_MAX, 2};
    case FieldType::UInt16:
      return {0, UINT16_MAX, 2};
    case FieldType::Int32:
      return {INT32_MIN, INT32_MAX, 4};
    case FieldType::UInt32:
      return {0, UINT32_MAX, 4};
    default:
      return {0, 0, 0};
  }
}

bool is_signed(FieldType t) {
  return t == FieldType::Int8 || t == FieldType::Int16 || t == FieldType::Int32;
}

// Strips spaces and tabs only.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Unsigned decimal digits only, at least one; nullopt otherwise.
std::optional<int> digits(std::string_view s) {
  // Nine digits at most keep v within int: 999999999 is below 2^31. Empty text fails too.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Sign, digits and at most one point: a number, whatever its size.
bool numeric(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : s) {
    if (c == '.' && !point)
      point = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else
      return false;
  }
  // A sign or point alone has no digit and fails: "12.5" is numeric, "-." and "1.2.3" are not.
  return digit;
}

// A number of the text, or why there is none.
FieldTextError parse_number(std::string_view t, Dec& out) {
  auto parsed = Dec::parse(t);
  // Text Dec::parse rejects but that is numeric in form is taken as too large: a very long digit
  // string gives TooLarge, "12a" gives Malformed.
  if (!parsed) return numeric(trim(t)) ? FieldTextError::TooLarge : FieldTextError::Malformed;
  if (parsed->overflowed()) return FieldTextError::TooLarge;
  out = *parsed;
  return FieldTextError::None;
}

std::string two(int v) {
  // Only the last two digits of v are written: 7 gives "07".
  char b[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return b;
}

FieldTextError set_date(const FieldDef& f, unsigned char* record, std::string_view t) {
  DateField d;
  if (t.empty() || t == "0") {
    d.clear();
  } else {
    // a and b are the two dashes: the year must be exactly 4 characters, and month and day 1 or 2
    // each, so "2024-3-05" passes this shape and "24-03-05" does not.
    size_t a = t.find('-'), b = a == std::string_view::npos ? a : t.find('-', a + 1);
    if (b == std::string_view::npos || a != 4 || b - a < 2 || b - a > 3 || t.size() - b < 2 ||
        t.size() - b > 3)
      return FieldTextError::Malformed;
    auto y = digits(t.substr(0, a)), m = digits(t.substr(a + 1, b - a - 1)),
         dd = digits(t.substr(b + 1));
    // A date day_number answers 0 for is refused as Malformed.
    if (!y || !m || !dd || day_number(*y, *m, *dd) == 0) return FieldTextError::Malformed;
    d.set_ymd(*y, *m, *dd);
  }
  std::memcpy(record + f.offset, d.bytes, sizeof d.bytes);
  return FieldTextError::None;
}

FieldTextError set_time(const FieldDef& f, unsigned char* record, std::string_view t) {
  TimeField tf;
  if (t.empty() || t == "0") {
    tf.clear();
  } else {
    // HH:MM[:SS[.cc]]
    int parts[4] = {0, 0, 0, 0};
    std::string_view main = t, cc;
    bool has_cc = false;
    // Everything after the first dot is the hundredths part.
    if (size_t dot = t.find('.'); dot != std::string_view::npos) {
      main = t.substr(0, dot);
      cc = t.substr(dot + 1);
      has_cc = true;
    }
    size_t n = 0;
    // The loop runs once past the last colon so the final part is read; an empty part, as in
    // "12:", fails digits, and a fourth part, as in "1:2:3:4", fails the n check.
    for (size_t pos = 0; pos <= main.size();) {
      size_t end = main.find(':', pos);
      if (end == std::string_view::npos) end = main.size();
      auto v = digits(main.substr(pos, end - pos));
      if (!v || n >= 3) return FieldTextError::Malformed;
      parts[n++] = *v;
      pos = end + 1;
    }
    // Hours and minutes are required, and hundredths need seconds: "10:30.5" is Malformed.
    if (n < 2 || (has_cc && n < 3)) return FieldTextError::Malformed;
    if (has_cc) {
      auto c = digits(cc);
      if (!c || cc.size() > 2) return FieldTextError::Malformed;
      // A single digit is tenths: ".5" gives 50, ".05" gives 5.
      parts[3] = cc.size() == 1 ? *c * 10 : *c;
    }
    if (time_number(parts[0], parts[1], parts[2], parts[3]) == 0) return FieldTextError::Malformed;
    tf.set_hmsc(parts[0], parts[1], parts[2], parts[3]);
  }
  std::memcpy(record + f.offset, tf.bytes, sizeof tf.bytes);
  return FieldTextError::None;
}

FieldTextError set_decimal(const FieldDef& f, unsigned char* record, std::string_view t) {
  Dec d;
  if (!t.empty())
    if (FieldTextError e = parse_number(t, d); e != FieldTextError::None) return e;
  // The value is rounded to the field's scale and its mantissa must have fewer than precision
  // digits: with precision 5 and scale 2, "123.456" becomes 12346, which fits, while "1234.5"
  // becomes 123450, which is TooLarge.
  Dec r = d.rounded(f.scale);
  __int128 m = r.mantissa();
  __int128 limit = pow10_i64(f.precision);
  if (r.overflowed() || m >= limit || m <= -limit) return FieldTextError::TooLarge;
  unsigned char bytes[10];
  // The BCD image is built in a local buffer of 10 bytes; a larger field or a failed encoding
  // answers TooLarge.
  if (f.size > sizeof bytes || !bcd::encode(static_cast<int64_t>(m), bytes, f.size))
    return FieldTextError::TooLarge;
  std::memcpy(record + f.offset, bytes, f.size);
  return FieldTextError::None;
}

FieldTextError set_integer(const FieldDef& f, unsigned char* record, std::string_view t) {
  int64_t v = 0;
  if (!t.empty()) {
    Dec d;
    if (FieldTextError e = parse_number(t, d); e != FieldTextError::None) return e;
    if (d.rounded(0) != d) return FieldTextError::Malformed;  // "1.5" in an integer
    __int128 m = d.rounded(0).mantissa();
    IntRange r = int_range(f.type);
    // The type's range decides: "300" into UInt8 or "-1" into UInt32 gives TooLarge, while "2.0"
    // passed the check above.
    if (m < r.min || m > r.max) return FieldTextError::TooLarge;
    v = static_cast<int64_t>(m);
  }
  // Empty text stores 0.
  return set_field_integer(f, record, v) ? FieldTextError::None : FieldTextError::TooLarge;
}

FieldTextError set_real(const FieldDef& f, unsigned char* record, std::string_view t) {
  double v = 0;
  if (!t.empty()) {
    // std::from_chars takes no leading plus sign. Trailing characters, and the infinities and NaN
    // it can parse, are refused below.
    if (t.front() == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) return FieldTextError::TooLarge;
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
      return FieldTextError::Malformed;
  }
  // The double's bytes are stored as they lie in memory.
  std::memcpy(record + f.offset, &v, sizeof v);
  return FieldTextError::None;
}

FieldTextError set_text(const FieldDef& f, unsigned char* record, std::string_view t) {
  bool zero_terminated = f.type == FieldType::CStr;
  // A CStr keeps one byte for its terminator: size 10 holds 9 characters.
  size_t room = zero_terminated ? f.size - 1 : f.size;
  if (t.size() > room) return FieldTextError::TooLong;
  if (t.find('\0') != std::string_view::npos) return FieldTextError::Malformed;
  char* p = reinterpret_cast<char*>(record + f.offset);
  std::memcpy(p, t.data(), t.size());
  // The rest of the field is zeros for CStr and blanks for Str.
  std::memset(p + t.size(), zero_terminated ? 0 : ' ', f.size - t.size());
  return FieldTextError::None;
}

}  // namespace

const char* describe(FieldTextError error) {
  switch (error) {
    case FieldTextError::None:
      return "no error";
    case FieldTextError::NoSuchField:
      return "no such field";
    case FieldTextError::TooLong:
      return "text too long for the field";
    case FieldTextError::TooLarge:
      return "value too large for the field";
    case FieldTextError::Malformed:
      return "value not of the field's form";
  }
  // Reached only for a value outside the listed enumerators.
  return "error";
}

// The exact trimmed name is tried first; a name without a colon is then tried with its first dot
// turned into a colon ("a.b" as "a:b"), and last with the file's prefix and a colon in front. An
// empty name gets only the first lookup.
int find_field(const storage::FileDef& def, std::string_view name) {
  std::string n(trim(name));
  int i = def.field_index(n);
  if (i >= 0 || n.empty()) return i;
  if (n.find(':') == std::string::npos) {
    size_t dot = n.find('.');
    if (dot != std::string::npos) {
      std::string colon = n;
      colon[dot] = ':';
      i = def.field_index(colon);
      if (i >= 0) return i;
    }
    i = def.field_index(def.prefix + ":" + n);
  }
  return i;
}

bool is_integer_field(const FieldDef& f) { return int_range(f.type).bytes != 0; }

int64_t field_integer(const FieldDef& f, const unsigned char* record) {
  IntRange r = int_range(f.type);
  if (r.bytes == 0) return 0;
  const unsigned char* p = record + f.offset;
  uint64_t u = 0;
  // Bytes are assembled low byte first: 34 12 in an Int16 gives 0x1234.
  for (int i = r.bytes - 1; i >= 0; --i) u = (u << 8) | p[i];
  // Sign extension: an Int8 byte 0xFF gives -1.
  if (is_signed(f.type) && (u >> (r.bytes * 8 - 1)) & 1) u |= ~uint64_t{0} << (r.bytes * 8);
  return static_cast<int64_t>(u);
}

bool set_field_integer(const FieldDef& f, unsigned char* record, int64_t value) {
  IntRange r = int_range(f.type);
  // Answers false, leaving the record unchanged, for a non-integer type or a value outside the
  // type's range.
  if (r.bytes == 0 || value < r.min || value > r.max) return false;
  uint64_t u = static_cast<uint64_t>(value);
  // Low byte first, the order field_integer reads.
  for (int i = 0; i < r.bytes; ++i) record[f.offset + i] = static_cast<unsigned char>(u >> (8 * i));
  return true;
}

// 0 for non-integer types.
int64_t field_integer_max(const FieldDef& f) { return int_range(f.type).max; }

double field_number(const FieldDef& f, const unsigned char* record) {
  const unsigned char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Real: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case FieldType::Decimal:
      // The decoded BCD is divided by 10^scale: 12345 at scale 2 gives 123.45.
      return static_cast<double>(bcd::decode(p, f.size)) / static_cast<double>(pow10_i64(f.scale));
    case FieldType::Date: {
      DateField d;
      std::memcpy(d.bytes, p, 4);
      return load_date(d);
    }
    case FieldType::Time: {
      TimeField t;
      std::memcpy(t.bytes, p, 4);
      return load_time(t);
    }
    case FieldType::Str:
    case FieldType::CStr:
      return 0;
    default:
      // Integer types; any other type gives 0 through field_integer.
      return static_cast<double>(field_integer(f, record));
  }
}

std::string field_text(const FieldDef& f, const unsigned char* record) {
  const unsigned char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Str:
      // A Str field is not zero-terminated, so its whole size goes to clip.
      return std::string(clip(std::string_view(reinterpret_cast<const char*>(p), f.size)));
    case FieldType::CStr: {
      const char* c = reinterpret_cast<const char*>(p);
      return std::string(clip(std::string_view(c, strnlen(c, f.size))));
    }
    case FieldType::Decimal:
      return Dec::scaled(bcd::decode(p, f.size), f.scale).to_string();
    case FieldType::Real: {
      double v;
      std::memcpy(&v, p, sizeof v);
      char b[32];
      auto [end, ec] = std::to_chars(b, b + sizeof b, v);
      // Empty text when std::to_chars fails.
      return ec == std::errc() ? std::string(b, end) : std::string();
    }
    case FieldType::Date: {
      DateField d;
      std::memcpy(d.bytes, p, 4);
      Ymd y = ymd_of(load_date(d));
      // Year 0 gives empty text.
      if (y.year == 0) return {};
      return std::to_string(y.year) + "-" + two(y.month) + "-" + two(y.day);
    }
    case FieldType::Time: {
      TimeField t;
      std::memcpy(t.bytes, p, 4);
      int32_t n = load_time(t);
      // A time number of 0 gives empty text.
      if (n == 0) return {};
      Hms h = hms_of(n);
      std::string s = two(h.hour) + ":" + two(h.minute) + ":" + two(h.second);
      // Hundredths appear only when nonzero: "10:30:00.05".
      if (h.hundredths) s += "." + two(h.hundredths);
      return s;
    }
    default:
      return std::to_string(field_integer(f, record));
  }
}

FieldTextError set_field_text(const FieldDef& f, unsigned char* record, std::string_view text) {
  switch (f.type) {
    case FieldType::Str:
    case FieldType::CStr:
      // Text fields are only clipped; every other type is trimmed of spaces and tabs at both ends.
      return set_text(f, record, clip(text));
    case FieldType::Decimal:
      return set_decimal(f, record, trim(text));
    case FieldType::Real:
      return set_real(f, record, trim(text));
    case FieldType::Date:
      return set_date(f, record, trim(text));
    case FieldType::Time:
      return set_time(f, record, trim(text));
    default:
      // Integer types, and any type not listed; for a non-integer type set_integer answers
      // TooLarge.
      return set_integer(f, record, trim(text));
  }
}

void clear_field(const FieldDef& f, unsigned char* record) {
  // Str fields are blank-filled, every other type zero-filled.
  std::memset(record + f.offset, f.type == FieldType::Str ? ' ' : 0, f.size);
}

void clear_record(const storage::FileDef& def, unsigned char* record) {
  // The whole record is zeroed, then each Str field is blanked.
  std::memset(record, 0, def.record_size);
  for (const auto& f : def.fields)
    if (f.type == FieldType::Str) clear_field(f, record);
}

std::optional<std::string> get_field_text(const storage::FileDef& def, const unsigned char* record,
                                          std::string_view name) {
  int i = find_field(def, name);
  // nullopt when find_field finds no field.
  if (i < 0) return std::nullopt;
  return field_text(def.fields[i], record);
}

FieldTextError set_field_text(const storage::FileDef& def, unsigned char* record,
                              std::string_view name, std::string_view text) {
  int i = find_field(def, name);
  if (i < 0) return FieldTextError::NoSuchField;
  return set_field_text(def.fields[i], record, text);
}

std::vector<std::pair<std::string, std::string>> record_text(const storage::FileDef& def,
                                                             const unsigned char* record) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(def.fields.size());
  // One pair per field, name and text, in the order of def.fields.
  for (const auto& f : def.fields) out.emplace_back(f.name, field_text(f, record));
  return out;
}

}  // namespace tarnuvo::data
