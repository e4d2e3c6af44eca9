/*
 * Registers the invoice list and the two payment procedures under their names, so the UI runtime
 * can start them by name.
 */
#include "sales/invoicing.h"

#include "platform/ui/runtime.h"
#include "sales/invoice_list.h"
#include "sales/payments.h"

namespace tarnuvo::sales {

void register_invoicing_procedures() {
  ui::register_procedure("Invoicing", &Invoicing);
  ui::register_procedure("Payments", &Payments);
  ui::register_procedure("Update_Payments", &Update_Payments);
}

}  // namespace tarnuvo::sales
