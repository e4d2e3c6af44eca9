// The payments of an invoice: the list Payments and the form Update_Payments.
#pragma once

namespace tarnuvo::sales {

// The payments of the invoice in the thread's IN buffer (the caller has it selected), with the
// invoice's total and the exact sum of its payments so far. Runs on its caller's thread. When the
// buffer holds no stored invoice it says so and answers cancelled without opening.
void Payments();
// The form of one payment, on its caller's thread: the request in Request_Code (insert, change,
// delete, view; a new payment belongs to the invoice whose number the caller put in
// PAY:Invoice_Number), the answer in Response_Code.
void Update_Payments();

}  // namespace tarnuvo::sales
