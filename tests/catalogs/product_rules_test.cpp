// The profit rule and the kit line subtotal: exact to the cent, refusing what does not fit.
#include "catalogs/product_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnuvo::catalogs {
namespace {

Price price(const char* text) { return *Price::parse(text); }

TEST(ProductRulesTest, ProfitRuleIsExactAndRoundsHalfAwayFromZero) {
  struct Case {
    const char* purchase;
    const char* profit;
    const char* expected;
  };
  const Case cases[] = {
      {"80.00", "25.00", "100.00"},              // the form's own example
      {"80.00", "0.00", "80.00"},                // no profit copies the purchase price
      {"0.10", "10.00", "0.11"},                 // 0.11 exactly, where binary floating point drifts
      {"80.00", "33.33", "106.66"},              // 106.664 rounds down
      {"0.30", "5.00", "0.32"},                  // 0.315 rounds half away from zero
      {"100.00", "-10.00", "90.00"},             // a discount below cost is still a price
      {"100.00", "-100.00", "0.00"},             // nothing left
      {"100.00", "-100.01", "-0.01"},            // below zero: a price like any other
      {"10.00", "-99999.99", "-9990.00"},        // -9989.999 rounds half away from zero
      {"999999999.99", "0.00", "999999999.99"},  // the largest price
  };
  for (const Case& c : cases) {
    std::optional<Price> p = apply_profit(price(c.purchase), *Percent::parse(c.profit));
    ASSERT_TRUE(p.has_value()) << c.purchase << " + " << c.profit << "%";
    EXPECT_EQ(p->to_string(), c.expected) << c.purchase << " + " << c.profit << "%";
  }
}

TEST(ProductRulesTest, ProfitRuleRefusesOnlyPricesPastTheField) {
  struct Case {
    const char* purchase;
    const char* profit;
  };
  const Case cases[] = {
      {"999999999.99", "0.01"},       // one step past decimal(11,2)
      {"900000000.00", "99999.99"},   // far past it
      {"900000000.00", "-99999.99"},  // far past it below zero
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(apply_profit(price(c.purchase), *Percent::parse(c.profit)).has_value())
        << c.purchase << " + " << c.profit << "%";
  }
}

TEST(ProductRulesTest, KitSubtotalIsQuantityTimesPriceAndRefusesOverflow) {
  EXPECT_EQ(kit_line_subtotal(3, price("2.50"))->to_string(), "7.50");
  EXPECT_EQ(kit_line_subtotal(0, price("2.50"))->to_string(), "0.00");
  EXPECT_EQ(kit_line_subtotal(7, price("0.10"))->to_string(), "0.70");
  EXPECT_EQ(kit_line_subtotal(-2, price("1.25"))->to_string(), "-2.50");
  EXPECT_EQ(kit_line_subtotal(9, price("111111111.11"))->to_string(), "999999999.99");
  EXPECT_FALSE(kit_line_subtotal(10, price("111111111.11")).has_value());
  EXPECT_FALSE(kit_line_subtotal(2147483647, price("999999999.99")).has_value());
}

}  // namespace
}  // namespace tarnuvo::catalogs
