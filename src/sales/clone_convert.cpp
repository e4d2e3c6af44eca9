#include "sales/clone_convert.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"
#include "printing/print_procedures.h"
#include "sales/document_totals.h"
#include "sales/invoices/globals.h"

namespace tarnuvo::sales {
namespace {

using data::FileManager;
using data::Level;

// Opens every file of an action for its length (opening is counted: files the caller holds open
// stay open).
class OpenFiles {
 public:
  explicit OpenFiles(const QuoteDocumentFiles& f)
      : all_{f.quotes, f.lines, f.alias_lines, f.invoices, f.invoice_lines} {}
  ~OpenFiles() {
    for (FileManager* fm : opened_) fm->Close();
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // Empty when every file is open; else what went wrong.
  std::string open() {
    for (FileManager* fm : all_) {
      if (fm == nullptr) return "a data file is not declared on this thread";
      if (fm->Open() != Level::Benign) return "the file " + fm->file_text() + " cannot be opened";
      opened_.push_back(fm);
      if (fm->read_only()) return "the file " + fm->file_text() + " is open for reading only";
    }
    // One transaction must span them all: the dictionary links them to one connection.
    for (FileManager* fm : all_)
      if (&fm->connection() != &all_[0]->connection())
        return "the quotation and invoice files do not share one transaction";
    return {};
  }

 private:
  std::vector<FileManager*> all_;
  std::vector<FileManager*> opened_;
};

// A write transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(storage::Connection& c) : c_(c) {}
  ~Transaction() {
    if (running_) c_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool begin() {
    code_ = c_.begin(FileManager::kLockWaitMs);
    running_ = code_ == storage::kNoError;
    return running_;
  }
  // A commit that fails has rolled back.
  bool commit() {
    running_ = false;
    code_ = c_.commit();
    return code_ == storage::kNoError;
  }
  // Why the last begin or commit failed, for the user: only a lock held by another is "another
  // station"; anything else (a full disk, a damaged file) says what the driver said.
  std::string failure() const {
    if (code_ == storage::kAccessDenied)
      return "another station is using the files; please try again";
    std::string why = "the files could not be written (error " + std::to_string(code_);
    if (!c_.last_error().empty()) why += ": " + c_.last_error();
    return why + ")";
  }

 private:
  storage::Connection& c_;
  bool running_ = false;
  int code_ = storage::kNoError;
};

// Puts back the record buffers of an action's files unless kept.
class Buffers {
 public:
  explicit Buffers(const QuoteDocumentFiles& f)
      : quotes_(*f.quotes),
        lines_(*f.lines),
        alias_(*f.alias_lines),
        invoices_(*f.invoices),
        invoice_lines_(*f.invoice_lines) {}
  // The QUO and IN buffers keep what the action left in them.
  void keep_headers() {
    quotes_.dismiss();
    invoices_.dismiss();
  }

 private:
  FileManager::Snapshot quotes_, lines_, alias_, invoices_, invoice_lines_;
};

// Why a write through `fm` failed.
std::string write_failure(const FileManager& fm) {
  if (fm.error_code() == 0) return "a value for " + fm.file_text() + " is out of range";
  std::string why = "the record could not be written to " + fm.file_text() + " (error " +
                    std::to_string(fm.error_code());
  if (!fm.error_text().empty()) why += ": " + fm.error_text();
  return why + ")";
}

CopyResult failed(std::string reason) {
  CopyResult r;
  r.status = CopyResult::Failed;
  r.reason = std::move(reason);
  return r;
}

// Reads the stored quotation `number` into QUO; false when there is none.
bool fetch_quote(FileManager& quotes, int32_t number) {
  data::clear_record(quotes.def(), quotes.buffer());
  QUO.Quote_Number = number;
  return quotes.TryFetch(key_of(quotes, "Quote_Number_Key")) == Level::Benign;
}

// Every line of quotation `number`, read through `lines` (the lines or their alias: one layout)
// in the order of its Quote_Number_Key. nullopt when they cannot be read.
std::optional<std::vector<Quote_Details_Record>> read_lines(FileManager& lines, int32_t number) {
  const int key = key_of(lines, "Quote_Number_Key");
  if (key < 0) return std::nullopt;
  storage::File& file = lines.file();
  data::clear_record(lines.def(), lines.buffer());
  reinterpret_cast<Quote_Details_Record*>(lines.buffer())->Quote_Number = number;
  if (file.set_at(key) != storage::kNoError) return std::nullopt;
  std::vector<Quote_Details_Record> out;
  for (;;) {
    const int rc = file.next();
    if (rc == storage::kRecordNotAvailable) break;
    if (rc != storage::kNoError) return std::nullopt;
    Quote_Details_Record r;
    std::memcpy(&r, lines.buffer(), sizeof r);
    if (r.Quote_Number != number) break;
    out.push_back(r);
  }
  return out;
}

// The invoice header made from the quotation in QUO, in IN.
void build_invoice(FileManager& invoices, int32_t today) {
  data::clear_record(invoices.def(), invoices.buffer());
  IN.Name = QUO.Name.view();
  IN.Address = QUO.Address.view();
  IN.Discount = QUO.Discount;
  IN.Contact = QUO.Contact.view();
  IN.Customer_ID = QUO.Customer_ID;
  IN.TAX_ID = QUO.TAX_ID.view();
  store_date(IN.Date, today);
  IN.EMAIL = QUO.Email.view();
  IN.FAX = QUO.FAX.view();
  IN.PHONE = QUO.Phone.view();
  IN.PHONE2 = QUO.PHONE2.view();
  IN.SHIPPING_ADDRESS = QUO.Shipping_Address.view();
  IN.SITE = QUO.SITE.view();
  IN.SubTotal = QUO.SubTotal;
  IN.Tax = QUO.Tax;
  IN.Total = QUO.Total;
  IN.Currency = QUO.Currency.view();
  IN.Reference = QUO.Reference.view();
  IN.TERM = QUO.Term.view();
}

// An invoice line of invoice IN from a quotation line, in IND: every line is a plain line, and
// it keeps the quotation line's stored subtotal, so the invoice's lines add up to its header.
void build_invoice_line(FileManager& invoice_lines, const Quote_Details_Record& q) {
  data::clear_record(invoice_lines.def(), invoice_lines.buffer());
  IND.Invoice_Number = IN.Invoice_Number;
  IND.CURRENCY = IN.Currency.view();
  IND.Supplier = q.SUPPLIER.view();
  IND.Purchase_Price = q.PURCHASE_PRICE;
  IND.Product_Code = q.Product_Code.view();
  IND.Item = q.Item.view();
  IND.Unit = q.Unit.view();
  IND.Qnty = q.Qnty;
  IND.Description = q.Description.view();
  IND.UnitPrice = q.UnitPrice;
  IND.SubTotal = q.SubTotal;
  IND.ISKIT = 0;
  IND.SPECIAL = q.SPECIAL;
  IND.SPECIALPRICE = q.SPECIALPRICE;
  IND.SPECIALPRICEVALIDUNTIL = q.SPECIALPRICEVALIDUNTIL;
  IND.ETA = q.ETA.view();
  IND.NOTE = q.Note.view();
}

}  // namespace

QuoteDocumentFiles quote_document_files() {
  return {dictionary::FileManager_of("Quotes"), dictionary::FileManager_of("Quote_Details"),
          dictionary::FileManager_of("ALIAS_Quote_Details"), dictionary::FileManager_of("Invoices"),
          dictionary::FileManager_of("Invoices_Detail")};
}

CopyResult clone_quotation(const QuoteDocumentFiles& files, int32_t quote_number, int32_t today,
                           int32_t days_valid) {
  OpenFiles open(files);
  if (std::string why = open.open(); !why.empty()) return failed(why);
  Buffers buffers(files);
  Transaction transaction(files.quotes->connection());
  if (!transaction.begin()) return failed(transaction.failure());

  // The source as stored, and its lines, before anything is written.
  if (!fetch_quote(*files.quotes, quote_number))
    return failed("quotation " + std::to_string(quote_number) + " no longer exists");
  const std::optional<std::vector<Quote_Details_Record>> source_lines =
      read_lines(*files.alias_lines, quote_number);
  if (!source_lines) return failed("the lines of the quotation cannot be read");

  QUO.Quote_Number = 0;  // the next number
  QUO.Invoice_Number = 0;
  store_date(QUO.Date, today);
  store_date(QUO.Valid_Until, days_after(today, days_valid));
  if (files.quotes->TryInsert() != Level::Benign) return failed(write_failure(*files.quotes));
  const int32_t new_number = QUO.Quote_Number;

  for (const Quote_Details_Record& line : *source_lines) {
    QDET = line;
    QDET.Quote_Number = new_number;
    QDET.Quote_Detail_Transaction_ID = 0;  // the next line number
    files.lines->file().clear_blobs();
    if (files.lines->TryInsert() != Level::Benign) return failed(write_failure(*files.lines));
  }
  if (!transaction.commit()) return failed(transaction.failure());
  buffers.keep_headers();
  CopyResult r;
  r.status = CopyResult::Done;
  r.number = new_number;
  return r;
}

CopyResult convert_quotation(const QuoteDocumentFiles& files, int32_t quote_number,
                             int32_t expected_invoice_number, int32_t today) {
  OpenFiles open(files);
  if (std::string why = open.open(); !why.empty()) return failed(why);
  Buffers buffers(files);
  Transaction transaction(files.quotes->connection());
  if (!transaction.begin()) return failed(transaction.failure());

  if (!fetch_quote(*files.quotes, quote_number))
    return failed("quotation " + std::to_string(quote_number) + " no longer exists");
  if (QUO.Invoice_Number != expected_invoice_number) {
    CopyResult r;
    r.status = CopyResult::Changed;
    r.invoice_number = QUO.Invoice_Number;
    return r;
  }
  const std::optional<std::vector<Quote_Details_Record>> source_lines =
      read_lines(*files.lines, quote_number);
  if (!source_lines) return failed("the lines of the quotation cannot be read");

  build_invoice(*files.invoices, today);
  files.invoices->file().clear_blobs();
  if (files.invoices->TryInsert() != Level::Benign) return failed(write_failure(*files.invoices));
  for (const Quote_Details_Record& line : *source_lines) {
    build_invoice_line(*files.invoice_lines, line);
    files.invoice_lines->file().clear_blobs();
    if (files.invoice_lines->TryInsert() != Level::Benign)
      return failed(write_failure(*files.invoice_lines));
  }
  // Only the invoice number changes: QUO holds the quotation as read in this transaction.
  QUO.Invoice_Number = IN.Invoice_Number;
  if (files.quotes->TryUpdate() != Level::Benign) return failed(write_failure(*files.quotes));
  if (!transaction.commit()) return failed(transaction.failure());
  buffers.keep_headers();
  CopyResult r;
  r.status = CopyResult::Done;
  r.number = IN.Invoice_Number;
  r.invoice_number = IN.Invoice_Number;
  return r;
}

std::string clone_done_text(int32_t quote_number) {
  return "Quotation cloned, the new Quotation is # " + std::to_string(quote_number);
}

std::string convert_done_text(int32_t invoice_number) {
  return "A new invoice has been created, the new invoice is # " + std::to_string(invoice_number);
}

std::string already_converted_text(int32_t invoice_number) {
  return "Excuse me, this Quotation was already converted into an Invoice and that Invoice is # " +
         std::to_string(invoice_number) +
         ", however, you can still proceed and I will convert it to a new invoice, Would you like "
         "me to do so?";
}

bool Clone_Quotation(const QuoteDocumentFiles& files, int32_t& refresh_counter) {
  if (QUO.Quote_Number == 0) return false;
  // The source quotation into the quotation's report data block, as for a print.
  printing::fill_quotation_report_data(QUO);
  const CopyResult r =
      clone_quotation(files, QUO.Quote_Number, today(), GLO.snapshot().DaysBeforeQuoteExpires);
  if (r.status != CopyResult::Done) {
    ui::message("The quotation was not cloned and nothing was saved: " + r.reason,
                "Clone the Quotation", data::Icon::Exclamation);
    return false;
  }
  ui::message(clone_done_text(r.number), {}, data::Icon::Information);
  ++refresh_counter;
  return true;
}

bool Convert_To_Invoice(const QuoteDocumentFiles& files, int32_t& refresh_counter) {
  const int32_t quote_number = QUO.Quote_Number;
  if (quote_number == 0) return false;
  int32_t expected = QUO.Invoice_Number;
  for (;;) {
    if (expected > 0) {
      constexpr int kYes = 1, kNo = 2, kCancel = 3;
      const int answer = ui::ask(already_converted_text(expected), "Question", data::Icon::Question,
                                 "&Yes|&No|&Cancel", kCancel);
      if (answer == kNo || answer == kCancel) {
        ui::message(kConvertCancelledText, {}, data::Icon::Information);
        return false;
      }
      if (answer != kYes) return false;
    }
    const CopyResult r = convert_quotation(files, quote_number, expected, today());
    if (r.status == CopyResult::Changed) {
      expected = r.invoice_number;  // converted meanwhile elsewhere: ask about the new state
      continue;
    }
    if (r.status != CopyResult::Done) {
      ui::message("The quotation was not converted and nothing was saved: " + r.reason,
                  "Convert into an Invoice", data::Icon::Exclamation);
      return false;
    }
    Invoice_List_Refresh_Counter.fetch_add(1);
    ui::message(convert_done_text(r.number), {}, data::Icon::Information);
    ++refresh_counter;
    return true;
  }
}

}  // namespace tarnuvo::sales
