// The quotation line form and the add-product dialog as a user drives them through the headless
// presenter. Each test calls the window on a procedure thread of its own, as the quotation form
// does (QUO holds the quotation, QDET the line, Current_Quote_Number the number to add to), and
// reads what was written afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/products.h"
#include "catalogs/window_test_support.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/line_rules.h"
#include "sales/quotes/globals.h"
#include "sales/quotes/procedures.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// A line as stored, in the terms the tests compare.
struct Stored {
  int32_t quote = 0, qnty = 0;
  std::string code, unit, note, price, special_price, subtotal, currency;
  int32_t valid_until = 0;
  int kit = 0, hide = 0;
};

class QuoteLineWindowsTest : public testing::SalesWindowTest {
 protected:
  void SetUp() override {
    SalesWindowTest::SetUp();
    // The products lookup that ?CALL_PRODUCTS opens and the quote-line procedures are registered
    // here, before any form is started on a thread.
    catalogs::register_catalog_procedures();
    catalogs::register_product_procedures();
    register_quote_line_procedures();
    messages_to_user();
    // The clock is pinned to today_ (14 Dec 2026). Ticking ?QDET:SPECIAL shows that day, and a
    // product special valid until that day still counts as valid.
    set_clock(today_, 0);
  }

  void TearDown() override {
    SalesWindowTest::TearDown();
    // SetUp's set_clock is undone after the base teardown, so the pinned day does not reach later
    // tests.
    set_clock(0, 0);
  }

  // Every stored line, in the order written.
  std::vector<Stored> lines() {
    // One Stored per record, read inside on_thread, where QDET holds each record once next()
    // returns 0.
    std::vector<Stored> out;
    on_thread([&out] {
      data::FileManager* fm = dictionary::FileManager_of("Quote_Details");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // set(-1) and then next() until it returns nonzero visits every record in file order. An
      // empty file gives an empty vector, which the cancel tests rely on.
      fm->file().set(-1);
      while (fm->file().next() == 0) {
        // The braces fill Stored in its field order: quote, qnty, code, unit, note, price,
        // special_price, subtotal, currency, valid_until, kit, hide. Reordering either side
        // silently mismatches the fields.
        out.push_back({QDET.Quote_Number, QDET.Qnty, QDET.Product_Code.str(), QDET.Unit.str(),
                       QDET.Note.str(), Money::load(QDET.UnitPrice).to_string(),
                       Money::load(QDET.SPECIALPRICE).to_string(),
                       Money::load(QDET.SubTotal).to_string(), QDET.Currency.str(),
                       load_date(QDET.SPECIALPRICEVALIDUNTIL), QDET.IsKit, QDET.Hide_Price});
      }
      fm->Close();
    });
    return out;
  }

  // Presses ?OK in `w`, waits until the window's thread has ended and answers the stored lines.
  std::vector<Stored> ok_then_lines(ui::WindowId w) {
    // EXPECT_DONE rather than an assertion, so the lines are still read and compared even if the
    // press fails.
    EXPECT_DONE(user_->press(w, "?OK", kWait));
    // The form's thread writes the line only while it handles ?OK, so reading before wait_end
    // could miss the write.
    wait_end();
    return lines();
  }

  // Runs the line form with `request` on the line numbered `id` (0: a new line of quotation 5,
  // primed as the quotation form's list primes it), in a quotation in euros. Its window once it
  // shows with the title of the request; 0 when none does.
  ui::WindowId line_form(uint8_t request, int32_t id = 0) {
    // request and id are captured by value because the lambda runs on the started procedure
    // thread.
    start([request, id] {
      // The currency is set on the form's own thread. A new line takes it, which the first test
      // checks as "EUR".
      QUO.Currency = "EUR";
      data::FileManager* fm = dictionary::FileManager_of("Quote_Details");
      (void)fm->Open();  // set-up: the test checks what follows
      // The line buffer is cleared first, so a new line starts empty except for the two fields
      // primed below.
      data::clear_record(fm->def(), fm->buffer());
      if (id != 0) {
        QDET.Quote_Detail_Transaction_ID = id;
        // If the fetch fails, the lambda returns with the file's error code, text, key and record
        // count. Update_Quote_Detail is then never called, and wait_window finds no form.
        ASSERT_EQ(fm->TryFetch(catalogs::product_key(*fm, "Quote_Detail_Transaction_ID_Key")),
                  data::Level::Benign)
            << fm->error_code() << " " << fm->error_text() << " key "
            << catalogs::product_key(*fm, "Quote_Detail_Transaction_ID_Key") << " records "
            << fm->file().records();
      } else {
        // Quotation 5 and a quantity of 1, as the quotation form's list primes an insert. The
        // tests expect stored quote 5 and a shown quantity of "1".
        QDET.Quote_Number = 5;
        QDET.Qnty = 1;
      }
      ui::Request_Code = request;
      Update_Quote_Detail();
      fm->Close();
    });
    // form_title gives the title for the request, such as "Record Will Be Changed" for
    // ChangeRecord. Waiting on it separates the line form from any other window.
    return wait_window(testing::form_title(request));
  }

  // Runs the add-product dialog for quotation `number` in dollars; its window once it shows, 0
  // when it does not.
  ui::WindowId add_product(int32_t number) {
    start([number] {
      // Dollars here against euros in line_form, so the tests can see which quotation currency a
      // line took.
      QUO.Currency = "USD";
      // Current_Quote_Number is set only around the dialog's call and is 0 again afterwards. Lines
      // the dialog adds take this number as their quote.
      Current_Quote_Number = number;
      Add_Product_to_Quote_Detail();
      Current_Quote_Number = 0;
    });
    return wait_window("Adding product");
  }

  // Opens the products lookup from the add-product dialog `w`, selects its second product and
  // waits until `w` is the top window again.
  ::testing::AssertionResult select_second_product(ui::WindowId w) {
    // Each step returns a failure naming where it stopped, so
    // ASSERT_TRUE(select_second_product(w)) reports the step.
    if (present::Status s = user_->press(w, "?CALL_PRODUCTS", kWait); !s.ok())
      return ::testing::AssertionFailure() << s.message();
    ui::WindowId lookup = wait_window("Products");
    if (lookup == 0) return ::testing::AssertionFailure() << "no products lookup";
    if (present::Status s = user_->press(lookup, "?SELECT:2", kWait); !s.ok())
      return ::testing::AssertionFailure() << s.message();
    // Comparing with w checks that the lookup has closed and that this dialog is on top again, not
    // some other window with the same title.
    if (wait_window("Adding product") != w)
      return ::testing::AssertionFailure() << "the dialog is not the top window again";
    return ::testing::AssertionSuccess();
  }
  // A day number, the same form as load_date gives, so it can be compared with Stored::valid_until
  // directly.
  const int32_t today_ = day_number(2026, 12, 14);
};

// --- Update_Quote_Detail -----------------------------------------------------------------------

TEST_F(QuoteLineWindowsTest, NewLineKeepsItsQuotationTakesItsCurrencyAndStoresTheSubtotal) {
  add("Currency", {{"CUR:Currency=EUR"}});
  ui::WindowId w = line_form(ui::InsertRecord);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(shown(w, "?CUR:CURRENCY"), "EUR");
  EXPECT_EQ(shown(w, "?QDET:QNTY"), "1");
  EXPECT_TRUE(flags(w, "?QDET:SUBTOTAL").read_only);
  EXPECT_TRUE(flags(w, "?QDET:SPECIALPRICE").hidden);
  EXPECT_DONE(user_->type(w, "?QDET:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:QNTY", "3", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:UNITPRICE", "19.99", kWait));
  // The subtotal is quantity times price: 3 × 19.99 = 59.97. After the quantity changes to 4, it
  // becomes 4 × 19.99 = 79.96.
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$59.97"));
  EXPECT_DONE(user_->type(w, "?QDET:QNTY", "4", kWait));
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$79.96"));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  // Quotation 5 is the number primed in line_form. The form keeps it through the save.
  EXPECT_EQ(stored[0].quote, 5);
  EXPECT_EQ(stored[0].code, "A1");
  EXPECT_EQ(stored[0].qnty, 4);
  EXPECT_EQ(stored[0].subtotal, "79.96");
  EXPECT_EQ(stored[0].currency, "EUR");
}

TEST_F(QuoteLineWindowsTest, CancelledNewLineLeavesNothing) {
  ui::WindowId w = line_form(ui::InsertRecord);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  // Nothing typed: the form closes without asking.
  wait_end();
  EXPECT_TRUE(lines().empty());
}

TEST_F(QuoteLineWindowsTest, SpecialPriceButtonWritesTheNoteAndThePrice) {
  add("Quote_Details",
      {{"QDET:Quote_Number=5", "QDET:Qnty=2", "QDET:UnitPrice=100.00", "QDET:SubTotal=200.00"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // Ticking the box shows the group with today as the validity date.
  EXPECT_DONE(user_->check(w, "?QDET:SPECIAL", true, kWait));
  EXPECT_FALSE(flags(w, "?QDET:SPECIALPRICE").hidden);
  // The date is today_, shown as day/month/year.
  EXPECT_TRUE(shows(w, "?QDET:SPECIALPRICEVALIDUNTIL", "14/12/2026"));
  EXPECT_DONE(user_->type(w, "?QDET:SPECIALPRICEVALIDUNTIL", "31/12/2026", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:SPECIALPRICE", "80", kWait));
  // Applying copies the special price into the unit price, so the subtotal becomes 2 × 80.00 =
  // 160.00.
  EXPECT_DONE(user_->press(w, "?APPLY_SPECIALPRICE", kWait));
  EXPECT_TRUE(shows(w, "?QDET:UNITPRICE", "$80.00"));
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$160.00"));
  const int32_t eve = day_number(2026, 12, 31);
  // The expected note is built with price_note from the regular price 100, the special price 80
  // and the typed date. The check therefore does not depend on the note's text format.
  const std::string note = price_note(*Money::parse("100"), *Money::parse("80"), eve);
  EXPECT_EQ(shown(w, "?QDET:NOTE"), note);
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].price, "80.00");
  EXPECT_EQ(stored[0].subtotal, "160.00");
  EXPECT_EQ(stored[0].note, note);
  // The stored validity is the typed 31/12/2026, not today_.
  EXPECT_EQ(stored[0].valid_until, eve);
}

TEST_F(QuoteLineWindowsTest, UntickingKeepsTheStoredDateAndTickingAgainSetsToday) {
  add("Quote_Details", {{"QDET:Quote_Number=5", "QDET:Qnty=1", "QDET:SPECIAL=1",
                         "QDET:SPECIALPRICE=9.00", "QDET:SPECIALPRICEVALIDUNTIL=2027-03-01"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // Opening a line that has a special price keeps its date.
  EXPECT_FALSE(flags(w, "?QDET:SPECIALPRICE").hidden);
  EXPECT_EQ(shown(w, "?QDET:SPECIALPRICEVALIDUNTIL"), "01/03/2027");
  EXPECT_DONE(user_->check(w, "?QDET:SPECIAL", false, kWait));
  EXPECT_TRUE(flags(w, "?QDET:SPECIALPRICE").hidden);
  EXPECT_DONE(user_->check(w, "?QDET:SPECIAL", true, kWait));
  // Ticking again replaces the stored 01/03/2027 with today_.
  EXPECT_TRUE(shows(w, "?QDET:SPECIALPRICEVALIDUNTIL", "14/12/2026"));
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  // Cancelling a changed line asks whether to save, and "No" discards the changes.
  message_ok("No");  // do not save the changes
  wait_end();
}

TEST_F(QuoteLineWindowsTest, DecrementMakesTheLoweredPriceTheSpecialPrice) {
  add("Quote_Details", {{"QDET:Quote_Number=5", "QDET:Qnty=1", "QDET:UnitPrice=200.00",
                         "QDET:SPECIAL=1", "QDET:SPECIALPRICEVALIDUNTIL=2026-12-31"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // 15 percent off 200.00 gives 170.00. That value becomes both the unit price and the special
  // price, and with a quantity of 1 it is also the subtotal.
  EXPECT_DONE(user_->type(w, "?LOC:PERCENT", "15", kWait));
  EXPECT_DONE(user_->press(w, "?APPLY_SPECIALPRICEDECREMENT", kWait));
  EXPECT_TRUE(shows(w, "?QDET:UNITPRICE", "$170.00"));
  EXPECT_TRUE(shows(w, "?QDET:SPECIALPRICE", "$170.00"));
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$170.00"));
  // The note keeps the line's stored validity date, 31 Dec 2026.
  EXPECT_EQ(shown(w, "?QDET:NOTE"),
            "Regular price    $200.00 -- Special price   $170.00 Valid until 31 Dec 2026");
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].price, "170.00");
  EXPECT_EQ(stored[0].special_price, "170.00");
}

TEST_F(QuoteLineWindowsTest, ProfitButtonDerivesThePriceFromTheCost) {
  add("Quote_Details", {{"QDET:Quote_Number=5", "QDET:Qnty=2"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->tab(w, "?TAB2", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:PURCHASE_PRICE", "50", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:PROFIT", "40", kWait));
  EXPECT_DONE(user_->press(w, "?APPLY_PROFIT", kWait));
  // A cost of 50 with a profit of 40 gives 50 × 1.40 = 70.00. The subtotal for quantity 2 is then
  // 140.00.
  EXPECT_TRUE(shows(w, "?QDET:UNITPRICE", "$70.00"));
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$140.00"));
  // A price that would not fit is refused with message 18 and the price stays.
  EXPECT_DONE(user_->type(w, "?QDET:PURCHASE_PRICE", "900000000", kWait));
  EXPECT_DONE(user_->press(w, "?APPLY_PROFIT", kWait));
  EXPECT_NE(message_ok().find("Unit Price"), std::string::npos);
  EXPECT_TRUE(shows(w, "?QDET:UNITPRICE", "$70.00"));
  // The cost is put back before ?OK. The stored 70.00 shows that the refused apply changed
  // nothing.
  EXPECT_DONE(user_->type(w, "?QDET:PURCHASE_PRICE", "50", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].price, "70.00");
  EXPECT_EQ(stored[0].subtotal, "140.00");
}

TEST_F(QuoteLineWindowsTest, DiscountLineShowsOnlyItsTypedSubtotalAndKeepsIt) {
  add("Quote_Details",
      {{"QDET:Quote_Number=5", "QDET:Qnty=1", "QDET:Unit=Discount", "QDET:SubTotal=-15.00"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // A unit of "Discount" hides quantity and price and makes the subtotal typeable. The typed
  // value, negative here, is stored as it is.
  EXPECT_TRUE(flags(w, "?QDET:QNTY").hidden);
  EXPECT_TRUE(flags(w, "?QDET:QNTY:Prompt").hidden);
  EXPECT_TRUE(flags(w, "?QDET:UNITPRICE").hidden);
  EXPECT_FALSE(flags(w, "?QDET:SUBTOTAL").read_only);
  EXPECT_DONE(user_->type(w, "?QDET:SUBTOTAL", "-12.50", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:ITEM", "Loyalty", kWait));
  // A negative amount shows its sign after the dollar sign.
  EXPECT_TRUE(shows(w, "?QDET:SUBTOTAL", "$-12.50"));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].subtotal, "-12.50");
}

TEST_F(QuoteLineWindowsTest, BundleLineHidesQuantityPriceAndSubtotal) {
  // A "Bundle" unit hides quantity, price and subtotal. The form is opened in view mode, so the
  // disabled checks below also hold.
  add("Quote_Details", {{"QDET:Quote_Number=5", "QDET:Qnty=1", "QDET:Unit=Bundle"}});
  ui::WindowId w = line_form(ui::ViewRecord, 1);
  ASSERT_NE(w, 0u);
  for (const char* c : {"?QDET:QNTY", "?QDET:UNITPRICE", "?QDET:SUBTOTAL", "?QDET:SUBTOTAL:Prompt"})
    EXPECT_TRUE(flags(w, c).hidden) << c;
  // View mode: nothing to apply or insert.
  for (const char* c : {"?APPLY_PROFIT", "?UNI:UNIT", "?CUR:CURRENCY", "?SUP:NAME"})
    EXPECT_TRUE(flags(w, c).disabled) << c;
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  wait_end();
}

TEST_F(QuoteLineWindowsTest, SubtotalThatDoesNotFitIsRefusedAndNothingStored) {
  add("Quote_Details",
      {{"QDET:Quote_Number=5", "QDET:Qnty=1", "QDET:UnitPrice=10.00", "QDET:SubTotal=10.00"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  // 999999999.99 is accepted as a unit price, but 2 × 999999999.99 does not fit a subtotal. The
  // message names SubTotal.
  EXPECT_DONE(user_->type(w, "?QDET:UNITPRICE", "999999999.99", kWait));
  EXPECT_DONE(user_->type(w, "?QDET:QNTY", "2", kWait));
  EXPECT_NE(message_ok().find("SubTotal"), std::string::npos);
  // While the quantity is still 2, ?OK is refused with another message and the window stays open.
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  message_ok();
  EXPECT_TRUE(user_->is_open(w));
  // At a quantity of 1 the subtotal equals the price and fits, so the save goes through.
  EXPECT_DONE(user_->type(w, "?QDET:QNTY", "1", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].qnty, 1);
  EXPECT_EQ(stored[0].subtotal, "999999999.99");
}

// --- Add_Product_to_Quote_Detail -------------------------------------------------------------

TEST_F(QuoteLineWindowsTest, TypedCodeAddsEveryProductWithItsOwnPriceAndSpecial) {
  // Two products share the code A1. The lowercase a1 record is not added, as the count of 2 below
  // shows. The first special is valid until today_ and the second expired the day before.
  add("Products", {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00", "PRO:Special=1",
                    "PRO:SpecialPrice=8.00", "PRO:SpecialPriceValidUntil=2026-12-14"},
                   {"PRO:Product_Code=A1", "PRO:UnitPrice=12.00", "PRO:Special=1",
                    "PRO:SpecialPrice=8.00", "PRO:SpecialPriceValidUntil=2026-12-13"},
                   {"PRO:Product_Code=a1", "PRO:UnitPrice=1.00"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(shown(w, "?GLO:QNTY"), "1");
  EXPECT_DONE(user_->type(w, "?GLO:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(w, "?GLO:QNTY", "3", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 2u);
  // Valid today: the special price with its note; expired yesterday: the price, no note.
  EXPECT_EQ(stored[0].price, "8.00");
  // 3 × 8.00 for the line whose special is still valid. The other line uses its regular price: 3 ×
  // 12.00 = 36.00.
  EXPECT_EQ(stored[0].subtotal, "24.00");
  EXPECT_FALSE(stored[0].note.empty());
  EXPECT_EQ(stored[1].price, "12.00");
  EXPECT_EQ(stored[1].subtotal, "36.00");
  EXPECT_TRUE(stored[1].note.empty());
  for (const Stored& s : stored) {
    EXPECT_EQ(s.quote, 7);
    EXPECT_EQ(s.qnty, 3);
    EXPECT_EQ(s.currency, "USD");
  }
}

TEST_F(QuoteLineWindowsTest, UnknownCodeIsSaidAndTheDialogStays) {
  add("Products", {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->type(w, "?GLO:PRODUCT_CODE", "ZZ9", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  // The message repeats the typed code exactly.
  EXPECT_EQ(message_ok(), "No product has the code ZZ9");
  EXPECT_TRUE(user_->is_open(w));
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  wait_end();
  EXPECT_TRUE(lines().empty());
}

TEST_F(QuoteLineWindowsTest, KitPickedInTheLookupGivesHeaderAndComponentsPerUnit) {
  // KT1 is a kit with its price hidden. The KitDetails rows with PRODUCT_ID 1 are its components,
  // and the PRODUCT_ID 2 row is not added.
  add("Products", {{"PRO:Product_Code=KT1", "PRO:Item=Starter kit", "PRO:UnitPrice=100.00",
                    "PRO:IsKit=1", "PRO:HidePrice=1"}});
  add("KitDetails",
      {{"KIT:PRODUCT_ID=1", "KIT:Kit_Product_Code=CP1", "KIT:QNTY=2", "KIT:UNITPRICE=5.00"},
       {"KIT:PRODUCT_ID=1", "KIT:Kit_Product_Code=CP2", "KIT:QNTY=1", "KIT:UNITPRICE=7.50"},
       {"KIT:PRODUCT_ID=2", "KIT:Kit_Product_Code=XX", "KIT:QNTY=1"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  // The 5 typed here is replaced by 1 when the product is picked.
  EXPECT_DONE(user_->type(w, "?GLO:QNTY", "5", kWait));
  ASSERT_TRUE(select_second_product(w));
  EXPECT_TRUE(shows(w, "?GLO:PRODUCT_CODE", "KT1"));
  EXPECT_TRUE(shows(w, "?GLO:ITEM", "Starter kit"));
  EXPECT_TRUE(shows(w, "?GLO:QNTY", "1"));  // a product from the lookup starts at 1
  EXPECT_DONE(user_->type(w, "?GLO:QNTY", "2", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  // A quantity of 2 gives the header and its two components once per unit, six lines in all.
  // Headers show price 0.00 with the kit's 100.00 as subtotal, and components use their kit
  // prices: CP1 2 × 5.00 = 10.00, CP2 1 × 7.50.
  ASSERT_EQ(stored.size(), 6u);
  const char* codes[] = {"KT1", "CP1", "CP2", "KT1", "CP1", "CP2"};
  const char* prices[] = {"0.00", "5.00", "7.50", "0.00", "5.00", "7.50"};
  const char* subtotals[] = {"100.00", "10.00", "7.50", "100.00", "10.00", "7.50"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].code, codes[i]);
    EXPECT_EQ(stored[i].price, prices[i]);
    EXPECT_EQ(stored[i].subtotal, subtotals[i]);
    // Every third line, from the first, is a header and carries the kit flag. Hide_Price is 1 on
    // all six lines.
    EXPECT_EQ(stored[i].kit, i % 3 == 0 ? 1 : 0);
    EXPECT_EQ(stored[i].hide, 1);
    EXPECT_EQ(stored[i].quote, 7);
  }
}

TEST_F(QuoteLineWindowsTest, CodeTypedAfterPickingAKitIsAddedByItsOwnFlags) {
  add("Products", {{"PRO:Product_Code=KT1", "PRO:UnitPrice=100.00", "PRO:IsKit=1"},
                   {"PRO:Product_Code=P1", "PRO:UnitPrice=10.00"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(select_second_product(w));
  EXPECT_TRUE(shows(w, "?GLO:PRODUCT_CODE", "KT1"));
  // Typing P1 after picking KT1 adds P1 by its own flags: no kit lines, and 2 × 10.00 = 20.00.
  EXPECT_DONE(user_->type(w, "?GLO:PRODUCT_CODE", "P1", kWait));
  EXPECT_DONE(user_->type(w, "?GLO:QNTY", "2", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].code, "P1");
  EXPECT_EQ(stored[0].kit, 0);
  EXPECT_EQ(stored[0].qnty, 2);
  EXPECT_EQ(stored[0].subtotal, "20.00");
}

TEST_F(QuoteLineWindowsTest, DialogsOnTwoThreadsAddToTheirOwnQuotations) {
  add("Products", {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00"},
                   {"PRO:Product_Code=B2", "PRO:UnitPrice=20.00"}});
  // Each dialog runs on its own thread, with its own Current_Quote_Number of 7 or 8.
  ui::WindowId first = add_product(7);
  ASSERT_NE(first, 0u);
  add_product(8);
  // The second dialog has the same title, so it is found as the window that is not `first`.
  const ui::WindowId second = wait_second_window("Adding product", first);
  ASSERT_NE(second, 0u);
  EXPECT_DONE(user_->type(first, "?GLO:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(second, "?GLO:PRODUCT_CODE", "B2", kWait));
  EXPECT_DONE(user_->type(second, "?GLO:QNTY", "4", kWait));
  // The 4 typed in the second dialog leaves the first at its default quantity of 1.
  EXPECT_EQ(shown(first, "?GLO:QNTY"), "1");
  EXPECT_DONE(user_->press(first, "?OK", kWait));
  EXPECT_DONE(user_->press(second, "?OK", kWait));
  wait_end();
  std::vector<Stored> stored = lines();
  ASSERT_EQ(stored.size(), 2u);
  // The lines are stored in the order the two ?OK presses were made, each under its own quotation
  // number.
  EXPECT_EQ(stored[0].quote, 7);
  EXPECT_EQ(stored[0].code, "A1");
  EXPECT_EQ(stored[0].qnty, 1);
  EXPECT_EQ(stored[1].quote, 8);
  EXPECT_EQ(stored[1].code, "B2");
  EXPECT_EQ(stored[1].qnty, 4);
}

}  // namespace
}  // namespace tarnuvo::sales
