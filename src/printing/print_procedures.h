// The print procedures Print_Quotations, Print_Invoice and Project: one design with three
// configurations (detail file, report type, data block, PDF name and document texts).
//
// A print first asks where the pages go (the output choice: the printer, an RTF file, the PDF,
// or the document view; server mode always writes the list's PDF), then loads the layout named
// by the hand-off (the search path and file name joined, resolved under the data folder), checks
// its report type, reads the detail file through the layout's order and filter (a filter led by
// "=" is first evaluated over the bound names to give the filter text) and produces the pages.
// The pages are previewed first unless the preview is off, then delivered to the chosen output.
// A design request (edit action 1) opens the report designer on the layout (a new layout of the
// procedure's type when none is named); only one design runs at a time, and its response is 1
// once the layout was saved.
//
// Every way out sets the thread's Response_Code: 1 when the pages were output (printed, written,
// or shown in the document view), else 2. Messages go through the thread's presenter. A
// QGuiApplication must exist.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dictionary/records.h"
#include "printing/report_data.h"

namespace tarnuvo::printing {

enum class PrintKind { Quotations, Invoice, Project };

// What differs between the three procedures.
struct PrintConfig {
  PrintKind kind;
  const char* procedure;      // "Print_Quotations"
  const char* detail_label;   // "Quote_Details"
  const char* report_type;    // "Quotations.rpt"
  const char* description;    // "'Quote Details'" (report dictionary)
  const char* document_word;  // PDF title and subject
  const char* product_text;   // PDF application, program and author
  // The report dictionary's names: the detail file's fields, then the data block's members.
  std::span<const DictionaryEntry> detail_entries;
  std::span<const DictionaryEntry> data_entries;
};
const PrintConfig& print_config(PrintKind kind);

// GLO:Mode, in upper case, is "SERVER".
bool server_mode();
// The calling thread's data folder: where its data files, the layouts and the settings file lie.
std::string data_folder();

// The report dictionary text of a procedure (the designer's list of names).
std::string report_dictionary(PrintKind kind);

// The engine's globals of one hand-off.
struct EngineHandOff {
  std::string REPORTFILENAME;
  std::string REPORTSEARCHPATH;
  int32_t REPORTEDITACTION = 0;
  uint8_t USESAVEDDEVMODE = 0;
  // A print started from the report manager: the PDF target asks for the file ("Save PDF File",
  // proposing the PDF name of the last list print) instead of writing that name.
  bool ask_pdf_name = false;
  // The layout's saved printer: with USESAVEDDEVMODE 1 the pages go there without asking.
  std::string printer;
  // The report manager's thread that started a design; it is told when the design ends.
  int manager_thread = 0;
};

struct QuotationHandOff {
  Quotation_Report_Data_Block data;
  std::string pdf_name;
  EngineHandOff engine;
};
struct InvoiceHandOff {
  Invoice_Report_Data_Block data;
  std::string pdf_name;
  EngineHandOff engine;
};
struct ProjectHandOff {
  Project_Report_Data_Block data;
  std::string pdf_name;
  EngineHandOff engine;
};

// --- The lists' hand-offs ----------------------------------------------------------------------
// Under hand_off_lock(): builds the PDF name, fills the block, sets the engine's globals (search
// path ".\", the layout, no design, no saved printer) and answers a copy of all of it.
QuotationHandOff hand_off_quotation(const Quotes_Record& quote, std::string_view layout);
InvoiceHandOff hand_off_invoice(const Invoices_Record& invoice);
ProjectHandOff hand_off_project(const Projects_Record& project,
                                const Project_Reports_Record& report);
// The clone's fill: the quotation into Quotation_Report_Data, under the lock.
void fill_quotation_report_data(const Quotes_Record& quote);

// Copies of what the last completed hand-off left, with the engine globals as they stand now;
// the edit action is read and reset to 0 in the same step.
QuotationHandOff last_quotation_hand_off();
InvoiceHandOff last_invoice_hand_off();
ProjectHandOff last_project_hand_off();

// --- The procedures ----------------------------------------------------------------------------
// With a list's hand-off.
void Print_Quotations(const QuotationHandOff& h);
void Print_Invoice(const InvoiceHandOff& h);
void Project(const ProjectHandOff& h);
// Without one (the report manager): the last completed hand-off.
void Print_Quotations();
void Print_Invoice();
void Project();

// The end of a design, as the report manager that started it hears it: GainFocus with this
// number, and the text the file name the layout was saved under as a new file (else empty).
inline constexpr int kDesignEnded = 1;

// The product's author and company texts handed to the engine.
inline constexpr const char* kReportUserName = "Tarnuvo";
inline constexpr const char* kReportCompanyName = "Tarnuvo";

}  // namespace tarnuvo::printing

namespace tarnuvo::printing {

// --- What a list does around its print ---------------------------------------------------------
inline constexpr const char* kQuotationReadyText =
    "Your new Quotation is ready, and I will download it.";
inline constexpr const char* kInvoiceReadyText =
    "Your new Invoice is ready, and I will download it.";
inline constexpr const char* kProjectReadyText =
    "Your new Poject is ready, and I will download it.";
inline constexpr const char* kNothingSelectedText = "Please select the row to print first.";

// After a list's print, in server mode only: tells the user `ready_text` and downloads the PDF
// to the client (whether or not it was written, as the client expects one download per print).
void download_after_print(std::string_view ready_text, const std::string& pdf_name);

}  // namespace tarnuvo::printing
