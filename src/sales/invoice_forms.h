// The invoice window procedures: Update_Invoices, Update_Invoice_Detail, Add_Product_to_Invoice_Detail.
#pragma once

namespace tarnuvo::sales {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_invoice_form_procedures();

}  // namespace tarnuvo::sales
