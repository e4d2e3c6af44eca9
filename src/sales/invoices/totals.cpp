/*
 * Computes the invoice subtotal, tax and total by handing the thread's IN fields to the shared
 * document total routines as their header.
 */
#include "sales/invoices/totals.h"

#include <string>

#include "dictionary/records.h"
#include "sales/record_sum.h"

namespace tarnuvo::sales {

std::optional<Money> invoice_lines_subtotal(data::FileManager& lines, int32_t number, int* count) {
  return sum_over_key(lines, "Invoice_Number_Key", &Invoices_Detail_Record::Invoice_Number,
                      &Invoices_Detail_Record::SubTotal, number, count);
}

namespace {

// The header the shared routines act on: pointers into the thread's IN buffer, plus the names of
// its subtotal and total fields.
HeaderTotals invoice_header() {
  return {&IN.SubTotal, &IN.Tax, &IN.Total, "IN:SubTotal", "IN:Total"};
}

}  // namespace

bool compute_invoice_tax_and_total() { return compute_header_tax_and_total(invoice_header()); }

bool compute_invoice_totals(data::FileManager& lines, int32_t number, int* count) {
  // The line sum, or nullopt, is passed straight on, and store_header_totals decides what to
  // store.
  return store_header_totals(invoice_header(), invoice_lines_subtotal(lines, number, count), lines);
}

std::string general_invoice_discount_item(int32_t invoice_number) {
  // std::to_string gives plain digits, so 1042 becomes "General discount on Invoice # 1042".
  return "General discount on Invoice # " + std::to_string(invoice_number);
}

}  // namespace tarnuvo::sales
