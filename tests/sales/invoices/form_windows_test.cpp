// The invoice form as a user drives it through the headless presenter: a new invoice reserved in
// the file and removed again on cancel, the number the assisted insert hands to the add-product
// dialog (this thread's), discount lines with exact totals, the customer copy and the view mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/product_support.h"
#include "catalogs/window_test_support.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/procedures.h"
#include "sales/invoices/totals.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// Gives cell `column` of a list row with its padding trimmed, or an empty string when the row has
// fewer cells, so a short row compares unequal instead of indexing past the end.
std::string trimmed_cell(const ui::Row& r, size_t column) {
  return column < r.cells.size() ? testing::trimmed(r.cells[column].text) : std::string();
}

// Stands in for the add-product dialog: writes one line of 80.00 to the invoice it is given and
// notes the number it saw.
void fake_add_product() {
  // The lambda puts the number into the line's Invoice_Number, and that number is read from
  // Current_Invoice_Number on the calling thread at the time of the call, so the line goes to the
  // invoice of whichever form pressed the button.
  testing::add_chair_line(
      "Invoices_Detail", IND, [](Invoices_Detail_Record& l, int32_t n) { l.Invoice_Number = n; },
      Current_Invoice_Number);
}

// Registered for the Customers and Projects lookups, so any lookup the form opens returns at once
// as if the user had cancelled it.
void cancelled_lookup() { ui::Response_Code = ui::RequestCancelled; }

// Money and discount are kept as their text ("160.00", "15") so tests compare exact decimal
// strings, and the date as the day number load_date gives.
struct StoredInvoice {
  int32_t number = 0;
  std::string name, contact, phone, fax, email, address2, discount, subtotal, tax, total;
  int32_t date = 0;
};

class InvoiceFormWindowsTest : public testing::SalesWindowTest {
 protected:
  // Messages go to the scripted user so message_ok can answer them. The tax preference is saved so
  // TearDown can put it back after a test changes it. The clock is fixed on today_ so a new
  // invoice's date is known.
  void SetUp() override {
    SalesWindowTest::SetUp();
    register_invoice_form_procedures();
    testing::clear_seen();
    messages_to_user();
    saved_tax_ = GLO.PREF_Tax();
    set_clock(today_, 0);
  }

  // The tax preference and the clock are put back after the base teardown, so later tests see
  // neither the changed tax nor the fixed day.
  void TearDown() override {
    SalesWindowTest::TearDown();
    GLO.set_PREF_Tax(saved_tax_);
    set_clock(0, 0);
  }

  // Reads the file on a thread of its own once every window's thread has ended (on_thread waits
  // for them all).
  std::vector<StoredInvoice> invoices() {
    std::vector<StoredInvoice> out;
    on_thread([&out] {
      data::FileManager* fm = dictionary::FileManager_of("Invoices");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      fm->file().set(-1);
      while (fm->file().next() == 0) {
        // Each record read lands in the IN buffer, and its fields are copied out here before the
        // next read overwrites them.
        out.push_back({IN.Invoice_Number, IN.Name.str(), IN.Contact.str(), IN.PHONE.str(),
                       std::string(IN.FAX.view()), IN.EMAIL.str(), IN.ADDRESS2.str(),
                       DiscountPercent::load(IN.Discount).to_string(),
                       Money::load(IN.SubTotal).to_string(), Money::load(IN.Tax).to_string(),
                       Money::load(IN.Total).to_string(), load_date(IN.Date)});
      }
      fm->Close();
    });
    // Sorting by number puts the results in invoice order whatever order the file returns. With
    // invoices 1, 2 and 3, stored[1] is invoice 2.
    std::sort(out.begin(), out.end(),
              [](const StoredInvoice& a, const StoredInvoice& b) { return a.number < b.number; });
    return out;
  }

  int count(const char* label) {
    int n = 0;
    on_thread([&n, label] {
      data::FileManager* fm = dictionary::FileManager_of(label);
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // records() counts the whole file, so after a cancel it tells whether any line of any
      // invoice is left.
      n = static_cast<int>(fm->file().records());
      fm->Close();
    });
    return n;
  }

  // Opens the form with `request` on invoice `number` (0: a new invoice) on a thread of its own;
  // `after` (when given) receives the thread's Current_Invoice_Number once the form returned.
  ui::WindowId open_form(uint8_t request, int32_t number,
                         std::shared_ptr<std::atomic<int32_t>> after = nullptr) {
    // Windows already open are noted first, so the form found is the one this call opened even
    // when a form with the same title is open.
    const std::vector<ui::WindowId> known = known_windows();
    start([request, number, after] {
      data::FileManager* fm = dictionary::FileManager_of("Invoices");
      (void)fm->Open();  // set-up: the test checks what follows
      // The buffer is cleared first so a new invoice (number 0) opens with empty fields and the
      // key for a fetch holds only the number.
      data::clear_record(fm->def(), fm->buffer());
      if (number != 0) {
        IN.Invoice_Number = number;
        // When the invoice is missing, the assertion fails on this thread and ends the lambda
        // before the form is called.
        ASSERT_EQ(fm->TryFetch(catalogs::product_key(*fm, "Invoice_Number_Key")),
                  data::Level::Benign);
      }
      ui::Request_Code = request;
      Update_Invoices();
      fm->Close();
      // The value is stored only after Update_Invoices returned, so the test sees what the
      // thread's Current_Invoice_Number holds once the form is closed.
      if (after) after->store(Current_Invoice_Number);
    });
    return wait_new_window(testing::form_title(request), known);
  }

  // Row `n` is padded or cut to eight cells, so indexes up to 7 are always valid (e.g. row(w,
  // 4)[7] for the currency), and a missing cell reads as empty.
  std::vector<std::string> row(ui::WindowId w, int n) {
    std::vector<std::string> cells;
    EXPECT_DONE(user_->row(w, "?LIST", n, cells));
    for (std::string& c : cells) c = testing::trimmed(std::move(c));
    cells.resize(8);
    return cells;
  }

  Decimal<7, 2> saved_tax_;
  // This is the day the clock is set to in SetUp, and a new invoice's date control must show it.
  const int32_t today_ = day_number(2026, 12, 14);
};

// One invoice is already stored, so the new one is reserved as number 2, shown as "000-002".
TEST_F(InvoiceFormWindowsTest, NewInvoiceIsInTheFileWithTodayAndCancelRemovesItWithItsLines) {
  add("Invoices", {{"IN:Name=Acme"}});
  ui::WindowId w = open_form(ui::InsertRecord, 0);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->wait_text(w, "?IN:INVOICE_NUMBER", "000-002", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:DATE", "14/12/2026", kWait));
  present::ControlFlags f;
  EXPECT_DONE(user_->flags(w, "?IN:INVOICE_NUMBER", f));
  EXPECT_TRUE(f.read_only);
  // A line written under the reserved number while the form is open (the list reads it from
  // the file).
  EXPECT_DONE(user_->press(w, "?DISCOUNT", kWait));
  // The first question is answered "General", and message_ok returns the question's text, which is
  // checked word for word.
  EXPECT_EQ(message_ok("General"), "What kind of discount would you likt to apply?");
  EXPECT_DONE(user_->wait_control(
      w, "?LIST", [](const ui::ControlState& c) { return c.rows.size() == 1; }, "one line", kWait));
  // Cancelling must remove both the reserved invoice and the discount line written under its
  // number.
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  message_ok("No");  // do not save the changes
  wait_end();
  const std::vector<StoredInvoice> left = invoices();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Acme");
  EXPECT_EQ(count("Invoices_Detail"), 0);
}

// Two forms on two threads reserve numbers 2 and 3. Their presses are interleaved to show that
// each adds to its own form's invoice.
TEST_F(InvoiceFormWindowsTest, AssistedInsertAddsToTheFormsOwnInvoiceOnEachThread) {
  ui::register_procedure("Add_Product_to_Invoice_Detail", &fake_add_product);
  add("Invoices", {{"IN:Name=Acme"}});
  auto after_a = std::make_shared<std::atomic<int32_t>>(-1);
  auto after_b = std::make_shared<std::atomic<int32_t>>(-1);
  const ui::WindowId a = open_form(ui::InsertRecord, 0, after_a);
  ASSERT_NE(a, 0u);
  ASSERT_TRUE(user_->wait_text(a, "?IN:INVOICE_NUMBER", "000-002", kWait).ok());
  const ui::WindowId b = open_form(ui::InsertRecord, 0, after_b);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(user_->wait_text(b, "?IN:INVOICE_NUMBER", "000-003", kWait).ok());

  // One press in b gives one 80.00 line and two presses in a give 160.00, while b's subtotal stays
  // at 80.00.
  ASSERT_TRUE(user_->press(b, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->wait_text(b, "?IN:SUBTOTAL", "        $80.00", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->wait_text(a, "?IN:SUBTOTAL", "       $160.00", kWait).ok());
  EXPECT_TRUE(user_->wait_text(b, "?IN:SUBTOTAL", "        $80.00", kWait).ok());
  // These are the numbers the fake saw, in press order: b's invoice 3, then a's invoice 2 twice.
  EXPECT_EQ(testing::seen(), (std::vector<int32_t>{3, 2, 2}));
  ASSERT_TRUE(user_->press(a, "?OK", kWait).ok());
  ASSERT_TRUE(user_->press(b, "?OK", kWait).ok());
  wait_end();
  // Set only around the dialog's call.
  EXPECT_EQ(after_a->load(), 0);
  EXPECT_EQ(after_b->load(), 0);
  const std::vector<StoredInvoice> stored = invoices();
  // stored is sorted by number, so [1] is form a's invoice 2 and [2] is form b's invoice 3.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].subtotal, "160.00");
  EXPECT_EQ(stored[2].subtotal, "80.00");
}

// The three lines sum to 30.00 + 39.98 + 117.50 = 187.48. At the 16 % tax set here, the tax is
// 29.9968, rounded to 30.00, and the total is 217.48.
TEST_F(InvoiceFormWindowsTest, DiscountLinesTakeTheirShareAndTheTotalsStayExact) {
  GLO.set_PREF_Tax(*Decimal<7, 2>::parse("16"));
  add("Currency", {{"CUR:Currency=USD"}});
  // The discount lines take the invoice's 10 % discount and its currency.
  add("Invoices", {{"IN:Name=Acme", "IN:Discount=10", "IN:Currency=USD"}});
  add("Invoices_Detail", {{"IND:Invoice_Number=1", "IND:Item=Chair", "IND:Unit=pcs", "IND:Qnty=2",
                           "IND:UnitPrice=15.00", "IND:SubTotal=30.00"},
                          {"IND:Invoice_Number=1", "IND:Item=Lamp", "IND:Unit=pcs", "IND:Qnty=2",
                           "IND:UnitPrice=19.99", "IND:SubTotal=39.98"},
                          {"IND:Invoice_Number=1", "IND:Item=Desk", "IND:Unit=pcs", "IND:Qnty=1",
                           "IND:UnitPrice=117.50", "IND:SubTotal=117.50"}});
  ui::WindowId w = open_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->wait_text(w, "?IN:SUBTOTAL", "       $187.48", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:TAX", "        $30.00", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:TOTAL", "       $217.48", kWait));
  // Whole quantities in the list.
  EXPECT_EQ(row(w, 1)[1], "2");

  // A general discount of 10 % of 187.48 is 18.748, rounded to 18.75, which leaves 168.73. The new
  // line is row 4, after the three product lines.
  EXPECT_DONE(user_->press(w, "?DISCOUNT", kWait));
  message_ok("General");
  EXPECT_DONE(user_->wait_text(w, "?IN:SUBTOTAL", "       $168.73", kWait));
  EXPECT_EQ(row(w, 4)[3], "General discount on Invoice # 1");
  EXPECT_EQ(row(w, 4)[2], "Discount");
  EXPECT_EQ(row(w, 4)[7], "USD");
  // A second general discount takes its share of the subtotal that includes the first.
  EXPECT_DONE(user_->press(w, "?DISCOUNT", kWait));
  message_ok("General");
  // The second discount is 10 % of 168.73, which is 16.873 rounded to 16.87, leaving 151.86.
  EXPECT_DONE(user_->wait_text(w, "?IN:SUBTOTAL", "       $151.86", kWait));
  // Individual on a discount line: refused.
  EXPECT_TRUE(pick(w, "?LIST", 4));
  EXPECT_DONE(user_->press(w, "?DISCOUNT", kWait));
  message_ok("Individual");
  EXPECT_NE(message_ok("OK").find("not a discount line"), std::string::npos);
  // Individual on the desk: 10 % of 117.50.
  EXPECT_TRUE(pick(w, "?LIST", 3));
  EXPECT_DONE(user_->press(w, "?DISCOUNT", kWait));
  message_ok("Individual");
  // The desk discount gives 151.86 - 11.75 = 140.11. The tax is 16 % of 140.11 = 22.4176, rounded
  // to 22.42, so the total is 162.53. Its line is row 6, after the second general discount in row
  // 5.
  EXPECT_DONE(user_->wait_text(w, "?IN:SUBTOTAL", "       $140.11", kWait));
  EXPECT_EQ(row(w, 6)[3], "Discount on Desk");
  EXPECT_EQ(row(w, 6)[6], "$-11.75");
  EXPECT_DONE(user_->wait_text(w, "?IN:TAX", "        $22.42", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:TOTAL", "       $162.53", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
  const std::vector<StoredInvoice> stored = invoices();
  ASSERT_EQ(stored.size(), 1u);
  // OK writes the rounded totals shown on the form.
  EXPECT_EQ(stored[0].subtotal, "140.11");
  EXPECT_EQ(stored[0].tax, "22.42");
  EXPECT_EQ(stored[0].total, "162.53");
}

TEST_F(InvoiceFormWindowsTest, CustomerIsCopiedOnceAndAnUnknownOneWithCancelledLookupEmpties) {
  // With the lookups cancelling, an unknown customer number leaves the form without a chosen
  // customer.
  ui::register_procedure("Customers", &cancelled_lookup);
  ui::register_procedure("Projects", &cancelled_lookup);
  add("Customers", {{"CUS:Name=Zed Ltd", "CUS:Contact=Ann", "CUS:Phone=555", "CUS:Fax=556",
                     "CUS:Email=ann@zed.example", "CUS:Address2=Unit 4", "CUS:Discount=15"}});
  add("Invoices", {{"IN:Name=Old"}});
  ui::WindowId w = open_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // Typing customer number 1 copies the customer's name, contact, phone, fax, email and discount
  // into the invoice.
  EXPECT_DONE(user_->type(w, "?IN:CUSTOMER_ID", "1", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:NAME", "Zed Ltd", kWait));
  // The user's edit of the copied name stays while the number does not change.
  EXPECT_DONE(user_->type(w, "?IN:NAME", "Zed", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
  std::vector<StoredInvoice> stored = invoices();
  ASSERT_EQ(stored.size(), 1u);
  // The typed name wins over the copy, and the other fields are still the customer's.
  EXPECT_EQ(stored[0].name, "Zed");
  EXPECT_EQ(stored[0].contact, "Ann");
  EXPECT_EQ(stored[0].phone, "555");
  EXPECT_EQ(stored[0].fax, "556");
  EXPECT_EQ(stored[0].email, "ann@zed.example");
  EXPECT_EQ(stored[0].address2, "");  // not copied to an invoice
  EXPECT_EQ(stored[0].discount, "15");

  // A number no customer has, and the lookup cancelled: the copied fields are emptied and the
  // form stays on the number.
  w = open_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // No customer has number 99 and the Customers lookup is cancelled, so the copied fields are
  // emptied.
  EXPECT_DONE(user_->type(w, "?IN:CUSTOMER_ID", "99", kWait));
  EXPECT_DONE(user_->wait_text(w, "?IN:NAME", "", kWait));
  EXPECT_DONE(user_->type(w, "?IN:CUSTOMER_ID", "0", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
  stored = invoices();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "");
  EXPECT_EQ(stored[0].contact, "");
  EXPECT_EQ(stored[0].phone, "");
  EXPECT_EQ(stored[0].fax, "");
  EXPECT_EQ(stored[0].email, "");
  // The emptied discount is stored as "0".
  EXPECT_EQ(stored[0].discount, "0");
}

// In view mode the lookup buttons, line buttons and drop lists are disabled and the entry fields
// are read-only. OK closes without writing, so the subtotal stays 5.00.
TEST_F(InvoiceFormWindowsTest, ViewDisablesTheLookupsLinesAndCombosAndOkOnlyCloses) {
  add("Invoices", {{"IN:Name=Acme", "IN:SubTotal=5.00"}});
  ui::WindowId w = open_form(ui::ViewRecord, 1);
  ASSERT_NE(w, 0u);
  for (const char* equate :
       {"?CALENDAR", "?CALLLOOKUP:2", "?CALLLOOKUP", "?SHIP:ADDRESS", "?TERM:TERM",
        "?ASSISTED_INSERT", "?INSERT:3", "?CHANGE:2", "?DELETE:2", "?DISCOUNT", "?CUR:CURRENCY"}) {
    SCOPED_TRACE(equate);
    present::ControlFlags f;
    EXPECT_DONE(user_->flags(w, equate, f));
    EXPECT_TRUE(f.disabled);
  }
  for (const char* equate : {"?IN:INVOICE_NUMBER", "?IN:DATE", "?IN:PROJECT_NUMBER",
                             "?IN:CUSTOMER_ID", "?IN:NAME", "?IN:NOTE", "?IN:PAYMENT_METHOD"}) {
    SCOPED_TRACE(equate);
    present::ControlFlags f;
    EXPECT_DONE(user_->flags(w, equate, f));
    EXPECT_TRUE(f.read_only);
  }
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
  const std::vector<StoredInvoice> stored = invoices();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].subtotal, "5.00");
}

// The invoice number is written in plain digits, so 1234567 appears as is, with no grouping and
// none of the padding of the form's "000-002" display.
TEST(InvoiceDiscountItem, GeneralDiscountNamesTheInvoiceInPlainDigits) {
  EXPECT_EQ(general_invoice_discount_item(7), "General discount on Invoice # 7");
  EXPECT_EQ(general_invoice_discount_item(1234567), "General discount on Invoice # 1234567");
}

TEST_F(InvoiceFormWindowsTest, HeaderClicksSortTheLinesWithinTheInvoice) {
  add("Invoices", {{"IN:Name=Acme"}, {"IN:Name=Beta"}});
  // Invoice 2's line Bed sits in the file between invoice 1's lines and must never appear in this
  // list.
  add("Invoices_Detail",
      {{"IND:Invoice_Number=1", "IND:Item=Chair", "IND:UnitPrice=15.00", "IND:SubTotal=30.00"},
       {"IND:Invoice_Number=1", "IND:Item=Apple", "IND:UnitPrice=5.00", "IND:SubTotal=5.00"},
       {"IND:Invoice_Number=2", "IND:Item=Bed", "IND:UnitPrice=1.00", "IND:SubTotal=1.00"},
       {"IND:Invoice_Number=1", "IND:Item=Desk", "IND:UnitPrice=117.50", "IND:SubTotal=117.50"}});
  ui::WindowId w = open_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // The items of the rows shown, in order; only this invoice's lines, whatever the order.
  auto items = [](std::vector<std::string> want) {
    return [want](const ui::ControlState& c) {
      std::vector<std::string> got;
      // Cell index 3 is the Item. Header clicks count columns from 1, so the Item header is column
      // 4 and SubTotal is column 7.
      for (const ui::Row& r : c.rows) got.push_back(trimmed_cell(r, 3));
      return got == want;
    };
  };
  const std::vector<std::string> line_order = {"Chair", "Apple", "Desk"};
  EXPECT_TRUE(wait_control(w, "?LIST", items(line_order)));
  struct Click {
    int column;
    std::vector<std::string> shown;
  };
  // Clicks on the same header cycle through ascending, descending, then back to the line order, so
  // each expected order depends on the click before it.
  const Click clicks[] = {
      {4, {"Apple", "Chair", "Desk"}},  // Item
      {4, {"Desk", "Chair", "Apple"}},  // Item again: reversed
      {4, line_order},                  // a third time: the line order
      {7, {"Apple", "Chair", "Desk"}},  // SubTotal, by amount (5 < 30 < 117.50)
  };
  // SubTotal sorts by amount: sorted as text, "$117.50" would come before "$30.00" and "$5.00",
  // reversing the expected order.
  for (const Click& c : clicks) {
    EXPECT_DONE(user_->header(w, "?LIST", c.column, kWait));
    EXPECT_TRUE(wait_control(w, "?LIST", items(c.shown))) << "column " << c.column;
  }
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
}

}  // namespace
}  // namespace tarnuvo::sales
