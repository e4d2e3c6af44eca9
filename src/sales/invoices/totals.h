// The rules of the invoice form that need no window: the invoice's subtotal from its lines, its
// tax and total, and the general discount line's item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/data/file_manager.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales {

// The subtotal of invoice `number`: every line of it, read through `lines` (the invoice lines'
// manager, opened), summed exactly. `count` (when given) receives the number of lines. The
// manager's buffer and position are put back afterwards. nullopt when the sum does not fit
// decimal(11,2) or the lines cannot be read.
std::optional<Money> invoice_lines_subtotal(data::FileManager& lines, int32_t number,
                                            int* count = nullptr);

// IN:Tax and IN:Total of the thread's IN buffer from its stored IN:SubTotal and the tax percent of
// the preferences (one snapshot). False, nothing stored and message 18, when a result does not
// fit its field.
bool compute_invoice_tax_and_total();

// IN:SubTotal from the lines of invoice `number`, then tax and total. False, nothing stored and
// message 18, when a result does not fit; false without a message when the lines cannot be read.
bool compute_invoice_totals(data::FileManager& lines, int32_t number, int* count = nullptr);

// "General discount on Invoice # " & the number as plain digits.
std::string general_invoice_discount_item(int32_t invoice_number);

}  // namespace tarnuvo::sales
