/*
 * Sums the payments of one invoice through the shared key-ordered summation, after a check that
 * the Payments file is open.
 */
#include "sales/invoices/payments_sum.h"

#include "dictionary/records.h"
#include "sales/record_sum.h"

namespace tarnuvo::sales {

std::optional<Money> payments_so_far(data::FileManager& payments, int32_t invoice, int* count) {
  // The count is zeroed first, so a caller sees 0 even when the file is closed and nullopt comes
  // back.
  if (count != nullptr) *count = 0;
  if (!payments.file().is_open()) return std::nullopt;
  return sum_over_key(payments, "Invoice_Number_Payment_Method_Key",
                      &Payments_Record::Invoice_Number, &Payments_Record::AMOUNT, invoice, count);
}

}  // namespace tarnuvo::sales
