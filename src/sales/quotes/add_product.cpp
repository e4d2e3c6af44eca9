// The dialog Add_Product_to_Quote_Detail: adds the products of a code (plain products, or kits
// with their components) to the quotation numbered Current_Quote_Number, writing the lines
// itself (line_rules.h builds them).
#include <cstdint>
#include <optional>
#include <vector>

#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "sales/add_document_product.h"
#include "sales/line_rules.h"
#include "sales/quotes/globals.h"
#include "sales/quotes/procedures.h"

namespace tarnuvo::sales {

void Add_Product_to_Quote_Detail() {
  run_add_document_product(AddProductKind{
      "Add_Product_to_Quote_Detail",
      "Quote_Details",
      &GLO_PRODUCT_CODE,
      &GLO_ITEM,
      &GLO_DESCRIPTION,
      &GLO_QNTY,
      "?GLO:PRODUCT_CODE",
      "?GLO:ITEM",
      "?GLO:DESCRIPTION:2",
      "?GLO:QNTY",
      [](std::vector<MatchedProduct> matched, int32_t quantity) {
        return product_lines(matched, quantity, QUO.Currency.view(), today());
      },
      [](const Line& line) { store_line(line, Current_Quote_Number, QDET); },
  });
}

}  // namespace tarnuvo::sales
