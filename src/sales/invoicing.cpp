#include "sales/invoicing.h"

namespace tarnuvo::sales {

void register_invoicing_procedures() {}

}  // namespace tarnuvo::sales
