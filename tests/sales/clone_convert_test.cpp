// Cloning a quotation and converting it into an invoice: what the copies hold, the question, one
// transaction per action (a failure in the middle leaves nothing; a failed begin or commit says
// its own cause), and two threads converting the same quotation.
#include "sales/clone_convert.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"
#include "sales/document_rules.h"
#include "sales/invoices/globals.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// A fixed clock day makes every date written into a copy predictable. The sources are dated thirty
// days earlier, so a kept date can be told from a reset one.
constexpr int32_t kToday = 81000;
constexpr int32_t kLastMonth = kToday - 30;

// Rebuilds a record from a stored image. A short image leaves the rest of the value-initialised R
// zeroed, and a long one is cut to the struct's size.
template <typename R>
R record_of(const std::string& image) {
  R r{};
  std::memcpy(&r, image.data(), std::min(image.size(), sizeof r));
  return r;
}

// Money fields are compared as formatted text such as "255.00", not as raw packed bytes.
std::string money(const DecimalField<11, 2>& f) { return Money::load(f).to_string(); }

class CloneConvertTest : public catalogs::testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    set_clock(kToday, 1);
    // The expiry setting matches the 15 days that the tests pass to clone_quotation directly.
    GLO.set_DaysBeforeQuoteExpires(15);
  }
  void TearDown() override {
    // The hook and the forced begin and commit failures are globals. Resetting them here keeps one
    // test's failure from leaking into the next.
    storage::g_before_write_hook = nullptr;
    storage::g_next_begin_fails_with = SQLITE_OK;
    storage::g_next_commit_fails_with = SQLITE_OK;
    set_clock(0, 0);
    WindowTest::TearDown();
  }

  // Quotation 41 (last month, invoice 12, project 7) with a plain line, a hidden-price kit header
  // and its component, and a general discount line; quotation 57 without lines.
  void add_quotations() {
    // Quotation 41's line subtotals 100.00 + 170.00 + 0.00 - 15.00 give its header SubTotal of
    // 255.00. Tax 40.80 is 16 % of that, and the total is 295.80.
    add("Quotes",
        {{"QUO:Quote_Number=41",
          "QUO:Invoice_Number=12",
          "QUO:PROJECT_NUMBER=7",
          "QUO:Name=Acme Ltd",
          "QUO:Contact=Ann",
          "QUO:Customer_ID=5",
          "QUO:TAX_ID=T-99",
          "QUO:Address=1 Main St",
          "QUO:Address2=Unit 4",
          "QUO:City=Springfield",
          "QUO:State=ST",
          "QUO:Note=urgent",
          "QUO:ZIP=12345",
          "QUO:Email=ann@acme.test",
          "QUO:SITE=acme.test",
          "QUO:Phone=555-1",
          "QUO:PHONE2=555-2",
          "QUO:FAX=555-3",
          "QUO:Credit=30",
          "QUO:SubTotal=255.00",
          "QUO:Discount=5",
          "QUO:Tax=40.80",
          "QUO:Total=295.80",
          "QUO:Term=Net 30",
          "QUO:Shipping_Address=Dock 9",
          "QUO:Currency=EUR",
          "QUO:Reference=PO 7"},
         {"QUO:Quote_Number=57", "QUO:Name=Empty"}},
        [](data::FileManager&) {
          // Dates are set through the callback rather than as field text.
          store_date(QUO.Date, kLastMonth);
          store_date(QUO.Valid_Until, kLastMonth + 10);
        });
    add("Quote_Details",
        {{"QDET:Quote_Number=41", "QDET:Product_ID=3", "QDET:Product_Code=DSK", "QDET:Item=Desk",
          "QDET:Unit=Each", "QDET:Qnty=2", "QDET:UnitPrice=50.00", "QDET:SubTotal=100.00",
          "QDET:SUPPLIER=Wood Co", "QDET:PURCHASE_PRICE=30.00", "QDET:ETA=2 weeks", "QDET:Note=oak",
          "QDET:Currency=EUR", "QDET:PROFIT=40.00", "QDET:SPECIAL=1", "QDET:SPECIALPRICE=45.00"},
         {"QDET:Quote_Number=41", "QDET:Product_ID=8", "QDET:Item=Office set", "QDET:Unit=Kit",
          "QDET:Qnty=1", "QDET:UnitPrice=0", "QDET:SubTotal=170.00", "QDET:IsKit=1",
          "QDET:Hide_Price=1", "QDET:HideQnty=1", "QDET:Currency=EUR"},
         {"QDET:Quote_Number=41", "QDET:Product_ID=9", "QDET:Kit_Product_Code=SET",
          "QDET:Item=Chair", "QDET:Unit=Each", "QDET:Qnty=1", "QDET:UnitPrice=0", "QDET:SubTotal=0",
          "QDET:Currency=EUR"},
         {"QDET:Quote_Number=41", "QDET:Item=General discount on Quote # 41", "QDET:Unit=Discount",
          "QDET:Qnty=1", "QDET:UnitPrice=0", "QDET:SubTotal=-15.00", "QDET:Currency=EUR"}},
        [](data::FileManager&) { store_date(QDET.SPECIALPRICEVALIDUNTIL, kToday + 3); });
    // The invoice files exist before threads race to open them.
    on_thread([] {
      for (const char* label : {"Invoices", "Invoices_Detail"}) {
        data::FileManager* fm = dictionary::FileManager_of(label);
        ASSERT_EQ(fm->Open(), data::Level::Benign);
        fm->Close();
      }
    });
  }

  // Every stored record of a label, in insertion order.
  std::vector<std::string> stored(const char* label) {
    std::vector<std::string> out;
    on_thread([&out, label] {
      data::FileManager* fm = dictionary::FileManager_of(label);
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // Reads every record from the start of the file until next() returns non-zero, copying each
      // buffer at the definition's record size.
      fm->file().set(-1);
      while (fm->file().next() == 0)
        out.emplace_back(reinterpret_cast<const char*>(fm->buffer()), fm->def().record_size);
      fm->Close();
    });
    return out;
  }
  template <typename R>
  std::vector<R> stored_records(const char* label) {
    std::vector<R> out;
    for (const std::string& image : stored(label)) out.push_back(record_of<R>(image));
    return out;
  }
  template <typename R, typename Pred>
  std::vector<R> stored_where(const char* label, Pred pred) {
    std::vector<R> out;
    for (const R& r : stored_records<R>(label))
      if (pred(r)) out.push_back(r);
    return out;
  }
  Quotes_Record quote(int32_t number) {
    auto q = stored_where<Quotes_Record>(
        "Quotes", [number](const Quotes_Record& r) { return r.Quote_Number == number; });
    EXPECT_EQ(q.size(), 1u) << "quotation " << number;
    return q.empty() ? Quotes_Record{} : q[0];
  }
  std::vector<Quote_Details_Record> lines_of(int32_t number) {
    return stored_where<Quote_Details_Record>(
        "Quote_Details",
        [number](const Quote_Details_Record& r) { return r.Quote_Number == number; });
  }

  // Runs `body` on a thread with the QUO buffer holding quotation `number` as stored.
  void on_quote(int32_t number, std::function<void()> body) {
    start([number, body = std::move(body)] {
      data::FileManager* fm = dictionary::FileManager_of("Quotes");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // The buffer is cleared and only the key field set, so the Fetch finds the record by number
      // alone. That leaves QUO holding exactly what is stored when body runs.
      data::clear_record(fm->def(), fm->buffer());
      QUO.Quote_Number = number;
      ASSERT_EQ(fm->Fetch(fm->key_index("QUO:Quote_Number_Key")), data::Level::Benign);
      body();
      fm->Close();
    });
  }

  // Answers the message box whose text contains `text` with `button`; the box as it came.
  ui::DialogRequest answer_box(std::string_view text, std::string_view button) {
    ui::DialogRequest d;
    // Waits up to kWait for a box containing the text, then presses the button. The request is
    // returned so callers can check its text, caption and buttons.
    EXPECT_TRUE(user_->wait_message(text, kWait, &d).ok()) << text;
    EXPECT_TRUE(user_->answer_message(button, kWait).ok()) << text;
    return d;
  }
};

TEST_F(CloneConvertTest, CloneKeepsTheHeaderAndEveryLineUnderTheNextNumber) {
  add_quotations();
  const Quotes_Record source = quote(41);
  const std::vector<Quote_Details_Record> source_lines = lines_of(41);
  ASSERT_EQ(source_lines.size(), 4u);

  // New numbers follow the highest stored quotation. That is 57, so 41's clone becomes 58 and 57's
  // clone becomes 59.
  CopyResult first, second;
  on_thread([&] {
    const QuoteDocumentFiles files = quote_document_files();
    first = clone_quotation(files, 41, kToday, 15);
    second = clone_quotation(files, 57, kToday, 15);
  });
  ASSERT_EQ(first.status, CopyResult::Done) << first.reason;
  EXPECT_EQ(first.number, 58);
  ASSERT_EQ(second.status, CopyResult::Done) << second.reason;
  EXPECT_EQ(second.number, 59);

  // The header: the source's, but for number, date, validity and invoice.
  Quotes_Record clone = quote(58);
  EXPECT_EQ(load_date(clone.Date), kToday);
  EXPECT_EQ(load_date(clone.Valid_Until), kToday + 15);
  EXPECT_EQ(+clone.Invoice_Number, 0);
  EXPECT_EQ(+clone.PROJECT_NUMBER, 7);
  // Putting back the four fields a clone may change must make it byte-for-byte equal to the
  // source. This proves nothing else was altered or dropped.
  clone.Quote_Number = source.Quote_Number;
  clone.Invoice_Number = source.Invoice_Number;
  clone.Date = source.Date;
  clone.Valid_Until = source.Valid_Until;
  EXPECT_EQ(std::memcmp(&clone, &source, sizeof clone), 0);

  // The lines, field for field and in order, under the new number with numbers of their own.
  const std::vector<Quote_Details_Record> copies = lines_of(58);
  ASSERT_EQ(copies.size(), source_lines.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    Quote_Details_Record c = copies[i];
    EXPECT_NE(+c.Quote_Detail_Transaction_ID, +source_lines[i].Quote_Detail_Transaction_ID);
    // Only the parent number and the transaction id may differ. Restoring both must reproduce the
    // source line's bytes.
    c.Quote_Number = 41;
    c.Quote_Detail_Transaction_ID = source_lines[i].Quote_Detail_Transaction_ID;
    EXPECT_EQ(std::memcmp(&c, &source_lines[i], sizeof c), 0);
  }
  EXPECT_TRUE(lines_of(59).empty());  // a quotation without lines: a header only
  EXPECT_EQ(lines_of(41).size(), 4u);
  const Quotes_Record source_after = quote(41);
  // The source header and lines are read back to show that cloning only added records.
  EXPECT_EQ(std::memcmp(&source, &source_after, sizeof source), 0) << "the source changed";
}

TEST_F(CloneConvertTest, ConvertCopiesTheHeaderAndEveryLineAsAPlainLineWithItsSubtotal) {
  add_quotations();
  const Quotes_Record source = quote(41);
  CopyResult r;
  // Passing 12, the invoice number the stored quotation holds, lets the conversion go ahead. The
  // invoice file starts empty, so the new invoice is number 1.
  on_thread([&] { r = convert_quotation(quote_document_files(), 41, 12, kToday); });
  ASSERT_EQ(r.status, CopyResult::Done) << r.reason;
  EXPECT_EQ(r.number, 1);

  const auto invoices = stored_records<Invoices_Record>("Invoices");
  ASSERT_EQ(invoices.size(), 1u);
  const Invoices_Record& in = invoices[0];
  EXPECT_EQ(+in.Invoice_Number, 1);
  EXPECT_EQ(in.Name.view(), "Acme Ltd");
  EXPECT_EQ(in.Address.view(), "1 Main St");
  EXPECT_EQ(in.Contact.view(), "Ann");
  EXPECT_EQ(+in.Customer_ID, 5);
  EXPECT_EQ(in.TAX_ID.view(), "T-99");
  EXPECT_EQ(load_date(in.Date), kToday);
  EXPECT_EQ(in.EMAIL.view(), "ann@acme.test");
  EXPECT_EQ(in.FAX.view(), "555-3");
  EXPECT_EQ(in.PHONE.view(), "555-1");
  EXPECT_EQ(in.PHONE2.view(), "555-2");
  EXPECT_EQ(in.SHIPPING_ADDRESS.view(), "Dock 9");
  EXPECT_EQ(in.SITE.view(), "acme.test");
  EXPECT_EQ(money(in.SubTotal), "255.00");
  EXPECT_EQ(DiscountPercent::load(in.Discount).to_string(), "5");
  EXPECT_EQ(money(in.Tax), "40.80");
  EXPECT_EQ(money(in.Total), "295.80");
  EXPECT_EQ(in.Currency.view(), "EUR");
  EXPECT_EQ(in.Reference.view(), "PO 7");
  EXPECT_EQ(in.TERM.view(), "Net 30");
  // Carried by no invoice made from a quotation.
  EXPECT_EQ(in.QUOTE_NUMBER, 0);
  EXPECT_EQ(+in.PROJECT_NUMBER, 0);
  EXPECT_EQ(load_date(in.VALID_UNTIL), 0);
  EXPECT_EQ(in.ADDRESS2.view(), "");
  EXPECT_EQ(in.CITY.view(), "");
  EXPECT_EQ(in.NOTE.view(), "");
  EXPECT_EQ(+in.Credit, 0);

  struct Want {
    const char* item;
    const char* unit;
    int32_t qnty;
    const char* unit_price;
    const char* subtotal;
  };
  const Want want[] = {
      {"Desk", "Each", 2, "50.00", "100.00"},
      {"Office set", "Kit", 1, "0.00", "170.00"},  // a hidden-price kit header keeps its value
      {"Chair", "Each", 1, "0.00", "0.00"},
      {"General discount on Quote # 41", "Discount", 1, "0.00", "-15.00"},
  };
  const auto lines = stored_records<Invoices_Detail_Record>("Invoices_Detail");
  ASSERT_EQ(lines.size(), std::size(want));
  // Summing the copied subtotals checks that a hidden-price kit header keeps its 170.00, so
  // nothing is lost or counted twice.
  DocumentSum sum;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(want[i].item);
    const Invoices_Detail_Record& l = lines[i];
    EXPECT_EQ(+l.Invoice_Number, 1);
    EXPECT_EQ(l.Item.view(), want[i].item);
    EXPECT_EQ(l.Unit.view(), want[i].unit);
    EXPECT_EQ(+l.Qnty, want[i].qnty);
    EXPECT_EQ(money(l.UnitPrice), want[i].unit_price);
    EXPECT_EQ(money(l.SubTotal), want[i].subtotal);
    EXPECT_EQ(l.CURRENCY.view(), "EUR");
    // Every invoice line is a plain line.
    EXPECT_EQ(+l.ISKIT, 0);
    EXPECT_EQ(+l.HIDE_PRICE, 0);
    EXPECT_EQ(+l.HIDEQNTY, 0);
    EXPECT_EQ(+l.PRODUCT_ID, 0);
    EXPECT_EQ(l.KIT_PRODUCT_CODE.view(), "");
    EXPECT_EQ(l.PROFIT.scaled(), 0);
    sum.add(Money::load(l.SubTotal));
  }
  EXPECT_EQ(sum.result()->to_string(), "255.00");  // the lines add up to the header
  // A plain line keeps its product code, supplier, prices, special-price dates and notes. Only the
  // product id and the kit fields are dropped.
  const Invoices_Detail_Record& desk = lines[0];
  EXPECT_EQ(desk.Product_Code.view(), "DSK");
  EXPECT_EQ(desk.Supplier.view(), "Wood Co");
  EXPECT_EQ(money(desk.Purchase_Price), "30.00");
  EXPECT_EQ(+desk.SPECIAL, 1);
  EXPECT_EQ(money(desk.SPECIALPRICE), "45.00");
  EXPECT_EQ(load_date(desk.SPECIALPRICEVALIDUNTIL), kToday + 3);
  EXPECT_EQ(desk.ETA.view(), "2 weeks");
  EXPECT_EQ(desk.NOTE.view(), "oak");

  // The quotation: only its invoice number changed.
  Quotes_Record after = quote(41);
  // The quotation now points at invoice 1 instead of 12. With that field put back, it equals the
  // source byte for byte.
  EXPECT_EQ(+after.Invoice_Number, 1);
  after.Invoice_Number = source.Invoice_Number;
  EXPECT_EQ(std::memcmp(&after, &source, sizeof after), 0);
  EXPECT_EQ(lines_of(41).size(), 4u);
}

TEST_F(CloneConvertTest, ConvertWritesNothingWhenTheInvoiceNumberChangedMeanwhile) {
  add_quotations();
  CopyResult stale, fresh;
  on_thread([&] {
    // The expected invoice number is compared with the stored one. On a mismatch the result is
    // Changed with the stored number, and nothing at all is written.
    stale = convert_quotation(quote_document_files(), 41, 0, kToday);  // stored: invoice 12
    fresh = convert_quotation(quote_document_files(), 57, 3, kToday);  // stored: none
  });
  EXPECT_EQ(stale.status, CopyResult::Changed);
  EXPECT_EQ(stale.invoice_number, 12);
  EXPECT_EQ(fresh.status, CopyResult::Changed);
  EXPECT_EQ(fresh.invoice_number, 0);
  EXPECT_TRUE(stored("Invoices").empty());
  EXPECT_TRUE(stored("Invoices_Detail").empty());
  EXPECT_EQ(+quote(41).Invoice_Number, 12);
}

// Shared by both threads, so only one of them ever sleeps in the hook.
std::atomic<bool> g_paused{false};

// The first invoice written (by either thread) waits a little, so that the other thread's attempt
// falls in the middle of this one.
void pause_first_invoice(const std::string& path) {
  // exchange tests and sets in one step, so only the first write to the invoice file sleeps 300
  // ms. The other thread's attempt then falls inside that window.
  if (path.ends_with("/Invoices.isam") && !g_paused.exchange(true))
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Both threads saw quotation 57 without an invoice: one converts it, the other is told that it
// now has one (and so asks again) instead of making a second invoice unasked.
TEST_F(CloneConvertTest, TwoThreadsConvertingOneQuotationMakeOneInvoiceUnasked) {
  add_quotations();
  // Reset because an earlier test in the same process may have left it set.
  g_paused = false;
  storage::g_before_write_hook = pause_first_invoice;
  // Both threads get their files first, then the barrier releases them together, so each reads
  // quotation 57 with no invoice yet.
  std::barrier both(2);
  std::mutex m;
  std::vector<CopyResult> results;
  for (int t = 0; t < 2; ++t) {
    start([&] {
      const QuoteDocumentFiles files = quote_document_files();
      both.arrive_and_wait();
      CopyResult r = convert_quotation(files, 57, 0, kToday);
      std::lock_guard<std::mutex> lock(m);
      results.push_back(r);
    });
  }
  wait_end();
  storage::g_before_write_hook = nullptr;
  ASSERT_EQ(results.size(), 2u);
  // The assertions below expect Done to sort before Changed.
  std::sort(results.begin(), results.end(),
            [](const CopyResult& a, const CopyResult& b) { return a.status < b.status; });
  ASSERT_EQ(results[0].status, CopyResult::Done) << results[0].reason;
  ASSERT_EQ(results[1].status, CopyResult::Changed) << results[1].reason;
  // The thread that lost is told the number the winner made, which is also the number now stored
  // in the quotation.
  EXPECT_EQ(results[1].invoice_number, results[0].number);
  EXPECT_EQ(stored("Invoices").size(), 1u);
  EXPECT_EQ(+quote(57).Invoice_Number, results[0].number);
}

TEST_F(CloneConvertTest, ConvertAsksFirstWhenTheQuotationHasAnInvoice) {
  add_quotations();
  // The refresh counter is global. The two refused attempts must leave it alone, and the accepted
  // one must raise it by one.
  const int32_t invoice_list_before = Invoice_List_Refresh_Counter.load();
  for (const char* button : {"No", "Cancel"}) {
    SCOPED_TRACE(button);
    std::atomic<int32_t> counter{-1};
    on_quote(41, [&counter] {
      int32_t c = 0;
      // Both No and Cancel end in the cancelled notice, write no invoice, leave QUO at invoice 12
      // and report a count of 0.
      EXPECT_FALSE(Convert_To_Invoice(quote_document_files(), c));
      EXPECT_EQ(+QUO.Invoice_Number, 12);
      counter = c;
    });
    const ui::DialogRequest q = answer_box("already converted", button);
    EXPECT_EQ(q.text, already_converted_text(12));
    EXPECT_EQ(q.text,
              "Excuse me, this Quotation was already converted into an Invoice and that Invoice "
              "is # 12, however, you can still proceed and I will convert it to a new invoice, "
              "Would you like me to do so?");
    EXPECT_EQ(q.caption, "Question");
    EXPECT_EQ(q.icon, static_cast<uint8_t>(data::Icon::Question));
    EXPECT_EQ(q.button_texts, "&Yes|&No|&Cancel");
    // The default is the third button of "&Yes|&No|&Cancel", so pressing Enter cancels.
    EXPECT_EQ(q.default_button, 3u);
    EXPECT_EQ(answer_box(kConvertCancelledText, "OK").text, "Operacion cancelled");
    wait_end();
    EXPECT_EQ(counter.load(), 0);
    EXPECT_TRUE(stored("Invoices").empty());
  }
  EXPECT_EQ(Invoice_List_Refresh_Counter.load(), invoice_list_before);

  std::atomic<int32_t> counter{-1};
  on_quote(41, [&counter] {
    int32_t c = 0;
    // Answering Yes converts despite the earlier invoice: QUO is left at the new invoice 1, and
    // all four lines are copied.
    EXPECT_TRUE(Convert_To_Invoice(quote_document_files(), c));
    EXPECT_EQ(+QUO.Invoice_Number, 1);
    counter = c;
  });
  answer_box("already converted", "Yes");
  EXPECT_EQ(answer_box("new invoice", "OK").text,
            "A new invoice has been created, the new invoice is # 1");
  wait_end();
  EXPECT_EQ(counter.load(), 1);
  EXPECT_EQ(Invoice_List_Refresh_Counter.load(), invoice_list_before + 1);
  EXPECT_EQ(+quote(41).Invoice_Number, 1);
  EXPECT_EQ(stored("Invoices_Detail").size(), 4u);
}

TEST_F(CloneConvertTest, CloneSaysTheNewNumber) {
  add_quotations();
  std::atomic<int32_t> counter{-1};
  on_quote(41, [&counter] {
    int32_t c = 0;
    EXPECT_TRUE(Clone_Quotation(quote_document_files(), c));
    // On success QUO is left holding the clone, number 58, and the count is 1.
    EXPECT_EQ(+QUO.Quote_Number, 58);
    counter = c;
  });
  EXPECT_EQ(answer_box("cloned", "OK").text, "Quotation cloned, the new Quotation is # 58");
  wait_end();
  EXPECT_EQ(counter.load(), 1);
}

// --- A failure in the middle of an action --------------------------------------------------------

// Stands in for another writer taking every number a file is about to use, from its n-th write
// on: a record of the same numbers is added first through a second structure on the thread's own
// connection, so the action's insert fails for good (the managers give up after their retries).
struct NumberThief {
  std::string path;
  // The write count, for this path, from which numbers are taken.
  int from = 1;
  // Counts the writes to path so far, including those before from.
  int seen = 0;
  // Set while the thief adds its own record, so that add is never stolen from again if it passes
  // the hook.
  bool inside = false;
  data::FileManager* victim = nullptr;
  // A buffer of the victim's record size that the second File reads from.
  std::vector<unsigned char> record;
  std::unique_ptr<storage::File> file;
};
NumberThief* g_thief = nullptr;

// Before-write hook. From the from-th write to the path on, it copies the victim's pending record
// into its own buffer and adds it first, so the victim's insert meets a number already taken.
void steal_numbers(const std::string& path) {
  NumberThief& t = *g_thief;
  // Other files' writes, the thief's own add and writes before from all pass untouched.
  if (t.inside || path != t.path || ++t.seen < t.from) return;
  t.inside = true;
  std::memcpy(t.record.data(), t.victim->buffer(), t.record.size());
  t.file->add();
  t.inside = false;
}

struct FailureCase {
  const char* name;
  bool convert;
  const char* label;  // whose writes fail
  int from;           // from its n-th write of the action
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CloneConvertFailureTest : public CloneConvertTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CloneConvertFailureTest, FailureInTheMiddleLeavesNothingWrittenAndSaysSo) {
  const FailureCase& c = GetParam();
  add_quotations();
  // Images taken before the action, compared byte for byte afterwards.
  const std::vector<std::string> quotes = stored("Quotes");
  const std::vector<std::string> lines = stored("Quote_Details");
  const int32_t invoice_list_before = Invoice_List_Refresh_Counter.load();

  // Converting 57 (no invoice) asks nothing; cloning 41 copies four lines.
  std::atomic<int32_t> counter{-1};
  on_quote(c.convert ? 57 : 41, [&] {
    // Quotation 57 is given two lines, so the conversion has a second invoice line at which to
    // fail.
    if (c.convert) {
      data::FileManager* lines57 = dictionary::FileManager_of("Quote_Details");
      ASSERT_EQ(lines57->Open(), data::Level::Benign);
      data::clear_record(lines57->def(), lines57->buffer());
      QDET.Quote_Number = 57;
      QDET.Item = "Lamp";
      QDET.Qnty = 1;
      ASSERT_EQ(lines57->Insert(), data::Level::Benign);
      QDET.Quote_Detail_Transaction_ID = 0;
      ASSERT_EQ(lines57->Insert(), data::Level::Benign);
      lines57->Close();
    }
    // QUO is saved so the test can check that a failed action puts the buffer back.
    const Quotes_Record before = QUO;
    NumberThief thief;
    thief.victim = dictionary::FileManager_of(c.label);
    thief.path = thief.victim->path();
    thief.from = c.from;
    thief.record.resize(thief.victim->def().record_size);
    // The second File shares the victim's definition and connection. Afterwards the files match
    // their earlier images, so its add is undone along with the action.
    thief.file = std::make_unique<storage::File>(thief.victim->def(), thief.record.data(),
                                                 thief.victim->connection(), thief.path);
    ASSERT_EQ(thief.file->open(), storage::kNoError);
    g_thief = &thief;
    storage::g_before_write_hook = steal_numbers;
    int32_t n = 0;
    const bool done = c.convert ? Convert_To_Invoice(quote_document_files(), n)
                                : Clone_Quotation(quote_document_files(), n);
    storage::g_before_write_hook = nullptr;
    g_thief = nullptr;
    EXPECT_FALSE(done);
    // seen reaching from proves the failing write actually happened rather than being skipped.
    EXPECT_GE(thief.seen, c.from) << "the failure was not reached";
    EXPECT_EQ(std::memcmp(&QUO, &before, sizeof QUO), 0) << "the QUO buffer was not put back";
    counter = n;
    thief.file->close();
  });
  const ui::DialogRequest d = answer_box("nothing was saved", "OK");
  // The failure box must name the taken number as its cause.
  EXPECT_NE(d.text.find("another station took the number"), std::string::npos) << d.text;
  wait_end();
  EXPECT_EQ(counter.load(), 0);
  EXPECT_EQ(Invoice_List_Refresh_Counter.load(), invoice_list_before);
  EXPECT_TRUE(stored("Invoices").empty());
  EXPECT_TRUE(stored("Invoices_Detail").empty());
  EXPECT_EQ(stored("Quotes"), quotes);
  const std::vector<std::string> lines_after = stored("Quote_Details");
  // The only new lines are the two the test itself added to 57, and the earlier lines keep their
  // order and bytes.
  EXPECT_EQ(lines_after.size(), lines.size() + (c.convert ? 2 : 0));
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), lines_after.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Actions, CloneConvertFailureTest,
    ::testing::Values(FailureCase{"CloneHeader", false, "Quotes", 1},
                      FailureCase{"CloneThirdLine", false, "Quote_Details", 3},
                      FailureCase{"ConvertHeader", true, "Invoices", 1},
                      FailureCase{"ConvertSecondLine", true, "Invoices_Detail", 2}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// A begin or commit that fails: only a lock held by another station is called one; a full disk
// says so. Either way nothing is written.
TEST_F(CloneConvertTest, FailedBeginOrCommitSaysItsCauseAndWritesNothing) {
  add_quotations();
  const std::vector<std::string> quotes = stored("Quotes");
  const std::vector<std::string> lines = stored("Quote_Details");
  // Each reason must contain its own cause and not the other one.
  const std::string kBusy = "another station is using the files";
  const std::string kFull = "database or disk is full";
  struct Case {
    const char* name;
    bool on_commit;
    int sqlite_rc;
    const std::string& says;
    const std::string& not_says;
  };
  const Case cases[] = {
      {"busy on begin", false, SQLITE_BUSY, kBusy, kFull},
      {"busy on commit", true, SQLITE_BUSY, kBusy, kFull},
      {"disk full on begin", false, SQLITE_FULL, kFull, kBusy},
      {"disk full on commit", true, SQLITE_FULL, kFull, kBusy},
  };
  for (const Case& c : cases) {
    for (const bool convert : {false, true}) {
      SCOPED_TRACE(std::string(convert ? "convert, " : "clone, ") + c.name);
      CopyResult r;
      on_thread([&] {
        (c.on_commit ? storage::g_next_commit_fails_with : storage::g_next_begin_fails_with) =
            c.sqlite_rc;
        // 41 is passed with its stored invoice 12, so the conversion asks nothing and the forced
        // failure is the only thing that stops it.
        r = convert ? convert_quotation(quote_document_files(), 41, 12, kToday)
                    : clone_quotation(quote_document_files(), 41, kToday, 15);
      });
      EXPECT_EQ(storage::g_next_begin_fails_with.load(), SQLITE_OK) << "the begin was not reached";
      EXPECT_EQ(storage::g_next_commit_fails_with.load(), SQLITE_OK)
          << "the commit was not reached";
      EXPECT_EQ(r.status, CopyResult::Failed);
      EXPECT_NE(r.reason.find(c.says), std::string::npos) << r.reason;
      EXPECT_EQ(r.reason.find(c.not_says), std::string::npos) << r.reason;
      EXPECT_EQ(stored("Quotes"), quotes);
      EXPECT_EQ(stored("Quote_Details"), lines);
      EXPECT_TRUE(stored("Invoices").empty());
      EXPECT_TRUE(stored("Invoices_Detail").empty());
    }
  }
}

}  // namespace
}  // namespace tarnuvo::sales
