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

// Each block is one list: X(member, type, caption, picture) for a member bound under its own
// name and listed in the report dictionary (in dictionary order), B(member, type) for one bound
// but not listed, K(member, type) for one kept for the clone but not bound. The struct, bind()
// and the dictionary entries are generated from it.
#define TARNUVO_QUOTATION_REPORT_DATA(X, B, K)                                \
  X(Quote_Number, int32_t, "", "@P###-###P")                                  \
  X(Name, Str<100>, "Customer's Name", "@S120")                               \
  X(Contact, Str<100>, "Customer's contact", "@S120")                         \
  X(Tax_ID, CStr<25>, "Customer's TAX ID", "@S30")                            \
  X(Address, CStr<512>, "Customer's address", "@s120")                        \
  X(Note, Str<100>, "Customer's note", "@s120")                               \
  X(Email, CStr<50>, "Customer's email", "@s70")                              \
  X(Phone, CStr<20>, "Customer's phone", "@s25")                              \
  X(SubTotal, ReportAmount, "Quotation's SubTotal", "@N$12.2")                \
  X(TAX, ReportAmount, "Quotation's tax", "@N$12.2")                          \
  X(Total, ReportAmount, "Quotation's Total", "@N$12.2")                      \
  X(Expires, DateField, "Quotation's Exp. Date", "@D17")                      \
  X(Date, DateField, "Quotation's date", "@D17")                              \
  X(Terms, CStr<512>, "Quotation's Terms", "@S255")                           \
  X(Shipping_Address, CStr<512>, "Customer's Shipping Address", "@S254")      \
  X(Reference, CStr<2048>, "", "")                                            \
  X(Currency, CStr<8>, "", "@S5")                                             \
  K(Customer_ID, int32_t)                                                     \
  K(Address2, CStr<75>)                                                       \
  K(City, CStr<35>)                                                           \
  K(State, CStr<35>)                                                          \
  K(ZIP, Str<9>)                                                              \
  K(Site, CStr<60>)                                                           \
  K(Phone2, CStr<20>)                                                         \
  K(Fax, Str<20>)                                                             \
  K(Credit, int32_t)

#define TARNUVO_INVOICE_REPORT_DATA(X, B, K)                                  \
  X(InvoiceNumber, int32_t, "", "@N10")                                       \
  X(Name, Str<100>, "", "@s100")                                              \
  X(Contact, CStr<100>, "", "@s100")                                          \
  X(TAX_ID, CStr<25>, "", "@S25")                                             \
  X(Address, CStr<2048>, "", "@s255")                                         \
  X(Note, Str<100>, "", "@S255")                                              \
  X(Email, CStr<50>, "", "@s50")                                              \
  X(Site, CStr<60>, "", "@S60")                                               \
  X(Phone, CStr<20>, "", "@s20")                                              \
  X(Phone2, CStr<20>, "", "@S20")                                             \
  X(Fax, Str<20>, "", "@S20")                                                 \
  X(SubTotal, ReportAmount, "", "@N$10.2")                                    \
  X(TAX, ReportAmount, "", "@N$10.2")                                         \
  X(Total, ReportAmount, "", "@N$10.2")                                       \
  X(Shipping_Address, CStr<512>, "", "@s120")                                 \
  X(Date, DateField, "", "@d17")                                              \
  X(Terms, CStr<512>, "", "@s255")                                            \
  X(Reference, CStr<2048>, "", "")                                            \
  X(Currency, CStr<8>, "", "@S5")                                             \
  X(Payment_Method, CStr<200>, "", "")                                        \
  X(Amount_In_Words, CStr<255>, "", "")                                       \
  K(Customer_ID, int32_t)                                                     \
  K(Credit, int32_t)

#define TARNUVO_PROJECT_REPORT_DATA(X, B, K)                                  \
  X(Project_Number, int32_t, "", "@P###-###P")                                \
  X(StartDate, DateField, "", "@D17")                                         \
  X(Deadline, DateField, "", "@d17")                                          \
  X(Name, CStr<255>, "", "@S100")                                             \
  X(Contact, CStr<100>, "", "@s100")                                          \
  X(Address, CStr<512>, "", "@s254")                                          \
  X(Email, CStr<50>, "", "@s50")                                              \
  X(Site, CStr<60>, "", "@s60")                                               \
  X(Phone, CStr<20>, "", "@s20")                                              \
  X(Phone2, CStr<20>, "", "@s20")                                             \
  X(Supplier, CStr<100>, "", "@s120")                                         \
  X(Number_of_Users, CStr<50>, "", "@s20")                                    \
  X(Demo_Conducted_Required, CStr<2048>, "", "@s200")                         \
  X(Initial_Requirements, CStr<2048>, "", "@s254")                            \
  X(Reference, CStr<100>, "", "@s200")                                        \
  X(Status, CStr<100>, "", "@s120")                                           \
  X(ProjectTitle, Str<100>, "", "@s100")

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
extern const DictionaryEntry
    kQuotationDataEntries[0 TARNUVO_QUOTATION_REPORT_DATA(TARNUVO_REPORT_DATA_ONE,
                                                          TARNUVO_REPORT_DATA_NONE,
                                                          TARNUVO_REPORT_DATA_NONE)];
extern const DictionaryEntry
    kInvoiceDataEntries[0 TARNUVO_INVOICE_REPORT_DATA(TARNUVO_REPORT_DATA_ONE,
                                                      TARNUVO_REPORT_DATA_NONE,
                                                      TARNUVO_REPORT_DATA_NONE)];
extern const DictionaryEntry
    kProjectDataEntries[0 TARNUVO_PROJECT_REPORT_DATA(TARNUVO_REPORT_DATA_ONE,
                                                      TARNUVO_REPORT_DATA_NONE,
                                                      TARNUVO_REPORT_DATA_NONE)];

}  // namespace tarnuvo::printing
