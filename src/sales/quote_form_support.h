// What the quotation windows share: calling another part's procedure by name, reading a
// quotation's lines for its totals, and the totals themselves put into the header.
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
// number the dialog writes its lines under) holds it while the dialog runs, then 0.
void run_add_products(std::string_view name, int32_t& current, int32_t number);

// A key of `fm` by its name with or without the file's prefix; -1 when none.
int key_of(const data::FileManager& fm, std::string_view name);

// The subtotal of quotation `quote_number`: every line of it, read through `lines` (a manager of
// the quotation lines or of their alias, opened), summed exactly. `count` (when given) receives
// the number of lines. The manager's buffer and position are put back afterwards. nullopt when
// the sum does not fit decimal(11,2) or the lines cannot be read.
std::optional<Money> quote_lines_subtotal(data::FileManager& lines, int32_t quote_number,
                                          int* count = nullptr);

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

// QUO:Tax and QUO:Total of the thread's QUO buffer from its stored QUO:SubTotal and the tax
// percent of the preferences (read once, as one snapshot). False, nothing stored and message 18,
// when a result does not fit its field.
bool compute_quote_tax_and_total();

// QUO:SubTotal from the lines of quotation `quote_number` (the number the lines are stored
// under), then tax and total. False, nothing stored and message 18, when a result does not fit;
// false without a message when the lines cannot be read.
bool compute_quote_totals(data::FileManager& lines, int32_t quote_number, int* count = nullptr);

}  // namespace tarnuvo::sales
