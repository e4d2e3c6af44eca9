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

struct Quotation_Report_Data_Block {
  int32_t Quote_Number;
  Str<100> Name;
  Str<100> Contact;
  CStr<25> Tax_ID;
  CStr<512> Address;
  Str<100> Note;
  CStr<50> Email;
  CStr<20> Phone;
  DecimalField<11, 2> SubTotal;
  DecimalField<11, 2> TAX;
  DecimalField<11, 2> Total;
  DateField Expires;
  DateField Date;
  CStr<512> Terms;
  CStr<512> Shipping_Address;
  CStr<2048> Reference;
  CStr<8> Currency;
  // Not bound: the clone reads them back.
  int32_t Customer_ID;
  CStr<75> Address2;
  CStr<35> City;
  CStr<35> State;
  Str<9> ZIP;
  CStr<60> Site;
  CStr<20> Phone2;
  Str<20> Fax;
  int32_t Credit;
};

struct Invoice_Report_Data_Block {
  int32_t InvoiceNumber;
  Str<100> Name;
  CStr<100> Contact;
  CStr<25> TAX_ID;
  CStr<2048> Address;
  Str<100> Note;
  CStr<50> Email;
  CStr<60> Site;
  CStr<20> Phone;
  CStr<20> Phone2;
  Str<20> Fax;
  DecimalField<11, 2> SubTotal;
  DecimalField<11, 2> TAX;
  DecimalField<11, 2> Total;
  CStr<512> Shipping_Address;
  DateField Date;
  CStr<512> Terms;
  CStr<2048> Reference;
  CStr<8> Currency;
  CStr<200> Payment_Method;
  CStr<255> Amount_In_Words;
  int32_t Customer_ID;
  int32_t Credit;
};

struct Project_Report_Data_Block {
  int32_t Project_Number;
  DateField StartDate;
  DateField Deadline;
  CStr<255> Name;
  CStr<100> Contact;
  CStr<512> Address;
  CStr<50> Email;
  CStr<60> Site;
  CStr<20> Phone;
  CStr<20> Phone2;
  CStr<100> Supplier;
  CStr<50> Number_of_Users;
  CStr<2048> Demo_Conducted_Required;
  CStr<2048> Initial_Requirements;
  CStr<100> Reference;
  CStr<100> Status;
  Str<100> ProjectTitle;  // bound, but not listed in the report dictionary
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
// The bound members of each block, in dictionary order.
extern const DictionaryEntry kQuotationDataEntries[17];
extern const DictionaryEntry kInvoiceDataEntries[21];
extern const DictionaryEntry kProjectDataEntries[16];

}  // namespace tarnuvo::printing
