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

void bind(Bindings& s, Quotation_Report_Data_Block& b) {
  s.bind_var("Quote_Number", b.Quote_Number);
  s.bind_var("Name", b.Name);
  s.bind_var("Contact", b.Contact);
  s.bind_var("Tax_ID", b.Tax_ID);
  s.bind_var("Address", b.Address);
  s.bind_var("Note", b.Note);
  s.bind_var("Email", b.Email);
  s.bind_var("Phone", b.Phone);
  s.bind_var("SubTotal", b.SubTotal);
  s.bind_var("TAX", b.TAX);
  s.bind_var("Total", b.Total);
  s.bind_var("Expires", b.Expires);
  s.bind_var("Date", b.Date);
  s.bind_var("Terms", b.Terms);
  s.bind_var("Shipping_Address", b.Shipping_Address);
  s.bind_var("Reference", b.Reference);
  s.bind_var("Currency", b.Currency);
}

void bind(Bindings& s, Invoice_Report_Data_Block& b) {
  s.bind_var("InvoiceNumber", b.InvoiceNumber);
  s.bind_var("Name", b.Name);
  s.bind_var("Contact", b.Contact);
  s.bind_var("TAX_ID", b.TAX_ID);
  s.bind_var("Address", b.Address);
  s.bind_var("Note", b.Note);
  s.bind_var("Email", b.Email);
  s.bind_var("Site", b.Site);
  s.bind_var("Phone", b.Phone);
  s.bind_var("Phone2", b.Phone2);
  s.bind_var("Fax", b.Fax);
  s.bind_var("SubTotal", b.SubTotal);
  s.bind_var("TAX", b.TAX);
  s.bind_var("Total", b.Total);
  s.bind_var("Shipping_Address", b.Shipping_Address);
  s.bind_var("Date", b.Date);
  s.bind_var("Terms", b.Terms);
  s.bind_var("Reference", b.Reference);
  s.bind_var("Currency", b.Currency);
  s.bind_var("Payment_Method", b.Payment_Method);
  s.bind_var("Amount_In_Words", b.Amount_In_Words);
}

void bind(Bindings& s, Project_Report_Data_Block& b) {
  s.bind_var("Project_Number", b.Project_Number);
  s.bind_var("StartDate", b.StartDate);
  s.bind_var("Deadline", b.Deadline);
  s.bind_var("Name", b.Name);
  s.bind_var("Contact", b.Contact);
  s.bind_var("Address", b.Address);
  s.bind_var("Email", b.Email);
  s.bind_var("Site", b.Site);
  s.bind_var("Phone", b.Phone);
  s.bind_var("Phone2", b.Phone2);
  s.bind_var("Supplier", b.Supplier);
  s.bind_var("Number_of_Users", b.Number_of_Users);
  s.bind_var("Demo_Conducted_Required", b.Demo_Conducted_Required);
  s.bind_var("Initial_Requirements", b.Initial_Requirements);
  s.bind_var("Reference", b.Reference);
  s.bind_var("Status", b.Status);
  // Not in the report dictionary, but a project report without its title would be no report:
  // the layouts may show it.
  s.bind_var("ProjectTitle", b.ProjectTitle);
}

const DictionaryEntry kQuotationDataEntries[17] = {
    {"", "Quote_Number", "@P###-###P"},
    {"Customer's Name", "Name", "@S120"},
    {"Customer's contact", "Contact", "@S120"},
    {"Customer's TAX ID", "Tax_ID", "@S30"},
    {"Customer's address", "Address", "@s120"},
    {"Customer's note", "Note", "@s120"},
    {"Customer's email", "Email", "@s70"},
    {"Customer's phone", "Phone", "@s25"},
    {"Quotation's SubTotal", "SubTotal", "@N$12.2"},
    {"Quotation's tax", "TAX", "@N$12.2"},
    {"Quotation's Total", "Total", "@N$12.2"},
    {"Quotation's Exp. Date", "Expires", "@D17"},
    {"Quotation's date", "Date", "@D17"},
    {"Quotation's Terms", "Terms", "@S255"},
    {"Customer's Shipping Address", "Shipping_Address", "@S254"},
    {"", "Reference", ""},
    {"", "Currency", "@S5"},
};

const DictionaryEntry kInvoiceDataEntries[21] = {
    {"", "InvoiceNumber", "@N10"}, {"", "Name", "@s100"},      {"", "Contact", "@s100"},
    {"", "TAX_ID", "@S25"},        {"", "Address", "@s255"},   {"", "Note", "@S255"},
    {"", "Email", "@s50"},         {"", "Site", "@S60"},       {"", "Phone", "@s20"},
    {"", "Phone2", "@S20"},        {"", "Fax", "@S20"},        {"", "SubTotal", "@N$10.2"},
    {"", "TAX", "@N$10.2"},        {"", "Total", "@N$10.2"},   {"", "Shipping_Address", "@s120"},
    {"", "Date", "@d17"},          {"", "Terms", "@s255"},     {"", "Reference", ""},
    {"", "Currency", "@S5"},       {"", "Payment_Method", ""}, {"", "Amount_In_Words", ""},
};

const DictionaryEntry kProjectDataEntries[16] = {
    {"", "Project_Number", "@P###-###P"},
    {"", "StartDate", "@D17"},
    {"", "Deadline", "@d17"},
    {"", "Name", "@S100"},
    {"", "Contact", "@s100"},
    {"", "Address", "@s254"},
    {"", "Email", "@s50"},
    {"", "Site", "@s60"},
    {"", "Phone", "@s20"},
    {"", "Phone2", "@s20"},
    {"", "Supplier", "@s120"},
    {"", "Number_of_Users", "@s20"},
    {"", "Demo_Conducted_Required", "@s200"},
    {"", "Initial_Requirements", "@s254"},
    {"", "Reference", "@s200"},
    {"", "Status", "@s120"},
};

}  // namespace tarnuvo::printing
