// The functions built into the grammar: CLIP, UPPER, LOWER, LEN, SUB, INSTRING, FORMAT, LEFT,
// RIGHT, INT, ROUND, ABS and CHOOSE (whose choice the evaluator makes).
#include <algorithm>

#include "platform/core/casefold.h"
#include "platform/core/expression_impl.h"

namespace tarnuvo::expression_internal {

namespace {

// Holds the table of built-in functions, each with its folded name and argument-count bounds,
// which find_builtin searches when the parser meets a call. It also holds call_builtin, which
// computes each function's value from arguments the evaluator has already evaluated and counted.
// Text functions work on characters decoded from UTF-8 rather than on bytes. Count arguments pass
// through count_of. CHOOSE is listed only for its counts; the evaluator picks its argument itself.
constexpr BuiltinInfo kBuiltins[] = {
    {"clip", Builtin::clip, 1, 1},
    {"upper", Builtin::upper, 1, 1},
    {"lower", Builtin::lower, 1, 1},
    {"len", Builtin::len, 1, 1},
    {"sub", Builtin::sub, 3, 3},
    {"instring", Builtin::instring, 2, 4},
    {"format", Builtin::format, 2, 2},
    {"left", Builtin::left, 1, 2},
    {"right", Builtin::right, 1, 2},
    {"int", Builtin::int_, 1, 1},
    {"round", Builtin::round, 2, 2},
    {"abs", Builtin::abs, 1, 1},
    {"choose", Builtin::choose, 2, SIZE_MAX},
};

// The text's characters (an invalid byte counts as one).
std::u32string chars_of(std::string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    char32_t c;
    i += decode_utf8(t, i, c);
    out.push_back(c);
  }
  return out;
}

std::string text_of(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

// Positions are 1-based, and a negative start counts from the end, with -1 being the last
// character. For "hello" (n=5), start -2 becomes 4, and length 3 gives last 6, clipped to 5: "lo".
// A start at or below 0 is raised to 1 only after last is computed, so start 0 with length 2
// yields just "h".
std::string sub_text(const std::string& t, int64_t start, int64_t length) {
  std::u32string c = chars_of(t);
  const int64_t n = static_cast<int64_t>(c.size());
  if (start < 0) start = n + start + 1;
  if (length <= 0 || start > n) return {};
  // Computed in 128 bits so that a huge length cannot overflow start + length - 1.
  __int128 last = static_cast<__int128>(start) + length - 1;
  int64_t first = std::max<int64_t>(start, 1);
  int64_t stop = static_cast<int64_t>(std::min<__int128>(last, n));
  if (first > stop) return {};
  return text_of(std::u32string_view(c).substr(static_cast<size_t>(first - 1),
                                               static_cast<size_t>(stop - first + 1)));
}

// The result counts in steps, not characters: a match at character p is reported as (p - 1) /
// |step| + 1. With sub "ab", text "xxab" and step 2, p runs 1 then 3 and matches at 3, giving 2. A
// negative step scans backward from the last position where a match fits. An empty sub, a zero
// step, a sub longer than the text, or a start outside 1..n - m + 1 yields 0.
int64_t instring(const std::string& sub, const std::string& text, int64_t step,
                 std::optional<int64_t> start) {
  std::u32string s = chars_of(sub), t = chars_of(text);
  const int64_t m = static_cast<int64_t>(s.size()), n = static_cast<int64_t>(t.size());
  if (m == 0 || step == 0 || m > n) return 0;
  // A step longer than the text tests one position; bounding it keeps p + step in range.
  step = std::clamp<int64_t>(step, -(n + 1), n + 1);
  const int64_t last_pos = n - m + 1;
  const int64_t stride = step > 0 ? step : -step;
  for (int64_t p = start ? *start : (step > 0 ? 1 : last_pos); p >= 1 && p <= last_pos; p += step) {
    if (std::u32string_view(t).substr(static_cast<size_t>(p - 1), static_cast<size_t>(m)) == s)
      return (p - 1) / stride + 1;
  }
  return 0;
}

constexpr int64_t kMaxJustifyWidth = 1 << 20;

bool is_blank_char(char32_t c) { return c == ' ' || c == 0; }

// LEFT drops leading blanks (space or NUL) and pads or cuts on the right, keeping the head. RIGHT
// drops trailing blanks and pads or cuts on the left, keeping the tail. Without a width the
// original character count is kept, so LEFT of "  ab" is "ab  ". A negative width gives empty
// text.
std::string justify(const std::string& t, std::optional<int64_t> width, bool left) {
  std::u32string c = chars_of(t);
  const int64_t n = width ? std::max<int64_t>(*width, 0) : static_cast<int64_t>(c.size());
  size_t b = 0, e = c.size();
  if (left) {
    while (b < e && is_blank_char(c[b])) ++b;
  } else {
    while (e > b && is_blank_char(c[e - 1])) --e;
  }
  std::u32string core = c.substr(b, e - b);
  if (static_cast<int64_t>(core.size()) >= n) {
    size_t keep = static_cast<size_t>(n);
    return text_of(left ? core.substr(0, keep) : core.substr(core.size() - keep));
  }
  std::u32string pad(static_cast<size_t>(n) - core.size(), U' ');
  return text_of(left ? core + pad : pad + core);
}

}  // namespace

const BuiltinInfo* find_builtin(const std::string& folded) {
  for (const auto& b : kBuiltins)
    if (folded == b.name) return &b;
  return nullptr;
}

EvalResult call_builtin(const Expression::Node& n, const std::vector<Value>& a) {
  auto text = [](std::string s) { return EvalResult{Value(std::move(s)), {}}; };
  // The count of argument i, or none when that optional argument was not written.
  auto opt = [&](size_t i) -> std::optional<int64_t> {
    if (i < a.size()) return count_of(a[i]);
    return std::nullopt;
  };
  switch (n.builtin) {
    case Builtin::clip:
      return text(std::string(clip(a[0].text())));
    case Builtin::upper:
      return text(to_upper(a[0].text()));
    case Builtin::lower:
      return text(to_lower(a[0].text()));
    case Builtin::len:
      return EvalResult{number_value(static_cast<int64_t>(chars_of(a[0].text()).size())), {}};
    case Builtin::sub:
      return text(sub_text(a[0].text(), count_of(a[1]), count_of(a[2])));
    case Builtin::instring: {
      // The step defaults to 1, and a fourth argument sets the start position.
      int64_t step = a.size() > 2 ? count_of(a[2]) : 1;
      return EvalResult{number_value(instring(a[0].text(), a[1].text(), step, opt(3))), {}};
    }
    case Builtin::format:
      // A picture the parser already parsed is used when present; otherwise the second argument's
      // text is interpreted on every call.
      if (n.picture) return text(format(*n.picture, a[0]));
      return text(format_picture(a[1].text(), a[0]));
    case Builtin::left:
    case Builtin::right:
      // The width is bounded here, before justify allocates its padding.
      if (opt(1) && *opt(1) > kMaxJustifyWidth) return error_at(n, n.name + " width too large");
      return text(justify(a[0].text(), opt(1), n.builtin == Builtin::left));
    case Builtin::int_:
      return checked(a[0].number().truncated(0));
    case Builtin::abs: {
      Dec d = a[0].number();
      return checked(d.is_negative() ? -d : d);
    }
    case Builtin::round: {
      Dec x = a[0].number(), order = a[1].number();
      // The result is the quotient at scale 0 multiplied back by order, so it is always a multiple
      // of order. A failed division is reported as the same error.
      if (order.is_zero()) return error_at(n, "ROUND to a multiple of 0");
      auto q = x.divided_by(order, 0);
      if (!q) return error_at(n, "ROUND to a multiple of 0");
      return checked(*q * order);
    }
    default:
      return error_at(n, "unknown function " + n.name);
  }
}

}  // namespace tarnuvo::expression_internal
