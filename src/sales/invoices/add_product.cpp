// The dialog Add_Product_to_Invoice_Detail: adds the products of a code (plain products, or kits
// with their components) to the invoice numbered Current_Invoice_Number, writing the lines itself
// (product_lines.h builds them: the unit price as it stands, no special price).
#include <cstdint>
#include <utility>
#include <vector>

#include "dictionary/records.h"
#include "sales/add_document_product.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/procedures.h"
#include "sales/invoices/product_lines.h"
#include "sales/line_rules.h"

namespace tarnuvo::sales {

void Add_Product_to_Invoice_Detail() {
  run_add_document_product(AddProductKind{
      "Add_Product_to_Invoice_Detail",
      "Invoices_Detail",
      &GLO_IN_PRODUCT_CODE,
      &GLO_IN_ITEM,
      &GLO_IN_DESCRIPTION,
      &GLO_IN_QNTY,
      "?GLO:IN:PRODUCT_CODE",
      "?GLO:IN:ITEM",
      "?GLO:IN:DESCRIPTION",
      "?GLO:IN:QNTY",
      [](std::vector<MatchedProduct> matched, int32_t quantity) {
        return invoice_product_lines(std::move(matched), quantity, IN.Currency.view());
      },
      [](const Line& line) { store_line(line, Current_Invoice_Number, IND); },
  });
}

}  // namespace tarnuvo::sales
