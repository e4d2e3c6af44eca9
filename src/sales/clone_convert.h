// Cloning a quotation and converting it into an invoice: the two actions of the quotation list.
//
// Each action is one transaction over the quotations, their lines, the invoices and their lines
// (the dictionary links Quotes and Invoices, so a thread reaches the four files through one
// connection): the source is read again inside it, every record is written, and either all of
// it is committed or nothing is. The messages come only after the commit.
//
// The plain functions (clone_quotation, convert_quotation) only write and show nothing; the
// actions (Clone_Quotation, Convert_To_Invoice) add the question, the messages and the refresh
// counters. All of them run on the calling thread with its own managers and buffers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/file_manager.h"

namespace tarnuvo::sales {

// The managers an action works with (this thread's): all five must be given.
struct QuoteDocumentFiles {
  data::FileManager* quotes = nullptr;         // Quotes (QUO)
  data::FileManager* lines = nullptr;          // Quote_Details (QDET)
  data::FileManager* alias_lines = nullptr;    // ALIAS_Quote_Details (A_QDET)
  data::FileManager* invoices = nullptr;       // Invoices (IN)
  data::FileManager* invoice_lines = nullptr;  // Invoices_Detail (IND)
};

// This thread's managers of the five labels (members null before Init_Dictionary).
QuoteDocumentFiles quote_document_files();

struct CopyResult {
  enum Status {
    Done,     // committed: `number` is the new quotation's or invoice's number
    Changed,  // conversion only: the quotation's invoice number is no longer the one expected;
              // nothing written, `invoice_number` is the stored one
    Failed,   // rolled back, nothing written: `reason` says why
  };
  Status status = Failed;
  int32_t number = 0;
  int32_t invoice_number = 0;
  std::string reason;
};

// --- Writing, without messages -----------------------------------------------------------------
// Clones quotation `quote_number`: a new quotation under the next number with the source's header
// (dated `today`, valid until today + `days_valid`, no invoice) and a copy of every line of it,
// in line order, under the new number. On Done the QUO buffer holds the clone; otherwise every
// buffer used is as it was.
CopyResult clone_quotation(const QuoteDocumentFiles& files, int32_t quote_number, int32_t today,
                           int32_t days_valid);

// Converts quotation `quote_number` into a new invoice dated `today` (the header's customer,
// addresses, sums and currency; one plain line per quotation line with its stored subtotal) and
// stores the new invoice's number as the quotation's invoice number (the only field of the
// quotation written). The quotation's invoice number is read again inside the transaction: when
// it is no longer `expected_invoice_number`, nothing is written and the answer is Changed. On
// Done the QUO buffer holds the quotation as stored now and IN the new invoice; otherwise every
// buffer used is as it was.
CopyResult convert_quotation(const QuoteDocumentFiles& files, int32_t quote_number,
                             int32_t expected_invoice_number, int32_t today);

// --- The list's actions -------------------------------------------------------------------------
// ?DUPLICATE_QUOTATION on the quotation in the QUO buffer: copies it into Quotation_Report_Data
// (as a print does), clones it, then says "Quotation
// cloned, the new Quotation is # " and the number and adds 1 to `refresh_counter`; on a failure
// says that nothing was saved. True when a clone was made.
bool Clone_Quotation(const QuoteDocumentFiles& files, int32_t& refresh_counter);

// ?TO_INVOICE on the quotation in the QUO buffer: when the stored quotation already has an
// invoice, asks first ("&Yes|&No|&Cancel", Cancel the default; No and Cancel end with "Operacion
// cancelled"), and asks again when another station converted it meanwhile. After the commit: 1
// added to Invoice_List_Refresh_Counter, "A new invoice has been created, the new invoice is # "
// and the number, 1 added to `refresh_counter`. On a failure says that nothing was saved. True
// when an invoice was made.
bool Convert_To_Invoice(const QuoteDocumentFiles& files, int32_t& refresh_counter);

// The texts the actions show.
std::string clone_done_text(int32_t quote_number);
std::string convert_done_text(int32_t invoice_number);
std::string already_converted_text(int32_t invoice_number);
inline constexpr const char* kConvertCancelledText = "Operacion cancelled";

}  // namespace tarnuvo::sales
