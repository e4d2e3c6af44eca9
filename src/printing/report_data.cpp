#include "printing/report_data.h"

#include <cstring>

namespace tarnuvo::printing {

Quotation_Report_Data_Block Quotation_Report_Data;
Invoice_Report_Data_Block Invoice_Report_Data;
Project_Report_Data_Block Project_Report_Data;
CStr<255> Quotation_PDF_Name;
CStr<255> Invoice_PDF_Name;
CStr<255> Project_PDF_Name;

std::mutex& hand_off_lock() {
  static std::mutex m;
  return m;
}

void blank(Quotation_Report_Data_Block& b) {
  std::memset(&b, 0, sizeof b);
  b.Name.clear();
  b.Contact.clear();
  b.Note.clear();
  b.ZIP.clear();
  b.Fax.clear();
}

void blank(Invoice_Report_Data_Block& b) {
  std::memset(&b, 0, sizeof b);
  b.Name.clear();
  b.Note.clear();
  b.Fax.clear();
}

void blank(Project_Report_Data_Block& b) {
  std::memset(&b, 0, sizeof b);
  b.ProjectTitle.clear();
}

void Construct_Report_Globals() {
  std::lock_guard<std::mutex> lock(hand_off_lock());
  blank(Quotation_Report_Data);
  blank(Invoice_Report_Data);
  blank(Project_Report_Data);
  Quotation_PDF_Name.clear();
  Invoice_PDF_Name.clear();
  Project_PDF_Name.clear();
}

void fill(Quotation_Report_Data_Block& b, const Quotes_Record& q) {
  b.Quote_Number = q.Quote_Number;
  b.Name = q.Name.view();
  b.Contact = q.Contact.view();
  b.Tax_ID = q.TAX_ID.view();
  b.Address = q.Address.raw();
  b.Note = q.Note.view();
  b.Email = q.Email.raw();
  b.Phone = q.Phone.raw();
  b.SubTotal = q.SubTotal;
  b.TAX = q.Tax;
  b.Total = q.Total;
  b.Expires = q.Valid_Until;
  b.Date = q.Date;
  b.Terms = q.Term.raw();
  b.Shipping_Address = q.Shipping_Address.raw();
  b.Reference = q.Reference.raw();
  b.Currency = q.Currency.raw();
  b.Customer_ID = q.Customer_ID;
  b.Address2 = q.Address2.raw();
  b.City = q.City.raw();
  b.State = q.State.raw();
  b.ZIP = q.ZIP.view();
  b.Site = q.SITE.raw();
  b.Phone2 = q.PHONE2.raw();
  b.Fax = q.FAX.view();
  b.Credit = q.Credit;
}

void fill(Invoice_Report_Data_Block& b, const Invoices_Record& in) {
  b.InvoiceNumber = in.Invoice_Number;
  b.Name = in.Name.view();
  b.Contact = in.Contact.raw();
  b.TAX_ID = in.TAX_ID.raw();
  b.Address = in.Address.raw();
  b.Note = in.NOTE.view();
  b.Email = in.EMAIL.raw();
  b.Site = in.SITE.raw();
  b.Phone = in.PHONE.raw();
  b.Phone2 = in.PHONE2.raw();
  b.Fax = in.FAX.view();
  b.SubTotal = in.SubTotal;
  b.TAX = in.Tax;
  b.Total = in.Total;
  b.Shipping_Address = in.SHIPPING_ADDRESS.raw();
  b.Date = in.Date;
  b.Terms = in.TERM.raw();
  b.Reference = in.Reference.raw();
  b.Currency = in.Currency.raw();
  b.Payment_Method = in.Payment_Method.raw();
  b.Amount_In_Words = in.Amount_in_Words.raw();
  b.Customer_ID = in.Customer_ID;
  b.Credit = in.Credit;
}

void fill(Project_Report_Data_Block& b, const Projects_Record& p) {
  b.Project_Number = p.Project_Number;
  b.StartDate = p.StartDate;
  b.Deadline = p.Deadline;
  b.Name = p.Name.raw();
  b.Contact = p.Contact.raw();
  b.Address = p.Address.raw();
  b.Email = p.Email.raw();
  b.Site = p.Site.raw();
  b.Phone = p.Phone.raw();
  b.Phone2 = p.Phone2.raw();
  b.Supplier = p.Supplier.raw();
  b.Number_of_Users = p.NumberOfUsers.raw();
  b.Demo_Conducted_Required = p.DemoConductedRequired.raw();
  b.Initial_Requirements = p.InitialRequirements.raw();
  b.Reference = p.Reference.raw();
  b.Status = p.Status.raw();
  b.ProjectTitle = p.ProjectTitle.view();
}

#define TARNUVO_REPORT_DATA_BIND(member, ...) s.bind_var(#member, b.member);
#define TARNUVO_REPORT_DATA_ENTRY(member, type, caption, picture) {caption, #member, picture},

void bind(Bindings& s, Quotation_Report_Data_Block& b) {
  TARNUVO_QUOTATION_REPORT_DATA(TARNUVO_REPORT_DATA_BIND, TARNUVO_REPORT_DATA_BIND,
                                TARNUVO_REPORT_DATA_NONE)
}

void bind(Bindings& s, Invoice_Report_Data_Block& b) {
  TARNUVO_INVOICE_REPORT_DATA(TARNUVO_REPORT_DATA_BIND, TARNUVO_REPORT_DATA_BIND,
                              TARNUVO_REPORT_DATA_NONE)
}

void bind(Bindings& s, Project_Report_Data_Block& b) {
  TARNUVO_PROJECT_REPORT_DATA(TARNUVO_REPORT_DATA_BIND, TARNUVO_REPORT_DATA_BIND,
                              TARNUVO_REPORT_DATA_NONE)
}

const DictionaryEntry kQuotationDataEntries[] = {TARNUVO_QUOTATION_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};
const DictionaryEntry kInvoiceDataEntries[] = {TARNUVO_INVOICE_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};
const DictionaryEntry kProjectDataEntries[] = {TARNUVO_PROJECT_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};

}  // namespace tarnuvo::printing
