/*
 * Sums the payment amounts of one invoice by placing the invoice-and-payment-method key at that
 * invoice's first payment. It reads records in pages of 256 and stops at the first record of
 * another invoice. The file position is restored afterwards, and the number of payments read goes
 * to an optional counter.
 */
#include "sales/payments_sum.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/records.h"
#include "sales/quote_form_support.h"

namespace tarnuvo::sales {

std::optional<Money> payments_so_far(data::FileManager& payments, int32_t invoice, int* count) {
  // The counter reads 0 on every early return. Otherwise it receives the number read, even when a
  // read error ends the scan.
  if (count != nullptr) *count = 0;
  const int key = key_of(payments, "Invoice_Number_Payment_Method_Key");
  if (key < 0 || !payments.file().is_open()) return std::nullopt;
  data::FileManager::Snapshot saved(payments);
  storage::File& file = payments.file();
  const storage::Position position = file.position();
  std::memset(payments.buffer(), 0, sizeof(Payments_Record));
  // The cleared buffer with only the invoice number set is the key value that set_at positions at.
  reinterpret_cast<Payments_Record*>(payments.buffer())->Invoice_Number = invoice;
  DocumentSum sum;
  int n = 0;
  // Read in pages (one statement each): an invoice's payments follow each other in the key.
  constexpr int kPage = 256;
  std::vector<std::string> page;
  bool ok = file.set_at(key) == storage::kNoError;
  bool more = ok;
  while (more) {
    page.clear();
    const int rc = file.next_page(kPage, page);
    if (rc != storage::kNoError && rc != storage::kRecordNotAvailable) {
      ok = false;
      break;
    }
    for (const std::string& image : page) {
      Payments_Record r;
      std::memcpy(&r, image.data(), std::min(image.size(), sizeof r));
      if (r.Invoice_Number != invoice) {
        more = false;
        break;
      }
      sum.add(Money::load(r.AMOUNT));
      ++n;
    }
    // A short page or kRecordNotAvailable means the key has no more records, so no further page is
    // requested.
    if (rc != storage::kNoError || static_cast<int>(page.size()) < kPage) more = false;
  }
  file.reset(position);
  if (count != nullptr) *count = n;
  if (!ok) return std::nullopt;
  return sum.result();
}

}  // namespace tarnuvo::sales
