#include "catalogs/products.h"

namespace tarnuvo::catalogs {

void register_product_procedures() {}

}  // namespace tarnuvo::catalogs
