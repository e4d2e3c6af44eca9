// Date and time pictures: parsing them, showing a day or time number, reading typed text back,
// and the process-wide short and long date forms.
#include <atomic>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/picture_codec.h"

namespace tarnuvo {

using namespace picture_internal;

namespace {

std::atomic<int> g_short_date_form{6};
std::atomic<int> g_long_date_form{4};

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

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper(a[i]) != to_upper(b[i])) return false;
  return true;
}

std::string four_digits(int v) { return two_digits(v / 100) + two_digits(v % 100); }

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

bool assign(char part, std::string_view digits, int& day, int& month, int& year) {
  if (part == 'y') {
    if (digits.size() > 4) return false;
    year = full_year(digits);
    return true;
  }
  if (digits.size() > 2) return false;
  (part == 'd' ? day : month) = token_value(digits);
  return true;
}

}  // namespace

// -- dates ------------------------------------------------------------------------------------

// Date and time pictures: [0] form [separator] [B].
bool PictureCodec::parse_form(std::string_view r, Picture& p, int last_form) {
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

std::string PictureCodec::date_text(const Picture& p, int64_t n) {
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

bool PictureCodec::read_date(const Picture& p, std::string_view typed, Value& out,
                             std::string& error) {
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

// -- times ------------------------------------------------------------------------------------

std::string PictureCodec::time_text(const Picture& p, int64_t t) {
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

bool PictureCodec::read_time(std::string_view typed, Value& out, std::string& error) {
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

// -- the short and long date forms ------------------------------------------------------------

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
