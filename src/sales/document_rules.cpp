/*
 * Computes a document's tax, total and discount amounts in exact decimals, copies or empties a
 * customer's fields on quotation and invoice headers, and builds discount lines. percent_of feeds
 * tax_of and discount_of, and totals_of chains tax_of with a sum. Each result passes through
 * Money::from, which gives nullopt when it does not fit, so one overflow fails the whole result.
 */
#include "sales/document_rules.h"

#include <cstring>

namespace tarnuvo::sales {

namespace {

// percent / 100 × amount, exact (the division by 100 only moves the point).
Dec percent_of(const Dec& percent, const Dec& amount) {
  // Adding 2 to the scale divides by 100 exactly: 15 percent (mantissa 15, scale 0) becomes 0.15,
  // and 0.15 × 200.00 gives 30.00 with no rounding yet.
  return Dec::scaled(percent.mantissa(), percent.scale() + 2) * amount;
}

// The longest prefix of `text` of at most `bytes` bytes that does not split a UTF-8 character.
std::string_view cut_utf8(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

std::optional<Money> tax_of(const Money& subtotal, const TaxPercent& percent) {
  return Money::from(percent_of(percent.dec(), subtotal.dec()));
}

std::optional<DocumentTotals> totals_of(const Money& subtotal, const TaxPercent& percent) {
  std::optional<Money> tax = tax_of(subtotal, percent);
  if (!tax) return std::nullopt;
  std::optional<Money> total = Money::from(subtotal.dec() + tax->dec());
  if (!total) return std::nullopt;
  return DocumentTotals{subtotal, *tax, *total};
}

void copy_customer(const Customers_Record& customer, Quotes_Record& quote) {
  quote.Name = customer.Name.view();
  quote.TAX_ID = customer.TAX_ID.view();
  quote.Address = customer.Address.view();
  quote.Address2 = customer.Address2.view();
  quote.City = customer.City.view();
  quote.State = customer.State.view();
  quote.ZIP = customer.ZIP.view();
  quote.Discount = customer.Discount;
}

void clear_customer(Quotes_Record& quote) {
  quote.Name = "";
  quote.TAX_ID = "";
  quote.Address = "";
  quote.Address2 = "";
  quote.City = "";
  quote.State = "";
  quote.ZIP = "";
  std::memset(&quote.Discount, 0, sizeof quote.Discount);
}

void copy_customer(const Customers_Record& customer, Invoices_Record& invoice) {
  invoice.Name = customer.Name.view();
  invoice.Contact = customer.Contact.view();
  invoice.TAX_ID = customer.TAX_ID.view();
  invoice.Address = customer.Address.view();
  invoice.EMAIL = customer.Email.view();
  invoice.PHONE = customer.Phone.view();
  invoice.PHONE2 = customer.Phone2.view();
  invoice.FAX = customer.Fax.view();
  invoice.Discount = customer.Discount;
}

void clear_customer(Invoices_Record& invoice) {
  invoice.Name = "";
  invoice.Contact = "";
  invoice.TAX_ID = "";
  invoice.Address = "";
  invoice.EMAIL = "";
  invoice.PHONE = "";
  invoice.PHONE2 = "";
  invoice.FAX = "";
  std::memset(&invoice.Discount, 0, sizeof invoice.Discount);
}

std::optional<Money> discount_of(const DiscountPercent& percent, const Money& base) {
  // The negation lets a discount line lower the document's sum: 10 percent of 250.00 gives −25.00.
  return Money::from(-percent_of(percent.dec(), base.dec()));
}

std::string general_discount_item(int32_t quote_number) {
  return "General discount on Quote # " + std::to_string(quote_number);
}

std::string individual_discount_item(std::string_view item) {
  return std::string(cut_utf8("Discount on " + std::string(item), kItemBytes));
}

bool is_discount_line(const Quote_Details_Record& line) { return line.Unit == kDiscountUnit; }

Quote_Details_Record make_discount_line(int32_t quote_number, std::string_view item,
                                        const Money& subtotal, std::string_view currency) {
  Quote_Details_Record line;
  // Zeroing the whole record first leaves every field not set below empty or zero.
  std::memset(&line, 0, sizeof line);
  line.Quote_Number = quote_number;
  line.Item = cut_utf8(item, kItemBytes);
  subtotal.store(line.SubTotal);
  line.Unit = kDiscountUnit;
  line.Qnty = 1;
  // With quantity 1 and unit price 0, the line's amount lives only in SubTotal.
  Money{}.store(line.UnitPrice);
  line.Currency = currency;
  return line;
}

}  // namespace tarnuvo::sales
