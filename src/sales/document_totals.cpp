/*
 * Runs procedures by name and stores a document header's subtotal, tax and total, using the tax
 * percent from the global preferences snapshot. An amount that does not fit is reported as out of
 * range on the field named in HeaderTotals, and nothing is stored, so the header keeps its old
 * values.
 */
#include "sales/document_totals.h"

#include <string>

#include "catalogs/procedures.h"
#include "dictionary/globals.h"
#include "platform/data/error_manager.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::sales {

using data::Level;

uint8_t call_by_name(std::string_view name) {
  ui::Procedure p = ui::find_procedure(name);
  if (!p) {
    data::GlobalErrorManager.Throw(data::Msg_ProcedureNotDefined, name);
    return catalogs::answer_cancelled();
  }
  p();
  return ui::Response_Code;
}

uint8_t run_add_products(std::string_view name, int32_t& current, int32_t number) {
  // current and Request_Code hold their values only for the call. The add-product procedure sees
  // an insert request for document number, and afterwards the request is restored and current is 0
  // again.
  current = number;
  const uint8_t request = ui::Request_Code;
  ui::Request_Code = ui::InsertRecord;
  const uint8_t response = call_by_name(name);
  ui::Request_Code = request;
  current = 0;
  return response;
}

int key_of(const data::FileManager& fm, std::string_view name) {
  int k = fm.key_index(name);
  if (k >= 0) return k;
  // Tries the bare key name first, then with the file's prefix and a colon before it: name Key on
  // prefix QUO becomes QUO:Key.
  return fm.key_index(fm.def().prefix + ":" + std::string(name));
}

namespace {

void refuse_amount(std::string_view field) {
  data::GlobalErrorManager.SetField(field);
  data::GlobalErrorManager.Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
}

}  // namespace

bool compute_header_tax_and_total(const HeaderTotals& header) {
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(Money::load(*header.subtotal), tax);
  if (!t) {
    refuse_amount(header.total_name);
    return false;
  }
  t->tax.store(*header.tax);
  t->total.store(*header.total);
  return true;
}

bool store_header_totals(const HeaderTotals& header, const std::optional<Money>& subtotal,
                         data::FileManager& lines) {
  if (!subtotal) {
    // An overflowing sum is reported only while the lines' file is open; otherwise the call just
    // returns false.
    if (lines.file().is_open()) refuse_amount(header.subtotal_name);
    return false;
  }
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(*subtotal, tax);
  if (!t) {
    refuse_amount(header.total_name);
    return false;
  }
  t->subtotal.store(*header.subtotal);
  t->tax.store(*header.tax);
  t->total.store(*header.total);
  return true;
}

}  // namespace tarnuvo::sales
