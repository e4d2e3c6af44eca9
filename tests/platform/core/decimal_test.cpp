/*
 * Tests the decimal type Dec, its fixed-size forms Decimal<digits, decimals> and the record field
 * DecimalField. Dec keeps an integer with a scale of up to 18 decimals and at most 37 digits in
 * all, and it carries an overflow mark instead of wrapping. The tests cover parsing, exact sums
 * and products, quotients and stores that round half away from zero, and conversion from double
 * through its shortest text. They also check the fit checks of Money, Count and Price, the text
 * forms, and comparison across scales. Values usually enter through parse (the D helper) and leave
 * through from, store_decimal or to_string.
 */
#include "platform/core/decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tarnuvo {
namespace {

using Money = Decimal<11, 2>;
using Count = Decimal<5, 0>;
using Price = Decimal<7, 2>;

// A text that fails to parse is reported as a test failure and yields a default Dec, so the
// calling test still runs.
Dec D(const char* text) {
  auto d = Dec::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Dec());
}

TEST(Decimal, ParseAcceptsPlainDecimalsAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* expected;  // to_string(), or nullptr when refused
  };
  // Surrounding spaces and tabs are trimmed, and a leading sign, a bare ".5" or a trailing "12."
  // are accepted. The limits are 18 decimals and 37 digits. Exponents, commas, inner spaces,
  // doubled signs and currency marks are refused.
  const Case cases[] = {
      {"0", "0"},
      {"  12.50 ", "12.50"},
      {"\t-3\t", "-3"},
      {"+7.25", "7.25"},
      {".5", "0.5"},
      {"12.", "12"},
      {"-0.04", "-0.04"},
      {"000123", "123"},
      {"0.123456789012345678", "0.123456789012345678"},  // 18 decimals: the most
      {"9999999999999999999999999999999999999", "9999999999999999999999999999999999999"},
      {"0.1234567890123456789", nullptr},                   // 19 decimals
      {"99999999999999999999999999999999999999", nullptr},  // 38 digits
      {"", nullptr},
      {"   ", nullptr},
      {".", nullptr},
      {"-", nullptr},
      {"-.", nullptr},
      {"1.2.3", nullptr},
      {"1,5", nullptr},
      {"1e5", nullptr},
      {"12 34", nullptr},
      {"--1", nullptr},
      {"$5", nullptr},
  };
  for (const auto& c : cases) {
    auto d = Dec::parse(c.text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(d.has_value()) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(d.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(d->to_string(), c.expected) << c.text;
      EXPECT_FALSE(d->overflowed());
    }
  }
}

TEST(Decimal, SumsDifferencesAndProductsAreExact) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* expected;
  };
  // A product keeps the sum of the operands' scales, for example 0.04 × 12.5 gives 0.500 with
  // scale 3.
  const Case cases[] = {
      {"0.1", '+', "0.2", "0.3"},
      {"19.99", '+', "-20", "-0.01"},
      {"1.5", '+', "2.25", "3.75"},
      {"100.00", '-', "0.01", "99.99"},
      {"-5", '-', "-5", "0"},
      {"19.99", '*', "3", "59.97"},
      {"0.04", '*', "12.5", "0.500"},
      {"-2.5", '*', "2.5", "-6.25"},
      {"-2.5", '*', "-0.1", "0.25"},
      {"123456789.12", '*', "1000", "123456789120.00"},
      // Scales add up to 36: rounded at 18 from the exact product, not from shortened operands.
      {"1.000000000000000001", '*', "1.000000000000000001", "1.000000000000000002"},
      {"0.000000000000000005", '*', "0.1", "0.000000000000000001"},
      {"-0.000000000000000005", '*', "0.1", "-0.000000000000000001"},
      {"0.000000000000000004", '*', "0.1", "0.000000000000000000"},
      // Exact products wider than 128 bits, rounded back to 18 decimals.
      {"99999999999999999.999999999999999999", '*', "1.000000000000000000",
       "99999999999999999.999999999999999999"},
      {"12345678901234567.123456789012345679", '*', "-0.500000000000000000",
       "-6172839450617283.561728394506172840"},
  };
  for (const auto& c : cases) {
    Dec a = D(c.a), b = D(c.b);
    // The case's op character chooses the operator: '+' adds, '-' subtracts, and anything else
    // multiplies.
    Dec r = c.op == '+' ? a + b : (c.op == '-' ? a - b : a * b);
    EXPECT_EQ(r.to_string(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
    EXPECT_FALSE(r.overflowed());
  }
}

TEST(Decimal, QuotientsRoundHalfAwayFromZero) {
  struct Case {
    const char* a;
    const char* b;
    int scale;
    const char* expected;
  };
  // Each quotient is given at the requested scale. For 1 / 8 at scale 2 the exact 0.125 is a half,
  // so it rounds away from zero to 0.13, and -1 / 8 gives -0.13.
  const Case cases[] = {
      {"1", "3", 2, "0.33"},
      {"2", "3", 2, "0.67"},
      {"-2", "3", 2, "-0.67"},
      {"2", "-3", 2, "-0.67"},
      {"-2", "-3", 2, "0.67"},
      {"1", "8", 2, "0.13"},  // 0.125: half goes away from zero
      {"-1", "8", 2, "-0.13"},
      {"1", "8", 3, "0.125"},
      {"200.00", "100", 2, "2.00"},
      {"15", "100", 4, "0.1500"},
      {"0.005", "1", 2, "0.01"},
      {"10", "0.001", 0, "10000"},
      {"5", "2", 0, "3"},
      {"-5", "2", 0, "-3"},
      // Scales far apart: the divisor grows by 10^17 on the way and must not wrap.
      {"1.000000000000000000", "1000000000000000000000000000000", 0, "0"},
      {"123456789012345678901234567890", "0.000000001", 0,
       "123456789012345678901234567890000000000"},
  };
  for (const auto& c : cases) {
    auto q = D(c.a).divided_by(D(c.b), c.scale);
    ASSERT_TRUE(q.has_value()) << c.a << " / " << c.b;
    // Any expected text longer than 37 characters cannot be held, so only the overflow mark is
    // checked. The last case would need 39 digits.
    if (std::string(c.expected).size() > 37) {
      EXPECT_TRUE(q->overflowed()) << c.a << " / " << c.b;
    } else {
      EXPECT_EQ(q->to_string(), c.expected) << c.a << " / " << c.b;
      EXPECT_FALSE(q->overflowed());
    }
  }
  // Division by zero yields no value at all, unlike overflow, which still yields a marked value.
  EXPECT_FALSE(D("1").divided_by(D("0.00"), 2).has_value());
}

TEST(Decimal, StoredValuesRoundHalfAwayFromZero) {
  // 12.5 % of 0.04 is 0.005: a cent when stored.
  Dec tax = D("0.04") * D("12.5");
  auto per_cent = tax.divided_by(Dec::of(100), 6);
  ASSERT_TRUE(per_cent);
  EXPECT_EQ(per_cent->to_string(), "0.005000");
  EXPECT_EQ(Money::from(*per_cent)->to_string(), "0.01");
  EXPECT_EQ(Money::from(-*per_cent)->to_string(), "-0.01");

  struct Case {
    const char* value;
    const char* stored;
  };
  // Values below half a cent, such as 0.004 or -0.004, store as 0.00 without a sign.
  const Case cases[] = {
      {"2.675", "2.68"},  {"-2.675", "-2.68"}, {"2.674999", "2.67"}, {"0.004", "0.00"},
      {"-0.004", "0.00"}, {"0.005", "0.01"},   {"-0.005", "-0.01"},  {"1.995", "2.00"},
      {"59.97", "59.97"}, {"7", "7.00"},
  };
  for (const auto& c : cases) {
    auto m = Money::from(D(c.value));
    ASSERT_TRUE(m) << c.value;
    EXPECT_EQ(m->to_string(), c.stored) << c.value;
  }
  // The same through a record field.
  DecimalField<11, 2> f;
  f.clear();
  ASSERT_TRUE(store_decimal(f, D("2.675")));
  // scaled() is the stored integer in units of the field's last decimal, so 2.675 stores as 268
  // hundredths.
  EXPECT_EQ(f.scaled(), 268);
  EXPECT_EQ(load_decimal(f).to_string(), "2.68");
}

TEST(Decimal, FromDoubleRoundsTheNumberAsWritten) {
  struct Case {
    double v;
    int scale;
    const char* expected;
  };
  // Each double is rounded from its shortest decimal text, not from its exact binary value. So
  // 2.675 gives 2.68 and 0.1 + 0.2 gives 0.30.
  const Case cases[] = {
      {2.675, 2, "2.68"},  // binary 2.67499999999999982236431605997495353221893310546875
      {-2.675, 2, "-2.68"},
      {1.005, 2, "1.01"},
      {0.1 + 0.2, 2, "0.30"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {0.49999999999999994, 0, "0"},
      {123456789.125, 2, "123456789.13"},
      {1e-20, 2, "0.00"},
      {0.1, 18, "0.100000000000000000"},
      // More than 18 decimals in the shortest text: the 19th decides.
      {1.2345678901234567e-5, 18, "0.000012345678901235"},
      {12.5, -3, "13"},  // a negative scale counts as 0
  };
  for (const auto& c : cases) {
    Dec d = Dec::from_double(c.v, c.scale);
    EXPECT_EQ(d.to_string(), c.expected) << c.v;
    EXPECT_FALSE(d.overflowed()) << c.v;
  }
  // Converting at scale 4 and then storing with 2 decimals still gives 2.68: 2.6750 is a half and
  // rounds away from zero.
  EXPECT_EQ(Money::from(Dec::from_double(2.675, 4))->to_string(), "2.68");
  for (double bad : {1e36, -1e40, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
    EXPECT_TRUE(Dec::from_double(bad, 2).overflowed()) << bad;
  // 36 whole digits leave no room for two decimals within 37 digits.
  EXPECT_TRUE(Dec::from_double(1e35, 2).overflowed());
  EXPECT_FALSE(Dec::from_double(1e34, 2).overflowed());
}

TEST(Decimal, ValueOfMorePrecisionThanTheFieldIsRefused) {
  struct Case {
    const char* value;
    bool fits11_2, fits5_0, fits7_2;
  };
  // For Decimal<5, 0>, 99999.4 rounds down and fits. 99999.5 rounds up to 100000, which needs six
  // digits. The check applies after rounding.
  const Case cases[] = {
      {"0", true, true, true},
      {"99999", true, true, true},
      {"-99999", true, true, true},
      {"99999.4", true, true, true},
      {"99999.5", true, false, true},  // rounds to 100000
      {"100000", true, false, false},
      {"99999.99", true, false, true},
      {"99999.995", true, false, false},  // rounds to 100000.00
      {"-99999.995", true, false, false},
      {"999999999.99", true, false, false},
      {"999999999.995", false, false, false},
      {"-1000000000", false, false, false},
  };
  for (const auto& c : cases) {
    Dec d = D(c.value);
    EXPECT_EQ(Money::from(d).has_value(), c.fits11_2) << c.value;
    EXPECT_EQ(Count::from(d).has_value(), c.fits5_0) << c.value;
    EXPECT_EQ(Price::from(d).has_value(), c.fits7_2) << c.value;
  }
  // from_scaled takes the integer already in units of the last decimal and checks only its digit
  // count.
  EXPECT_TRUE(Count::from_scaled(99999));
  EXPECT_FALSE(Count::from_scaled(100000));
  EXPECT_FALSE(Count::from_scaled(-100000));
  // 123456.78 has six whole digits, and Price allows five next to its two decimals. -12345.678
  // instead rounds to -12345.68, which is -1234568 in hundredths.
  EXPECT_FALSE(Price::parse("123456.78"));
  EXPECT_EQ(Price::parse("-12345.678")->scaled(), -1234568);
}

TEST(Decimal, FailedStoreLeavesTheFieldUnchanged) {
  // A refused store, whether too wide as given or only after rounding, must leave the earlier -123
  // in the field.
  DecimalField<5, 0> f;
  ASSERT_TRUE(store_decimal(f, Dec::of(-123)));
  EXPECT_FALSE(store_decimal(f, Dec::of(100000)));
  EXPECT_FALSE(store_decimal(f, D("99999.5")));
  EXPECT_EQ(load_decimal(f), Dec::of(-123));
  // load and store on the fixed type move the same bytes as load_decimal and store_decimal.
  auto v = Count::load(f);
  EXPECT_EQ(v.scaled(), -123);
  DecimalField<5, 0> g;
  g.clear();
  v.store(g);
  EXPECT_EQ(load_decimal(g).to_string(), "-123");
}

TEST(Decimal, OverflowIsReportedNeverWrapped) {
  // 37 nines is the largest value. Any result past it, through adding, subtracting, multiplying or
  // dividing, carries the overflow mark.
  Dec big = D("9999999999999999999999999999999999999");  // 37 nines, the largest
  EXPECT_FALSE(big.overflowed());
  EXPECT_TRUE((big + Dec::of(1)).overflowed());
  EXPECT_TRUE((-big - Dec::of(1)).overflowed());
  EXPECT_TRUE((big * Dec::of(10)).overflowed());
  EXPECT_TRUE((big * big).overflowed());
  EXPECT_TRUE(big.divided_by(D("0.1"), 0)->overflowed());
  // Padding to more decimals is a multiplication too.
  EXPECT_TRUE(D("1000000000000000000000000000000000000").rounded(3).overflowed());
  EXPECT_TRUE(D("1000000000000000000000000000000000000").truncated(5).overflowed());
  // A negative scale multiplies, so 1 at scale -40 means 1 followed by 40 zeros, too wide to hold.
  EXPECT_TRUE(Dec::scaled(1, -40).overflowed());
  // The mark travels with every value computed from an overflowed one, up to the store.
  Dec lost = (big + big) - big;
  EXPECT_TRUE(lost.overflowed());
  EXPECT_TRUE((lost * Dec::of(0)).overflowed());
  EXPECT_FALSE((Decimal<18, 2>::from(lost).has_value()));
  DecimalField<11, 2> f;
  f.clear();
  EXPECT_FALSE(store_decimal(f, lost));
  // Aligning scales of a large value may overflow; that too is reported.
  EXPECT_TRUE((D("100000000000000000000000000000000000") + D("0.01")).overflowed());
}

TEST(Decimal, TextFormsKeepOrDropTheScale) {
  struct Case {
    Dec d;
    const char* text;
    const char* plain;
  };
  // to_string keeps the value's scale, and to_plain_string drops trailing zeros and a bare point.
  // A negative zero prints without its sign.
  const Case cases[] = {
      {D("-12.50"), "-12.50", "-12.5"},
      {D("0.04"), "0.04", "0.04"},
      {D("-0.04"), "-0.04", "-0.04"},
      {D("3"), "3", "3"},
      {D("3.000"), "3.000", "3"},
      {D("-0.00"), "0.00", "0"},
      {Dec::scaled(5, 3), "0.005", "0.005"},
      {Dec::scaled(-123456, 2), "-1234.56", "-1234.56"},
      {Dec::scaled(15, 19), "0.000000000000000002", "0.000000000000000002"},  // rounded to 18
      {Dec::scaled(7, -2), "700", "700"},
      {D("-98765432109876543210.5"), "-98765432109876543210.5", "-98765432109876543210.5"},
      {D("18446744073709551616.10"), "18446744073709551616.10", "18446744073709551616.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.d.to_string(), c.text);
    EXPECT_EQ(c.d.to_plain_string(), c.plain);
    std::string appended = "x";  // appends, and gives the plain text
    c.d.append_plain(appended);
    EXPECT_EQ(appended, std::string("x") + c.plain);
  }
  // to_int truncates toward zero. truncated drops decimals, while rounded takes a half away from
  // zero, so -1.25 gives -1.3.
  EXPECT_EQ(D("-12.99").to_int(), -12);
  EXPECT_EQ(D("12.99").to_int(), 12);
  EXPECT_DOUBLE_EQ(D("-12.25").to_double(), -12.25);
  EXPECT_EQ(D("1.25").truncated(1).to_string(), "1.2");
  EXPECT_EQ(D("-1.25").truncated(1).to_string(), "-1.2");
  EXPECT_EQ(D("-1.25").rounded(1).to_string(), "-1.3");
}

TEST(Decimal, ComparisonsIgnoreTheScale) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // -1, 0, 1
  };
  // Values with different scales compare by amount, so 1.50 equals 1.5 and 0 equals -0.000.
  const Case cases[] = {
      {"1.50", "1.5", 0},
      {"0", "-0.000", 0},
      {"0.1", "0.10001", -1},
      {"-1", "-0.5", -1},
      {"-0.5", "-1", 1},
      {"2", "1.999999999999999999", 1},
      {"-2", "-1.999999999999999999", -1},
      {"999999999999999999", "999999999999999999.000000000000000001", -1},
      {"9999999999999999999999999999999999999", "999999999999999999.999999999999999999", 1},
      {"-9999999999999999999999999999999999999", "0.000000000000000001", -1},
  };
  for (const auto& c : cases) {
    auto ord = D(c.a) <=> D(c.b);
    int got = ord < 0 ? -1 : (ord > 0 ? 1 : 0);
    EXPECT_EQ(got, c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(D(c.a) == D(c.b), c.order == 0) << c.a << " vs " << c.b;
  }
  EXPECT_LT(*Price::parse("1.05"), *Price::parse("1.5"));
  EXPECT_EQ(*Price::parse("1.5"), *Price::parse("1.50"));
}

}  // namespace
}  // namespace tarnuvo
