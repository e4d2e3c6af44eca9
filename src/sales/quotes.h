// The quotation window procedures: Quotations, Update_Quotes, Print_This_Quotation.
#pragma once

namespace tarnuvo::sales {

// The list of quotations, newest first, with the lines and totals of the highlighted one.
// Started from the frame on a thread of its own.
void Quotations();
// The form of one quotation, on its caller's thread: the request in Request_Code (insert,
// change, delete, view; for all but insert the QUO buffer holds the quotation), the answer in
// Response_Code.
void Update_Quotes();
// Placeholder behind the list's hidden button: message 27 naming itself, answer cancelled.
void Print_This_Quotation();

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_quote_procedures();

}  // namespace tarnuvo::sales
