// The invoice window procedures: Invoicing, Payments, Update_Payments.
#pragma once

namespace tarnuvo::sales {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_invoicing_procedures();

}  // namespace tarnuvo::sales
