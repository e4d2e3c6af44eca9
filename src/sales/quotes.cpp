#include "sales/quotes.h"

namespace tarnuvo::sales {

void register_quote_procedures() {}

}  // namespace tarnuvo::sales
