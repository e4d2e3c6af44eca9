/*
 * Defines the process-wide report data blocks and PDF names, and generates each block's operations
 * from its member list, one macro expansion per operation. blank() zeroes the whole block and then
 * clears its Str members, fill() copies every member from the document's record, bind() registers
 * the bound members under their own names, and the entry arrays hold the dictionary rows.
 * Construct_Report_Globals resets all of it under hand_off_lock(), the same lock a hand-off takes.
 */
#include "printing/report_data.h"

#include <cstring>

namespace tarnuvo::printing {

Quotation_Report_Data_Block Quotation_Report_Data;
Invoice_Report_Data_Block Invoice_Report_Data;
Project_Report_Data_Block Project_Report_Data;
CStr<255> Quotation_PDF_Name;
CStr<255> Invoice_PDF_Name;
CStr<255> Project_PDF_Name;

// A function-local static is constructed on its first call, so code that takes the lock during
// another file's static initialization still gets a constructed mutex.
std::mutex& hand_off_lock() {
  static std::mutex m;
  return m;
}

namespace {

// A str member blanks to spaces; every other member stays as zeroed.
template <size_t N>
void blank_member(Str<N>& s) {
  s.clear();
}
// The Str<N> template is more specialized than this catch-all, so only Str members are cleared;
// CStr, int32_t, DateField and ReportAmount members keep the zero from the memset.
template <typename T>
void blank_member(T&) {}

}  // namespace

// Type, source, caption and picture are ignored, so the same macro serves the X, B and K slots.
#define TARNUVO_REPORT_DATA_BLANK(member, ...) blank_member(b.member);

void blank(Quotation_Report_Data_Block& b) {
  // Zeroes every member, K members included, before each Str member gets its own clear.
  std::memset(&b, 0, sizeof b);
  TARNUVO_QUOTATION_REPORT_DATA(TARNUVO_REPORT_DATA_BLANK, TARNUVO_REPORT_DATA_BLANK,
                                TARNUVO_REPORT_DATA_BLANK)
}

void blank(Invoice_Report_Data_Block& b) {
  std::memset(&b, 0, sizeof b);
  TARNUVO_INVOICE_REPORT_DATA(TARNUVO_REPORT_DATA_BLANK, TARNUVO_REPORT_DATA_BLANK,
                              TARNUVO_REPORT_DATA_BLANK)
}

void blank(Project_Report_Data_Block& b) {
  std::memset(&b, 0, sizeof b);
  TARNUVO_PROJECT_REPORT_DATA(TARNUVO_REPORT_DATA_BLANK, TARNUVO_REPORT_DATA_BLANK,
                              TARNUVO_REPORT_DATA_BLANK)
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

// All three slots expand to this macro, so K members are copied as well; for example, Quote_Number
// is filled from r.Quote_Number and Name from r.Name.view().
#define TARNUVO_REPORT_DATA_FILL(member, type, from, ...) b.member = r.from;

void fill(Quotation_Report_Data_Block& b, const Quotes_Record& r) {
  TARNUVO_QUOTATION_REPORT_DATA(TARNUVO_REPORT_DATA_FILL, TARNUVO_REPORT_DATA_FILL,
                                TARNUVO_REPORT_DATA_FILL)
}

void fill(Invoice_Report_Data_Block& b, const Invoices_Record& r) {
  TARNUVO_INVOICE_REPORT_DATA(TARNUVO_REPORT_DATA_FILL, TARNUVO_REPORT_DATA_FILL,
                              TARNUVO_REPORT_DATA_FILL)
}

void fill(Project_Report_Data_Block& b, const Projects_Record& r) {
  TARNUVO_PROJECT_REPORT_DATA(TARNUVO_REPORT_DATA_FILL, TARNUVO_REPORT_DATA_FILL,
                              TARNUVO_REPORT_DATA_FILL)
}

// bind() passes NONE for the K slot, so members kept for the clone are never bound.
#define TARNUVO_REPORT_DATA_BIND(member, ...) s.bind_var(#member, b.member);
// For example, the Quote_Number row yields {"", "Quote_Number", "@P###-###P"}: the caption, the
// member name as text, and the picture.
#define TARNUVO_REPORT_DATA_ENTRY(member, type, from, caption, picture) {caption, #member, picture},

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

// Only the X slot yields rows, and the header sizes each array by counting X rows with
// TARNUVO_REPORT_DATA_ONE, so adding an X row updates both the array and its size.
const DictionaryEntry kQuotationDataEntries[] = {TARNUVO_QUOTATION_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};
const DictionaryEntry kInvoiceDataEntries[] = {TARNUVO_INVOICE_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};
const DictionaryEntry kProjectDataEntries[] = {TARNUVO_PROJECT_REPORT_DATA(
    TARNUVO_REPORT_DATA_ENTRY, TARNUVO_REPORT_DATA_NONE, TARNUVO_REPORT_DATA_NONE)};

}  // namespace tarnuvo::printing
