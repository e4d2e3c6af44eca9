// Document sums, tax and total, and discount lines: exact to the cent, rounded once, overflow
// refused.
#include "sales/document_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnuvo::sales {
namespace {

// The helpers dereference the parse results directly, so every literal used must be valid text.
Money money(const char* text) { return *Money::parse(text); }
TaxPercent tax_percent(const char* text) { return *TaxPercent::parse(text); }
DiscountPercent discount_percent(int v) { return *DiscountPercent::from(Dec::of(v)); }

// Adds the lines through DocumentSum and returns its optional result, which is empty once the sum
// overflows.
std::optional<Money> sum(const std::vector<const char*>& lines) {
  DocumentSum s;
  for (const char* l : lines) s.add(money(l));
  return s.result();
}

TEST(DocumentRulesTest, TotalsFromStoredSubtotal) {
  struct Case {
    std::vector<const char*> lines;
    const char* tax;
    const char* subtotal;
    const char* tax_amount;
    const char* total;
  };
  const Case cases[] = {
      {{"100.00", "50.00"}, "16", "150.00", "24.00", "174.00"},
      {{"100.00", "50.00", "-15.00"}, "16", "135.00", "21.60", "156.60"},
      // Tax rounded once, half away from zero: 12.5 % of 0.04 is 0.005.
      {{"0.04"}, "12.5", "0.04", "0.01", "0.05"},
      {{"-0.04"}, "12.5", "-0.04", "-0.01", "-0.05"},
      {{}, "16", "0.00", "0.00", "0.00"},
      {{"19.99", "0.01"}, "0", "20.00", "0.00", "20.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtotal);
    // The tax and total come from the summed subtotal. In the second row, 135.00 at 16 % gives
    // 21.60 and a total of 156.60.
    std::optional<Money> subtotal = sum(c.lines);
    ASSERT_TRUE(subtotal);
    std::optional<DocumentTotals> t = totals_of(*subtotal, tax_percent(c.tax));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->subtotal.to_string(), c.subtotal);
    EXPECT_EQ(t->tax.to_string(), c.tax_amount);
    EXPECT_EQ(t->total.to_string(), c.total);
  }
}

TEST(DocumentRulesTest, ManySmallLinesAreNeverOffByACent) {
  DocumentSum s;
  // A hundred additions of 0.01 must give exactly 1.00, a result that a running binary
  // floating-point sum can miss.
  for (int i = 0; i < 100; ++i) s.add(money("0.01"));
  EXPECT_EQ(s.result()->to_string(), "1.00");
  DocumentSum t;
  for (int i = 0; i < 1000; ++i) t.add(money("0.10"));
  t.add(money("-0.30"));
  EXPECT_EQ(t.result()->to_string(), "99.70");
}

TEST(DocumentRulesTest, OverflowingSumOrTaxIsRefused) {
  DocumentSum s;
  // 999999999.99 is accepted whole. One more cent empties result() rather than wrapping around.
  s.add(money("999999999.99"));
  EXPECT_EQ(s.result()->to_string(), "999999999.99");
  s.add(money("0.01"));
  EXPECT_FALSE(s.result());
  // The subtotal fits, its tax does not fit the total.
  EXPECT_TRUE(tax_of(money("999999999.99"), tax_percent("16")));
  EXPECT_FALSE(totals_of(money("999999999.99"), tax_percent("16")));
  // A huge rate makes even the tax alone unrepresentable.
  EXPECT_FALSE(tax_of(money("999999999.99"), tax_percent("99999.99")));
}

TEST(DocumentRulesTest, DiscountAmountsRoundOnceAwayFromZero) {
  struct Case {
    int percent;
    const char* base;
    const char* discount;
  };
  // Discounts come out with the opposite sign and are rounded once, half away from zero. 10 % of
  // 187.48 is 18.748, giving -18.75; 5 % of 0.10 is 0.005, giving -0.01; a negative base gives a
  // positive amount.
  const Case cases[] = {
      {10, "150.00", "-15.00"}, {10, "80.00", "-8.00"}, {10, "187.48", "-18.75"},
      {0, "150.00", "0.00"},    {100, "0.01", "-0.01"}, {5, "0.10", "-0.01"},
      {10, "-50.00", "5.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    std::optional<Money> d = discount_of(discount_percent(c.percent), money(c.base));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->to_string(), c.discount);
  }
}

TEST(DocumentRulesTest, GeneralDiscountExampleGivesExactTotals) {
  DocumentSum lines;
  for (const char* l : {"30.00", "39.98", "117.50"}) lines.add(money(l));
  const Money before = *lines.result();
  EXPECT_EQ(before.to_string(), "187.48");
  // 187.48 less 18.75 is 168.73. 16 % of that is 26.9968, rounded once to 27.00, for a total of
  // 195.73.
  const Money discount = *discount_of(discount_percent(10), before);
  EXPECT_EQ(discount.to_string(), "-18.75");
  lines.add(discount);
  std::optional<DocumentTotals> t = totals_of(*lines.result(), tax_percent("16"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->subtotal.to_string(), "168.73");
  EXPECT_EQ(t->tax.to_string(), "27.00");
  EXPECT_EQ(t->total.to_string(), "195.73");
}

TEST(DocumentRulesTest, DiscountLineTexts) {
  EXPECT_EQ(general_discount_item(7), "General discount on Quote # 7");
  EXPECT_EQ(general_discount_item(1234567), "General discount on Quote # 1234567");
  EXPECT_EQ(individual_discount_item("Chair"), "Discount on Chair");
  // A 169-byte item: the text is cut to the field, never in the middle of a character.
  const std::string long_item(160, 'x');
  // "Discount on " adds 12 bytes, so 160 x's make 172 bytes, which are cut to 169.
  EXPECT_EQ(individual_discount_item(long_item).size(), 169u);
  std::string accented(156, 'a');
  accented += "\xC3\xA9";  // é lies across byte 169
  // 156 a's make the text 168 bytes, and the two-byte é would span bytes 169 and 170. It is
  // dropped whole, leaving 168.
  const std::string cut = individual_discount_item(accented);
  EXPECT_EQ(cut.size(), 168u);
  EXPECT_EQ(cut.back(), 'a');
}

TEST(DocumentRulesTest, DiscountLineIsAnEmptyRecordWithItsFields) {
  const Quote_Details_Record line =
      make_discount_line(41, "General discount on Quote # 41", money("-15.00"), "USD");
  EXPECT_EQ(int32_t{line.Quote_Number}, 41);  // a packed field: copied, not bound
  EXPECT_EQ(line.Item.str(), "General discount on Quote # 41");
  EXPECT_EQ(Money::load(line.SubTotal).to_string(), "-15.00");
  EXPECT_EQ(line.Unit.str(), "Discount");
  EXPECT_EQ(int32_t{line.Qnty}, 1);
  EXPECT_EQ(Money::load(line.UnitPrice).to_string(), "0.00");
  EXPECT_EQ(line.Currency.str(), "USD");
  // is_discount_line must recognise the line that make_discount_line builds.
  EXPECT_TRUE(is_discount_line(line));
  // Nothing else is carried over.
  EXPECT_EQ(int32_t{line.Quote_Detail_Transaction_ID}, 0);
  EXPECT_EQ(line.Product_Code.str(), "");
  EXPECT_EQ(int{line.IsKit}, 0);
  EXPECT_EQ(Money::load(line.PURCHASE_PRICE).to_string(), "0.00");
}

// A customer taken into a quotation or an invoice: each field cut to the document's, the
// document's own fields (number, currency) untouched; cleared again when the number names nobody.
TEST(DocumentCustomer, CopiedFieldsAreCutToTheDocumentAndClearedWithoutTouchingTheRest) {
  Customers_Record customer{};
  // A 200-byte name is cut to 100 bytes in a quotation but fits an invoice whole.
  customer.Name = std::string(200, 'n');
  customer.Contact = "Ann";
  customer.TAX_ID = "T-1";
  customer.Address = "1 Road";
  customer.Address2 = "Floor 2";
  customer.City = "Town";
  customer.State = "ST";
  customer.ZIP = "12345";
  customer.Email = "a@b.c";
  customer.Phone = "555";
  customer.Phone2 = "556";
  customer.Fax = "557";
  discount_percent(15).store(customer.Discount);

  Quotes_Record quote{};
  quote.Quote_Number = 9;
  quote.Currency = "USD";
  copy_customer(customer, quote);
  EXPECT_EQ(quote.Name.view(), std::string(100, 'n'));
  EXPECT_EQ(quote.TAX_ID.view(), "T-1");
  EXPECT_EQ(quote.Address.view(), "1 Road");
  EXPECT_EQ(quote.Address2.view(), "Floor 2");
  EXPECT_EQ(quote.City.view(), "Town");
  EXPECT_EQ(quote.State.view(), "ST");
  EXPECT_EQ(quote.ZIP.view(), "12345");
  EXPECT_EQ(DiscountPercent::load(quote.Discount).to_string(), "15");
  EXPECT_EQ(quote.Contact.view(), "");  // chosen on the form, from the customer's contacts
  clear_customer(quote);
  for (std::string_view f :
       {quote.Name.view(), quote.TAX_ID.view(), quote.Address.view(), quote.Address2.view(),
        quote.City.view(), quote.State.view(), quote.ZIP.view()})
    EXPECT_TRUE(f.empty());
  // Clearing also resets the discount to 0, while the number and currency stay.
  EXPECT_EQ(DiscountPercent::load(quote.Discount).to_string(), "0");
  EXPECT_EQ(int32_t{quote.Quote_Number}, 9);
  EXPECT_EQ(quote.Currency.view(), "USD");

  Invoices_Record invoice{};
  invoice.Invoice_Number = 4;
  invoice.Currency = "EUR";
  copy_customer(customer, invoice);
  EXPECT_EQ(invoice.Name.view(), std::string(200, 'n'));
  EXPECT_EQ(invoice.Contact.view(), "Ann");
  EXPECT_EQ(invoice.TAX_ID.view(), "T-1");
  EXPECT_EQ(invoice.Address.view(), "1 Road");
  EXPECT_EQ(invoice.EMAIL.view(), "a@b.c");
  EXPECT_EQ(invoice.PHONE.view(), "555");
  EXPECT_EQ(invoice.PHONE2.view(), "556");
  EXPECT_EQ(invoice.FAX.view(), "557");
  EXPECT_EQ(DiscountPercent::load(invoice.Discount).to_string(), "15");
  clear_customer(invoice);
  for (std::string_view f :
       {invoice.Name.view(), invoice.Contact.view(), invoice.TAX_ID.view(), invoice.Address.view(),
        invoice.EMAIL.view(), invoice.PHONE.view(), invoice.PHONE2.view(), invoice.FAX.view()})
    EXPECT_TRUE(f.empty());
  EXPECT_EQ(DiscountPercent::load(invoice.Discount).to_string(), "0");
  EXPECT_EQ(int32_t{invoice.Invoice_Number}, 4);
  EXPECT_EQ(invoice.Currency.view(), "EUR");
}

}  // namespace
}  // namespace tarnuvo::sales
