#include "sales/quote_form_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/error_manager.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::sales {

using data::Level;

uint8_t call_by_name(std::string_view name) {
  ui::Procedure p = ui::find_procedure(name);
  if (!p) {
    ui::Request_Code = 0;
    data::GlobalErrorManager.Throw(data::Msg_ProcedureNotDefined, name);
    ui::Response_Code = ui::RequestCancelled;
    return ui::Response_Code;
  }
  p();
  return ui::Response_Code;
}

int key_of(const data::FileManager& fm, std::string_view name) {
  int k = fm.key_index(name);
  if (k >= 0) return k;
  return fm.key_index(fm.def().prefix + ":" + std::string(name));
}

std::optional<Money> quote_lines_subtotal(data::FileManager& lines, int32_t quote_number,
                                          int* count) {
  const int key = key_of(lines, "Quote_Number_Key");
  if (key < 0) return std::nullopt;
  data::FileManager::Snapshot saved(lines);
  storage::File& file = lines.file();
  const storage::Position position = file.position();
  // Both the lines and their alias have the quotation lines' layout.
  reinterpret_cast<Quote_Details_Record*>(lines.buffer())->Quote_Number = quote_number;
  DocumentSum sum;
  int n = 0;
  // Read in pages (one statement each), as a quick scan: the lines follow each other in the key.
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
      Quote_Details_Record r;
      std::memcpy(&r, image.data(), std::min(image.size(), sizeof r));
      if (r.Quote_Number != quote_number) {
        more = false;
        break;
      }
      sum.add(Money::load(r.SubTotal));
      ++n;
    }
    if (rc != storage::kNoError || static_cast<int>(page.size()) < kPage) more = false;
  }
  file.reset(position);
  if (count != nullptr) *count = n;
  if (!ok) return std::nullopt;
  return sum.result();
}

namespace {

void refuse_amount(std::string_view field) {
  data::GlobalErrorManager.SetField(field);
  data::GlobalErrorManager.Throw(data::Msg_FieldOutOfRange, "-999999999.99 to 999999999.99");
}

}  // namespace

bool compute_quote_tax_and_total() {
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(Money::load(QUO.SubTotal), tax);
  if (!t) {
    refuse_amount("QUO:Total");
    return false;
  }
  t->tax.store(QUO.Tax);
  t->total.store(QUO.Total);
  return true;
}

bool compute_quote_totals(data::FileManager& lines, int32_t quote_number, int* count) {
  int n = 0;
  std::optional<Money> subtotal = quote_lines_subtotal(lines, quote_number, &n);
  if (count != nullptr) *count = n;
  if (!subtotal) {
    if (lines.file().is_open()) refuse_amount("QUO:SubTotal");
    return false;
  }
  const TaxPercent tax = GLO.snapshot().PREF_Tax;
  std::optional<DocumentTotals> t = totals_of(*subtotal, tax);
  if (!t) {
    refuse_amount("QUO:Total");
    return false;
  }
  t->subtotal.store(QUO.SubTotal);
  t->tax.store(QUO.Tax);
  t->total.store(QUO.Total);
  return true;
}

}  // namespace tarnuvo::sales
