// The suppliers window procedures: Suppliers, Update_Suppliers, Update_Project_Reports.
#pragma once

namespace tarnuvo::catalogs {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_supplier_procedures();

}  // namespace tarnuvo::catalogs
