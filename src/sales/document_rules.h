// The money rules of a quotation or invoice as a whole: the sum of its lines, its tax and total,
// and the discount lines the form adds.
//
// Everything is exact decimal: sums are added up in Dec and rounded once, when stored into a
// 2-decimal field (half away from zero). A result too large for its field is refused (nullopt);
// the caller reports message 18 and stores nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "platform/core/decimal.h"

namespace tarnuvo::sales {

using Money = Decimal<11, 2>;           // a stored amount: subtotals, tax, totals
using TaxPercent = Decimal<7, 2>;       // GLO:PREF:Tax
using DiscountPercent = Decimal<5, 0>;  // QUO:Discount

// A document's subtotal: the exact sum of its lines' subtotals. Add each line, then ask for the
// stored value.
class DocumentSum {
 public:
  void add(const Money& subtotal) { sum_ += subtotal.dec(); }
  // The sum as stored (2 decimals); nullopt when it does not fit decimal(11,2).
  std::optional<Money> result() const { return Money::from(sum_); }

 private:
  Dec sum_;
};

struct DocumentTotals {
  Money subtotal;
  Money tax;
  Money total;
};

// tax := percent / 100 × subtotal, rounded once to 2 decimals; nullopt when it does not fit.
std::optional<Money> tax_of(const Money& subtotal, const TaxPercent& percent);
// The stored subtotal with its tax and total (subtotal + tax); nullopt when either does not fit.
std::optional<DocumentTotals> totals_of(const Money& subtotal, const TaxPercent& percent);

// --- The customer of a document ---------------------------------------------------------
// The customer's fields into a quotation: QUO:Name, TAX_ID, Address, Address2, City, State,
// ZIP and Discount, each cut to the quotation's field. The contact is chosen on the form.
void copy_customer(const Customers_Record& customer, Quotes_Record& quote);
// The same fields emptied (a customer number that names nobody and no lookup taken).
void clear_customer(Quotes_Record& quote);
// The customer's fields into an invoice: IN:Name, Contact, TAX_ID, Address, EMAIL, PHONE,
// PHONE2, FAX and Discount, each cut to the invoice's field.
void copy_customer(const Customers_Record& customer, Invoices_Record& invoice);
void clear_customer(Invoices_Record& invoice);

// --- Discount lines ------------------------------------------------------------------------
inline constexpr std::string_view kDiscountUnit = "Discount";
// The longest item a line holds (QDET:Item, cstr(170)).
inline constexpr size_t kItemBytes = 169;

// −(percent / 100 × base), rounded once to 2 decimals; nullopt when it does not fit.
std::optional<Money> discount_of(const DiscountPercent& percent, const Money& base);
// "General discount on Quote # " & the number as plain digits.
std::string general_discount_item(int32_t quote_number);
// "Discount on " & the line's item, cut to 169 bytes without splitting a character.
std::string individual_discount_item(std::string_view item);
// Whether a line is a discount line (its unit is "Discount").
bool is_discount_line(const Quote_Details_Record& line);

// A discount line of quotation `quote_number`: an empty record except for the number, the item,
// the subtotal, unit "Discount", quantity 1, unit price 0 and the quotation's currency.
Quote_Details_Record make_discount_line(int32_t quote_number, std::string_view item,
                                        const Money& subtotal, std::string_view currency);

}  // namespace tarnuvo::sales
