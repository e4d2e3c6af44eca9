// The values of the add-product dialog and the number of the quotation it adds to.
//
// They belong to the thread that runs the quotation form (thread_local): quotation forms open
// on several threads at once each add to their own quotation. Update_Quotes sets
// Current_Quote_Number to QUO:Quote_Number just before calling Add_Product_to_Quote_Detail and
// back to 0 after it; every line the dialog writes takes it as its QDET:Quote_Number.
#pragma once

#include <cstdint>

#include "platform/core/fields.h"

namespace tarnuvo::sales {

extern thread_local int32_t Current_Quote_Number;

// GLO:PRODUCT_CODE, GLO:ITEM, GLO:DESCRIPTION, GLO:QNTY of this thread: the code typed or taken
// from the product lookup, the item and description shown for information, and the quantity
// (1 when the dialog opens and after each product taken from the lookup).
extern thread_local CStr<51> GLO_PRODUCT_CODE;
extern thread_local CStr<170> GLO_ITEM;
extern thread_local CStr<512> GLO_DESCRIPTION;
extern thread_local int32_t GLO_QNTY;

}  // namespace tarnuvo::sales
