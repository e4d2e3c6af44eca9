// The invoice line form and the invoice add-product dialog as a user drives them through the
// headless presenter. Each test calls the window on a procedure thread of its own, as the invoice
// form does (IN holds the invoice, IND the line, Current_Invoice_Number the number to add to),
// and reads what was written afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/products.h"
#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/procedures.h"
#include "sales/invoices/product_lines.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// A line as stored, in the terms the tests compare.
struct Stored {
  // Money fields are kept as text ("30.00") and the flags as ints, so tests compare exact values.
  int32_t invoice = 0, qnty = 0;
  std::string code, unit, price, subtotal, currency, note, eta;
  int kit = 0, hide = 0, special = 0;
};

class InvoiceLineWindowsTest : public testing::SalesWindowTest {
 protected:
  // Catalog, product and invoice form procedures are registered before any window runs, and
  // messages go to the scripted user so message_ok can answer them.
  void SetUp() override {
    SalesWindowTest::SetUp();
    catalogs::register_catalog_procedures();
    catalogs::register_product_procedures();
    register_invoice_form_procedures();
    messages_to_user();
  }

  // Every stored line, in the order written.
  std::vector<Stored> lines() {
    std::vector<Stored> out;
    on_thread([&out] {
      data::FileManager* fm = dictionary::FileManager_of("Invoices_Detail");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      fm->file().set(-1);
      while (fm->file().next() == 0) {
        out.push_back({IND.Invoice_Number, IND.Qnty, IND.Product_Code.str(), IND.Unit.str(),
                       Money::load(IND.UnitPrice).to_string(),
                       Money::load(IND.SubTotal).to_string(), IND.CURRENCY.str(), IND.NOTE.str(),
                       IND.ETA.str(), IND.ISKIT, IND.HIDE_PRICE, IND.SPECIAL});
      }
      fm->Close();
    });
    return out;
  }

  // OK is pressed first, then wait_end lets the window's thread finish writing before the file is
  // read.
  std::vector<Stored> ok_then_lines(ui::WindowId w) {
    EXPECT_DONE(user_->press(w, "?OK", kWait));
    wait_end();
    return lines();
  }

  // Runs the line form with `request` on the line numbered `id` (0: a new line of invoice 5,
  // primed as the invoice form's list primes it), in an invoice in euros.
  ui::WindowId line_form(uint8_t request, int32_t id = 0) {
    start([request, id] {
      // The invoice is set to euros on the window's own thread, where the form runs. The new-line
      // test shows that the line does not take this currency.
      IN.Currency = "EUR";
      data::FileManager* fm = dictionary::FileManager_of("Invoices_Detail");
      (void)fm->Open();  // set-up: the test checks what follows
      // The buffer is cleared first so a new line starts empty and the key for a fetch holds only
      // the id.
      data::clear_record(fm->def(), fm->buffer());
      if (id != 0) {
        IND.Invoice_Detail_Transaction_ID = id;
        ASSERT_EQ(fm->TryFetch(catalogs::product_key(*fm, "Invoice_Detail_Transaction_ID_Key")),
                  data::Level::Benign);
      } else {
        IND.Invoice_Number = 5;
      }
      ui::Request_Code = request;
      Update_Invoice_Detail();
      fm->Close();
    });
    return wait_window(testing::form_title(request));
  }

  // Runs the add-product dialog for invoice `number` in dollars.
  ui::WindowId add_product(int32_t number) {
    start([number] {
      IN.Currency = "USD";
      // Current_Invoice_Number is set only around the call and put back to 0, as the invoice form
      // leaves it, and the dialog adds lines to that number.
      Current_Invoice_Number = number;
      Add_Product_to_Invoice_Detail();
      Current_Invoice_Number = 0;
    });
    // Both dialogs in the two-thread test carry this title, so that test finds the second one with
    // wait_second_window.
    return wait_window("Adding product");
  }
};

// --- Update_Invoice_Detail ---------------------------------------------------------------------

TEST_F(InvoiceLineWindowsTest, NewLineHasNoCurrencyAndItsSubtotalFollowsQuantityAndPrice) {
  // A EUR currency exists and the invoice is in euros, yet the new line's currency must stay
  // empty.
  add("Currency", {{"CUR:Currency=EUR"}});
  ui::WindowId w = line_form(ui::InsertRecord);
  ASSERT_NE(w, 0u);
  // Nothing but its number comes from the invoice.
  EXPECT_EQ(shown(w, "?CUR:CURRENCY"), "");
  // A product line's subtotal is computed, not typed: 2 × 10 gives 20.00, then 3 × 10 gives 30.00.
  EXPECT_TRUE(flags(w, "?IND:SUBTOTAL").read_only);
  EXPECT_DONE(user_->type(w, "?IND:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(w, "?IND:QNTY", "2", kWait));
  EXPECT_DONE(user_->type(w, "?IND:UNITPRICE", "10", kWait));
  EXPECT_TRUE(shows(w, "?IND:SUBTOTAL", "$20.00"));
  EXPECT_DONE(user_->type(w, "?IND:QNTY", "3", kWait));
  EXPECT_TRUE(shows(w, "?IND:SUBTOTAL", "$30.00"));
  // Whole quantities only.
  EXPECT_EQ(shown(w, "?IND:QNTY"), "3");
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  // The line is stored under the primed invoice number 5, with no currency.
  EXPECT_EQ(stored[0].invoice, 5);
  EXPECT_EQ(stored[0].code, "A1");
  EXPECT_EQ(stored[0].qnty, 3);
  EXPECT_EQ(stored[0].subtotal, "30.00");
  EXPECT_EQ(stored[0].currency, "");
}

// A line whose unit is Discount keeps its typed subtotal, so changing the quantity to 2 does not
// recompute it from the price.
TEST_F(InvoiceLineWindowsTest, DiscountLineKeepsItsTypedSubtotal) {
  add("Invoices_Detail", {{"IND:Invoice_Number=5", "IND:Unit=Discount", "IND:Qnty=1",
                           "IND:SubTotal=-25.00", "IND:Item=Discount on Desk"}});
  ui::WindowId w = line_form(ui::ChangeRecord, 1);
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(flags(w, "?IND:SUBTOTAL").read_only);
  EXPECT_DONE(user_->type(w, "?IND:SUBTOTAL", "-30.00", kWait));
  EXPECT_DONE(user_->type(w, "?IND:QNTY", "2", kWait));
  EXPECT_TRUE(shows(w, "?IND:SUBTOTAL", "$-30.00"));
  // OK does not open the units catalog for the line kind's own unit.
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].subtotal, "-30.00");
  EXPECT_EQ(stored[0].unit, "Discount");
}

// In view mode the unit, currency and supplier lists are disabled and the subtotal is read-only.
// OK writes nothing, so 20.00 stays.
TEST_F(InvoiceLineWindowsTest, ViewDisablesTheListsAndOkOnlyCloses) {
  add("Invoices_Detail",
      {{"IND:Invoice_Number=5", "IND:Qnty=2", "IND:UnitPrice=10.00", "IND:SubTotal=20.00"}});
  ui::WindowId w = line_form(ui::ViewRecord, 1);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(flags(w, "?UNI:UNIT").disabled);
  EXPECT_TRUE(flags(w, "?CUR:CURRENCY").disabled);
  EXPECT_TRUE(flags(w, "?SUP:NAME").disabled);
  EXPECT_TRUE(flags(w, "?IND:SUBTOTAL").read_only);
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].subtotal, "20.00");
}

// --- Add_Product_to_Invoice_Detail ---------------------------------------------------------

TEST_F(InvoiceLineWindowsTest, TypedCodeAddsEveryProductAtItsUnitPriceWithoutSpecialPrice) {
  // Two products have code A1 and one has a1, and only the two exact matches are added. The first
  // one's special price 8.00 and its ETA are not used.
  add("Products",
      {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00", "PRO:Special=1", "PRO:SpecialPrice=8.00",
        "PRO:SpecialPriceValidUntil=2099-12-31", "PRO:ETA=2 weeks"},
       {"PRO:Product_Code=A1", "PRO:UnitPrice=12.00"},
       {"PRO:Product_Code=a1", "PRO:UnitPrice=1.00"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  // The quantity starts at 1 before anything is typed.
  EXPECT_EQ(shown(w, "?GLO:IN:QNTY"), "1");
  EXPECT_DONE(user_->type(w, "?GLO:IN:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(w, "?GLO:IN:QNTY", "3", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 2u);
  // The lines are 3 × 10.00 = 30.00 and 3 × 12.00 = 36.00, in the order the products were added.
  EXPECT_EQ(stored[0].price, "10.00");
  EXPECT_EQ(stored[0].subtotal, "30.00");
  EXPECT_EQ(stored[1].price, "12.00");
  EXPECT_EQ(stored[1].subtotal, "36.00");
  for (const Stored& s : stored) {
    EXPECT_EQ(s.invoice, 7);
    EXPECT_EQ(s.qnty, 3);
    // The currency comes from the invoice (USD), and note, ETA and special are empty or 0 on both
    // lines.
    EXPECT_EQ(s.currency, "USD");
    EXPECT_EQ(s.note, "");
    EXPECT_EQ(s.eta, "");
    EXPECT_EQ(s.special, 0);
  }
}

// The kit is product 1, so the KitDetails row with PRODUCT_ID 2 is never used.
TEST_F(InvoiceLineWindowsTest, KitGivesHeaderAndComponentsPerUnitAndTheDialogOpensFresh) {
  add("Products", {{"PRO:Product_Code=KT1", "PRO:Item=Starter kit", "PRO:UnitPrice=100.00",
                    "PRO:IsKit=1", "PRO:HidePrice=1"}});
  add("KitDetails",
      {{"KIT:PRODUCT_ID=1", "KIT:Kit_Product_Code=CP1", "KIT:QNTY=2", "KIT:UNITPRICE=5.00"},
       {"KIT:PRODUCT_ID=1", "KIT:Kit_Product_Code=CP2", "KIT:QNTY=1", "KIT:UNITPRICE=7.50"},
       {"KIT:PRODUCT_ID=2", "KIT:Kit_Product_Code=XX", "KIT:QNTY=1"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->type(w, "?GLO:IN:PRODUCT_CODE", "KT1", kWait));
  EXPECT_DONE(user_->type(w, "?GLO:IN:QNTY", "2", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  // Quantity 2 writes the header and its components twice, six lines in all. The header is at 0.00
  // with the kit flag, CP1 at 2 × 5.00 = 10.00 from its kit quantity, and CP2 at 7.50. The
  // hide-price flag is set on all six.
  ASSERT_EQ(stored.size(), 6u);
  const char* codes[] = {"KT1", "CP1", "CP2", "KT1", "CP1", "CP2"};
  const char* prices[] = {"0.00", "5.00", "7.50", "0.00", "5.00", "7.50"};
  const char* subtotals[] = {"0.00", "10.00", "7.50", "0.00", "10.00", "7.50"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].code, codes[i]);
    EXPECT_EQ(stored[i].price, prices[i]);
    EXPECT_EQ(stored[i].subtotal, subtotals[i]);
    EXPECT_EQ(stored[i].kit, i % 3 == 0 ? 1 : 0);
    EXPECT_EQ(stored[i].hide, 1);
  }
  // The next use starts from quantity 1 and empty texts.
  w = add_product(7);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(shown(w, "?GLO:IN:QNTY"), "1");
  EXPECT_EQ(shown(w, "?GLO:IN:PRODUCT_CODE"), "");
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  wait_end();
  EXPECT_EQ(lines().size(), 6u);
}

// An unknown code is reported and the dialog stays open for another code, so only the valid one is
// written.
TEST_F(InvoiceLineWindowsTest, UnknownCodeIsSaidAndTheDialogStays) {
  add("Products", {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00"}});
  ui::WindowId w = add_product(7);
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->type(w, "?GLO:IN:PRODUCT_CODE", "ZZ9", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_EQ(message_ok(), "No product has the code ZZ9");
  EXPECT_TRUE(user_->is_open(w));
  EXPECT_DONE(user_->type(w, "?GLO:IN:PRODUCT_CODE", "A1", kWait));
  std::vector<Stored> stored = ok_then_lines(w);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].code, "A1");
}

// Two dialogs run on two threads for invoices 7 and 8, and typing in one must not change the
// other's fields.
TEST_F(InvoiceLineWindowsTest, DialogsOnTwoThreadsAddToTheirOwnInvoices) {
  add("Products", {{"PRO:Product_Code=A1", "PRO:UnitPrice=10.00"},
                   {"PRO:Product_Code=B2", "PRO:UnitPrice=20.00"}});
  ui::WindowId first = add_product(7);
  ASSERT_NE(first, 0u);
  add_product(8);
  // Both windows have the same title, so the second is looked up apart from `first`.
  const ui::WindowId second = wait_second_window("Adding product", first);
  ASSERT_NE(second, 0u);
  EXPECT_DONE(user_->type(first, "?GLO:IN:PRODUCT_CODE", "A1", kWait));
  EXPECT_DONE(user_->type(second, "?GLO:IN:PRODUCT_CODE", "B2", kWait));
  EXPECT_DONE(user_->type(second, "?GLO:IN:QNTY", "4", kWait));
  EXPECT_EQ(shown(first, "?GLO:IN:QNTY"), "1");
  // OK is pressed in the reverse order of opening, and each line still goes to its own dialog's
  // invoice.
  EXPECT_DONE(user_->press(second, "?OK", kWait));
  EXPECT_DONE(user_->press(first, "?OK", kWait));
  wait_end();
  std::vector<Stored> stored = lines();
  ASSERT_EQ(stored.size(), 2u);
  // The loop does not rely on the file order: each line is matched by its code.
  for (const Stored& s : stored) {
    if (s.code == "A1") {
      EXPECT_EQ(s.invoice, 7);
      EXPECT_EQ(s.qnty, 1);
    } else {
      EXPECT_EQ(s.code, "B2");
      EXPECT_EQ(s.invoice, 8);
      EXPECT_EQ(s.qnty, 4);
    }
  }
}

}  // namespace
}  // namespace tarnuvo::sales
