// The process-wide counter through which any window makes the open invoice lists read their
// rows again: incremented (atomically) after an invoice is changed or made from a quotation;
// each invoice list re-reads when the value differs from the one at its last fill.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnuvo::sales {

inline std::atomic<int32_t> Invoice_List_Refresh_Counter{0};

}  // namespace tarnuvo::sales
