// The payments so far of an invoice: the exact sum of the amounts of its payments.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/data/file_manager.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales {

// Every payment of invoice `invoice`, read through `payments` (a manager of the Payments file,
// opened) in the order of its invoice key, with PAY:AMOUNT added up exactly and rounded once to
// 2 decimals. `count` (when given) receives the number of payments. The manager's buffer and
// reading position are put back afterwards. nullopt when the sum does not fit decimal(11,2) or
// the payments cannot be read.
std::optional<Money> payments_so_far(data::FileManager& payments, int32_t invoice,
                                     int* count = nullptr);

}  // namespace tarnuvo::sales
