// Number and scientific pictures: parsing them, showing a number, reading typed text back.
#include "platform/core/picture_codec.h"

namespace tarnuvo {

using namespace picture_internal;

namespace {

// Upper bound for the size of number and scientific pictures; both parsers reject any size outside
// 1..255.
constexpr int kMaxSize = 255;

// Reads the currency mark at r[i], where the caller has already seen '$' or '~' there: either "$"
// alone, or the text between r[i] and the next '~'. On success, i moves past the mark. Returns
// false when the closing '~' is missing. Example: "~EUR~12" gives currency "EUR" and leaves i at
// 5.
bool read_currency(std::string_view r, size_t& i, std::string& currency) {
  if (r[i] == '$') {
    currency = "$";
    ++i;
    return true;
  }
  // The search starts at i + 1 so that the opening '~' is not taken as the closing one.
  size_t end = r.find('~', i + 1);
  if (end == std::string_view::npos) return false;
  currency = std::string(r.substr(i + 1, end - i - 1));
  i = end + 1;
  return true;
}

}  // namespace

// -- numbers ----------------------------------------------------------------------------------

bool PictureCodec::parse_number(std::string_view r, Picture& p) {
  size_t i = 0;
  // Past the end, at() yields '\0', so each look-ahead below stays in range without its own size
  // check.
  auto at = [&](size_t k) { return k < r.size() ? r[k] : '\0'; };
  bool have_currency = false, have_sign = false;
  // Two rounds let the leading currency and sign come in either order. sign_before_currency_
  // becomes true only when the sign was read in the first round and the currency in the second, as
  // in "-$".
  for (int round = 0; round < 2; ++round) {
    if (!have_currency && (at(i) == '$' || at(i) == '~')) {
      if (!read_currency(r, i, p.currency_)) return false;
      have_currency = true;
      p.sign_before_currency_ = have_sign;
    } else if (!have_sign && (at(i) == '-' || at(i) == '(')) {
      p.sign_ = at(i++);
      have_sign = true;
    }
  }
  bool no_grouping = false;
  // A '0' counts as the fill mark only when a digit follows it, so in "09" the size is 9. A '_' or
  // '0' fill turns off the default comma grouping; '*' keeps it.
  if (at(i) == '*' || at(i) == '_' || (at(i) == '0' && is_digit(at(i + 1)))) {
    p.fill_ = at(i) == '_' ? ' ' : at(i);
    no_grouping = at(i) != '*';
    ++i;
  }
  int size = read_number(r, i);
  if (size < 1 || size > kMaxSize) return false;
  p.size_ = size;
  char c = at(i), next = at(i + 1);
  // The grouping character is chosen as follows. A '.' is grouping only when no digit follows,
  // because ".2" is the point and places. A '-' is grouping only before '.' or '\'', since
  // otherwise it is the trailing sign. A '_' means a blank. Example: "9..2" has grouping '.',
  // point '.' and 2 places.
  if ((c == '.' && !is_digit(next)) || (c == '-' && (next == '.' || next == '\'')) || c == '_') {
    p.grouping_ = c == '_' ? ' ' : c;
    ++i;
  } else {
    p.grouping_ = no_grouping ? 0 : ',';
  }
  // A '\'' before the places stands for a comma point.
  if ((at(i) == '.' || at(i) == '\'') && is_digit(at(i + 1))) {
    p.point_ = at(i) == '.' ? '.' : ',';
    ++i;
    p.places_ = read_number(r, i);
    if (p.places_ > Dec::kMaxScale) return false;
  }
  // A picture that opens with '(' must have ')' here. A '-' here, with no leading sign, makes a
  // trailing sign, stored as 't'.
  if (p.sign_ == '(') {
    if (at(i) != ')') return false;
    ++i;
  } else if (!have_sign && at(i) == '-') {
    p.sign_ = 't';
    ++i;
  }
  if (!have_currency && (at(i) == '$' || at(i) == '~')) {
    if (!read_currency(r, i, p.currency_)) return false;
    p.currency_after_ = true;
  }
  if (at(i) == 'B' || at(i) == 'b') {
    p.blank_ = true;
    ++i;
  }
  // Any character left unread makes the whole picture invalid.
  return i == r.size();
}

// The number as the picture shows it; nullopt when it does not fit the size.
std::optional<std::string> PictureCodec::number_text(const Picture& p, const Dec& value) {
  // Rounding to the places happens first, so a value that overflows only after rounding also
  // yields nullopt.
  Dec v = value.rounded(p.places_);
  if (v.overflowed()) return std::nullopt;
  if (p.blank_ && v.is_zero()) return std::string();
  bool neg = v.is_negative();
  std::string digits = (neg ? -v : v).to_string();
  std::string whole = digits.substr(0, digits.find('.'));
  std::string body;
  if (p.grouping_ != 0) {
    for (size_t k = 0; k < whole.size(); ++k) {
      // A grouping character goes before each digit whose count of remaining digits is a multiple
      // of three. For "1234567", k=1 leaves 6 and k=4 leaves 3, giving "1,234,567".
      if (k > 0 && (whole.size() - k) % 3 == 0) body += p.grouping_;
      body += whole[k];
    }
  } else {
    body = whole;
  }
  if (p.places_ > 0) {
    body += p.point_;
    // The fraction is the last places_ characters of the rounded value's text.
    body += digits.substr(digits.size() - static_cast<size_t>(p.places_));
  }
  std::string lead_sign, trail_sign;
  // Non-negative values get a trailing blank where a negative value has ')' or a trailing '-'.
  if (p.sign_ == '(') {
    lead_sign = neg ? "(" : "";
    trail_sign = neg ? ")" : " ";
  } else if (p.sign_ == 't') {
    trail_sign = neg ? "-" : " ";
  } else if (neg) {
    lead_sign = "-";
  }
  // With the currency after the number, the prefix holds only the sign. Otherwise the sign and
  // currency keep the order the picture wrote them in, so "-$" shows "-$12" and "$-" shows "$-12".
  std::string prefix = p.currency_after_         ? lead_sign
                       : p.sign_before_currency_ ? lead_sign + p.currency_
                                                 : p.currency_ + lead_sign;
  std::string suffix = trail_sign + (p.currency_after_ ? p.currency_ : std::string());
  size_t used = width_of(prefix) + width_of(body) + width_of(suffix);
  size_t size = static_cast<size_t>(p.size_);
  // A blank fill pads on the left of everything, keeping the sign and currency next to the digits.
  // A '*' or '0' fill goes between the prefix and the digits. Example: "$" and "12.50" in size 8
  // with '*' fill give "$**12.50".
  if (used > size) return std::nullopt;
  std::string fill(size - used, p.fill_);
  if (p.fill_ == ' ') return fill + prefix + body + suffix;
  return prefix + fill + body + suffix;
}

bool PictureCodec::read_number_text(const Picture& p, std::string_view typed, Value& out,
                                    std::string& error) {
  std::string_view t = trim(typed);
  bool neg = false, signed_ = false;
  // Text wrapped whole in parentheses is negative, and no further sign is taken.
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    neg = signed_ = true;
    t = trim(t.substr(1, t.size() - 2));
  }
  std::string_view currency = trim(p.currency_);
  bool have_currency = false;
  // The currency (at the front or the end) and a sign (a leading '+' or '-', or a trailing '-')
  // are each stripped at most once. Stripping repeats until a pass changes nothing, so "-$ 12" and
  // "$12-" both work.
  for (bool changed = true; changed && !t.empty();) {
    changed = false;
    if (!have_currency && !currency.empty()) {
      if (t.substr(0, currency.size()) == currency) {
        t = trim(t.substr(currency.size()));
        have_currency = changed = true;
      } else if (t.size() >= currency.size() && t.substr(t.size() - currency.size()) == currency) {
        t = trim(t.substr(0, t.size() - currency.size()));
        have_currency = changed = true;
      }
    }
    if (!signed_ && !t.empty() && (t.front() == '-' || t.front() == '+')) {
      neg = t.front() == '-';
      t = trim(t.substr(1));
      signed_ = changed = true;
    } else if (!signed_ && !t.empty() && t.back() == '-') {
      neg = true;
      t = trim(t.substr(0, t.size() - 1));
      signed_ = changed = true;
    }
  }
  if (p.fill_ == '*') {
    while (!t.empty() && t.front() == '*') t.remove_prefix(1);
  }
  // Empty text reads as zero, but a sign or currency typed with no digits is an error.
  if (t.empty()) {
    if (signed_ || have_currency) {
      error = "A number is expected.";
      return false;
    }
    out = Value(Dec::of(0).rounded(p.places_));
    return true;
  }
  // With "." grouping and no places ("@N9."), a "." is always a grouping.
  bool has_point = p.places_ > 0 || p.grouping_ != p.point_;
  // No point is looked for when there are no places and the point character equals the grouping
  // character.
  size_t point = has_point ? t.find(p.point_) : std::string_view::npos;
  std::string_view whole = t.substr(0, point);
  std::string_view frac =
      point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  auto not_a_number = [&] {
    error = "\"" + std::string(typed) + "\" is not a number.";
    return false;
  };
  // The whole part: digits, or groups of three after a first of one to three when the
  // picture's grouping character is typed.
  std::string digits;
  bool grouped = p.grouping_ != 0 && whole.find(p.grouping_) != std::string_view::npos;
  // When the grouping character appears, the whole part is split on it. The first group must have
  // one to three digits and each later group exactly three: "12,345" passes, "1,23" fails. The
  // loop runs once more for a trailing empty group, which is then rejected.
  for (size_t start = 0, n = 0; start <= whole.size(); ++n) {
    size_t end = grouped ? whole.find(p.grouping_, start) : std::string_view::npos;
    std::string_view g = whole.substr(start, end == std::string_view::npos ? end : end - start);
    for (char c : g)
      if (!is_digit(c)) return not_a_number();
    if (grouped && (n == 0 ? (g.empty() || g.size() > 3) : g.size() != 3)) {
      error = "The digit grouping of \"" + std::string(typed) + "\" is wrong.";
      return false;
    }
    digits += g;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (char c : frac)
    if (!is_digit(c)) return not_a_number();
  // A point alone, such as ".", has neither whole nor fractional digits.
  if (digits.empty() && frac.empty()) return not_a_number();
  std::string plain = (digits.empty() ? std::string("0") : digits);
  // Decimals beyond what Dec keeps only matter for rounding to the places: keep one more.
  std::string_view kept = frac.substr(0, static_cast<size_t>(p.places_) + 1);
  if (!kept.empty()) plain += "." + std::string(kept);
  auto parsed = Dec::parse(plain);
  if (!parsed) {
    error = "\"" + std::string(typed) + "\" has too many digits.";
    return false;
  }
  Dec v = parsed->rounded(p.places_);
  if (neg) v = -v;
  // The value is rendered with the picture only to check that it fits the size.
  auto shown = number_text(p, v);
  if (!shown) {
    error = "\"" + std::string(typed) + "\" is too large for the picture " + p.text_ + ".";
    return false;
  }
  out = Value(v);
  return true;
}

// -- scientific -------------------------------------------------------------------------------

bool PictureCodec::parse_scientific(std::string_view r, Picture& p) {
  size_t i = 0;
  int size = read_number(r, i);
  if (size < 1 || size > kMaxSize) return false;
  p.size_ = size;
  if (i < r.size() && r[i] == '.') {
    ++i;
    p.places_ = read_number(r, i);
    // Places outside 0..Dec::kMaxScale reject the picture.
    if (p.places_ < 0 || p.places_ > Dec::kMaxScale) return false;
  }
  if (i < r.size() && (r[i] == 'B' || r[i] == 'b')) {
    p.blank_ = true;
    ++i;
  }
  return i == r.size();
}

// The digits of v's text are collected with the point's position noted. The exponent comes from
// the first non-zero digit. Example: "0.00123" gives digits "000123", point_at 1, first 3,
// exponent 1-3-1 = -3, mantissa digits "123".
std::optional<std::string> PictureCodec::scientific_text(const Picture& p, const Dec& v) {
  if (v.overflowed()) return std::nullopt;
  if (p.blank_ && v.is_zero()) return std::string();
  std::string text = v.to_string();
  bool neg = !text.empty() && text[0] == '-';
  std::string digits;
  int point_at = -1;  // digits before the point
  for (char c : text) {
    if (c == '.') {
      point_at = static_cast<int>(digits.size());
    } else if (is_digit(c)) {
      digits += c;
    }
  }
  if (point_at < 0) point_at = static_cast<int>(digits.size());
  int exponent = 0;
  size_t first = digits.find_first_not_of('0');
  // A zero value keeps one "0" digit and exponent 0. The resize below pads it to the places.
  if (first == std::string::npos) {
    digits = "0";
  } else {
    exponent = point_at - static_cast<int>(first) - 1;
    digits = digits.substr(first);
  }
  // Keeps places_ + 1 significant digits and rounds half up on the next digit. A carry through all
  // nines becomes a leading '1' and raises the exponent. Example with 1 place: "996" becomes "10"
  // and the exponent rises by one.
  size_t keep = static_cast<size_t>(p.places_) + 1;
  bool up = digits.size() > keep && digits[keep] >= '5';
  digits.resize(keep, '0');
  if (up) {
    size_t k = keep;
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[k - 1];
    }
  }
  std::string out = neg ? "-" : "";
  out += digits[0];
  if (p.places_ > 0) out += "." + digits.substr(1);
  int e = exponent < 0 ? -exponent : exponent;
  out += exponent < 0 ? "e-" : "e+";
  // The exponent is written as its hundreds followed by two_digits of the remainder.
  out += std::to_string(e / 100) + two_digits(e % 100);
  if (out.size() > static_cast<size_t>(p.size_)) return std::nullopt;
  // The result is right-aligned in the picture's size with blanks. Text longer than the size
  // yields nullopt.
  return std::string(static_cast<size_t>(p.size_) - out.size(), ' ') + out;
}

bool PictureCodec::read_scientific(std::string_view typed, Value& out, std::string& error) {
  std::string_view t = trim(typed);
  if (t.empty()) {
    out = Value(Dec());
    return true;
  }
  auto bad = [&] {
    error = "\"" + std::string(typed) + "\" is not a number.";
    return false;
  };
  size_t i = 0;
  bool neg = false;
  if (t[i] == '-' || t[i] == '+') neg = t[i++] == '-';
  // The mantissa's digits accumulate in m. Leading zeros are not counted toward Dec::kMaxDigits.
  // frac counts the digits after the single allowed point.
  __int128 m = 0;
  int digits = 0, frac = 0;
  bool point = false, any = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c)) {
      any = true;
      if (m != 0 || c != '0') ++digits;
      if (digits > Dec::kMaxDigits) {
        error = "\"" + std::string(typed) + "\" has too many digits.";
        return false;
      }
      m = m * 10 + (c - '0');
      if (point) ++frac;
    } else {
      // The first character that is neither a digit nor the first point ends the mantissa.
      // Whatever follows must be an exponent.
      break;
    }
  }
  if (!any) return bad();
  int exponent = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return bad();
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) eneg = t[i++] == '-';
    int e = read_number(t, i);
    // The exponent is rejected when read_number gives a negative value or characters remain after
    // it.
    if (e < 0 || i != t.size()) return bad();
    exponent = eneg ? -e : e;
  }
  // The scale is frac minus the exponent. For "1.5e3", m is 15 and the scale is 1 - 3 = -2.
  Dec v = Dec::scaled(neg ? -m : m, frac - exponent);
  if (v.overflowed()) {
    error = "\"" + std::string(typed) + "\" is too large.";
    return false;
  }
  out = Value(v);
  return true;
}

}  // namespace tarnuvo
