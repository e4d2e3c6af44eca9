/*
 * Computes a quotation's subtotal by summing the SubTotal of its lines over the quotation-number
 * key, then has the shared header routines derive tax and total into the thread's QUO buffer. The
 * header's field pointers and their field names come from one place, so both entry points write
 * the same fields.
 */
#include "sales/quotes/totals.h"

#include <string>

#include "dictionary/records.h"
#include "sales/record_sum.h"

namespace tarnuvo::sales {

std::optional<Money> quote_lines_subtotal(data::FileManager& lines, int32_t quote_number,
                                          int* count) {
  // Both the lines and their alias have the quotation lines' layout.
  return sum_over_key(lines, "Quote_Number_Key", &Quote_Details_Record::Quote_Number,
                      &Quote_Details_Record::SubTotal, quote_number, count);
}

namespace {

// Points at the QUO buffer of the calling thread, so the result is only meaningful on the thread
// that holds the quotation.
HeaderTotals quote_header() {
  return {&QUO.SubTotal, &QUO.Tax, &QUO.Total, "QUO:SubTotal", "QUO:Total"};
}

}  // namespace

bool compute_quote_tax_and_total() { return compute_header_tax_and_total(quote_header()); }

// The subtotal is computed first; a nullopt from unreadable lines or overflow is passed on for the
// shared routine to turn into a false result.
bool compute_quote_totals(data::FileManager& lines, int32_t quote_number, int* count) {
  return store_header_totals(quote_header(), quote_lines_subtotal(lines, quote_number, count),
                             lines);
}

}  // namespace tarnuvo::sales
