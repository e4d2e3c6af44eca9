// The quotation window procedures: Quotations, Update_Quotes, Print_This_Quotation.
#pragma once

namespace tarnuvo::sales {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_quote_procedures();

}  // namespace tarnuvo::sales
