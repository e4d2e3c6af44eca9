// The customers window procedures: Customers, UpdateCustomers, Update_Shipping_Address, Update_Directory.
#pragma once

namespace tarnuvo::catalogs {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_customer_procedures();

}  // namespace tarnuvo::catalogs
