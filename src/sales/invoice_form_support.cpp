/*
 * Sums the subtotals of one invoice's stored lines and derives the header's tax and total.
 * compute_invoice_totals stores all three in IN from the lines; compute_invoice_tax_and_total
 * works from the stored IN.SubTotal. Either stores nothing when a result does not fit, raising the
 * range message through refuse_amount.
 */
#include "sales/invoice_form_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/error_manager.h"
#include "sales/quote_form_support.h"

namespace tarnuvo::sales {
namespace {

void refuse_amount(std::string_view field) {
  data::GlobalErrorManager.SetField(field);
  data::GlobalErrorManager.Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
}

}  // namespace

std::optional<Money> invoice_lines_subtotal(data::FileManager& lines, int32_t number, int* count) {
  // A missing key answers 0 lines.
  if (count != nullptr) *count = 0;
  const int key = key_of(lines, "Invoice_Number_Key");
  if (key < 0) return std::nullopt;
  data::FileManager::Snapshot saved(lines);
  storage::File& file = lines.file();
  // The file's position is reset at the end, so a browse over the same file goes on where it was.
  const storage::Position position = file.position();
  reinterpret_cast<Invoices_Detail_Record*>(lines.buffer())->Invoice_Number = number;
  DocumentSum sum;
  int n = 0;
  // Read in pages, as a quick scan: the lines of one invoice follow each other in the key.
  constexpr int kPage = 256;
  std::vector<std::string> page;
  bool ok = file.set_at(key) == storage::kNoError;
  bool more = ok;
  while (more) {
    page.clear();
    const int rc = file.next_page(kPage, page);
    // kRecordNotAvailable ends the scan like a short page; any other error makes the sum
    // unreadable.
    if (rc != storage::kNoError && rc != storage::kRecordNotAvailable) {
      ok = false;
      break;
    }
    for (const std::string& image : page) {
      Invoices_Detail_Record r;
      std::memcpy(&r, image.data(), std::min(image.size(), sizeof r));
      if (r.Invoice_Number != number) {
        more = false;
        break;
      }
      sum.add(Money::load(r.SubTotal));
      ++n;
    }
    // A short page is the last: 300 lines read as a page of 256, then one of 44.
    if (rc != storage::kNoError || static_cast<int>(page.size()) < kPage) more = false;
  }
  file.reset(position);
  if (count != nullptr) *count = n;
  // After a read error, count still gives the lines summed before it.
  if (!ok) return std::nullopt;
  return sum.result();
}

bool compute_invoice_tax_and_total() {
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(Money::load(IN.SubTotal), tax);
  if (!t) {
    refuse_amount("IN:Total");
    return false;
  }
  t->tax.store(IN.Tax);
  t->total.store(IN.Total);
  return true;
}

bool compute_invoice_totals(data::FileManager& lines, int32_t number, int* count) {
  std::optional<Money> subtotal = invoice_lines_subtotal(lines, number, count);
  if (!subtotal) {
    // A closed lines file fails silently; otherwise the message goes to IN:SubTotal.
    if (lines.file().is_open()) refuse_amount("IN:SubTotal");
    return false;
  }
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(*subtotal, tax);
  if (!t) {
    refuse_amount("IN:Total");
    return false;
  }
  // Stored only after both checks, so a failure leaves the previous totals.
  t->subtotal.store(IN.SubTotal);
  t->tax.store(IN.Tax);
  t->total.store(IN.Total);
  return true;
}

std::string general_invoice_discount_item(int32_t invoice_number) {
  return "General discount on Invoice # " + std::to_string(invoice_number);
}

}  // namespace tarnuvo::sales
