// The invoice window procedures: Update_Invoices, Update_Invoice_Detail,
// Add_Product_to_Invoice_Detail.
//
// Update_Invoices is the form of one invoice (the thread's IN buffer), on its caller's thread:
// the request in Request_Code (insert, change, delete, view), the answer in Response_Code.
// Update_Invoice_Detail is the form of one invoice line (the thread's IND buffer).
// Add_Product_to_Invoice_Detail adds a product (or a kit with its components) to the invoice
// numbered Current_Invoice_Number (invoice_form_globals.h), writing the lines itself.
#pragma once

namespace tarnuvo::sales {

void Update_Invoices();
void Update_Invoice_Detail();
void Add_Product_to_Invoice_Detail();

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_invoice_form_procedures();

}  // namespace tarnuvo::sales
