// Exact decimal numbers for money, quantities and percentages.
//
// Dec is the working value of every calculation: a 128-bit mantissa with a scale (digits after
// the point, 0..18). Sums and products are exact; a product whose scale would pass 18 is rounded
// there (half away from zero, from the exact product). A result of 38 digits or more is marked
// overflowed (its value reads as 0), and the mark travels with every value computed from it, so
// an overflow is reported where the value is stored, never wrapped.
//
// Decimal<P,S> is a stored value of P digits, S after the point (a record field's type). Turning a
// Dec into one rounds half away from zero to S places and refuses a value of more than P digits.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/fields.h"

namespace tarnuvo {

class Dec {
 public:
  static constexpr int kMaxScale = 18;
  // Significant digits a Dec holds; one more is an overflow.
  static constexpr int kMaxDigits = 37;

  constexpr Dec() = default;
  static Dec of(int64_t integer) { return Dec(integer, 0); }
  // mantissa / 10^scale; a scale above 18 is rounded to 18, a negative one multiplies.
  static Dec scaled(__int128 mantissa, int scale);
  // "[-+]digits[.digits]" with blanks around; nullopt for anything else or more than 18 decimals.
  static std::optional<Dec> parse(std::string_view text);
  // Nearest value with `scale` decimals, half away from zero, judged on the shortest decimal text
  // that reads back as v (so 2.675 gives 2.68). Overflowed for NaN, infinities and >= 1e36.
  static Dec from_double(double v, int scale);

  __int128 mantissa() const { return m_; }
  int scale() const { return s_; }
  bool overflowed() const { return overflow_; }
  bool is_zero() const { return m_ == 0; }
  bool is_negative() const { return m_ < 0; }

  // Rounded half away from zero (or cut) to `scale` decimals; a larger scale pads with zeros.
  Dec rounded(int scale) const;
  Dec truncated(int scale) const;
  // Integer part, cut toward zero (saturated to int64 when overflowed).
  int64_t to_int() const;
  double to_double() const;
  // Plain text with exactly scale() decimals: "-12.50", "3", "0.04".
  std::string to_string() const;
  // As to_string but with trailing zero decimals (and a bare point) removed: "12.5", "3".
  std::string to_plain_string() const;
  // Appends to_plain_string() to `out` without building it first (no allocation beyond `out`).
  void append_plain(std::string& out) const;

  Dec operator-() const;
  friend Dec operator+(const Dec& a, const Dec& b);
  friend Dec operator-(const Dec& a, const Dec& b);
  friend Dec operator*(const Dec& a, const Dec& b);
  Dec& operator+=(const Dec& b) { return *this = *this + b; }
  Dec& operator-=(const Dec& b) { return *this = *this - b; }
  // a / b rounded half away from zero to `scale` decimals (from the exact quotient); nullopt
  // when b is zero, an overflowed Dec when the quotient has more than 37 digits.
  std::optional<Dec> divided_by(const Dec& b, int scale) const;

  friend std::strong_ordering operator<=>(const Dec& a, const Dec& b);
  friend bool operator==(const Dec& a, const Dec& b) { return (a <=> b) == 0; }

 private:
  Dec(__int128 m, int s, bool overflow = false) : m_(m), s_(s), overflow_(overflow) {}
  static Dec checked(__int128 m, int s, bool overflow);
  Dec padded_to(int scale, bool overflow) const;
  __int128 m_ = 0;
  int s_ = 0;
  bool overflow_ = false;
};

int64_t pow10_i64(int n);

template <int P, int S>
class Decimal {
  static_assert(P > 0 && P <= 18 && S >= 0 && S <= P);

 public:
  static constexpr int precision = P;
  static constexpr int scale = S;

  constexpr Decimal() = default;
  // The value rounded half away from zero to S decimals; nullopt when it needs more than P digits
  // (or the calculation overflowed).
  static std::optional<Decimal> from(const Dec& d) {
    if (d.overflowed()) return std::nullopt;
    Dec r = d.rounded(S);
    __int128 m = r.mantissa();
    __int128 limit = pow10_i64(P);
    if (m >= limit || m <= -limit) return std::nullopt;
    Decimal out;
    out.v_ = static_cast<int64_t>(m);
    return out;
  }
  static std::optional<Decimal> parse(std::string_view text) {
    auto d = Dec::parse(text);
    if (!d) return std::nullopt;
    return from(*d);
  }
  static std::optional<Decimal> from_scaled(int64_t v) {
    if (v >= pow10_i64(P) || v <= -pow10_i64(P)) return std::nullopt;
    Decimal out;
    out.v_ = v;
    return out;
  }

  int64_t scaled() const { return v_; }
  Dec dec() const { return Dec::scaled(v_, S); }
  std::string to_string() const { return dec().to_string(); }

  static Decimal load(const DecimalField<P, S>& f) {
    Decimal out;
    out.v_ = f.scaled();
    return out;
  }
  void store(DecimalField<P, S>& f) const { f.set_scaled(v_); }

  friend auto operator<=>(const Decimal&, const Decimal&) = default;

 private:
  int64_t v_ = 0;
};

// Stores `d` into a record field, rounded to the field's scale. False, and the field unchanged,
// when the value does not fit.
template <int P, int S>
bool store_decimal(DecimalField<P, S>& f, const Dec& d) {
  auto v = Decimal<P, S>::from(d);
  if (!v) return false;
  v->store(f);
  return true;
}

template <int P, int S>
Dec load_decimal(const DecimalField<P, S>& f) {
  return Dec::scaled(f.scaled(), S);
}

}  // namespace tarnuvo
