// The line rules as tables: subtotal, price notes, decrement, profit, and the lines that adding
// a product or a kit writes.
#include "sales/line_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/datetime.h"

namespace tarnuvo::sales {
namespace {

// Checks the line rules of sales as tables: the subtotal of quantity times price, the price note
// text, a percentage decrement, the price from cost plus profit, and product_lines, which turns
// matched products and kits into lines for a given day. Each case states the exact cents expected,
// or nullptr where the rule must refuse. Rounding is half away from zero, and refusals happen
// where a result leaves the money range. The last part checks that store_line writes a line into a
// quote detail record or an invoice detail record whose old bytes are replaced.
Money money(const char* text) { return *Money::parse(text); }
Percent percent(const char* text) { return *Percent::parse(text); }

// kToday is the day passed as today; kNewYearsEve is used where a note must show a valid-until
// date.
const int32_t kToday = day_number(2026, 12, 14);
const int32_t kNewYearsEve = day_number(2026, 12, 31);

// Negative quantities and prices pass through. 100 × 9999999.99 = 999999999.00 still fits. 2 ×
// 999999999.99 and 2147483647 × 1.00 are refused.
TEST(LineSubtotal, QuantityTimesPriceRoundedOnceOrRefused) {
  struct Case {
    int32_t qnty;
    const char* price;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {3, "19.99", "59.97"},        {1, "0.04", "0.04"},
      {0, "12.50", "0.00"},         {-2, "10.00", "-20.00"},
      {2, "-0.01", "-0.02"},        {100, "9999999.99", "999999999.00"},
      {2, "999999999.99", nullptr}, {2147483647, "1.00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.qnty) + " x " + c.price);
    // money() dereferences the parse result, so every price in the table must parse.
    std::optional<Money> s = line_subtotal(c.qnty, money(c.price));
    if (c.expected == nullptr) {
      EXPECT_FALSE(s.has_value());
    } else {
      ASSERT_TRUE(s.has_value());
      EXPECT_EQ(s->to_string(), c.expected);
    }
  }
}

// subtotal_rule keeps the typed −15.00 only for the unit "Discount", with trailing blanks allowed
// and case mattering. Any other unit recomputes 1 × 0.00 = 0.00.
TEST(LineSubtotal, DiscountLineKeepsItsTypedSubtotal) {
  struct Case {
    const char* unit;
    const char* expected;
  } cases[] = {
      {"Discount", "-15.00"}, {"Discount   ", "-15.00"},
      {"discount", "0.00"},  // only the exact unit is a discount line
      {"Bundle", "0.00"},     {"", "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    std::optional<Money> s = subtotal_rule(c.unit, 1, Money(), money("-15.00"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->to_string(), c.expected);
  }
  // A discount line's subtotal stays, even when its quantity and price would overflow.
  EXPECT_EQ(subtotal_rule("Discount", 2147483647, money("999999999.99"), money("-1.00")),
            money("-1.00"));
  // The same overflowing quantity and price under "Each" are refused, because that line is
  // recomputed.
  EXPECT_FALSE(subtotal_rule("Each", 2147483647, money("999999999.99"), money("-1.00")));
}

// The amounts are right-aligned to a fixed width with a dollar sign, and the date is written as
// day, short month and year.
TEST(PriceNote, ReadsRegularSpecialAndDateInTheirPictures) {
  EXPECT_EQ(price_note(money("100.00"), money("80.00"), kNewYearsEve),
            "Regular price    $100.00 -- Special price     $80.00 Valid until 31 Dec 2026");
  // A hidden kit price writes 0.00 as the regular price; no date shows blank.
  EXPECT_EQ(price_note(Money(), money("0.04"), 0),
            "Regular price      $0.00 -- Special price      $0.04 Valid until ");
}

// The decrement takes price × percent / 100 off the price and rounds once to cents. For example,
// 0.04 less 12.50% is 0.04 − 0.005 = 0.035, which rounds to 0.04.
TEST(Decrement, LowersThePriceAndWritesTheNoteWithoutTheBlank) {
  struct Case {
    const char* price;
    const char* percent;
    const char* expected;
  } cases[] = {
      {"200.00", "15.00", "170.00"}, {"0.04", "12.50", "0.04"},  // 0.035 rounds half away from zero
      {"0.03", "50.00", "0.02"},                                 // 0.015 → 0.02
      {"-0.03", "50.00", "-0.02"},  // away from zero on the negative side too
      {"100.00", "0.00", "100.00"},  {"100.00", "100.00", "0.00"},
      {"99.99", "33.33", "66.66"},  // 99.99 − 33.326667
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.price) + " less " + c.percent + "%");
    // The third argument is the date the note shows as valid until, as the check below with
    // kNewYearsEve shows.
    std::optional<Decrement> d = apply_decrement(money(c.price), percent(c.percent), kToday);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->price.to_string(), c.expected);
  }
  std::optional<Decrement> d = apply_decrement(money("200.00"), percent("15.00"), kNewYearsEve);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->note, "Regular price    $200.00 -- Special price   $170.00 Valid until 31 Dec 2026");
  // A raise so large that the price leaves decimal(11,2) is refused.
  EXPECT_FALSE(apply_decrement(money("999999999.99"), percent("-50.00"), kToday));
}

// The price is purchase × (1 + profit / 100). For example, 50.00 at 40% gives 70.00, and 10.00 at
// −150% gives −5.00. 999999999.99 at −200.01% gives about −1.0001 billion, which is out of range
// on the negative side.
TEST(ProfitRule, PriceFromCostAndProfitOrRefused) {
  struct Case {
    const char* purchase;
    const char* profit;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"50.00", "40.00", "70.00"},
      {"0.04", "12.50", "0.05"},  // 0.045 → 0.05
      {"0.00", "40.00", "0.00"},  // no purchase price: the price becomes 0
      {"10.00", "-100.00", "0.00"},
      {"10.00", "-150.00", "-5.00"},         // below cost: stored as computed
      {"999999999.99", "1.00", nullptr},     // past decimal(11,2)
      {"999999999.99", "-200.01", nullptr},  // past it on the negative side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.purchase) + " + " + c.profit + "%");
    std::optional<Money> p = price_from_profit(money(c.purchase), percent(c.profit));
    if (c.expected == nullptr) {
      EXPECT_FALSE(p.has_value());
    } else {
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->to_string(), c.expected);
    }
  }
}

// --- Lines from products -----------------------------------------------------------------------

Products_Record product(const char* code, const char* price) {
  // Unlike the invoice tests' helper, this product has a description and a purchase price of 1.50,
  // and no special price unless special() adds one.
  Products_Record p;
  std::memset(&p, 0, sizeof p);
  p.Supplier.clear();
  p.Product_Code = code;
  p.Item = std::string("Item ") + code;
  p.UNIT = "Each";
  p.Description = std::string("About ") + code;
  p.ETA = "2 weeks";
  p.Supplier = "Acme";
  money("1.50").store(p.Purchase_Price);
  money(price).store(p.UnitPrice);
  return p;
}

KitDetails_Record component(const char* code, int32_t qnty, const char* price) {
  KitDetails_Record k;
  std::memset(&k, 0, sizeof k);
  k.SUPPLIER.clear();
  k.Kit_Product_Code = code;
  k.ITEM = std::string("Item ") + code;
  k.UNIT = "Each";
  k.QNTY = qnty;
  money(price).store(k.UNITPRICE);
  return k;
}

void special(Products_Record& p, const char* price, int32_t until) {
  p.Special = 1;
  money(price).store(p.SpecialPrice);
  store_date(p.SpecialPriceValidUntil, until);
}

// Code, quantity, unit price, subtotal, kit flag, hide-price flag, whether a note is written.
struct Shape {
  std::string code;
  int32_t qnty;
  std::string price, subtotal;
  int kit, hide;
  bool note;
};

std::vector<Shape> shapes(const std::vector<Line>& lines) {
  std::vector<Shape> out;
  for (const Line& l : lines) {
    out.push_back({l.Product_Code, l.Qnty, l.UnitPrice.to_string(), l.SubTotal.to_string(), l.IsKit,
                   l.Hide_Price, !l.Note.empty()});
  }
  return out;
}

void expect_shapes(const std::vector<Line>& lines, const std::vector<Shape>& expected) {
  std::vector<Shape> got = shapes(lines);
  // The sizes are checked first, so the loop never indexes past the end of expected.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(got[i].code, expected[i].code);
    EXPECT_EQ(got[i].qnty, expected[i].qnty);
    EXPECT_EQ(got[i].price, expected[i].price);
    EXPECT_EQ(got[i].subtotal, expected[i].subtotal);
    EXPECT_EQ(got[i].kit, expected[i].kit);
    EXPECT_EQ(got[i].hide, expected[i].hide);
    EXPECT_EQ(got[i].note, expected[i].note);
  }
}

MatchedProduct kit_kt1() {
  MatchedProduct m{product("KT1", "100.00"),
                   {component("CP1", 2, "5.00"), component("CP2", 1, "7.50")}};
  m.product.IsKit = 1;
  return m;
}

TEST(ProductLines, PlainProductGivesOneLineFromItsRecord) {
  // A plain product gives one line carrying the product's item, unit, description, ETA, supplier
  // and purchase price, plus the given currency.
  auto lines = product_lines({{product("A1", "10.00"), {}}}, 3, "EUR", kToday);
  ASSERT_TRUE(lines.has_value());
  expect_shapes(*lines, {{"A1", 3, "10.00", "30.00", 0, 0, false}});
  const Line& l = lines->front();
  EXPECT_EQ(l.Item, "Item A1");
  EXPECT_EQ(l.Unit, "Each");
  EXPECT_EQ(l.Description, "About A1");
  EXPECT_EQ(l.ETA, "2 weeks");
  EXPECT_EQ(l.Supplier, "Acme");
  EXPECT_EQ(l.Purchase_Price.to_string(), "1.50");
  EXPECT_EQ(l.Currency, "EUR");
}

// The special price applies while the flag is on and the valid-until day is today or later; date 0
// counts as no special. For example, 3 × 8.00 = 24.00, and a note is written only then.
TEST(ProductLines, SpecialPriceAppliesUntilItsDayInclusive) {
  struct Case {
    const char* name;
    int32_t until;
    uint8_t flag;
    Shape expected;
  } cases[] = {
      {"valid today", kToday, 1, {"A1", 3, "8.00", "24.00", 0, 0, true}},
      {"valid tomorrow", kToday + 1, 1, {"A1", 3, "8.00", "24.00", 0, 0, true}},
      {"expired yesterday", kToday - 1, 1, {"A1", 3, "10.00", "30.00", 0, 0, false}},
      {"flag off", kToday + 1, 0, {"A1", 3, "10.00", "30.00", 0, 0, false}},
      {"no date", 0, 1, {"A1", 3, "10.00", "30.00", 0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Products_Record p = product("A1", "10.00");
    special(p, "8.00", c.until);
    p.Special = c.flag;
    auto lines = product_lines({{p, {}}}, 3, "EUR", kToday);
    ASSERT_TRUE(lines.has_value());
    expect_shapes(*lines, {c.expected});
    if (c.expected.note) {
      // The note pairs the regular 10.00 with the special 8.00 and the case's own valid-until day.
      EXPECT_EQ(lines->front().Note, price_note(money("10.00"), money("8.00"), c.until));
    }
  }
}

TEST(ProductLines, EveryProductSharingTheCodeIsAdded) {
  auto lines =
      product_lines({{product("A1", "10.00"), {}}, {product("A1", "12.00"), {}}}, 2, "", kToday);
  ASSERT_TRUE(lines.has_value());
  expect_shapes(
      *lines, {{"A1", 2, "10.00", "20.00", 0, 0, false}, {"A1", 2, "12.00", "24.00", 0, 0, false}});
}

TEST(ProductLines, KitGivesHeaderAndComponentsOncePerUnit) {
  // A quantity of 2 repeats the whole group twice, with the header at quantity 1 each time.
  auto lines = product_lines({kit_kt1()}, 2, "USD", kToday);
  ASSERT_TRUE(lines.has_value());
  expect_shapes(*lines, {{"KT1", 1, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "5.00", "10.00", 0, 0, false},
                         {"CP2", 1, "7.50", "7.50", 0, 0, false},
                         {"KT1", 1, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "5.00", "10.00", 0, 0, false},
                         {"CP2", 1, "7.50", "7.50", 0, 0, false}});
  // The currency is copied onto every line, components included.
  for (const Line& l : *lines) EXPECT_EQ(l.Currency, "USD");
}

TEST(ProductLines, HiddenKitPriceShowsZeroButTheHeaderCarriesTheKitPrice) {
  MatchedProduct m = kit_kt1();
  m.product.HidePrice = 1;
  auto lines = product_lines({m}, 1, "", kToday);
  ASSERT_TRUE(lines.has_value());
  // Unlike invoice_product_lines, the header here shows a price of 0.00 but keeps the subtotal of
  // 100.00, and the components carry the hide flag.
  expect_shapes(*lines, {{"KT1", 1, "0.00", "100.00", 1, 1, false},
                         {"CP1", 2, "5.00", "10.00", 0, 1, false},
                         {"CP2", 1, "7.50", "7.50", 0, 1, false}});
  // The flag is a flag: the product's own price is not touched.
  EXPECT_EQ(Money::load(m.product.UnitPrice).to_string(), "100.00");
}

TEST(ProductLines, HiddenKitQuantityShowsZeroAndStillCountsTheKitOnce) {
  MatchedProduct m = kit_kt1();
  m.product.HideQnty = 1;
  auto lines = product_lines({m}, 1, "", kToday);
  ASSERT_TRUE(lines.has_value());
  // A hidden quantity shows 0 on the header, while the subtotal still counts one kit at 100.00.
  expect_shapes(*lines, {{"KT1", 0, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "5.00", "10.00", 0, 0, false},
                         {"CP2", 1, "7.50", "7.50", 0, 0, false}});
}

TEST(ProductLines, KitSpecialPriceWithHiddenPriceNotesZeroAsRegular) {
  MatchedProduct m = kit_kt1();
  m.product.HidePrice = 1;
  special(m.product, "90.00", kToday);
  auto lines = product_lines({m}, 1, "", kToday);
  ASSERT_TRUE(lines.has_value());
  const Line& header = lines->front();
  // A valid special of 90.00 takes the place of the hidden zero in the header's price and
  // subtotal. The note records 0.00 as the regular price.
  EXPECT_EQ(header.UnitPrice.to_string(), "90.00");
  EXPECT_EQ(header.SubTotal.to_string(), "90.00");
  EXPECT_EQ(header.Note, price_note(Money(), money("90.00"), kToday));
}

TEST(ProductLines, ComponentSpecialPriceIsItsOwn) {
  MatchedProduct m = kit_kt1();
  KitDetails_Record& cp1 = m.components[0];
  cp1.SPECIAL = 1;
  money("4.00").store(cp1.SPECIALPRICE);
  store_date(cp1.SPECIALPRICEVALIDUNTIL, kToday);
  auto lines = product_lines({m}, 1, "", kToday);
  ASSERT_TRUE(lines.has_value());
  // The component's own special applies, 2 × 4.00 = 8.00, with a note. The header and CP2 keep
  // their regular prices.
  expect_shapes(*lines, {{"KT1", 1, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "4.00", "8.00", 0, 0, true},
                         {"CP2", 1, "7.50", "7.50", 0, 0, false}});
}

TEST(ProductLines, QuantityZeroOrBelowAddsNoKitButAPlainLineAsGiven) {
  for (int32_t q : {0, -1}) {
    SCOPED_TRACE(q);
    // For a kit, a quantity of 0 or below gives an empty list that still has a value. A plain
    // product still gives one line with that quantity.
    auto kits = product_lines({kit_kt1()}, q, "", kToday);
    ASSERT_TRUE(kits.has_value());
    EXPECT_TRUE(kits->empty());
    auto plain = product_lines({{product("A1", "10.00"), {}}}, q, "", kToday);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), 1u);
    EXPECT_EQ(plain->front().Qnty, q);
  }
}

TEST(ProductLines, EachProductIsAddedByItsOwnKitFlag) {
  // A plain product and a kit sharing a code: the plain one once, the kit per unit.
  MatchedProduct kit = kit_kt1();
  kit.product.Product_Code = "A1";
  // This leaves CP1 as the kit's only component.
  kit.components.pop_back();
  auto lines = product_lines({{product("A1", "10.00"), {}}, kit}, 2, "", kToday);
  ASSERT_TRUE(lines.has_value());
  expect_shapes(*lines, {{"A1", 2, "10.00", "20.00", 0, 0, false},
                         {"A1", 1, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "5.00", "10.00", 0, 0, false},
                         {"A1", 1, "100.00", "100.00", 1, 0, false},
                         {"CP1", 2, "5.00", "10.00", 0, 0, false}});
}

TEST(ProductLines, ASubtotalThatDoesNotFitRefusesTheWholeAdd) {
  EXPECT_FALSE(product_lines({{product("A1", "999999999.99"), {}}}, 2, "", kToday));
  MatchedProduct m = kit_kt1();
  m.components.push_back(component("BIG", 2147483647, "1.00"));
  // The header fits, but CP1 at 2147483647 × 1.00 does not, and that refuses the whole add.
  EXPECT_FALSE(product_lines({m}, 1, "", kToday));
}

TEST(StoreLine, StartsFromAnEmptyRecordAndSetsTheLine) {
  auto lines = product_lines({kit_kt1()}, 1, "EUR", kToday);
  ASSERT_TRUE(lines.has_value());
  Quote_Details_Record q;
  // Filling with 'x' shows that every field store_line does not set from the line ends up zero or
  // empty, not left over.
  std::memset(&q, 'x', sizeof q);  // whatever the buffer held before
  store_line(lines->front(), 7, q);
  // The unary + makes the comparison use the field's numeric value.
  EXPECT_EQ(+q.Quote_Number, 7);
  EXPECT_EQ(+q.Quote_Detail_Transaction_ID, 0);
  EXPECT_EQ(+q.Product_ID, 0);
  EXPECT_EQ(q.Product_Code.view(), "KT1");
  EXPECT_EQ(q.SUPPLIER.view(), "Acme");
  EXPECT_TRUE(q.Kit_Product_Code.empty());
  EXPECT_TRUE(q.Note.empty());
  EXPECT_EQ(+q.IsKit, 1);
  EXPECT_EQ(+q.HideQnty, 0);
  EXPECT_EQ(+q.Qnty, 1);
  EXPECT_EQ(Money::load(q.SubTotal).to_string(), "100.00");
  EXPECT_EQ(Percent::load(q.PROFIT).to_string(), "0.00");
  EXPECT_EQ(q.Currency.view(), "EUR");

  Invoices_Detail_Record i;
  std::memset(&i, 'x', sizeof i);
  // The same call writes an invoice detail record, with the number given as the invoice number.
  store_line((*lines)[1], 9, i);
  EXPECT_EQ(+i.Invoice_Number, 9);
  EXPECT_EQ(+i.Invoice_Detail_Transaction_ID, 0);
  EXPECT_EQ(i.Product_Code.view(), "CP1");
  EXPECT_EQ(+i.Qnty, 2);
  EXPECT_EQ(Money::load(i.SubTotal).to_string(), "10.00");
  EXPECT_EQ(i.CURRENCY.view(), "EUR");
  // CP1 has no special price, so the date is 0 and not the 'x' bytes.
  EXPECT_EQ(load_date(i.SPECIALPRICEVALIDUNTIL), 0);
}

}  // namespace
}  // namespace tarnuvo::sales
