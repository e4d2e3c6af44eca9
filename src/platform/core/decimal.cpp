#include "platform/core/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tarnuvo {
namespace {

constexpr int kMaxDigits = 37;

__int128 pow10_128(int n) {
  __int128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

const __int128 kLimit = pow10_128(kMaxDigits);

__int128 abs128(__int128 v) { return v < 0 ? -v : v; }

// m / 10^n rounded half away from zero.
__int128 round_div_pow10(__int128 m, int n) {
  if (n <= 0) return m;
  if (n > kMaxDigits + 1) return 0;
  __int128 p = pow10_128(n);
  __int128 q = m / p, r = m % p;
  if (abs128(r) * 2 >= p) q += (m < 0 ? -1 : 1);
  return q;
}

// Brings both to the larger scale; false when that overflows.
bool align(const Dec& a, const Dec& b, __int128& am, __int128& bm, int& s) {
  s = a.scale() > b.scale() ? a.scale() : b.scale();
  am = a.mantissa();
  bm = b.mantissa();
  for (int i = a.scale(); i < s; ++i) {
    if (abs128(am) >= kLimit) return false;
    am *= 10;
  }
  for (int i = b.scale(); i < s; ++i) {
    if (abs128(bm) >= kLimit) return false;
    bm *= 10;
  }
  return true;
}

}  // namespace

int64_t pow10_i64(int n) {
  int64_t v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

Dec Dec::checked(__int128 m, int s, bool overflow) {
  Dec d(m, s);
  d.overflow_ = overflow || abs128(m) >= kLimit;
  return d;
}

Dec Dec::scaled(__int128 mantissa, int scale) {
  if (scale < 0) {
    bool of = false;
    for (int i = scale; i < 0; ++i) {
      if (abs128(mantissa) >= kLimit) of = true;
      mantissa *= 10;
    }
    return checked(mantissa, 0, of);
  }
  if (scale > kMaxScale) return checked(round_div_pow10(mantissa, scale - kMaxScale), kMaxScale, false);
  return checked(mantissa, scale, false);
}

std::optional<Dec> Dec::parse(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  __int128 m = 0;
  int scale = 0, digits = 0;
  bool point = false;
  for (char c : t) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (point && ++scale > kMaxScale) return std::nullopt;
    if (m != 0 || c != '0') ++digits;
    if (digits > kMaxDigits) return std::nullopt;
    m = m * 10 + (c - '0');
  }
  if (t == ".") return std::nullopt;
  return checked(neg ? -m : m, scale, false);
}

Dec Dec::from_double(double v, int scale) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e36) return checked(0, scale, true);
  // The shortest text that reads back as v, then exact decimal rounding of that text.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  // Fixed notation may carry more decimals than Dec keeps: round the text itself first.
  auto dot = text.find('.');
  if (dot != std::string_view::npos && text.size() - dot - 1 > static_cast<size_t>(kMaxScale))
    text = text.substr(0, dot + 1 + kMaxScale);
  auto d = parse(text);
  if (!d) return checked(0, scale, true);
  return d->rounded(scale);
}

Dec Dec::rounded(int scale) const {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  if (scale >= s_) return padded_to(scale, overflow_);
  return checked(round_div_pow10(m_, s_ - scale), scale, overflow_);
}

Dec Dec::padded_to(int scale, bool overflow) const {
  __int128 m = m_;
  bool of = overflow || overflow_;
  for (int i = s_; i < scale; ++i) {
    if (abs128(m) >= kLimit) of = true;
    m *= 10;
  }
  return checked(m, scale, of);
}

Dec Dec::truncated(int scale) const {
  if (scale < 0) scale = 0;
  if (scale >= s_) return padded_to(scale, overflow_);
  return checked(m_ / pow10_128(s_ - scale), scale, overflow_);
}

int64_t Dec::to_int() const {
  __int128 q = m_ / pow10_128(s_);
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

double Dec::to_double() const { return std::strtod(to_string().c_str(), nullptr); }

std::string Dec::to_string() const {
  __int128 a = abs128(m_);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(a % 10)));
    a /= 10;
  } while (a != 0);
  while (static_cast<int>(digits.size()) <= s_) digits.insert(digits.begin(), '0');
  if (s_ > 0) digits.insert(digits.end() - s_, '.');
  if (m_ < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::string Dec::to_plain_string() const {
  std::string s = to_string();
  if (s_ > 0) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

Dec Dec::operator-() const { return checked(-m_, s_, overflow_); }

Dec operator+(const Dec& a, const Dec& b) {
  __int128 am, bm;
  int s;
  bool ok = align(a, b, am, bm, s);
  return Dec::checked(ok ? am + bm : 0, s, !ok || a.overflow_ || b.overflow_);
}

Dec operator-(const Dec& a, const Dec& b) { return a + (-b); }

Dec operator*(const Dec& a, const Dec& b) {
  bool of = a.overflow_ || b.overflow_;
  __int128 am = a.m_, bm = b.m_;
  int s = a.s_ + b.s_;
  // Keep the product within 128 bits: drop excess scale from the operands first.
  while ((abs128(am) >= pow10_128(18) || abs128(bm) >= pow10_128(18)) && s > Dec::kMaxScale) {
    if (abs128(am) >= abs128(bm)) am = round_div_pow10(am, 1);
    else bm = round_div_pow10(bm, 1);
    --s;
  }
  if (am != 0 && bm != 0 && abs128(am) > kLimit / abs128(bm) * 10) {
    return Dec::checked(0, s > Dec::kMaxScale ? Dec::kMaxScale : s, true);
  }
  __int128 m = am * bm;
  if (s > Dec::kMaxScale) {
    m = round_div_pow10(m, s - Dec::kMaxScale);
    s = Dec::kMaxScale;
  }
  return Dec::checked(m, s, of);
}

std::optional<Dec> Dec::divided_by(const Dec& b, int scale) const {
  if (b.m_ == 0) return std::nullopt;
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // (a.m / 10^a.s) / (b.m / 10^b.s) = a.m * 10^(b.s - a.s) / b.m; one extra digit for rounding.
  int shift = b.s_ - s_ + scale + 1;
  __int128 num = m_, den = b.m_;
  bool of = overflow_ || b.overflow_;
  for (; shift > 0; --shift) {
    if (abs128(num) >= kLimit) {
      of = true;
      break;
    }
    num *= 10;
  }
  for (; shift < 0; ++shift) den *= 10;
  __int128 q = num / den;  // scale + 1 decimals, cut
  __int128 r = q % 10;
  q /= 10;
  if (abs128(r) >= 5) q += ((num < 0) != (den < 0)) ? -1 : 1;
  return checked(q, scale, of);
}

std::strong_ordering operator<=>(const Dec& a, const Dec& b) {
  __int128 am, bm;
  int s;
  if (!align(a, b, am, bm, s)) {
    // Only values near the overflow limit get here: compare as doubles.
    double x = a.to_double(), y = b.to_double();
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  return am < bm ? std::strong_ordering::less
                 : (am > bm ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace tarnuvo
