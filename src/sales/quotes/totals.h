// A quotation's totals: the subtotal of its lines, then tax and total put into the header.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/data/file_manager.h"
#include "sales/document_totals.h"

namespace tarnuvo::sales {

// The subtotal of quotation `quote_number`: every line of it, read through `lines` (a manager of
// the quotation lines or of their alias, opened), summed exactly. `count` (when given) receives
// the number of lines. The manager's buffer and position are put back afterwards. nullopt when
// the sum does not fit decimal(11,2) or the lines cannot be read.
std::optional<Money> quote_lines_subtotal(data::FileManager& lines, int32_t quote_number,
                                          int* count = nullptr);

// QUO:Tax and QUO:Total of the thread's QUO buffer from its stored QUO:SubTotal and the tax
// percent of the preferences (read once, as one snapshot). False, nothing stored and message 18,
// when a result does not fit its field.
bool compute_quote_tax_and_total();

// QUO:SubTotal from the lines of quotation `quote_number` (the number the lines are stored
// under), then tax and total. False, nothing stored and message 18, when a result does not fit;
// false without a message when the lines cannot be read.
bool compute_quote_totals(data::FileManager& lines, int32_t quote_number, int* count = nullptr);

}  // namespace tarnuvo::sales
