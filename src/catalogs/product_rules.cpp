#include "catalogs/product_rules.h"

namespace tarnuvo::catalogs {

std::optional<Price> apply_profit(Price purchase, Percent profit) {
  const Dec p = purchase.dec();
  // The exact product has 4 decimals; dividing by 100 adds 2: 6 keeps it exact before rounding.
  std::optional<Dec> share = (p * profit.dec()).divided_by(Dec::of(100), 6);
  if (!share) return std::nullopt;
  const Dec price = *share + p;
  if (price.overflowed()) return std::nullopt;
  return Price::from(price);
}

std::optional<Price> kit_line_subtotal(int32_t quantity, Price unit_price) {
  return Price::from(Dec::of(quantity) * unit_price.dec());
}

}  // namespace tarnuvo::catalogs
