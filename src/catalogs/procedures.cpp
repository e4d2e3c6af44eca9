/*
 * Holds what every window procedure shares, and the four simple catalogs. When a procedure cannot
 * run, answer_cancelled leaves RequestCancelled in Response_Code for its caller. call_or_cancel
 * and files_or_cancel give that answer when a name or a file label is unknown. Each catalog list
 * passes its own Update_ form as the procedure the list runs for a record.
 * register_catalog_procedures has to run before call_or_cancel can find any of these names.
 */
#include "catalogs/procedures.h"

#include "catalogs/catalog_form.h"
#include "catalogs/catalog_list.h"
#include "catalogs/customers.h"
#include "catalogs/products.h"
#include "catalogs/suppliers.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

// The value returned equals the new Response_Code, so a procedure that answers a uint8_t can
// return this call directly.
uint8_t answer_cancelled() {
  ui::Request_Code = 0;
  ui::Response_Code = ui::RequestCancelled;
  return ui::RequestCancelled;
}

// A null procedure means nothing is registered under this name. The caller then finds
// RequestCancelled in Response_Code and no window is opened.
void call_or_cancel(std::string_view name) {
  ui::Procedure p = ui::find_procedure(name);
  if (!p) {
    answer_cancelled();
    return;
  }
  p();
}

FileManagers managers_of(std::string_view label) {
  return {dictionary::RelationManager_of(label), dictionary::FileManager_of(label)};
}

// Stops at the first label that lacks either manager. Labels after it are never looked up, and the
// managers already collected are dropped.
std::optional<std::vector<FileManagers>> files_or_cancel(std::span<const char* const> labels) {
  std::vector<FileManagers> files;
  for (const char* label : labels) {
    files.push_back(managers_of(label));
    if (!files.back().found()) {
      answer_cancelled();
      return std::nullopt;
    }
  }
  return files;
}

// Each list hands over its form, which runs on the same catalog constant. For example, Units pairs
// kUnits with Update_Units.
void Units() { run_catalog_list(kUnits, &Update_Units); }
void Update_Units() { run_catalog_form(kUnits); }
void Terms() { run_catalog_list(kTerms, &Update_Terms); }
void Update_Terms() { run_catalog_form(kTerms); }
void Currencies() { run_catalog_list(kCurrencies, &Update_Currencies); }
void Update_Currencies() { run_catalog_form(kCurrencies); }
void Payment_Methods() { run_catalog_list(kPaymentMethods, &Update_Payment_Methods); }
void Update_Payment_Methods() { run_catalog_form(kPaymentMethods); }

// These names are the ones callers pass to call_or_cancel (product_form uses "Update_Units"). A
// name missing here answers cancelled instead of opening the form.
void register_catalog_procedures() {
  ui::register_procedure("Units", &Units);
  ui::register_procedure("Update_Units", &Update_Units);
  ui::register_procedure("Terms", &Terms);
  ui::register_procedure("Update_Terms", &Update_Terms);
  ui::register_procedure("Currencies", &Currencies);
  ui::register_procedure("Update_Currencies", &Update_Currencies);
  ui::register_procedure("Payment_Methods", &Payment_Methods);
  ui::register_procedure("Update_Payment_Methods", &Update_Payment_Methods);
  register_customer_procedures();
  register_supplier_procedures();
  register_product_procedures();
}

}  // namespace tarnuvo::catalogs
