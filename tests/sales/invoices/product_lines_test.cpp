// The lines the invoice add-product dialog writes, as tables: the unit price as it stands (no
// special price, no note, no delivery time), kits once per unit of the quantity, and a kit
// header whose price is hidden worth nothing.
#include "sales/invoices/product_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/datetime.h"

namespace tarnuvo::sales {
namespace {

// Builds Products and KitDetails records in memory, each with a special price valid until a
// far-off day and a delivery time. It passes them with a quantity and a currency to
// invoice_product_lines and compares the result reduced to Shape rows. shapes also fails the test
// when any line carries a special price, a date, a note or an ETA, so a leak from the product
// record shows as a failure on every test. The cases cover a plain product, kits by quantity with
// hidden price or hidden quantity, a mixed list and a subtotal that does not fit.
Money money(const char* text) { return *Money::parse(text); }

Products_Record product(const char* code, const char* price) {
  Products_Record p;
  // Zeroing the whole record leaves IsKit, HidePrice and HideQnty at 0 unless a test sets them.
  std::memset(&p, 0, sizeof p);
  p.Supplier.clear();
  p.Product_Code = code;
  p.Item = std::string("Item ") + code;
  p.UNIT = "Each";
  p.ETA = "2 weeks";
  p.Supplier = "Acme";
  money(price).store(p.UnitPrice);
  // A special price valid for years: the invoice side never takes it.
  p.Special = 1;
  money("1.00").store(p.SpecialPrice);
  store_date(p.SpecialPriceValidUntil, day_number(2099, 1, 1));
  return p;
}

KitDetails_Record component(const char* code, int32_t qnty, const char* price) {
  KitDetails_Record k;
  std::memset(&k, 0, sizeof k);
  k.SUPPLIER.clear();
  k.Kit_Product_Code = code;
  k.QNTY = qnty;
  k.ETA = "1 week";
  money(price).store(k.UNITPRICE);
  // The same bait on the component side, with 0.50.
  k.SPECIAL = 1;
  money("0.50").store(k.SPECIALPRICE);
  store_date(k.SPECIALPRICEVALIDUNTIL, day_number(2099, 1, 1));
  return k;
}

// KT1 at 100.00 with CP1 (2 at 5.00) and CP2 (1 at 7.50). The kit flag is set after construction.
MatchedProduct kit_kt1() {
  MatchedProduct m{product("KT1", "100.00"),
                   {component("CP1", 2, "5.00"), component("CP2", 1, "7.50")}};
  m.product.IsKit = 1;
  return m;
}

// Code, quantity, unit price, subtotal, kit flag, hide-price flag.
struct Shape {
  std::string code;
  int32_t qnty;
  std::string price, subtotal;
  int kit, hide;
  // The defaulted == lets EXPECT_EQ compare whole vectors of shapes.
  bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapes(const std::vector<Line>& lines) {
  std::vector<Shape> out;
  for (const Line& l : lines) {
    out.push_back({l.Product_Code, l.Qnty, l.UnitPrice.to_string(), l.SubTotal.to_string(), l.IsKit,
                   l.Hide_Price});
    // Nothing of the special price or the delivery time reaches an invoice line.
    EXPECT_EQ(l.Special, 0);
    EXPECT_EQ(l.SpecialPrice, Money());
    EXPECT_EQ(l.SpecialPriceValidUntil, 0);
    EXPECT_EQ(l.Note, "");
    EXPECT_EQ(l.ETA, "");
  }
  return out;
}

TEST(InvoiceProductLines, PlainProductTakesItsUnitPriceNotItsSpecialPrice) {
  auto lines = invoice_product_lines({{product("A1", "10.00"), {}}}, 3, "EUR");
  ASSERT_TRUE(lines.has_value());
  // 3 × 10.00 = 30.00; the currency comes from the argument and the supplier from the product.
  EXPECT_EQ(shapes(*lines), (std::vector<Shape>{{"A1", 3, "10.00", "30.00", 0, 0}}));
  EXPECT_EQ((*lines)[0].Currency, "EUR");
  EXPECT_EQ((*lines)[0].Supplier, "Acme");
}

// Three kits give three full header-plus-components groups, each header at quantity 1. A hidden
// price zeroes both the header's price and its subtotal. A hidden quantity shows 0 but keeps the
// subtotal of 100.00. A quantity of 0 or below gives an empty list that still has a value.
TEST(InvoiceProductLines, KitsByQuantityHiddenPriceAndHiddenQuantity) {
  struct Case {
    const char* name;
    int32_t qnty;
    uint8_t hide_price, hide_qnty;
    std::vector<Shape> expected;
  } cases[] = {
      {"one kit",
       1,
       0,
       0,
       {{"KT1", 1, "100.00", "100.00", 1, 0},
        {"CP1", 2, "5.00", "10.00", 0, 0},
        {"CP2", 1, "7.50", "7.50", 0, 0}}},
      {"three kits: the whole kit three times, components not multiplied",
       3,
       0,
       0,
       {{"KT1", 1, "100.00", "100.00", 1, 0},
        {"CP1", 2, "5.00", "10.00", 0, 0},
        {"CP2", 1, "7.50", "7.50", 0, 0},
        {"KT1", 1, "100.00", "100.00", 1, 0},
        {"CP1", 2, "5.00", "10.00", 0, 0},
        {"CP2", 1, "7.50", "7.50", 0, 0},
        {"KT1", 1, "100.00", "100.00", 1, 0},
        {"CP1", 2, "5.00", "10.00", 0, 0},
        {"CP2", 1, "7.50", "7.50", 0, 0}}},
      {"hidden price: header 0 and 0, components keep theirs and carry the flag",
       1,
       1,
       0,
       {{"KT1", 1, "0.00", "0.00", 1, 1},
        {"CP1", 2, "5.00", "10.00", 0, 1},
        {"CP2", 1, "7.50", "7.50", 0, 1}}},
      {"hidden quantity: the header still stands for one kit",
       1,
       0,
       1,
       {{"KT1", 0, "100.00", "100.00", 1, 0},
        {"CP1", 2, "5.00", "10.00", 0, 0},
        {"CP2", 1, "7.50", "7.50", 0, 0}}},
      {"quantity 0 adds no kit", 0, 0, 0, {}},
      {"negative quantity adds no kit", -2, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchedProduct m = kit_kt1();
    // The flags are set on a fresh copy of KT1 for each case, so no case sees the flags of the one
    // before.
    m.product.HidePrice = c.hide_price;
    m.product.HideQnty = c.hide_qnty;
    auto lines = invoice_product_lines({m}, c.qnty, "USD");
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(shapes(*lines), c.expected);
  }
}

TEST(InvoiceProductLines, EveryProductSharingTheCodeIsAddedByItsOwnKitFlag) {
  // The products come out in the order given, one line for the plain product and one group for the
  // kit. An empty currency is accepted.
  auto lines = invoice_product_lines({{product("A1", "10.00"), {}}, kit_kt1()}, 1, "");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(shapes(*lines), (std::vector<Shape>{{"A1", 1, "10.00", "10.00", 0, 0},
                                                {"KT1", 1, "100.00", "100.00", 1, 0},
                                                {"CP1", 2, "5.00", "10.00", 0, 0},
                                                {"CP2", 1, "7.50", "7.50", 0, 0}}));
}

TEST(InvoiceProductLines, ASubtotalThatDoesNotFitRefusesTheWholeAdd) {
  // 2 × 999999999.99 does not fit, so the call returns no value at all, with no partial list.
  EXPECT_FALSE(invoice_product_lines({{product("A1", "999999999.99"), {}}}, 2, ""));
}

}  // namespace
}  // namespace tarnuvo::sales
