// The rules of quotation (and invoice) lines that need no window: the subtotal rule, the price
// note of a special price, the percentage decrement, the profit rule, and the lines that adding
// a product (a plain product, or a kit with its components) writes.
//
// Money is exact: values are the stored decimals, computed as Dec and rounded half away from
// zero once, when stored in a 2-decimal field. A result that does not fit its field is refused
// (nullopt); the caller then shows message 18 and stores nothing.
//
// Lines are built as a neutral Line, turned into the record of a quotation line or an invoice
// line by store_line(), so the invoice side uses the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/product_rules.h"
#include "dictionary/records.h"
#include "platform/core/decimal.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales {

using Money = Decimal<11, 2>;   // unit prices, subtotals, purchase and special prices
using Percent = Decimal<7, 2>;  // the profit and the decrement percentages

// The range text shown with message 18 when a line amount does not fit.
inline constexpr const char* kMoneyRange = catalogs::kPriceRange;

// The unit of a bundle line. A discount line's unit is kDiscountUnit (document_rules.h): its
// subtotal is typed, never recomputed.
inline constexpr const char* kBundleUnit = "Bundle";

// Exactly "Discount" (trailing blanks do not count).
bool is_discount_unit(std::string_view unit);
bool is_bundle_unit(std::string_view unit);

// --- Subtotal ----------------------------------------------------------------------------------
// quantity × unit price, rounded to 2 decimals; nullopt when it does not fit decimal(11,2).
std::optional<Money> line_subtotal(int32_t quantity, Money unit_price);
// The subtotal rule of the line form: a discount line keeps `current`; any other line gets
// quantity × unit price. nullopt when that does not fit.
std::optional<Money> subtotal_rule(std::string_view unit, int32_t quantity, Money unit_price,
                                   Money current);

// --- Price notes -------------------------------------------------------------------------------
// "Regular price " & regular ("n$10.2") & " -- Special price " & special ("n$10.2") &
// " Valid until " & the date ("D8").
std::string price_note(Money regular, Money special, int32_t valid_until);

// The decrement: the unit price lowered by `percent` % of itself (2 decimals) becomes the
// unit price and the special price; the note reads as price_note() but without the blank
// after "Special price". nullopt when the new price does not fit.
struct Decrement {
  Money price;
  std::string note;
};
std::optional<Decrement> apply_decrement(Money unit_price, Percent percent, int32_t valid_until);

// The profit rule: purchase × profit / 100 + purchase (2 decimals), negative results included.
// nullopt when the result does not fit decimal(11,2); the price is then left as it was.
std::optional<Money> price_from_profit(Money purchase, Percent profit);

// --- Lines from products -------------------------------------------------------------------------
// One line as the add-product dialogs build it; the fields a line record has beyond these
// (number, product id, kit product code, hide-quantity, profit) stay empty.
struct Line {
  std::string Product_Code;
  std::string Supplier;
  Money Purchase_Price;
  std::string Item;
  std::string Unit;
  std::string Description;
  std::string ETA;
  int32_t Qnty = 0;
  Money UnitPrice;
  uint8_t Special = 0;
  Money SpecialPrice;
  int32_t SpecialPriceValidUntil = 0;  // day number, 0 none
  std::string Note;
  Money SubTotal;
  std::string Currency;
  uint8_t Hide_Price = 0;
  uint8_t IsKit = 0;

  bool operator==(const Line&) const = default;
};

// A product whose code matched, with its kit's component lines (in PRODUCT_ID_KEY order; empty
// for a plain product or a kit without components).
struct MatchedProduct {
  Products_Record product;
  std::vector<KitDetails_Record> components;
};

// The lines that adding `products` with `quantity` writes, in order. Each product is added by
// its own flags: a plain product gives one line of `quantity` (0 or negative as given); a kit
// gives, once per unit of `quantity` (not at all when it is 0 or below), a header line (quantity
// 1, or 0 when the kit hides its quantity; unit price 0 when it hides its price) followed by one
// line per component, each carrying the kit's hide-price flag. A special price applies when its
// flag is 1 and its date is `today` or later: the price note is written and the special price
// becomes the unit price. Subtotals are unit price × quantity; a kit header's is the kit's price
// (the special price when it applied) once, also when its price or its quantity is hidden.
// Repetitions of kits walk the products in order, plain products taking their place in the
// first. nullopt when a subtotal does not fit (nothing is to be written then).
std::optional<std::vector<Line>> product_lines(const std::vector<MatchedProduct>& products,
                                               int32_t quantity, std::string_view currency,
                                               int32_t today);

// The line as a record: the record is emptied first, then the line's fields and `number` (the
// quotation or invoice number) are set.
void store_line(const Line& line, int32_t number, Quote_Details_Record& out);
void store_line(const Line& line, int32_t number, Invoices_Detail_Record& out);

}  // namespace tarnuvo::sales
