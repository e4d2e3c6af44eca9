/*
 * Defines the quotation globals, one copy per thread, that the quotation line procedures share,
 * and registers the quotation and line procedures by name with the UI runtime so other code can
 * start them.
 */
#include "sales/quotes/procedures.h"

#include "platform/ui/runtime.h"
#include "sales/quotes/globals.h"

namespace tarnuvo::sales {

// The quotation the add-product dialog writes its lines to; set on the thread before that dialog
// runs.
thread_local int32_t Current_Quote_Number = 0;
thread_local CStr<51> GLO_PRODUCT_CODE{};
thread_local CStr<170> GLO_ITEM{};
thread_local CStr<512> GLO_DESCRIPTION{};
thread_local int32_t GLO_QNTY = 0;

void register_quote_line_procedures() {
  ui::register_procedure("Update_Quote_Detail", [] { Update_Quote_Detail(); });
  ui::register_procedure("Add_Product_to_Quote_Detail", [] { Add_Product_to_Quote_Detail(); });
}

void register_quote_procedures() {
  ui::register_procedure("Quotations", &Quotations);
  ui::register_procedure("Update_Quotes", &Update_Quotes);
  ui::register_procedure("Print_This_Quotation", &Print_This_Quotation);
}

}  // namespace tarnuvo::sales
