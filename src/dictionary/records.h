// The record layouts of the data files, and each thread's record buffers.
//
// Every label lists its fields once, in order, in an X-macro list X(name, type): the list makes
// the record struct below and the field table of the label's FileDef (dictionary.cpp), so the
// two cannot disagree. The struct is the record image itself: packed, fields one after another
// with no gap, little-endian, so `sizeof` is the record size of the file.
//
// An alias lists X(its own name, the aliased record's member) and takes every type from the
// aliased record, so its layout is the aliased file's by construction (records.cpp checks each
// offset as well).
//
// Each thread has its own buffer per label, named by the label's prefix: code writes
// `QUO.Quote_Number`, `APRO.Item`, `SIE_J.SYSID`. A buffer starts zeroed; the file managers
// clear it properly when they prime a new record.
#pragma once

#include <cstdint>

#include "platform/core/fields.h"

// The type is taken as __VA_ARGS__ because a type such as DecimalField<11, 2> contains a comma
// that the preprocessor would otherwise split into two arguments.
#define TARNUVO_RECORD_MEMBER(name, ...) __VA_ARGS__ name;
// Works only inside a struct that declares a member type named Aliased. Each member gets exactly
// the aliased member's type, so the widths cannot drift apart.
#define TARNUVO_ALIAS_MEMBER(name, aliased) decltype(Aliased::aliased) name;

namespace tarnuvo {

#pragma pack(push, 1)

// Customers (CUS), physical name "Customers".
#define TARNUVO_CUSTOMERS_FIELDS(X) \
  X(Name, CStr<255>)                \
  X(Contact, CStr<100>)             \
  X(JobTitle, CStr<100>)            \
  X(ID, int32_t)                    \
  X(TAX_ID, CStr<25>)               \
  X(Address, CStr<2048>)            \
  X(Address2, CStr<75>)             \
  X(City, CStr<35>)                 \
  X(State, CStr<35>)                \
  X(Note, Str<100>)                 \
  X(ZIP, Str<9>)                    \
  X(Email, CStr<255>)               \
  X(SecondaryEmail, CStr<255>)      \
  X(AltEmail, CStr<255>)            \
  X(Site, CStr<255>)                \
  X(Phone, CStr<100>)               \
  X(Phone2, CStr<100>)              \
  X(Mobile, CStr<100>)              \
  X(OtherPhone, CStr<100>)          \
  X(AssistantsPhone, CStr<100>)     \
  X(Fax, Str<100>)                  \
  X(Discount, DecimalField<5, 0>)   \
  X(Credit, int32_t)
// One member per list entry, in list order. Under pack(1) no padding lies between them, so the
// member offsets are the field offsets in the file.
struct Customers_Record {
  TARNUVO_CUSTOMERS_FIELDS(TARNUVO_RECORD_MEMBER)
};
// The asserted size is the record length of the file. The twenty text fields give 4402 bytes and
// the two int32 give 8, which leaves 3 for the decimal(5,0) Discount. Adding or resizing a field
// stops the build here until the figure is changed.
static_assert(sizeof(Customers_Record) == 4413);
extern thread_local Customers_Record CUS;

// Shipping_Address (SHIP), physical name "Shipping Address".
#define TARNUVO_SHIPPING_ADDRESS_FIELDS(X) \
  X(ADDRESS, CStr<512>)                    \
  X(ID, int32_t)
// 516 bytes: the 512-byte address followed by the 4-byte ID.
struct Shipping_Address_Record {
  TARNUVO_SHIPPING_ADDRESS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Shipping_Address_Record) == 516);
extern thread_local Shipping_Address_Record SHIP;

// Directory (DIRE), physical name "Directory".
#define TARNUVO_DIRECTORY_FIELDS(X) \
  X(ID, int32_t)                    \
  X(CONTACT, CStr<100>)             \
  X(JOBTITLE, CStr<100>)            \
  X(EMAIL, CStr<255>)               \
  X(SECONDARYEMAIL, CStr<255>)      \
  X(PHONE, CStr<100>)               \
  X(PHONE2, CStr<100>)              \
  X(MOBILE, CStr<100>)              \
  X(ASSISTANTSPHONE, CStr<100>)
// ID comes first here, while Customers places it after the name, contact and job title.
struct Directory_Record {
  TARNUVO_DIRECTORY_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Directory_Record) == 1114);
extern thread_local Directory_Record DIRE;

// Suppliers (SUP), physical name "Suppliers".
#define TARNUVO_SUPPLIERS_FIELDS(X) \
  X(Name, CStr<255>)                \
  X(Contact, CStr<100>)             \
  X(JOBTITLE, CStr<100>)            \
  X(ID, int32_t)                    \
  X(TAX_ID, CStr<25>)               \
  X(Address, CStr<512>)             \
  X(ADDRESS2, CStr<75>)             \
  X(CITY, CStr<35>)                 \
  X(STATE, CStr<35>)                \
  X(Note, Str<100>)                 \
  X(ZIP, Str<9>)                    \
  X(Email, CStr<255>)               \
  X(SecondaryEmail, CStr<255>)      \
  X(AltEmail, CStr<255>)            \
  X(Site, CStr<255>)                \
  X(Phone, CStr<20>)                \
  X(Phone2, CStr<20>)               \
  X(Mobile, CStr<100>)              \
  X(OtherPhone, CStr<100>)          \
  X(AssistantsPhone, CStr<100>)     \
  X(Fax, Str<100>)                  \
  X(Discount, DecimalField<5, 0>)   \
  X(Credit, int32_t)                \
  X(REPORT, CStr<255>)
// Phone and Phone2 are 20 bytes here against 100 in Customers, and Address is 512 against 2048.
// Fields of the same name are therefore not interchangeable byte for byte.
struct Suppliers_Record {
  TARNUVO_SUPPLIERS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Suppliers_Record) == 2972);
// Like every buffer here it is thread_local: code reaches the current thread's record simply as
// SUP.
extern thread_local Suppliers_Record SUP;

// Project_Reports (PROREP), physical name "Project Reports".
#define TARNUVO_PROJECT_REPORTS_FIELDS(X) \
  X(ID, int32_t)                          \
  X(REPORT, CStr<255>)                    \
  X(DESCRIPTION, CStr<255>)
struct Project_Reports_Record {
  TARNUVO_PROJECT_REPORTS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Project_Reports_Record) == 514);
extern thread_local Project_Reports_Record PROREP;

// Products (PRO), physical name "Products".
#define TARNUVO_PRODUCTS_FIELDS(X)       \
  X(Product_ID, int32_t)                 \
  X(Product_Code, CStr<51>)              \
  X(Supplier, Str<100>)                  \
  X(Purchase_Price, DecimalField<11, 2>) \
  X(Item, CStr<170>)                     \
  X(UNIT, CStr<35>)                      \
  X(Description, CStr<512>)              \
  X(UnitPrice, DecimalField<11, 2>)      \
  X(Special, uint8_t)                    \
  X(SpecialPrice, DecimalField<11, 2>)   \
  X(SpecialPriceValidUntil, DateField)   \
  X(IsKit, uint8_t)                      \
  X(HidePrice, uint8_t)                  \
  X(HideQnty, uint8_t)                   \
  X(ETA, CStr<120>)                      \
  X(Profit, DecimalField<7, 2>)
// The member is spelled UNIT, while the alias names the same field Unit. Code must use the
// spelling of the buffer it writes to.
struct Products_Record {
  TARNUVO_PRODUCTS_FIELDS(TARNUVO_RECORD_MEMBER)
};
// 1022 bytes: the current Products layout. The three decimal(11,2) fields take 6 bytes each and
// Profit takes 4.
static_assert(sizeof(Products_Record) == 1022);
extern thread_local Products_Record PRO;

// ALIAS_Products (APRO): alias of Products; its own names, the types of Products_Record.
#define TARNUVO_ALIAS_PRODUCTS_FIELDS(X)            \
  X(Product_ID, Product_ID)                         \
  X(Product_Code, Product_Code)                     \
  X(Supplier, Supplier)                             \
  X(Purchase_Price, Purchase_Price)                 \
  X(Item, Item)                                     \
  X(Unit, UNIT)                                     \
  X(Description, Description)                       \
  X(UnitPrice, UnitPrice)                           \
  X(Special, Special)                               \
  X(SpecialPrice, SpecialPrice)                     \
  X(SpecialPriceValidUntil, SpecialPriceValidUntil) \
  X(IsKit, IsKit)                                   \
  X(HIDEPRICE, HidePrice)                           \
  X(HIDEQNTY, HideQnty)                             \
  X(ETA, ETA)                                       \
  X(PROFIT, Profit)
// The member types are not written here; each comes from the Products_Record member named second
// in its entry. Only a missing or extra entry can change the layout, and records.cpp checks each
// offset.
struct ALIAS_Products_Record {
  using Aliased = Products_Record;
  TARNUVO_ALIAS_PRODUCTS_FIELDS(TARNUVO_ALIAS_MEMBER)
};
// Equal to sizeof(Products_Record) because both describe one physical file; APRO and PRO can hold
// two different records of it at once.
static_assert(sizeof(ALIAS_Products_Record) == 1022);
extern thread_local ALIAS_Products_Record APRO;

// KitDetails (KIT), physical name "Kit Details".
#define TARNUVO_KITDETAILS_FIELDS(X)     \
  X(PRODUCT_ID, int32_t)                 \
  X(PRODUCT_CODE, CStr<51>)              \
  X(SUPPLIER, Str<100>)                  \
  X(PURCHASE_PRICE, DecimalField<11, 2>) \
  X(Kit_Product_Code, CStr<51>)          \
  X(ITEM, CStr<170>)                     \
  X(UNIT, CStr<35>)                      \
  X(QNTY, int32_t)                       \
  X(DESCRIPTION, CStr<512>)              \
  X(UNITPRICE, DecimalField<11, 2>)      \
  X(SPECIAL, uint8_t)                    \
  X(SPECIALPRICE, DecimalField<11, 2>)   \
  X(SPECIALPRICEVALIDUNTIL, DateField)   \
  X(SUBTOTAL, DecimalField<11, 2>)       \
  X(ISKIT, uint8_t)                      \
  X(ETA, CStr<120>)                      \
  X(PROFIT, DecimalField<7, 2>)
// Adds Kit_Product_Code, QNTY and SUBTOTAL to the product columns, and lacks the HidePrice and
// HideQnty flags.
struct KitDetails_Record {
  TARNUVO_KITDETAILS_FIELDS(TARNUVO_RECORD_MEMBER)
};
// 1081 bytes. The fourth layout in layouts.cpp, with a 14431-byte DESCRIPTION, comes to 1081 − 512
// + 14431 = 15000.
static_assert(sizeof(KitDetails_Record) == 1081);
extern thread_local KitDetails_Record KIT;

// Pictures (PIC), physical name "Product Pictures".
#define TARNUVO_PICTURES_FIELDS(X) \
  X(Product_ID, int32_t)           \
  X(Picture_ID, int32_t)           \
  X(PATH, CStr<512>)
// Product_ID ties each picture to a Products record; PATH holds up to 512 bytes of text, not the
// image itself.
struct Pictures_Record {
  TARNUVO_PICTURES_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Pictures_Record) == 520);
extern thread_local Pictures_Record PIC;

// Alias_Pictures (A_PIC): alias of Pictures; its own names, the types of Pictures_Record.
#define TARNUVO_ALIAS_PICTURES_FIELDS(X) \
  X(Product_ID, Product_ID)              \
  X(Picture_ID, Picture_ID)              \
  X(PATH, PATH)
// Its names all equal the aliased ones, so every entry simply repeats the member name.
struct Alias_Pictures_Record {
  using Aliased = Pictures_Record;
  TARNUVO_ALIAS_PICTURES_FIELDS(TARNUVO_ALIAS_MEMBER)
};
static_assert(sizeof(Alias_Pictures_Record) == 520);
extern thread_local Alias_Pictures_Record A_PIC;

// Units (UNI), physical name "Units".
#define TARNUVO_UNITS_FIELDS(X) X(Unit, CStr<35>)
// A single 35-byte text field, the same width as the UNIT columns of Products and KitDetails.
struct Units_Record {
  TARNUVO_UNITS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Units_Record) == 35);
extern thread_local Units_Record UNI;

// Terms (TERM), physical name "Terms".
#define TARNUVO_TERMS_FIELDS(X) X(Term, CStr<512>)
// A single 512-byte text, as wide as the TERM field of Invoices and the Term field of Quotes.
struct Terms_Record {
  TARNUVO_TERMS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Terms_Record) == 512);
extern thread_local Terms_Record TERM;

// Currency (CUR), physical name "Currency".
#define TARNUVO_CURRENCY_FIELDS(X) X(Currency, CStr<8>)
// 8 bytes, matching the Currency fields of Quotes, Invoices and the detail lines.
struct Currency_Record {
  TARNUVO_CURRENCY_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Currency_Record) == 8);
extern thread_local Currency_Record CUR;

// Payment_Methods (PME), physical name "Payment Methods".
#define TARNUVO_PAYMENT_METHODS_FIELDS(X) X(METHOD, CStr<70>)
// 70 bytes, the width of METHOD in Payments. Invoices' Payment_Method is 200 bytes.
struct Payment_Methods_Record {
  TARNUVO_PAYMENT_METHODS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Payment_Methods_Record) == 70);
extern thread_local Payment_Methods_Record PME;

// Quotations_Reports (QREP), physical name "Quotations Reports".
#define TARNUVO_QUOTATIONS_REPORTS_FIELDS(X) \
  X(ID, int32_t)                             \
  X(REPORT, CStr<255>)                       \
  X(DESCRIPTION, CStr<255>)
struct Quotations_Reports_Record {
  TARNUVO_QUOTATIONS_REPORTS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Quotations_Reports_Record) == 514);
extern thread_local Quotations_Reports_Record QREP;

// SIE::Job (SIE_J), physical name "SIE_Job".
#define TARNUVO_SIE_JOB_FIELDS(X) \
  X(SYSID, int32_t)               \
  X(TASK, Str<1>)                 \
  X(PROCEDURENAME, Str<50>)       \
  X(JOBNAME, Str<100>)            \
  X(FILENAME, Str<255>)           \
  X(Format, uint8_t)              \
  X(HASHEADER, uint8_t)           \
  X(OVERWRITETARGET, uint8_t)     \
  X(CREATEDDATE, int32_t)         \
  X(CREATEDTIME, int32_t)         \
  X(LASTUSEDDATE, int32_t)        \
  X(LASTUSEDTIME, int32_t)        \
  X(USEDCOUNT, int32_t)
// The created and last-used dates and times are plain int32 values, not DateField, and JOBNAME and
// FILENAME are Str fields. The asserted 433 is the sum of 4 + 1 + 50 + 100 + 255, three flag bytes
// and five int32.
struct SIE_Job_Record {
  TARNUVO_SIE_JOB_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(SIE_Job_Record) == 433);
extern thread_local SIE_Job_Record SIE_J;

// SIE::JobField (SIE_JF), physical name "SIE_JobF".
#define TARNUVO_SIE_JOBFIELD_FIELDS(X) \
  X(SYSID, int32_t)                    \
  X(JOBSYSID, int32_t)                 \
  X(FIELDNAME, Str<50>)                \
  X(USERFIELDNAME, Str<50>)            \
  X(SOURCEFIELDNAME, Str<50>)          \
  X(PICTURE, Str<30>)
// JOBSYSID holds the SYSID of the SIE::Job record that the field belongs to.
struct SIE_JobField_Record {
  TARNUVO_SIE_JOBFIELD_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(SIE_JobField_Record) == 188);
extern thread_local SIE_JobField_Record SIE_JF;

// Quotes (QUO), physical name "Quotes".
#define TARNUVO_QUOTES_FIELDS(X)   \
  X(Quote_Number, int32_t)         \
  X(Invoice_Number, int32_t)       \
  X(PROJECT_NUMBER, int32_t)       \
  X(Date, DateField)               \
  X(Valid_Until, DateField)        \
  X(Name, Str<100>)                \
  X(Contact, CStr<100>)            \
  X(Customer_ID, int32_t)          \
  X(TAX_ID, CStr<25>)              \
  X(Address, CStr<2048>)           \
  X(Address2, CStr<75>)            \
  X(City, CStr<35>)                \
  X(State, CStr<35>)               \
  X(Note, Str<100>)                \
  X(ZIP, Str<9>)                   \
  X(Email, CStr<50>)               \
  X(SITE, CStr<60>)                \
  X(Phone, CStr<20>)               \
  X(PHONE2, CStr<20>)              \
  X(FAX, Str<20>)                  \
  X(Credit, int32_t)               \
  X(SubTotal, DecimalField<11, 2>) \
  X(Discount, DecimalField<5, 0>)  \
  X(Tax, DecimalField<11, 2>)      \
  X(Total, DecimalField<11, 2>)    \
  X(Term, CStr<512>)               \
  X(Shipping_Address, CStr<512>)   \
  X(Currency, CStr<8>)             \
  X(Reference, CStr<2048>)
// Narrower than Invoices in several fields: Name is a 100-byte Str, Email is 50, and Phone, Phone2
// and FAX are 20 bytes each. Currency also comes before Reference here but after it in Invoices,
// so the two images differ in layout.
struct Quotes_Record {
  TARNUVO_QUOTES_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Quotes_Record) == 5826);
extern thread_local Quotes_Record QUO;

// Quote_Details (QDET), physical name "Quote Details".
#define TARNUVO_QUOTE_DETAILS_FIELDS(X)   \
  X(Quote_Number, int32_t)                \
  X(Quote_Detail_Transaction_ID, int32_t) \
  X(Product_ID, int32_t)                  \
  X(Product_Code, CStr<51>)               \
  X(SUPPLIER, Str<100>)                   \
  X(PURCHASE_PRICE, DecimalField<11, 2>)  \
  X(Kit_Product_Code, CStr<51>)           \
  X(Item, CStr<170>)                      \
  X(Unit, CStr<35>)                       \
  X(Qnty, int32_t)                        \
  X(Description, CStr<512>)               \
  X(Note, CStr<512>)                      \
  X(UnitPrice, DecimalField<11, 2>)       \
  X(SPECIAL, uint8_t)                     \
  X(SPECIALPRICE, DecimalField<11, 2>)    \
  X(SPECIALPRICEVALIDUNTIL, DateField)    \
  X(SubTotal, DecimalField<11, 2>)        \
  X(Currency, CStr<8>)                    \
  X(Hide_Price, uint8_t)                  \
  X(IsKit, uint8_t)                       \
  X(HideQnty, uint8_t)                    \
  X(ETA, CStr<120>)                       \
  X(PROFIT, DecimalField<7, 2>)
// Same types in the same order as Invoices_Detail, which is why both are 1611 bytes and
// layouts.cpp builds both from the one lines() list.
struct Quote_Details_Record {
  TARNUVO_QUOTE_DETAILS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Quote_Details_Record) == 1611);
extern thread_local Quote_Details_Record QDET;

// ALIAS_Quote_Details (A_QDET): alias of Quote_Details; its own names, the types of
// Quote_Details_Record.
#define TARNUVO_ALIAS_QUOTE_DETAILS_FIELDS(X)                 \
  X(Quote_Number, Quote_Number)                               \
  X(Quote_Detail_Transaction_ID, Quote_Detail_Transaction_ID) \
  X(PRODUCT_ID, Product_ID)                                   \
  X(PRODUCT_CODE, Product_Code)                               \
  X(SUPPLIER, SUPPLIER)                                       \
  X(PURCHASE_PRICE, PURCHASE_PRICE)                           \
  X(KIT_PRODUCT_CODE, Kit_Product_Code)                       \
  X(ITEM, Item)                                               \
  X(UNIT, Unit)                                               \
  X(QNTY, Qnty)                                               \
  X(DESCRIPTION, Description)                                 \
  X(NOTE, Note)                                               \
  X(UNITPRICE, UnitPrice)                                     \
  X(SPECIAL, SPECIAL)                                         \
  X(SPECIALPRICE, SPECIALPRICE)                               \
  X(SPECIALPRICEVALIDUNTIL, SPECIALPRICEVALIDUNTIL)           \
  X(SUBTOTAL, SubTotal)                                       \
  X(CURRENCY, Currency)                                       \
  X(HIDE_PRICE, Hide_Price)                                   \
  X(ISKIT, IsKit)                                             \
  X(HIDEQNTY, HideQnty)                                       \
  X(ETA, ETA)                                                 \
  X(PROFIT, PROFIT)
// Several names differ in case from Quote_Details_Record (PRODUCT_ID for Product_ID, SUBTOTAL for
// SubTotal). Each entry pairs the alias's spelling with the aliased spelling.
struct ALIAS_Quote_Details_Record {
  using Aliased = Quote_Details_Record;
  TARNUVO_ALIAS_QUOTE_DETAILS_FIELDS(TARNUVO_ALIAS_MEMBER)
};
static_assert(sizeof(ALIAS_Quote_Details_Record) == 1611);
extern thread_local ALIAS_Quote_Details_Record A_QDET;

// Invoices (IN), physical name "Invoices".
#define TARNUVO_INVOICES_FIELDS(X) \
  X(Invoice_Number, int32_t)       \
  X(QUOTE_NUMBER, int32_t)         \
  X(PROJECT_NUMBER, int32_t)       \
  X(Date, DateField)               \
  X(VALID_UNTIL, DateField)        \
  X(Name, CStr<255>)               \
  X(Contact, CStr<100>)            \
  X(Customer_ID, int32_t)          \
  X(TAX_ID, CStr<25>)              \
  X(Address, CStr<2048>)           \
  X(ADDRESS2, CStr<75>)            \
  X(CITY, CStr<35>)                \
  X(STATE, CStr<35>)               \
  X(NOTE, Str<100>)                \
  X(ZIP, Str<9>)                   \
  X(EMAIL, CStr<255>)              \
  X(SITE, CStr<255>)               \
  X(PHONE, CStr<100>)              \
  X(PHONE2, CStr<100>)             \
  X(FAX, Str<100>)                 \
  X(Credit, int32_t)               \
  X(SubTotal, DecimalField<11, 2>) \
  X(Discount, DecimalField<5, 0>)  \
  X(Tax, DecimalField<11, 2>)      \
  X(Total, DecimalField<11, 2>)    \
  X(TERM, CStr<512>)               \
  X(SHIPPING_ADDRESS, CStr<512>)   \
  X(Reference, CStr<2048>)         \
  X(Currency, CStr<8>)             \
  X(Payment_Method, CStr<200>)     \
  X(Amount_in_Words, CStr<255>)
// Payment_Method and Amount_in_Words lie last. Their absence from the first Invoices layout
// therefore shortens the record by 455 bytes and leaves every other offset unchanged.
struct Invoices_Record {
  TARNUVO_INVOICES_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Invoices_Record) == 7076);
// The current thread's Invoices record; its 7076 bytes equal the current layout's record size.
extern thread_local Invoices_Record IN;

// Invoices_Detail (IND), physical name "Invoices Details".
#define TARNUVO_INVOICES_DETAIL_FIELDS(X)   \
  X(Invoice_Number, int32_t)                \
  X(Invoice_Detail_Transaction_ID, int32_t) \
  X(PRODUCT_ID, int32_t)                    \
  X(Product_Code, CStr<51>)                 \
  X(Supplier, Str<100>)                     \
  X(Purchase_Price, DecimalField<11, 2>)    \
  X(KIT_PRODUCT_CODE, CStr<51>)             \
  X(Item, CStr<170>)                        \
  X(Unit, CStr<35>)                         \
  X(Qnty, int32_t)                          \
  X(Description, CStr<512>)                 \
  X(NOTE, CStr<512>)                        \
  X(UnitPrice, DecimalField<11, 2>)         \
  X(SPECIAL, uint8_t)                       \
  X(SPECIALPRICE, DecimalField<11, 2>)      \
  X(SPECIALPRICEVALIDUNTIL, DateField)      \
  X(SubTotal, DecimalField<11, 2>)          \
  X(CURRENCY, CStr<8>)                      \
  X(HIDE_PRICE, uint8_t)                    \
  X(ISKIT, uint8_t)                         \
  X(HIDEQNTY, uint8_t)                      \
  X(ETA, CStr<120>)                         \
  X(PROFIT, DecimalField<7, 2>)
// Only the names of the document number and line number differ from Quote_Details. The widened
// layout 3 in layouts.cpp enlarges DESCRIPTION and NOTE together.
struct Invoices_Detail_Record {
  TARNUVO_INVOICES_DETAIL_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Invoices_Detail_Record) == 1611);
extern thread_local Invoices_Detail_Record IND;

// Payments (PAY), physical name "Payments".
#define TARNUVO_PAYMENTS_FIELDS(X) \
  X(Payment_ID, int32_t)           \
  X(Invoice_Number, int32_t)       \
  X(AMOUNT, DecimalField<11, 2>)   \
  X(METHOD, CStr<70>)              \
  X(DATE, DateField)               \
  X(REFERENCE, CStr<70>)
// The asserted 158 leaves 6 bytes for AMOUNT after the two int32, the 4-byte date and the two
// 70-byte texts.
struct Payments_Record {
  TARNUVO_PAYMENTS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Payments_Record) == 158);
extern thread_local Payments_Record PAY;

// Projects (PROJ), physical name "Projects".
#define TARNUVO_PROJECTS_FIELDS(X)     \
  X(Project_Number, int32_t)           \
  X(StartDate, DateField)              \
  X(Deadline, DateField)               \
  X(ProjectTitle, Str<100>)            \
  X(ID, int32_t)                       \
  X(Name, CStr<255>)                   \
  X(Contact, CStr<100>)                \
  X(Address, CStr<512>)                \
  X(Email, CStr<50>)                   \
  X(Site, CStr<60>)                    \
  X(Phone, CStr<20>)                   \
  X(Phone2, CStr<20>)                  \
  X(Supplier, CStr<100>)               \
  X(Supplier_ID, int32_t)              \
  X(REPORT, CStr<255>)                 \
  X(NumberOfUsers, CStr<50>)           \
  X(DemoConductedRequired, CStr<2048>) \
  X(InitialRequirements, CStr<2048>)   \
  X(Reference, CStr<100>)              \
  X(Status, CStr<100>)
// Most of the 5838 bytes go to the two 2048-byte texts. Supplier_ID stores a supplier's ID next to
// its 100-byte name.
struct Projects_Record {
  TARNUVO_PROJECTS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Projects_Record) == 5838);
extern thread_local Projects_Record PROJ;

// Steps (STEP), physical name "Steps".
#define TARNUVO_STEPS_FIELDS(X) \
  X(Project_Number, int32_t)    \
  X(Step_ID, int32_t)           \
  X(Date, DateField)            \
  X(ContactType, CStr<170>)     \
  X(PerformedBy, CStr<170>)     \
  X(Forecast, CStr<200>)        \
  X(Observations, CStr<14448>)
// The three 4-byte fields and the three short texts take 552 bytes, so Observations at 14448 fills
// the record to exactly 15000.
struct Steps_Record {
  TARNUVO_STEPS_FIELDS(TARNUVO_RECORD_MEMBER)
};
static_assert(sizeof(Steps_Record) == 15000);
extern thread_local Steps_Record STEP;
#pragma pack(pop)

}  // namespace tarnuvo
