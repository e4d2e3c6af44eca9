// The invoice window procedures: the list Invoicing, Update_Invoices, Update_Invoice_Detail,
// Add_Product_to_Invoice_Detail (the payments, Payments and Update_Payments, are in payments.h).
//
// Update_Invoices is the form of one invoice (the thread's IN buffer), on its caller's thread:
// the request in Request_Code (insert, change, delete, view), the answer in Response_Code.
// Update_Invoice_Detail is the form of one invoice line (the thread's IND buffer).
// Add_Product_to_Invoice_Detail adds a product (or a kit with its components) to the invoice
// numbered Current_Invoice_Number (invoices/globals.h), writing the lines itself.
#pragma once

namespace tarnuvo::sales {

// Every invoice, newest number first, with the lines and totals of the highlighted one, its fuzzy
// search, a change that makes every open invoice list read its rows again, and the highlighted
// invoice's payments. Started from the frame on a thread of its own; the invoice form, the
// payments and the print run on that thread while the list waits.
void Invoicing();

void Update_Invoices();
void Update_Invoice_Detail();
void Add_Product_to_Invoice_Detail();

// Registers Update_Invoices, Update_Invoice_Detail and Add_Product_to_Invoice_Detail by name
// (ui::register_procedure), for the frame, the other forms and the scripted user.
void register_invoice_form_procedures();
// Registers Invoicing, Payments and Update_Payments by name.
void register_invoicing_procedures();

}  // namespace tarnuvo::sales
