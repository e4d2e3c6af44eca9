// The per-thread record buffers, and compile-time checks of the record layouts.
#include "dictionary/records.h"

#include <cstddef>
#include <type_traits>

namespace tarnuvo {

// Each thread that uses one of these buffers gets its own copy, so one thread's QUO is never the
// record another thread is filling. Each copy ends with its thread.
thread_local Customers_Record CUS;
thread_local Shipping_Address_Record SHIP;
thread_local Directory_Record DIRE;
thread_local Suppliers_Record SUP;
thread_local Project_Reports_Record PROREP;
thread_local Products_Record PRO;
thread_local ALIAS_Products_Record APRO;
thread_local KitDetails_Record KIT;
thread_local Pictures_Record PIC;
thread_local Alias_Pictures_Record A_PIC;
thread_local Units_Record UNI;
thread_local Terms_Record TERM;
thread_local Currency_Record CUR;
thread_local Payment_Methods_Record PME;
thread_local Quotations_Reports_Record QREP;
thread_local SIE_Job_Record SIE_J;
thread_local SIE_JobField_Record SIE_JF;
thread_local Quotes_Record QUO;
thread_local Quote_Details_Record QDET;
thread_local ALIAS_Quote_Details_Record A_QDET;
thread_local Invoices_Record IN;
thread_local Invoices_Detail_Record IND;
thread_local Payments_Record PAY;
thread_local Projects_Record PROJ;
thread_local Steps_Record STEP;

namespace {

// Every record is a plain image that the storage engine copies byte for byte.
template <class... R>
constexpr bool plain_images = ((std::is_trivially_copyable_v<R> &&
                                std::is_standard_layout_v<R>)&&...);
// This stops the build if any record gains something that makes a byte copy invalid, such as a
// virtual function or a user-written copy constructor, whether in the struct itself or in a member
// type.
static_assert(
    plain_images<Customers_Record, Shipping_Address_Record, Directory_Record, Suppliers_Record,
                 Project_Reports_Record, Products_Record, ALIAS_Products_Record, KitDetails_Record,
                 Pictures_Record, Alias_Pictures_Record, Units_Record, Terms_Record,
                 Currency_Record, Payment_Methods_Record, Quotations_Reports_Record, SIE_Job_Record,
                 SIE_JobField_Record, Quotes_Record, Quote_Details_Record,
                 ALIAS_Quote_Details_Record, Invoices_Record, Invoices_Detail_Record,
                 Payments_Record, Projects_Record, Steps_Record>);

// An alias's fields lie exactly where the aliased record's fields lie.
#define TARNUVO_SAME_OFFSET(name, aliased)                                  \
  static_assert(offsetof(Alias, name) == offsetof(Alias::Aliased, aliased), \
                #name " is not where the aliased field is");

namespace alias_products {
using Alias = ALIAS_Products_Record;
// Expands to one assert per alias field, comparing the offset of the alias's own name with that of
// the aliased member it lists. A field reordered in Products_Record without the same change to the
// alias list fails the build here.
TARNUVO_ALIAS_PRODUCTS_FIELDS(TARNUVO_SAME_OFFSET)
}  // namespace alias_products

namespace alias_pictures {
using Alias = Alias_Pictures_Record;
// The same check for each of the three Pictures fields.
TARNUVO_ALIAS_PICTURES_FIELDS(TARNUVO_SAME_OFFSET)
}  // namespace alias_pictures

namespace alias_quote_details {
using Alias = ALIAS_Quote_Details_Record;
// The same check for the 23 fields of Quote_Details.
TARNUVO_ALIAS_QUOTE_DETAILS_FIELDS(TARNUVO_SAME_OFFSET)
}  // namespace alias_quote_details

#undef TARNUVO_SAME_OFFSET

}  // namespace
}  // namespace tarnuvo
