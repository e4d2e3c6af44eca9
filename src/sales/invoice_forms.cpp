/*
 * Holds the definition of register_invoice_form_procedures, declared in invoice_forms.h.
 */
#include "sales/invoice_forms.h"

namespace tarnuvo::sales {

void register_invoice_form_procedures() {}

}  // namespace tarnuvo::sales
