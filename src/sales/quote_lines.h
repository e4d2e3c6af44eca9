// The quotation window procedures: Update_Quote_Detail, Add_Product_to_Quote_Detail.
#pragma once

namespace tarnuvo::sales {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_quote_line_procedures();

}  // namespace tarnuvo::sales
