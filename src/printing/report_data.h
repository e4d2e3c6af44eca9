// The report data blocks and the PDF names: the header values of the document a list prints,
// and the PDF file it prints to, handed from the list to its print procedure.
//
// The blocks and names are process-wide and serve one hand-off at a time: a list fills them
// under hand_off_lock(), takes a copy (a *HandOff) while it still holds the lock and prints
// from that copy, so two lists printing at once never read each other's values. A print started
// without a list (the report manager, later) reads a copy of what the last completed hand-off
// left, blank after start-up.
//
// Members and bind names follow the documents' header records; a copy into a shorter member
// keeps its leading characters, dates keep their day number.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "dictionary/records.h"
#include "platform/core/expression.h"
#include "platform/core/fields.h"

namespace tarnuvo::printing {

using ReportAmount = DecimalField<11, 2>;

// Each block is one list: X(member, type, from, caption, picture) for a member bound under its
// own name and listed in the report dictionary (in dictionary order), B(member, type, from) for
// one bound but not listed, K(member, type, from) for one kept for the clone but not bound;
// `from` is what fill() copies into the member, read from the document's record. The struct,
// fill(), blank(), bind() and the dictionary entries are generated from it.
#define TARNUVO_QUOTATION_REPORT_DATA(X, B, K)                                                   \
  X(Quote_Number, int32_t, Quote_Number, "", "@P###-###P")                                       \
  X(Name, Str<100>, Name.view(), "Customer's Name", "@S120")                                     \
  X(Contact, Str<100>, Contact.view(), "Customer's contact", "@S120")                            \
  X(Tax_ID, CStr<25>, TAX_ID.view(), "Customer's TAX ID", "@S30")                                \
  X(Address, CStr<512>, Address.raw(), "Customer's address", "@s120")                            \
  X(Note, Str<100>, Note.view(), "Customer's note", "@s120")                                     \
  X(Email, CStr<50>, Email.raw(), "Customer's email", "@s70")                                    \
  X(Phone, CStr<20>, Phone.raw(), "Customer's phone", "@s25")                                    \
  X(SubTotal, ReportAmount, SubTotal, "Quotation's SubTotal", "@N$12.2")                         \
  X(TAX, ReportAmount, Tax, "Quotation's tax", "@N$12.2")                                        \
  X(Total, ReportAmount, Total, "Quotation's Total", "@N$12.2")                                  \
  X(Expires, DateField, Valid_Until, "Quotation's Exp. Date", "@D17")                            \
  X(Date, DateField, Date, "Quotation's date", "@D17")                                           \
  X(Terms, CStr<512>, Term.raw(), "Quotation's Terms", "@S255")                                  \
  X(Shipping_Address, CStr<512>, Shipping_Address.raw(), "Customer's Shipping Address", "@S254") \
  X(Reference, CStr<2048>, Reference.raw(), "", "")                                              \
  X(Currency, CStr<8>, Currency.raw(), "", "@S5")                                                \
  K(Customer_ID, int32_t, Customer_ID)                                                           \
  K(Address2, CStr<75>, Address2.raw())                                                          \
  K(City, CStr<35>, City.raw())                                                                  \
  K(State, CStr<35>, State.raw())                                                                \
  K(ZIP, Str<9>, ZIP.view())                                                                     \
  K(Site, CStr<60>, SITE.raw())                                                                  \
  K(Phone2, CStr<20>, PHONE2.raw())                                                              \
  K(Fax, Str<20>, FAX.view())                                                                    \
  K(Credit, int32_t, Credit)

#define TARNUVO_INVOICE_REPORT_DATA(X, B, K)                          \
  X(InvoiceNumber, int32_t, Invoice_Number, "", "@N10")               \
  X(Name, Str<100>, Name.view(), "", "@s100")                         \
  X(Contact, CStr<100>, Contact.raw(), "", "@s100")                   \
  X(TAX_ID, CStr<25>, TAX_ID.raw(), "", "@S25")                       \
  X(Address, CStr<2048>, Address.raw(), "", "@s255")                  \
  X(Note, Str<100>, NOTE.view(), "", "@S255")                         \
  X(Email, CStr<50>, EMAIL.raw(), "", "@s50")                         \
  X(Site, CStr<60>, SITE.raw(), "", "@S60")                           \
  X(Phone, CStr<20>, PHONE.raw(), "", "@s20")                         \
  X(Phone2, CStr<20>, PHONE2.raw(), "", "@S20")                       \
  X(Fax, Str<20>, FAX.view(), "", "@S20")                             \
  X(SubTotal, ReportAmount, SubTotal, "", "@N$10.2")                  \
  X(TAX, ReportAmount, Tax, "", "@N$10.2")                            \
  X(Total, ReportAmount, Total, "", "@N$10.2")                        \
  X(Shipping_Address, CStr<512>, SHIPPING_ADDRESS.raw(), "", "@s120") \
  X(Date, DateField, Date, "", "@d17")                                \
  X(Terms, CStr<512>, TERM.raw(), "", "@s255")                        \
  X(Reference, CStr<2048>, Reference.raw(), "", "")                   \
  X(Currency, CStr<8>, Currency.raw(), "", "@S5")                     \
  X(Payment_Method, CStr<200>, Payment_Method.raw(), "", "")          \
  X(Amount_In_Words, CStr<255>, Amount_in_Words.raw(), "", "")        \
  K(Customer_ID, int32_t, Customer_ID)                                \
  K(Credit, int32_t, Credit)

#define TARNUVO_PROJECT_REPORT_DATA(X, B, K)                                       \
  X(Project_Number, int32_t, Project_Number, "", "@P###-###P")                     \
  X(StartDate, DateField, StartDate, "", "@D17")                                   \
  X(Deadline, DateField, Deadline, "", "@d17")                                     \
  X(Name, CStr<255>, Name.raw(), "", "@S100")                                      \
  X(Contact, CStr<100>, Contact.raw(), "", "@s100")                                \
  X(Address, CStr<512>, Address.raw(), "", "@s254")                                \
  X(Email, CStr<50>, Email.raw(), "", "@s50")                                      \
  X(Site, CStr<60>, Site.raw(), "", "@s60")                                        \
  X(Phone, CStr<20>, Phone.raw(), "", "@s20")                                      \
  X(Phone2, CStr<20>, Phone2.raw(), "", "@s20")                                    \
  X(Supplier, CStr<100>, Supplier.raw(), "", "@s120")                              \
  X(Number_of_Users, CStr<50>, NumberOfUsers.raw(), "", "@s20")                    \
  X(Demo_Conducted_Required, CStr<2048>, DemoConductedRequired.raw(), "", "@s200") \
  X(Initial_Requirements, CStr<2048>, InitialRequirements.raw(), "", "@s254")      \
  X(Reference, CStr<100>, Reference.raw(), "", "@s200")                            \
  X(Status, CStr<100>, Status.raw(), "", "@s120")                                  \
  X(ProjectTitle, Str<100>, ProjectTitle.view(), "", "@s100")

#define TARNUVO_REPORT_DATA_MEMBER(member, type, ...) type member;
#define TARNUVO_REPORT_DATA_NONE(...)
#define TARNUVO_REPORT_DATA_ONE(...) +1

struct Quotation_Report_Data_Block {
  TARNUVO_QUOTATION_REPORT_DATA(TARNUVO_REPORT_DATA_MEMBER, TARNUVO_REPORT_DATA_MEMBER,
                                TARNUVO_REPORT_DATA_MEMBER)
};

struct Invoice_Report_Data_Block {
  TARNUVO_INVOICE_REPORT_DATA(TARNUVO_REPORT_DATA_MEMBER, TARNUVO_REPORT_DATA_MEMBER,
                              TARNUVO_REPORT_DATA_MEMBER)
};

struct Project_Report_Data_Block {
  TARNUVO_PROJECT_REPORT_DATA(TARNUVO_REPORT_DATA_MEMBER, TARNUVO_REPORT_DATA_MEMBER,
                              TARNUVO_REPORT_DATA_MEMBER)
};

// --- The process-wide blocks and names (guarded by hand_off_lock()) --------------------------
extern Quotation_Report_Data_Block Quotation_Report_Data;
extern Invoice_Report_Data_Block Invoice_Report_Data;
extern Project_Report_Data_Block Project_Report_Data;
extern CStr<255> Quotation_PDF_Name;
extern CStr<255> Invoice_PDF_Name;
extern CStr<255> Project_PDF_Name;

// The lock of one hand-off: the blocks, the PDF names and the report engine's globals.
std::mutex& hand_off_lock();

// Start-up: str members spaces, all others zero or empty; the PDF names empty.
void Construct_Report_Globals();

// --- Filling ---------------------------------------------------------------------------------
void fill(Quotation_Report_Data_Block& b, const Quotes_Record& q);
void fill(Invoice_Report_Data_Block& b, const Invoices_Record& in);
void fill(Project_Report_Data_Block& b, const Projects_Record& p);
void blank(Quotation_Report_Data_Block& b);
void blank(Invoice_Report_Data_Block& b);
void blank(Project_Report_Data_Block& b);

// --- Binding ---------------------------------------------------------------------------------
// Binds the bound members of `b` under their bind names; `b` must outlive the bindings.
void bind(Bindings& bindings, Quotation_Report_Data_Block& b);
void bind(Bindings& bindings, Invoice_Report_Data_Block& b);
void bind(Bindings& bindings, Project_Report_Data_Block& b);

// One row of the report dictionary: caption, bind name, picture.
struct DictionaryEntry {
  const char* caption;
  const char* name;
  const char* picture;
};
// The listed members of each block, in dictionary order.
extern const DictionaryEntry kQuotationDataEntries[0 TARNUVO_QUOTATION_REPORT_DATA(
    TARNUVO_REPORT_DATA_ONE, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)];
extern const DictionaryEntry kInvoiceDataEntries[0 TARNUVO_INVOICE_REPORT_DATA(
    TARNUVO_REPORT_DATA_ONE, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)];
extern const DictionaryEntry kProjectDataEntries[0 TARNUVO_PROJECT_REPORT_DATA(
    TARNUVO_REPORT_DATA_ONE, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)];

}  // namespace tarnuvo::printing
