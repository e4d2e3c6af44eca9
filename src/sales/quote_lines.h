// The quotation line window procedures: Update_Quote_Detail, Add_Product_to_Quote_Detail.
//
// Update_Quote_Detail is the form of one quotation line (the line in the thread's QDET buffer,
// the quotation in QUO): the subtotal rule, the special price with its price note, the
// percentage decrement and the profit rule (line_rules.h). Add_Product_to_Quote_Detail is the
// dialog that adds a product (or a kit with its components) to the quotation numbered
// Current_Quote_Number (quote_globals.h), writing the lines itself.
//
// Both run on their caller's thread with the request in Request_Code and leave their answer in
// Response_Code.
#pragma once

namespace tarnuvo::sales {

void Update_Quote_Detail();
void Add_Product_to_Quote_Detail();

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_quote_line_procedures();

}  // namespace tarnuvo::sales
