/*
 * Helpers shared by the quotation windows. They run procedures by registered name through the
 * runtime's request and response codes, and find keys by name with or without the file prefix.
 * Header totals go from a line subtotal, or the stored subtotal, through totals_of with the
 * preferences' tax percent into three decimal fields, written only when all fit; otherwise message
 * 18 names the field.
 */
#include "sales/quote_form_support.h"

#include <string>

#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/error_manager.h"
#include "platform/ui/runtime.h"
#include "sales/record_sum.h"

namespace tarnuvo::sales {

using data::Level;

uint8_t call_by_name(std::string_view name) {
  ui::Procedure p = ui::find_procedure(name);
  // An unregistered name clears the request, reports the name and answers cancelled without
  // running anything.
  if (!p) {
    ui::Request_Code = 0;
    data::GlobalErrorManager.Throw(data::Msg_ProcedureNotDefined, name);
    ui::Response_Code = ui::RequestCancelled;
    return ui::Response_Code;
  }
  p();
  return ui::Response_Code;
}

void run_add_products(std::string_view name, int32_t& current, int32_t number) {
  current = number;
  const uint8_t request = ui::Request_Code;
  // The caller's Request_Code is put back after the dialog, and current returns to 0, so the
  // number is seen only while the dialog runs.
  ui::Request_Code = ui::InsertRecord;
  call_by_name(name);
  ui::Request_Code = request;
  current = 0;
}

int key_of(const data::FileManager& fm, std::string_view name) {
  int k = fm.key_index(name);
  if (k >= 0) return k;
  // For example, prefix QUO and name Quote_Number_Key also try QUO:Quote_Number_Key.
  return fm.key_index(fm.def().prefix + ":" + std::string(name));
}

std::optional<Money> quote_lines_subtotal(data::FileManager& lines, int32_t quote_number,
                                          int* count) {
  // Both the lines and their alias have the quotation lines' layout.
  return sum_over_key(lines, "Quote_Number_Key", &Quote_Details_Record::Quote_Number,
                      &Quote_Details_Record::SubTotal, quote_number, count);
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
  // Tax and total are written only after totals_of succeeded, so a failure leaves the header
  // unchanged.
  t->tax.store(*header.tax);
  t->total.store(*header.total);
  return true;
}

bool store_header_totals(const HeaderTotals& header, const std::optional<Money>& subtotal,
                         data::FileManager& lines) {
  if (!subtotal) {
    // A subtotal missing because the file is closed stays silent; one missing from an open file is
    // reported on the subtotal field.
    if (lines.file().is_open()) refuse_amount(header.subtotal_name);
    return false;
  }
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(*subtotal, tax);
  if (!t) {
    refuse_amount(header.total_name);
    return false;
  }
  // All three fields are written together only after totals_of succeeded.
  t->subtotal.store(*header.subtotal);
  t->tax.store(*header.tax);
  t->total.store(*header.total);
  return true;
}

namespace {

HeaderTotals quote_header() {
  return {&QUO.SubTotal, &QUO.Tax, &QUO.Total, "QUO:SubTotal", "QUO:Total"};
}

}  // namespace

bool compute_quote_tax_and_total() { return compute_header_tax_and_total(quote_header()); }

bool compute_quote_totals(data::FileManager& lines, int32_t quote_number, int* count) {
  return store_header_totals(quote_header(), quote_lines_subtotal(lines, quote_number, count),
                             lines);
}

}  // namespace tarnuvo::sales
