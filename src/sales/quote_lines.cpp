/*
 * Holds the registration entry point for the quotation line procedures.
 */
#include "sales/quote_lines.h"

namespace tarnuvo::sales {

void register_quote_line_procedures() {}

}  // namespace tarnuvo::sales
