/*
 * Registers the three quotation window procedures with the UI runtime, each under its own name.
 */
#include "sales/quotes.h"

#include "platform/ui/runtime.h"

namespace tarnuvo::sales {

void register_quote_procedures() {
  ui::register_procedure("Quotations", &Quotations);
  ui::register_procedure("Update_Quotes", &Update_Quotes);
  ui::register_procedure("Print_This_Quotation", &Print_This_Quotation);
}

}  // namespace tarnuvo::sales
