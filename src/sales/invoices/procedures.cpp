/*
 * Holds the per-thread values that the invoice forms share, and registers the invoice procedures
 * by name so that the UI runtime can call them.
 */
#include "sales/invoices/procedures.h"

#include "platform/ui/runtime.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/payments.h"

namespace tarnuvo::sales {

// thread_local gives each thread its own current invoice number and product entry values, so
// invoice windows running on different threads do not overwrite each other's.
thread_local int32_t Current_Invoice_Number = 0;
thread_local CStr<51> GLO_IN_PRODUCT_CODE{};
thread_local CStr<170> GLO_IN_ITEM{};
thread_local CStr<512> GLO_IN_DESCRIPTION{};
thread_local int32_t GLO_IN_QNTY = 0;

void register_invoice_form_procedures() {
  ui::register_procedure("Update_Invoices", &Update_Invoices);
  ui::register_procedure("Update_Invoice_Detail", &Update_Invoice_Detail);
  ui::register_procedure("Add_Product_to_Invoice_Detail", &Add_Product_to_Invoice_Detail);
}

// The payment procedures are registered together with the invoice list that opens them.
void register_invoicing_procedures() {
  ui::register_procedure("Invoicing", &Invoicing);
  ui::register_procedure("Payments", &Payments);
  ui::register_procedure("Update_Payments", &Update_Payments);
}

}  // namespace tarnuvo::sales
