#include "catalogs/suppliers.h"

namespace tarnuvo::catalogs {

void register_supplier_procedures() {}

}  // namespace tarnuvo::catalogs
