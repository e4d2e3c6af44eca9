// What the quotation and invoice windows share beyond the window: calling another part's
// procedure by name, a key by its name, and a document header's totals from its subtotal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/data/file_manager.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales {

// Runs the procedure registered under `name` on this thread with the Request_Code set by the
// caller. When none is registered: message 27 naming it, and the answer cancelled. Answers
// Response_Code.
uint8_t call_by_name(std::string_view name);

// Runs the add-product procedure `name` as an insert for document `number`: `current` (the
// number the dialog writes its lines under) holds it while the dialog runs, then 0. Answers the
// dialog's response; when completed, the lines' buffer holds the line written last.
uint8_t run_add_products(std::string_view name, int32_t& current, int32_t number);

// A key of `fm` by its name with or without the file's prefix; -1 when none.
int key_of(const data::FileManager& fm, std::string_view name);

// The money fields of a document header (the thread's QUO or IN buffer) and their names, as
// message 18 names them.
struct HeaderTotals {
  DecimalField<11, 2>* subtotal;
  DecimalField<11, 2>* tax;
  DecimalField<11, 2>* total;
  std::string_view subtotal_name;
  std::string_view total_name;
};

// Tax and total of `header` from its stored subtotal and the tax percent of the preferences (read
// once, as one snapshot). False, nothing stored and message 18, when a result does not fit.
bool compute_header_tax_and_total(const HeaderTotals& header);

// The subtotal `subtotal` (as read from the lines; nullopt when it could not be) stored in
// `header` with its tax and total. False, nothing stored and message 18 when a result does not
// fit; false without a message when the lines could not be read (`lines` is not open).
bool store_header_totals(const HeaderTotals& header, const std::optional<Money>& subtotal,
                         data::FileManager& lines);

}  // namespace tarnuvo::sales
