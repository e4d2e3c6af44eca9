#include "platform/core/picture.h"

#include <atomic>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/fields.h"

namespace tarnuvo {
namespace {

std::atomic<int> g_short_date_form{6};
std::atomic<int> g_long_date_form{4};

constexpr int kMaxSize = 255;
constexpr int32_t kTicksPerDay = 24 * 360000;

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

// The numbered date forms: d day, m month (two digits each), M the month's short name, L its
// name, y the year in two digits, Y in four; "/" and "_" are separators that a picture may
// replace (by default "/" and a blank); other characters are shown as written.
constexpr std::string_view kDateLayouts[17] = {
    "",      "m/d/y", "m/d/Y", "M d, Y", "L d, Y", "d/m/y", "d/m/Y", "d_M_y", "d_M_Y",
    "y/m/d", "Y/m/d", "ymd",   "Ymd",    "m/y",    "m/Y",   "y/m",   "Y/m"};

// The numbered time forms: h hours 0-23, H hours 1-12, n minutes, s seconds, X "AM" or "PM"; ":"
// is a separator a picture may replace. Forms 7 and 8 are the short and long forms 1 and 4.
constexpr std::string_view kTimeLayouts[9] = {"",    "h:n",    "hn",  "H:nX", "h:n:s",
                                              "hns", "H:n:sX", "h:n", "h:n:s"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The UTF-8 characters of a text, each as its byte sequence (a stray byte stands alone).
std::vector<std::string_view> characters(std::string_view t) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < t.size()) {
    size_t n = 1;
    while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(t.substr(i, n));
    i += n;
  }
  return out;
}

size_t width_of(std::string_view t) {
  size_t n = 0;
  for (char c : t)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string two_digits(int v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string four_digits(int v) { return two_digits(v / 100) + two_digits(v % 100); }

std::string hashes(int size) { return std::string(static_cast<size_t>(size), '#'); }

// Reads a run of decimal digits at `pos`; -1 when there is none (or it is absurdly long).
int read_number(std::string_view t, size_t& pos) {
  size_t start = pos;
  int v = 0;
  while (pos < t.size() && is_digit(t[pos])) {
    if (pos - start >= 6) return -1;
    v = v * 10 + (t[pos] - '0');
    ++pos;
  }
  return pos == start ? -1 : v;
}

// Slots of a pattern ('P') or key-in ('K') picture.
bool is_slot(char picture_kind, char c) {
  if (c == '#' || c == '<') return true;
  return picture_kind == 'K' && (c == '@' || c == '^' || c == '_' || c == '?');
}

// Splits typed date or time text into runs of digits and runs of letters; false when it holds
// any other character than the separators given.
struct Token {
  std::string_view text;
  bool digits;
};
bool tokenize(std::string_view t, std::string_view separators, std::vector<Token>& out) {
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (separators.find(c) != std::string_view::npos) {
      ++i;
      continue;
    }
    bool digits = is_digit(c);
    if (!digits && !is_alpha(c)) return false;
    size_t j = i;
    while (j < t.size() && (digits ? is_digit(t[j]) : is_alpha(t[j]))) ++j;
    out.push_back(Token{t.substr(i, j - i), digits});
    i = j;
  }
  return true;
}

int token_value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// A year typed with one or two digits falls within 80 years before and 19 after today's year.
int full_year(std::string_view digits) {
  int v = token_value(digits);
  if (digits.size() > 2) return v;
  int32_t now = today();
  int current = now > 0 ? ymd_of(now).year : 2000;
  int y = current / 100 * 100 + v;
  if (y > current + 19) y -= 100;
  if (y < current - 80) y += 100;
  return y;
}

// 1..12 for an English month name or its start of three letters or more, any case; else 0.
int month_of_name(std::string_view name) {
  if (name.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view full(kMonthNames[m]);
    if (name.size() <= full.size() && same_ignoring_case(name, full.substr(0, name.size())))
      return m + 1;
  }
  return 0;
}

int resolved_date_form(int form) {
  if (form == 17) return g_short_date_form.load();
  if (form == 18) return g_long_date_form.load();
  return form;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value

Dec Value::number() const {
  if (const Dec* d = std::get_if<Dec>(&v_)) return *d;
  auto parsed = Dec::parse(std::get<std::string>(v_));
  return parsed ? *parsed : Dec();
}

std::string Value::text() const {
  if (const std::string* s = std::get_if<std::string>(&v_)) return *s;
  return std::get<Dec>(v_).to_plain_string();
}

bool operator==(const Value& a, const Value& b) {
  if (a.is_text() != b.is_text()) return false;
  return a.is_text() ? std::get<std::string>(a.v_) == std::get<std::string>(b.v_)
                     : std::get<Dec>(a.v_) == std::get<Dec>(b.v_);
}

// ---------------------------------------------------------------------------------------------
// The workings of each kind of picture, with access to its parsed parts.

struct PictureCodec {
  using Kind = Picture::Kind;

  // -- parsing --------------------------------------------------------------------------------

  static bool parse_number(std::string_view r, Picture& p) {
    size_t i = 0;
    auto at = [&](size_t k) { return k < r.size() ? r[k] : '\0'; };
    bool have_currency = false, have_sign = false;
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
    if (at(i) == '*' || at(i) == '_' || (at(i) == '0' && is_digit(at(i + 1)))) {
      p.fill_ = at(i) == '_' ? ' ' : at(i);
      no_grouping = at(i) != '*';
      ++i;
    }
    int size = read_number(r, i);
    if (size < 1 || size > kMaxSize) return false;
    p.size_ = size;
    char c = at(i), next = at(i + 1);
    if ((c == '.' && !is_digit(next)) || (c == '-' && (next == '.' || next == '\'')) || c == '_') {
      p.grouping_ = c == '_' ? ' ' : c;
      ++i;
    } else {
      p.grouping_ = no_grouping ? 0 : ',';
    }
    if ((at(i) == '.' || at(i) == '\'') && is_digit(at(i + 1))) {
      p.point_ = at(i) == '.' ? '.' : ',';
      ++i;
      p.places_ = read_number(r, i);
      if (p.places_ > Dec::kMaxScale) return false;
    }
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
    return i == r.size();
  }

  static bool read_currency(std::string_view r, size_t& i, std::string& currency) {
    if (r[i] == '$') {
      currency = "$";
      ++i;
      return true;
    }
    size_t end = r.find('~', i + 1);
    if (end == std::string_view::npos) return false;
    currency = std::string(r.substr(i + 1, end - i - 1));
    i = end + 1;
    return true;
  }

  static bool parse_scientific(std::string_view r, Picture& p) {
    size_t i = 0;
    int size = read_number(r, i);
    if (size < 1 || size > kMaxSize) return false;
    p.size_ = size;
    if (i < r.size() && r[i] == '.') {
      ++i;
      p.places_ = read_number(r, i);
      if (p.places_ < 0 || p.places_ > Dec::kMaxScale) return false;
    }
    if (i < r.size() && (r[i] == 'B' || r[i] == 'b')) {
      p.blank_ = true;
      ++i;
    }
    return i == r.size();
  }

  // Date and time pictures: [0] form [separator] [B].
  static bool parse_form(std::string_view r, Picture& p, int last_form) {
    size_t i = 0;
    if (r.size() > 1 && r[0] == '0' && is_digit(r[1])) ++i;  // leading-zero mark: always so
    int form = read_number(r, i);
    if (form < 1 || form > last_form) return false;
    p.form_ = form;
    if (i < r.size() && (r[i] == '.' || r[i] == '-' || r[i] == '_' || r[i] == '\'')) {
      p.separator_ = r[i] == '_' ? ' ' : (r[i] == '\'' ? ',' : r[i]);
      ++i;
    }
    if (i < r.size() && (r[i] == 'B' || r[i] == 'b')) {
      p.blank_ = true;
      ++i;
    }
    return i == r.size();
  }

  // Pattern and key-in pictures: the pattern up to a closing letter of the kind, then [B].
  static bool parse_pattern(std::string_view r, char kind, Picture& p) {
    auto closes = [&](char c) { return to_upper(c) == kind; };
    if (!r.empty() && closes(r.back())) {
      r.remove_suffix(1);
    } else if (r.size() >= 2 && (r.back() == 'B' || r.back() == 'b') && closes(r[r.size() - 2])) {
      p.blank_ = true;
      r.remove_suffix(2);
    }
    bool any_slot = false;
    for (char c : r) any_slot = any_slot || is_slot(kind, c);
    if (!any_slot) return false;
    p.pattern_ = std::string(r);
    p.size_ = static_cast<int>(width_of(r));
    return true;
  }

  // -- numbers --------------------------------------------------------------------------------

  // The number as the picture shows it; nullopt when it does not fit the size.
  static std::optional<std::string> number_text(const Picture& p, const Dec& value) {
    Dec v = value.rounded(p.places_);
    if (v.overflowed()) return std::nullopt;
    if (p.blank_ && v.is_zero()) return std::string();
    bool neg = v.is_negative();
    std::string digits = (neg ? -v : v).to_string();
    std::string whole = digits.substr(0, digits.find('.'));
    std::string body;
    if (p.grouping_ != 0) {
      for (size_t k = 0; k < whole.size(); ++k) {
        if (k > 0 && (whole.size() - k) % 3 == 0) body += p.grouping_;
        body += whole[k];
      }
    } else {
      body = whole;
    }
    if (p.places_ > 0) {
      body += p.point_;
      body += digits.substr(digits.size() - static_cast<size_t>(p.places_));
    }
    std::string lead_sign, trail_sign;
    if (p.sign_ == '(') {
      lead_sign = neg ? "(" : "";
      trail_sign = neg ? ")" : " ";
    } else if (p.sign_ == 't') {
      trail_sign = neg ? "-" : " ";
    } else if (neg) {
      lead_sign = "-";
    }
    std::string prefix = p.currency_after_         ? lead_sign
                         : p.sign_before_currency_ ? lead_sign + p.currency_
                                                   : p.currency_ + lead_sign;
    std::string suffix = trail_sign + (p.currency_after_ ? p.currency_ : std::string());
    size_t used = width_of(prefix) + width_of(body) + width_of(suffix);
    size_t size = static_cast<size_t>(p.size_);
    if (used > size) return std::nullopt;
    std::string fill(size - used, p.fill_);
    if (p.fill_ == ' ') return fill + prefix + body + suffix;
    return prefix + fill + body + suffix;
  }

  static bool read_number_text(const Picture& p, std::string_view typed, Value& out,
                               std::string& error) {
    std::string_view t = trim(typed);
    bool neg = false, signed_ = false;
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
      neg = signed_ = true;
      t = trim(t.substr(1, t.size() - 2));
    }
    std::string_view currency = trim(p.currency_);
    bool have_currency = false;
    for (bool changed = true; changed && !t.empty();) {
      changed = false;
      if (!have_currency && !currency.empty()) {
        if (t.substr(0, currency.size()) == currency) {
          t = trim(t.substr(currency.size()));
          have_currency = changed = true;
        } else if (t.size() >= currency.size() &&
                   t.substr(t.size() - currency.size()) == currency) {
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
    auto shown = number_text(p, v);
    if (!shown) {
      error = "\"" + std::string(typed) + "\" is too large for the picture " + p.text_ + ".";
      return false;
    }
    out = Value(v);
    return true;
  }

  // -- scientific -----------------------------------------------------------------------------

  static std::optional<std::string> scientific_text(const Picture& p, const Dec& v) {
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
    if (first == std::string::npos) {
      digits = "0";
    } else {
      exponent = point_at - static_cast<int>(first) - 1;
      digits = digits.substr(first);
    }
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
    out += std::to_string(e / 100) + two_digits(e % 100);
    if (out.size() > static_cast<size_t>(p.size_)) return std::nullopt;
    return std::string(static_cast<size_t>(p.size_) - out.size(), ' ') + out;
  }

  static bool read_scientific(std::string_view typed, Value& out, std::string& error) {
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
      if (e < 0 || i != t.size()) return bad();
      exponent = eneg ? -e : e;
    }
    Dec v = Dec::scaled(neg ? -m : m, frac - exponent);
    if (v.overflowed()) {
      error = "\"" + std::string(typed) + "\" is too large.";
      return false;
    }
    out = Value(v);
    return true;
  }

  // -- dates ----------------------------------------------------------------------------------

  static std::string date_text(const Picture& p, int64_t n) {
    if (n <= 0 || n > last_day_number()) return std::string();
    Ymd d = ymd_of(static_cast<int32_t>(n));
    std::string out;
    for (char c : kDateLayouts[resolved_date_form(p.form_)]) {
      switch (c) {
        case 'd':
          out += two_digits(d.day);
          break;
        case 'm':
          out += two_digits(d.month);
          break;
        case 'M':
          out += std::string_view(kMonthNames[d.month - 1]).substr(0, 3);
          break;
        case 'L':
          out += kMonthNames[d.month - 1];
          break;
        case 'y':
          out += two_digits(d.year % 100);
          break;
        case 'Y':
          out += four_digits(d.year);
          break;
        case '/':
          out += p.separator_ ? p.separator_ : '/';
          break;
        case '_':
          out += p.separator_ ? p.separator_ : ' ';
          break;
        default:
          out += c;
          break;
      }
    }
    return out;
  }

  static bool read_date(const Picture& p, std::string_view typed, Value& out, std::string& error) {
    std::string_view t = trim(typed);
    if (t.empty()) {
      out = Value(0);
      return true;
    }
    int form = resolved_date_form(p.form_);
    auto bad = [&] {
      error = "\"" + std::string(typed) + "\" is not a valid date.";
      return false;
    };
    std::vector<Token> tokens;
    if (!tokenize(t, " /-.,'", tokens)) return bad();
    // The order of day (d), month (m) and year (y) in the form.
    std::string order;
    for (char c : kDateLayouts[form]) {
      if (c == 'd' || c == 'm' || c == 'y') order += c;
      if (c == 'M' || c == 'L') order += 'm';
      if (c == 'Y') order += 'y';
    }
    int day = 1, month = 0, year = 0;
    std::vector<std::string_view> numbers;
    for (const Token& tk : tokens) {
      if (tk.digits) {
        numbers.push_back(tk.text);
      } else {
        if (month != 0) return bad();
        month = month_of_name(tk.text);
        if (month == 0) return bad();
      }
    }
    std::string_view rest = order;
    if (month != 0) {
      // A month name: the numbers are the others, in the form's order.
      std::string others;
      for (char c : order)
        if (c != 'm') others += c;
      if (numbers.size() != others.size()) return bad();
      for (size_t k = 0; k < others.size(); ++k) {
        if (!assign(others[k], numbers[k], day, month, year)) return bad();
      }
    } else {
      if (numbers.size() == 1 && numbers[0].size() > 2) {
        // Typed without separators: two digits each, four for a year when the length says so.
        std::string_view all = numbers[0];
        size_t year_digits = all.size() - 2 * (order.size() - 1);
        if (year_digits != 2 && year_digits != 4) return bad();
        numbers.clear();
        for (char c : order) {
          size_t n = c == 'y' ? year_digits : 2;
          numbers.push_back(all.substr(0, n));
          all.remove_prefix(n);
        }
      }
      if (numbers.size() != rest.size()) return bad();
      for (size_t k = 0; k < rest.size(); ++k) {
        if (!assign(rest[k], numbers[k], day, month, year)) return bad();
      }
    }
    int32_t n = day_number(year, month, day);
    if (n == 0) return bad();
    out = Value(n);
    return true;
  }

  static bool assign(char part, std::string_view digits, int& day, int& month, int& year) {
    if (part == 'y') {
      if (digits.size() > 4) return false;
      year = full_year(digits);
      return true;
    }
    if (digits.size() > 2) return false;
    (part == 'd' ? day : month) = token_value(digits);
    return true;
  }

  // -- times ----------------------------------------------------------------------------------

  static std::string time_text(const Picture& p, int64_t t) {
    if (t <= 0 || t > kTicksPerDay) return std::string();
    Hms h = hms_of(static_cast<int32_t>(t));
    std::string out;
    for (char c : kTimeLayouts[p.form_]) {
      switch (c) {
        case 'h':
          out += two_digits(h.hour);
          break;
        case 'H':
          out += two_digits(h.hour % 12 == 0 ? 12 : h.hour % 12);
          break;
        case 'n':
          out += two_digits(h.minute);
          break;
        case 's':
          out += two_digits(h.second);
          break;
        case 'X':
          out += h.hour < 12 ? "AM" : "PM";
          break;
        case ':':
          out += p.separator_ ? p.separator_ : ':';
          break;
        default:
          out += c;
          break;
      }
    }
    return out;
  }

  static bool read_time(std::string_view typed, Value& out, std::string& error) {
    std::string_view t = trim(typed);
    if (t.empty()) {
      out = Value(0);
      return true;
    }
    auto bad = [&] {
      error = "\"" + std::string(typed) + "\" is not a valid time.";
      return false;
    };
    std::vector<Token> tokens;
    if (!tokenize(t, " :.-,", tokens)) return bad();
    int half = 0;  // 1 AM, 2 PM
    if (!tokens.empty() && !tokens.back().digits) {
      std::string_view x = tokens.back().text;
      if (same_ignoring_case(x, "AM") || same_ignoring_case(x, "A")) {
        half = 1;
      } else if (same_ignoring_case(x, "PM") || same_ignoring_case(x, "P")) {
        half = 2;
      } else {
        return bad();
      }
      tokens.pop_back();
    }
    std::vector<std::string_view> parts;
    for (const Token& tk : tokens) {
      if (!tk.digits) return bad();
      parts.push_back(tk.text);
    }
    if (parts.size() == 1 && parts[0].size() > 2) {
      std::string_view all = parts[0];
      if (all.size() > 6) return bad();
      size_t head = all.size() % 2 == 0 ? 2 : 1;
      parts.clear();
      parts.push_back(all.substr(0, head));
      for (all.remove_prefix(head); !all.empty(); all.remove_prefix(2))
        parts.push_back(all.substr(0, 2));
    }
    if (parts.empty() || parts.size() > 3) return bad();
    int v[3] = {0, 0, 0};
    for (size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].size() > 2) return bad();
      v[k] = token_value(parts[k]);
    }
    if (half != 0) {
      if (v[0] < 1 || v[0] > 12) return bad();
      v[0] = v[0] % 12 + (half == 2 ? 12 : 0);
    }
    int32_t n = time_number(v[0], v[1], v[2]);
    if (n == 0) return bad();
    out = Value(n);
    return true;
  }

  // -- patterns -------------------------------------------------------------------------------

  static std::optional<std::string> pattern_text(const Picture& p, const Dec& value) {
    if (value.overflowed() || value.is_negative()) return std::nullopt;
    std::string digits = value.truncated(0).to_string();
    if (p.blank_ && digits == "0") return std::string();
    size_t slots = 0;
    for (char c : p.pattern_) slots += is_slot('P', c) ? 1 : 0;
    if (digits.size() > slots) return std::nullopt;
    digits.insert(0, slots - digits.size(), '0');
    std::string out;
    size_t k = 0;
    bool leading = true;
    for (char c : p.pattern_) {
      if (!is_slot('P', c)) {
        out += c;
        continue;
      }
      char d = digits[k++];
      if (d != '0') leading = false;
      out += (c == '<' && leading) ? ' ' : d;
    }
    return out;
  }

  static bool read_pattern(const Picture& p, std::string_view typed, Value& out,
                           std::string& error) {
    std::string digits;
    size_t slots = 0;
    for (char c : p.pattern_) slots += is_slot('P', c) ? 1 : 0;
    std::string_view clipped = clip(typed);
    if (clipped.size() == p.pattern_.size() && matches_layout('P', p.pattern_, clipped)) {
      for (size_t k = 0; k < clipped.size(); ++k)
        if (is_slot('P', p.pattern_[k]) && clipped[k] != ' ') digits += clipped[k];
    } else {
      for (char c : trim(typed)) {
        if (is_digit(c)) {
          digits += c;
        } else if (c != ' ' && p.pattern_.find(c) == std::string::npos) {
          error = "\"" + std::string(typed) + "\" does not fit the picture " + p.text_ + ".";
          return false;
        }
      }
    }
    size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    if (digits.size() > slots) {
      error = "\"" + std::string(typed) + "\" has too many digits for the picture " + p.text_ + ".";
      return false;
    }
    out = Value(*Dec::parse(digits));
    return true;
  }

  // True when `typed` has the pattern's literals in their places and fitting slot characters
  // (a blank fits any slot: not typed).
  static bool matches_layout(char kind, std::string_view pattern, std::string_view typed) {
    auto pc = characters(pattern), tc = characters(typed);
    if (pc.size() != tc.size()) return false;
    for (size_t k = 0; k < pc.size(); ++k) {
      char c = pc[k][0];
      if (is_slot(kind, c)) {
        if (tc[k] != " " && !slot_accepts(c, tc[k])) return false;
      } else if (pc[k] != tc[k]) {
        return false;
      }
    }
    return true;
  }

  static bool slot_accepts(char slot, std::string_view ch) {
    bool ascii = ch.size() == 1;
    switch (slot) {
      case '#':
      case '<':
        return ascii && is_digit(ch[0]);
      case '@':
      case '^':
      case '_':
        return !ascii || is_alpha(ch[0]);  // letters of other scripts pass as letters
      default:
        return true;
    }
  }

  static std::string slot_char(char slot, std::string_view ch) {
    if (ch.size() == 1 && slot == '^') return std::string(1, to_upper(ch[0]));
    if (ch.size() == 1 && slot == '_') return std::string(1, to_lower(ch[0]));
    return std::string(ch);
  }

  // -- key-in ---------------------------------------------------------------------------------

  static std::optional<std::string> keyin_text(const Picture& p, std::string_view value) {
    auto pc = characters(p.pattern_);
    std::string_view v = clip(value);
    if (p.blank_ && v.empty()) return std::string();
    auto vc = characters(v);
    std::string out;
    if (vc.size() == pc.size() && matches_layout('K', p.pattern_, v)) {
      for (size_t k = 0; k < pc.size(); ++k) out += slot_char(pc[k][0], vc[k]);
      return out;
    }
    size_t k = 0;
    for (auto c : pc) {
      if (!is_slot('K', c[0]) || c.size() > 1) {
        out += c;
      } else if (k < vc.size()) {
        out += slot_char(c[0], vc[k++]);
      } else {
        out += ' ';
      }
    }
    if (k < vc.size()) return std::nullopt;
    return out;
  }

  static bool read_keyin(const Picture& p, std::string_view typed, Value& out, std::string& error) {
    auto pc = characters(p.pattern_);
    std::string_view clipped = clip(typed);
    std::string text;
    if (matches_layout('K', p.pattern_, clipped)) {
      auto tc = characters(clipped);
      for (size_t k = 0; k < pc.size(); ++k)
        if (is_slot('K', pc[k][0]) && pc[k].size() == 1) text += slot_char(pc[k][0], tc[k]);
    } else {
      // Typed without some of the literals: they are skipped over as the entry would.
      size_t j = 0;
      int position = 0;
      for (auto c : characters(trim(typed))) {
        ++position;
        bool literal_typed = false;
        while (j < pc.size() && !(is_slot('K', pc[j][0]) && pc[j].size() == 1)) {
          if (pc[j++] == c) {
            literal_typed = true;
            break;
          }
        }
        if (literal_typed) continue;
        if (j >= pc.size()) {
          error = "\"" + std::string(typed) + "\" is too long for the picture " + p.text_ + ".";
          return false;
        }
        if (!slot_accepts(pc[j][0], c)) {
          error = "\"" + std::string(c) + "\" at position " + std::to_string(position) +
                  " does not fit the picture " + p.text_ + ".";
          return false;
        }
        text += slot_char(pc[j++][0], c);
      }
    }
    out = Value(std::string(clip(text)));
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Picture

std::optional<Picture> Picture::parse(std::string_view text, std::string* error) {
  std::string_view t = clip(text);
  if (!t.empty() && t.front() == '@') t.remove_prefix(1);
  Picture p;
  p.text_ = "@" + std::string(t);
  bool ok = false;
  if (!t.empty()) {
    std::string_view r = t.substr(1);
    switch (to_upper(t[0])) {
      case 'S': {
        // The size is all a text picture says; what else is written is not read.
        size_t i = r.find_first_of("0123456789");
        int size = i == std::string_view::npos ? -1 : read_number(r, i);
        p.kind_ = Kind::Text;
        p.size_ = size;
        ok = size >= 1;
        break;
      }
      case 'N':
        p.kind_ = Kind::Number;
        ok = PictureCodec::parse_number(r, p);
        break;
      case 'E':
        p.kind_ = Kind::Scientific;
        ok = PictureCodec::parse_scientific(r, p);
        break;
      case 'D':
        p.kind_ = Kind::Date;
        ok = PictureCodec::parse_form(r, p, 18);
        break;
      case 'T':
        p.kind_ = Kind::Time;
        ok = PictureCodec::parse_form(r, p, 8);
        break;
      case 'P':
        p.kind_ = Kind::Pattern;
        ok = PictureCodec::parse_pattern(r, 'P', p);
        break;
      case 'K':
        p.kind_ = Kind::KeyIn;
        ok = PictureCodec::parse_pattern(r, 'K', p);
        break;
      default:
        break;
    }
  }
  if (!ok) {
    if (error) *error = "\"" + std::string(text) + "\" is not a valid picture.";
    return std::nullopt;
  }
  return p;
}

std::string format(const Picture& p, const Value& value) {
  using Kind = Picture::Kind;
  switch (p.kind()) {
    case Kind::Text: {
      std::string t = value.text();
      return t.substr(0, utf8_fit(t, static_cast<size_t>(p.size())));
    }
    case Kind::Number:
      return PictureCodec::number_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::Scientific:
      return PictureCodec::scientific_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::Date:
      return PictureCodec::date_text(p, value.integer());
    case Kind::Time:
      return PictureCodec::time_text(p, value.integer());
    case Kind::Pattern:
      return PictureCodec::pattern_text(p, value.number()).value_or(hashes(p.size()));
    case Kind::KeyIn:
      return PictureCodec::keyin_text(p, value.text()).value_or(hashes(p.size()));
  }
  return std::string();
}

bool deformat(const Picture& p, std::string_view typed, Value& out, std::string& error) {
  using Kind = Picture::Kind;
  switch (p.kind()) {
    case Kind::Text:
      out = Value(typed.substr(0, utf8_fit(typed, static_cast<size_t>(p.size()))));
      return true;
    case Kind::Number:
      return PictureCodec::read_number_text(p, typed, out, error);
    case Kind::Scientific:
      return PictureCodec::read_scientific(typed, out, error);
    case Kind::Date:
      return PictureCodec::read_date(p, typed, out, error);
    case Kind::Time:
      return PictureCodec::read_time(typed, out, error);
    case Kind::Pattern:
      return PictureCodec::read_pattern(p, typed, out, error);
    case Kind::KeyIn:
      return PictureCodec::read_keyin(p, typed, out, error);
  }
  return false;
}

std::string format_picture(std::string_view picture, const Value& value) {
  auto p = Picture::parse(picture);
  return p ? format(*p, value) : value.text();
}

bool set_short_date_form(int form) {
  if (form < 1 || form > 16) return false;
  g_short_date_form.store(form);
  return true;
}

bool set_long_date_form(int form) {
  if (form < 1 || form > 16) return false;
  g_long_date_form.store(form);
  return true;
}

int short_date_form() { return g_short_date_form.load(); }
int long_date_form() { return g_long_date_form.load(); }

}  // namespace tarnuvo
