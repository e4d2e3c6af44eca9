// The products window procedures: Products, Products_Server, Update_Products, Update_Kit_Details, Products_List_for_Kit, Update_Product_Pics.
#pragma once

namespace tarnuvo::catalogs {

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_product_procedures();

}  // namespace tarnuvo::catalogs
