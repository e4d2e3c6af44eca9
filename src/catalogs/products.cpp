/*
 * Registers the six product window procedures with the UI runtime, each under its own function's
 * name, so the frame and other forms can start them by name.
 */
#include "catalogs/products.h"

#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

void register_product_procedures() {
  ui::register_procedure("Products", &Products);
  ui::register_procedure("Products_Server", &Products_Server);
  ui::register_procedure("Update_Products", &Update_Products);
  ui::register_procedure("Update_Kit_Details", &Update_Kit_Details);
  ui::register_procedure("Products_List_for_Kit", &Products_List_for_Kit);
  ui::register_procedure("Update_Product_Pics", &Update_Product_Pics);
}

}  // namespace tarnuvo::catalogs
