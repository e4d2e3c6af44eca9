#include "sales/invoices/product_lines.h"

#include <utility>

namespace tarnuvo::sales {

std::optional<std::vector<Line>> invoice_product_lines(std::vector<MatchedProduct> products,
                                                       int32_t quantity,
                                                       std::string_view currency) {
  // No special price applies on an invoice.
  for (MatchedProduct& m : products) {
    m.product.Special = 0;
    for (KitDetails_Record& k : m.components) k.SPECIAL = 0;
  }
  std::optional<std::vector<Line>> lines = product_lines(products, quantity, currency, 0);
  if (!lines) return std::nullopt;
  for (Line& l : *lines) {
    l.ETA.clear();
    l.Note.clear();
    l.Special = 0;
    l.SpecialPrice = Money();
    l.SpecialPriceValidUntil = 0;
    // A kit header is worth its unit price once: 0 when the price is hidden.
    if (l.IsKit != 0) l.SubTotal = l.UnitPrice;
  }
  return lines;
}

}  // namespace tarnuvo::sales
