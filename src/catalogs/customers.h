// The customers window procedures:
//   Customers                the customer list with a fuzzy search, the contacts of the
//                            highlighted customer with their card, mail and clipboard buttons;
//                            the catalog window of the frame and the customer lookup (request
//                            select: on completed the chosen customer is in the thread's CUS
//                            buffer, on cancelled the buffer is as it was at the call);
//   UpdateCustomers          the customer form, with the customer's shipping addresses and
//                            contacts on two more tabs;
//   Update_Shipping_Address  one shipping address (a button copies the customer's address);
//   Update_Directory         one contact of the customer.
// Each takes its request from Request_Code and leaves its answer in Response_Code.
#pragma once

namespace tarnuvo::catalogs {

void Customers();
void UpdateCustomers();
void Update_Shipping_Address();
void Update_Directory();

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_customer_procedures();

}  // namespace tarnuvo::catalogs
