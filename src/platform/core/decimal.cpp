/*
 * Implements Dec, a fixed-point decimal held as an __int128 mantissa m_ and a scale s_ (value m_ /
 * 10^s_) plus an overflow flag that each operation carries on from its operands. Every result
 * passes through checked, which keeps the mantissa strictly inside ±kLimit or gives zero with the
 * flag set. Products and quotients are formed exactly in the 256-bit U256 before rounding half
 * away from zero, and parsing, conversion from double and the text forms work digit by digit so
 * they never depend on the locale.
 */
#include "platform/core/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarnuvo {
namespace {

using u128 = unsigned __int128;

constexpr int kMaxDigits = Dec::kMaxDigits;

constexpr __int128 pow10_128(int n) {
  __int128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

// Every Dec keeps |mantissa| below this; anything larger is an overflow.
constexpr __int128 kLimit = pow10_128(kMaxDigits);

__int128 abs128(__int128 v) { return v < 0 ? -v : v; }

// m / 10^n rounded half away from zero.
__int128 round_div_pow10(__int128 m, int n) {
  if (n <= 0) return m;
  if (n > kMaxDigits + 1) return 0;  // |m| < 10^37 is below half of 10^38
  __int128 p = pow10_128(n);
  __int128 q = m / p, r = m % p;
  if (abs128(r) * 2 >= p) q += (m < 0 ? -1 : 1);
  return q;
}

bool within_limit(__int128 m) { return m < kLimit && m > -kLimit; }

// m * 10^n (|m| below the limit), or false when the result would reach the limit.
bool mul_pow10(__int128 m, int n, __int128& out) {
  if (n <= 0 || m == 0) {
    out = m;
    return true;
  }
  if (n >= kMaxDigits) return false;
  __int128 p = pow10_128(n);
  // kLimit / p is exact as both are powers of ten, and |m| < kLimit / p guarantees |m × p| <
  // kLimit.
  if (abs128(m) >= kLimit / p) return false;
  out = m * p;
  return true;
}

// 256-bit unsigned arithmetic for exact products and quotients of 128-bit mantissas.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};  // least significant first

  static U256 of(u128 v) {
    U256 r;
    r.w[0] = static_cast<uint64_t>(v);
    r.w[1] = static_cast<uint64_t>(v >> 64);
    return r;
  }
  // The top bit of w[1] must be clear too, so that to_i128 yields a non-negative value.
  bool fits128() const { return w[2] == 0 && w[3] == 0 && (w[1] >> 63) == 0; }
  __int128 to_i128() const { return static_cast<__int128>((static_cast<u128>(w[1]) << 64) | w[0]); }
  bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
  void set_bit(int i) { w[i / 64] |= uint64_t{1} << (i % 64); }
  void shl1() {
    for (int i = 3; i > 0; --i) w[i] = (w[i] << 1) | (w[i - 1] >> 63);
    w[0] <<= 1;
  }
  friend bool operator>=(const U256& a, const U256& b) {
    for (int i = 3; i >= 0; --i)
      if (a.w[i] != b.w[i]) return a.w[i] > b.w[i];
    return true;
  }
  // Called only where the caller has checked *this >= b, so the final borrow is always 0.
  void sub(const U256& b) {
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      uint64_t x = w[i] - b.w[i] - borrow;
      borrow = (w[i] < b.w[i] || (w[i] == b.w[i] && borrow)) ? 1 : 0;
      w[i] = x;
    }
  }
  void add_one() {
    for (int i = 0; i < 4 && ++w[i] == 0; ++i) {
    }
  }
};

// Schoolbook multiplication on 64-bit limbs; each t is at most (2^64 − 1)^2 + 2 × (2^64 − 1) =
// 2^128 − 1, so it cannot wrap.
U256 mul(u128 a, u128 b) {
  const uint64_t x[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
  const uint64_t y[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
  U256 r;
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      u128 t = static_cast<u128>(x[i]) * y[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    r.w[i + 2] = static_cast<uint64_t>(carry);
  }
  return r;
}

// n / d rounded half away from zero (both non-negative, d > 0).
U256 div_round(const U256& n, const U256& d) {
  if (n.w[2] == 0 && n.w[3] == 0 && d.w[2] == 0 && d.w[3] == 0) {  // the usual case
    u128 nn = (static_cast<u128>(n.w[1]) << 64) | n.w[0];
    u128 dd = (static_cast<u128>(d.w[1]) << 64) | d.w[0];
    u128 q = nn / dd, r = nn % dd;
    // r >= dd − r is r × 2 >= dd written so that it cannot overflow.
    if (r >= dd - r) ++q;
    return U256::of(q);
  }
  U256 q, r;
  // Restoring long division, one bit per step from the top, for products wider than 128 bits.
  for (int i = 255; i >= 0; --i) {
    r.shl1();
    if (n.bit(i)) r.w[0] |= 1;
    if (r >= d) {
      r.sub(d);
      q.set_bit(i);
    }
  }
  r.shl1();  // r < d < 2^250 here, so doubling cannot wrap
  if (r >= d) q.add_one();
  return q;
}

// Splits m (scale s) into its integer part and the fraction in units of 10^-s.
void split(__int128 m, int s, __int128& whole, __int128& frac) {
  // Both parts take m's sign: m = -125, s = 2 gives whole -1 and frac -25.
  __int128 p = pow10_128(s);
  whole = m / p;
  frac = m % p;
}

}  // namespace

int64_t pow10_i64(int n) {
  int64_t v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

Dec Dec::checked(__int128 m, int s, bool overflow) {
  // An out-of-range mantissa becomes zero with the overflow flag, keeping the requested scale.
  if (!within_limit(m)) return Dec(0, s, true);
  return Dec(m, s, overflow);
}

Dec Dec::scaled(__int128 mantissa, int scale) {
  // A negative scale means whole tens: the value is multiplied out to scale 0 or flagged as
  // overflowing.
  if (scale < 0) {
    __int128 m;
    if (!within_limit(mantissa) || !mul_pow10(mantissa, -scale, m)) return Dec(0, 0, true);
    return Dec(m, 0);
  }
  if (scale > kMaxScale) {
    // Extra decimals are rounded off: mantissa 12345 at kMaxScale + 2 becomes 123 at kMaxScale,
    // since 45 is less than 55.
    int n = scale - kMaxScale;
    if (n > kMaxDigits + 1) return Dec(0, kMaxScale);  // |mantissa| < 2^127 < 10^39 / 2
    __int128 p = pow10_128(n);
    __int128 q = mantissa / p, r = abs128(mantissa % p);
    if (r >= p - r) q += (mantissa < 0 ? -1 : 1);  // r * 2 >= p without overflowing
    return checked(q, kMaxScale, false);
  }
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
  if (t.empty() || t == ".") return std::nullopt;
  __int128 m = 0;
  int scale = 0, digits = 0;
  bool point = false;
  for (char c : t) {
    // A second point falls through to the digit check and fails.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    // More decimals than kMaxScale are refused, not rounded.
    if (point && ++scale > kMaxScale) return std::nullopt;
    // Leading zeros do not count toward kMaxDigits: "-007.50" has three digits and gives mantissa
    // -750 at scale 2.
    if (m != 0 || c != '0') ++digits;
    if (digits > kMaxDigits) return std::nullopt;
    m = m * 10 + (c - '0');
  }
  return checked(neg ? -m : m, scale, false);
}

Dec Dec::from_double(double v, int scale) {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // A non-finite value or one of magnitude 1e36 or more gives zero with the overflow flag.
  if (!std::isfinite(v) || std::fabs(v) >= 1e36) return Dec(0, scale, true);
  // The shortest digits that read back as v; the digit after `scale` decides the rounding, so
  // 2.675 (stored as 2.67499999...) becomes 2.68 as the user wrote it, and 1e35 is 10^35.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (res.ec != std::errc()) return Dec(0, scale, true);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));  // "-d.ddde+XX"
  bool neg = text.front() == '-';
  if (neg) text.remove_prefix(1);
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view et = text.substr(e + 1);
  if (et.front() == '+') et.remove_prefix(1);
  std::from_chars(et.data(), et.data() + et.size(), exponent);
  // Place the point: digits before it, padded with zeros on either side as needed.
  int before = exponent + 1;
  if (before <= 0) {
    // Zeros go in front when the point lies left of the first digit: 0.05 prints as "5e-02",
    // giving digits "005" with one before the point.
    digits.insert(0, static_cast<size_t>(1 - before), '0');
    before = 1;
  } else if (before > static_cast<int>(digits.size())) {
    digits.append(static_cast<size_t>(before) - digits.size(), '0');
  }
  std::string_view whole = std::string_view(digits).substr(0, static_cast<size_t>(before));
  std::string_view frac = std::string_view(digits).substr(static_cast<size_t>(before));
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // Whole digits plus the scale must fit in kMaxDigits; the loop below keeps one digit more, for
  // rounding.
  if (static_cast<int>(whole.size()) + scale > kMaxDigits) return Dec(0, scale, true);
  __int128 m = 0;
  for (char c : whole) m = m * 10 + (c - '0');
  // For 2.675 at scale 2: whole "2", frac "675", m = 2675, then the division by 10 rounds to 268,
  // that is 2.68.
  for (int i = 0; i <= scale; ++i)
    m = m * 10 + (i < static_cast<int>(frac.size()) ? frac[i] - '0' : 0);
  m = round_div_pow10(m, 1);
  return checked(neg ? -m : m, scale, false);
}

Dec Dec::rounded(int scale) const {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // Widening only appends zeros; narrowing rounds half away from zero, so 1.25 and -1.25 become
  // 1.3 and -1.3.
  if (scale >= s_) return padded_to(scale, overflow_);
  return checked(round_div_pow10(m_, s_ - scale), scale, overflow_);
}

Dec Dec::padded_to(int scale, bool overflow) const {
  __int128 m;
  if (!mul_pow10(m_, scale - s_, m)) return Dec(0, scale, true);
  return checked(m, scale, overflow || overflow_);
}

Dec Dec::truncated(int scale) const {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  if (scale >= s_) return padded_to(scale, overflow_);
  // Division toward zero drops digits: -1.29 at scale 1 is -1.2.
  return checked(m_ / pow10_128(s_ - scale), scale, overflow_);
}

int64_t Dec::to_int() const {
  // Truncates toward zero, then saturates at the int64 bounds.
  __int128 q = m_ / pow10_128(s_);
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

double Dec::to_double() const {
  // from_chars ignores the process locale, which may use a decimal comma.
  std::string s = to_string();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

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

void Dec::append_plain(std::string& out) const {
  // Digits are written backwards from the end of buf, and p marks the first character written.
  char buf[48];  // 37 digits, a point, a sign and the zeros of a scale of 18
  char* const end = buf + sizeof buf;
  char* p = end;
  int s = s_;
  // Generic so that the same digit loop runs on uint64_t or on __int128.
  auto emit = [&](auto a) {
    // Trailing zero decimals are dropped by shrinking s: 1500 at scale 3 prints "1.5", 2000 at
    // scale 3 prints "2".
    while (s > 0 && a % 10 == 0) {  // trailing zero decimals are not shown
      a /= 10;
      --s;
    }
    for (; s > 0; --s) {
      *--p = static_cast<char>('0' + static_cast<int>(a % 10));
      a /= 10;
    }
    // A point appears only if some decimal digit was written.
    if (p != end) *--p = '.';
    do {
      *--p = static_cast<char>('0' + static_cast<int>(a % 10));
      a /= 10;
    } while (a != 0);
  };
  const __int128 a = abs128(m_);
  if (a <= static_cast<__int128>(UINT64_MAX))
    emit(static_cast<uint64_t>(a));  // the usual case, without 128-bit divisions
  else
    emit(a);
  if (m_ < 0) *--p = '-';
  out.append(p, end);
}

Dec Dec::operator-() const { return Dec(-m_, s_, overflow_); }

Dec operator+(const Dec& a, const Dec& b) {
  int s = a.s_ > b.s_ ? a.s_ : b.s_;
  __int128 am, bm;
  bool of = a.overflow_ || b.overflow_;
  // Both mantissas are brought to the larger scale; if padding would pass the limit, the sum is
  // flagged as overflowing.
  if (!mul_pow10(a.m_, s - a.s_, am) || !mul_pow10(b.m_, s - b.s_, bm)) return Dec(0, s, true);
  return Dec::checked(am + bm, s, of);  // both below 10^37: the sum cannot wrap
}

Dec operator-(const Dec& a, const Dec& b) { return a + (-b); }

Dec operator*(const Dec& a, const Dec& b) {
  bool of = a.overflow_ || b.overflow_;
  // Scales add: 1.5 × 2.25 is 15 × 225 = 3375 at scale 3, i.e. 3.375; beyond kMaxScale the product
  // is rounded back.
  int s = a.s_ + b.s_;
  // Magnitudes are multiplied and the sign is set afterward, so the 256-bit code stays unsigned.
  U256 p = mul(static_cast<u128>(abs128(a.m_)), static_cast<u128>(abs128(b.m_)));
  if (s > Dec::kMaxScale) {
    p = div_round(p, U256::of(static_cast<u128>(pow10_128(s - Dec::kMaxScale))));
    s = Dec::kMaxScale;
  }
  if (!p.fits128() || p.to_i128() >= kLimit) return Dec(0, s, true);
  __int128 m = p.to_i128();
  return Dec::checked((a.m_ < 0) != (b.m_ < 0) ? -m : m, s, of);
}

std::optional<Dec> Dec::divided_by(const Dec& b, int scale) const {
  // Division by zero gives no value, whereas a too-large quotient gives a Dec with the overflow
  // flag.
  if (b.m_ == 0) return std::nullopt;
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // (a.m / 10^a.s) / (b.m / 10^b.s) * 10^scale = a.m * 10^e / b.m with e = b.s - a.s + scale.
  int e = b.s_ - s_ + scale;  // -18 .. 36
  u128 am = static_cast<u128>(abs128(m_)), bm = static_cast<u128>(abs128(b.m_));
  U256 num = e >= 0 ? mul(am, static_cast<u128>(pow10_128(e))) : U256::of(am);
  U256 den = e >= 0 ? U256::of(bm) : mul(bm, static_cast<u128>(pow10_128(-e)));
  // 2 / 3 at scale 2: e = 2, so 200 / 3 = 66 remainder 2, and 2 >= 1 rounds it to 67, i.e. 0.67.
  U256 q = div_round(num, den);
  bool of = overflow_ || b.overflow_;
  if (!q.fits128() || q.to_i128() >= kLimit) return Dec(0, scale, true);
  __int128 m = q.to_i128();
  return checked((m_ < 0) != (b.m_ < 0) ? -m : m, scale, of);
}

std::strong_ordering operator<=>(const Dec& a, const Dec& b) {
  // Integer parts first, then the fractions at the larger scale (at most 18 digits): exact at
  // any magnitude.
  __int128 aw, af, bw, bf;
  split(a.m_, a.s_, aw, af);
  split(b.m_, b.s_, bw, bf);
  // Integer parts are compared first; since both parts carry the value's sign, -0.5 against 0.3
  // ties at 0 and is then settled by -5 < 3.
  if (aw != bw) return aw < bw ? std::strong_ordering::less : std::strong_ordering::greater;
  int s = a.s_ > b.s_ ? a.s_ : b.s_;
  // Each fraction has fewer than 10^18 units once scaled, so the products cannot overflow; the
  // overflow flag plays no part in the ordering.
  af *= pow10_128(s - a.s_);
  bf *= pow10_128(s - b.s_);
  return af < bf ? std::strong_ordering::less
                 : (af > bf ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace tarnuvo
