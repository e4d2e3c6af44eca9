/*
 * Builds and prices quotation and invoice lines using exact decimal money. product_lines walks the
 * matched products: each plain product becomes one line, and each kit becomes a header followed by
 * its component lines. Every line is priced through apply_special and then line_subtotal.
 * store_line copies a finished Line into either kind of line record after zeroing it. The
 * decrement and profit rules are standalone computations that return nullopt on overflow, so
 * callers can refuse before anything is stored.
 */
#include "sales/line_rules.h"

#include <algorithm>
#include <cstring>

#include "catalogs/product_rules.h"
#include "platform/core/datetime.h"
#include "platform/core/picture.h"

namespace tarnuvo::sales {
namespace {

std::string money_text(Money m) { return format_picture("@n$10.2", Value(m.dec())); }
std::string date_text(int32_t day) { return format_picture("@D8", Value(day)); }

// The text without trailing blanks, as the runtime's clip.
std::string clipped(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Whether a special price of this flag and date applies today.
bool special_applies(uint8_t special, int32_t valid_until, int32_t today) {
  // The flag must be exactly 1 and the date nonzero and not yet past: valid_until 20 with today 20
  // applies, 19 does not, and a 0 date never applies.
  return special == 1 && valid_until != 0 && valid_until >= today;
}

// Applies the special price to a built line: the note, then the special price as unit price.
void apply_special(Line& line, int32_t today) {
  if (!special_applies(line.Special, line.SpecialPriceValidUntil, today)) return;
  // The note is built before UnitPrice is overwritten, so it still quotes the regular price.
  line.Note = price_note(line.UnitPrice, line.SpecialPrice, line.SpecialPriceValidUntil);
  line.UnitPrice = line.SpecialPrice;
}

Line plain_line(const Products_Record& p, int32_t quantity, std::string_view currency) {
  Line l;
  l.Product_Code = p.Product_Code.str();
  l.Supplier = p.Supplier.str();
  l.Purchase_Price = Money::load(p.Purchase_Price);
  l.Item = p.Item.str();
  l.Unit = p.UNIT.str();
  l.Description = p.Description.str();
  l.ETA = p.ETA.str();
  l.Qnty = quantity;
  l.UnitPrice = Money::load(p.UnitPrice);
  l.Special = p.Special;
  l.SpecialPrice = Money::load(p.SpecialPrice);
  l.SpecialPriceValidUntil = load_date(p.SpecialPriceValidUntil);
  l.Currency = std::string(currency);
  return l;
}

// The quantity comes from the kit detail record, not from the requested quantity, and the kit's
// hide-price flag is passed down to every component.
Line component_line(const KitDetails_Record& k, uint8_t hide_price, std::string_view currency) {
  Line l;
  l.Product_Code = k.Kit_Product_Code.str();
  l.Supplier = k.SUPPLIER.str();
  l.Purchase_Price = Money::load(k.PURCHASE_PRICE);
  l.Item = k.ITEM.str();
  l.Unit = k.UNIT.str();
  l.Description = k.DESCRIPTION.str();
  l.ETA = k.ETA.str();
  l.Qnty = k.QNTY;
  l.UnitPrice = Money::load(k.UNITPRICE);
  l.Special = k.SPECIAL;
  l.SpecialPrice = Money::load(k.SPECIALPRICE);
  l.SpecialPriceValidUntil = load_date(k.SPECIALPRICEVALIDUNTIL);
  l.Currency = std::string(currency);
  l.Hide_Price = hide_price;
  return l;
}

// Sets the subtotal of a plain or component line; false when it does not fit.
bool price_line(Line& line, int32_t today) {
  // The special price is applied first, so the subtotal multiplies the price actually written on
  // the line.
  apply_special(line, today);
  std::optional<Money> s = line_subtotal(line.Qnty, line.UnitPrice);
  if (!s) return false;
  line.SubTotal = *s;
  return true;
}

// Appends a kit's header and its component lines; false when a subtotal does not fit.
bool add_kit(const MatchedProduct& m, std::string_view currency, int32_t today,
             std::vector<Line>& out) {
  const Products_Record& p = m.product;
  const uint8_t hide_price = p.HidePrice != 0 ? 1 : 0;
  // The header's quantity is 1, or 0 when the kit hides its quantity.
  Line header = plain_line(p, p.HideQnty != 0 ? 0 : 1, currency);
  header.IsKit = 1;
  header.Hide_Price = hide_price;
  if (hide_price) header.UnitPrice = Money();
  apply_special(header, today);
  // The header stands for one kit: its price once, whatever the line shows.
  const bool special = special_applies(header.Special, header.SpecialPriceValidUntil, today);
  // The subtotal is read from the product record rather than header.UnitPrice, which may have been
  // zeroed. A kit priced 250.00 with a hidden price therefore shows 0 on its line but still
  // subtotals 250.00.
  header.SubTotal = special ? header.SpecialPrice : Money::load(p.UnitPrice);
  out.push_back(std::move(header));
  for (const KitDetails_Record& k : m.components) {
    Line c = component_line(k, hide_price, currency);
    // One component that overflows aborts the whole result; the caller returns nullopt and
    // discards out.
    if (!price_line(c, today)) return false;
    out.push_back(std::move(c));
  }
  return true;
}

template <typename Record>
void clear_line_record(Record& r) {
  // Zeroing the whole record leaves every field that store_line does not set as zero bytes.
  std::memset(&r, 0, sizeof r);
}

}  // namespace

// Only trailing blanks are clipped, so "Discount   " matches, while a leading blank or a different
// case does not.
bool is_discount_unit(std::string_view unit) { return clipped(unit) == kDiscountUnit; }
bool is_bundle_unit(std::string_view unit) { return clipped(unit) == kBundleUnit; }

std::optional<Money> line_subtotal(int32_t quantity, Money unit_price) {
  // The product is exact, and Money::from rounds once, returning nullopt when the result exceeds
  // decimal(11,2). For example, 3 × 19.99 gives 59.97.
  return Money::from(Dec::of(quantity) * unit_price.dec());
}

std::optional<Money> subtotal_rule(std::string_view unit, int32_t quantity, Money unit_price,
                                   Money current) {
  if (is_discount_unit(unit)) return current;
  return line_subtotal(quantity, unit_price);
}

std::string price_note(Money regular, Money special, int32_t valid_until) {
  return "Regular price " + money_text(regular) + " -- Special price " + money_text(special) +
         " Valid until " + date_text(valid_until);
}

std::optional<Decrement> apply_decrement(Money unit_price, Percent percent, int32_t valid_until) {
  const Dec price = unit_price.dec();
  // price × percent has 4 decimals; / 100 adds 2: 6 keeps the share exact before rounding.
  std::optional<Dec> share = (price * percent.dec()).divided_by(Dec::of(100), 6);
  if (!share) return std::nullopt;
  std::optional<Money> lowered = Money::from(price - *share);
  if (!lowered) return std::nullopt;
  // Clipping head removes its final blank, so the lowered price follows "Special price" directly.
  const std::string head = "Regular price " + money_text(unit_price) + " -- Special price ";
  return Decrement{*lowered,
                   clipped(head) + money_text(*lowered) + " Valid until " + date_text(valid_until)};
}

std::optional<Money> price_from_profit(Money purchase, Percent profit) {
  return catalogs::apply_profit(purchase, profit);
}

std::optional<std::vector<Line>> product_lines(const std::vector<MatchedProduct>& products,
                                               int32_t quantity, std::string_view currency,
                                               int32_t today) {
  std::vector<Line> out;
  // Plain products are written once, in the first round; kits once per unit of the quantity.
  const int32_t rounds = std::max<int32_t>(quantity, 1);
  for (int32_t round = 1; round <= rounds; ++round) {
    for (const MatchedProduct& m : products) {
      if (m.product.IsKit != 0) {
        if (quantity < 1) continue;
        if (!add_kit(m, currency, today, out)) return std::nullopt;
      } else if (round == 1) {
        Line l = plain_line(m.product, quantity, currency);
        if (!price_line(l, today)) return std::nullopt;
        out.push_back(std::move(l));
      }
    }
  }
  return out;
}

void store_line(const Line& l, int32_t number, Quote_Details_Record& r) {
  // Emptying the record first means a reused record carries nothing over from an earlier line.
  clear_line_record(r);
  r.Quote_Number = number;
  r.Product_Code = l.Product_Code;
  r.SUPPLIER = l.Supplier;
  l.Purchase_Price.store(r.PURCHASE_PRICE);
  r.Item = l.Item;
  r.Unit = l.Unit;
  r.Qnty = l.Qnty;
  r.Description = l.Description;
  r.Note = l.Note;
  l.UnitPrice.store(r.UnitPrice);
  r.SPECIAL = l.Special;
  l.SpecialPrice.store(r.SPECIALPRICE);
  store_date(r.SPECIALPRICEVALIDUNTIL, l.SpecialPriceValidUntil);
  l.SubTotal.store(r.SubTotal);
  r.Currency = l.Currency;
  r.Hide_Price = l.Hide_Price;
  r.IsKit = l.IsKit;
  r.ETA = l.ETA;
}

// This is the same mapping as for quotations, written into the invoice line record's own field
// names.
void store_line(const Line& l, int32_t number, Invoices_Detail_Record& r) {
  clear_line_record(r);
  r.Invoice_Number = number;
  r.Product_Code = l.Product_Code;
  r.Supplier = l.Supplier;
  l.Purchase_Price.store(r.Purchase_Price);
  r.Item = l.Item;
  r.Unit = l.Unit;
  r.Qnty = l.Qnty;
  r.Description = l.Description;
  r.NOTE = l.Note;
  l.UnitPrice.store(r.UnitPrice);
  r.SPECIAL = l.Special;
  l.SpecialPrice.store(r.SPECIALPRICE);
  store_date(r.SPECIALPRICEVALIDUNTIL, l.SpecialPriceValidUntil);
  l.SubTotal.store(r.SubTotal);
  r.CURRENCY = l.Currency;
  r.HIDE_PRICE = l.Hide_Price;
  r.ISKIT = l.IsKit;
  r.ETA = l.ETA;
}

}  // namespace tarnuvo::sales
