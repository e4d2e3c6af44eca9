// The quotation window procedures: Quotations, Update_Quotes, Print_This_Quotation, and the
// line procedures Update_Quote_Detail and Add_Product_to_Quote_Detail.
//
// Update_Quote_Detail is the form of one quotation line (the line in the thread's QDET buffer,
// the quotation in QUO): the subtotal rule, the special price with its price note, the
// percentage decrement and the profit rule (line_rules.h). Add_Product_to_Quote_Detail is the
// dialog that adds a product (or a kit with its components) to the quotation numbered
// Current_Quote_Number (quotes/globals.h), writing the lines itself.
//
// The line procedures run on their caller's thread with the request in Request_Code and leave their
// answer in Response_Code.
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

// Registers these three by name (ui::register_procedure), for the frame, the other forms and
// the scripted user.
void register_quote_procedures();

void Update_Quote_Detail();
void Add_Product_to_Quote_Detail();

// Registers the two line procedures by name.
void register_quote_line_procedures();

}  // namespace tarnuvo::sales
