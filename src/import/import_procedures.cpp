// The import procedures and their start entries: each runs the import window for its kind.
#include "import/import_procedures.h"

#include <memory>

#include "import/import_targets.h"
#include "import/import_window.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::import {
namespace {

// A start entry hands its procedure the parameters of an interactive run.
void start_entry(void (*procedure)(Import_Parameters&)) {
  auto parameters = std::make_unique<Import_Parameters>();
  parameters->FILENAME.clear();
  parameters->AUTOMATED = 0;
  parameters->INTERACTIVE = 1;
  procedure(*parameters);
}

}  // namespace

void Import_Product_Data(Import_Parameters&) { run_import(product_import()); }
void Import_Customer_Data_Proc(Import_Parameters&) { run_import(customer_import()); }
void Start_Import_Product_Data() { start_entry(&Import_Product_Data); }
void Start_Import_Customer_Data() { start_entry(&Import_Customer_Data_Proc); }

namespace SIE {
std::string AskPicture(std::string_view picture, std::string_view field) {
  return ask_picture(picture, field);
}
}  // namespace SIE

void register_import_procedures() {
  ui::register_procedure("Start_Import_Product_Data", &Start_Import_Product_Data);
  ui::register_procedure("Start_Import_Customer_Data", &Start_Import_Customer_Data);
  ui::register_procedure("Import_Product_Data", &Start_Import_Product_Data);
  ui::register_procedure("Import_Customer_Data_Proc", &Start_Import_Customer_Data);
}

}  // namespace tarnuvo::import
