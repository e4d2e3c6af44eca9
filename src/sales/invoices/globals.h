// The values of the invoice add-product dialog and the number of the invoice it adds to.
//
// They belong to the thread that runs the invoice form (thread_local): invoice forms open on
// several threads at once each add to their own invoice. Update_Invoices sets
// Current_Invoice_Number to IN:Invoice_Number just before calling Add_Product_to_Invoice_Detail
// and back to 0 after it; every line the dialog writes takes it as its IND:Invoice_Number.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/fields.h"

namespace tarnuvo::sales {

extern thread_local int32_t Current_Invoice_Number;

// GLO:IN:PRODUCT_CODE, GLO:IN:ITEM, GLO:IN:DESCRIPTION, GLO:IN:QNTY of this thread: the code
// typed or taken from the product lookup, the item and description shown for information, and
// the quantity (1 when the dialog opens and after each product taken from the lookup).
extern thread_local CStr<51> GLO_IN_PRODUCT_CODE;
extern thread_local CStr<170> GLO_IN_ITEM;
extern thread_local CStr<512> GLO_IN_DESCRIPTION;
extern thread_local int32_t GLO_IN_QNTY;

// The process-wide counter through which any window makes the open invoice lists read their
// rows again: incremented (atomically) after an invoice is changed or made from a quotation;
// each invoice list re-reads when the value differs from the one at its last fill.
inline std::atomic<int32_t> Invoice_List_Refresh_Counter{0};

}  // namespace tarnuvo::sales
