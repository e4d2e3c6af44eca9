// Product rules that need no window: the profit rule of the product form and the subtotal of a
// kit component line. Money is exact: the values are the stored decimals, computed as Dec.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/decimal.h"

namespace tarnuvo::catalogs {

using Price = Decimal<11, 2>;   // PRO:UnitPrice, PRO:Purchase_Price, KIT:UNITPRICE, KIT:SUBTOTAL
using Percent = Decimal<7, 2>;  // PRO:Profit

// The range text the refusals show (message 18): what decimal(11,2) holds.
inline constexpr const char* kPriceRange = "-999999999.99 to 999999999.99";

// The unit price from a purchase price and a profit percent: purchase × profit / 100 + purchase,
// rounded half away from zero to 2 decimals; a negative result is a price like any other.
// nullopt when it does not fit decimal(11,2); the price is then left as it was.
std::optional<Price> apply_profit(Price purchase, Percent profit);

// A component line's subtotal: quantity × unit price, exact. nullopt when it does not fit
// decimal(11,2).
std::optional<Price> kit_line_subtotal(int32_t quantity, Price unit_price);

}  // namespace tarnuvo::catalogs
