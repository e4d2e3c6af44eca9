#include "catalogs/customers.h"

namespace tarnuvo::catalogs {

void register_customer_procedures() {}

}  // namespace tarnuvo::catalogs
