// The lines the invoice add-product dialog writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sales/line_rules.h"

namespace tarnuvo::sales {

// The lines adding `products` with `quantity` writes to an invoice, in order (line_rules.h's
// product_lines, each product by its own flags), as the invoice side takes them: the unit price
// as it stands (no special price, no price note), no delivery time, and a kit header whose price
// is hidden worth 0. nullopt when a subtotal does not fit.
std::optional<std::vector<Line>> invoice_product_lines(std::vector<MatchedProduct> products,
                                                       int32_t quantity, std::string_view currency);

}  // namespace tarnuvo::sales
