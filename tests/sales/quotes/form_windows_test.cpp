// The quotation form and list where the scripted user cannot look: the number the assisted
// insert hands to the add-product dialog (this thread's, and 0 again afterwards), two forms on
// two threads each adding to their own quotation, and the stripes of the quotation list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/document_rules.h"
#include "sales/document_totals.h"
#include "sales/quotes/globals.h"
#include "sales/quotes/procedures.h"
#include "sales/sales_test_support.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// Stands in for the add-product dialog: writes one line of 80.00 to the quotation it is given
// and reports the number it saw.
void fake_add_product() {
  testing::add_chair_line(
      "Quote_Details", QDET, [](Quote_Details_Record& l, int32_t n) { l.Quote_Number = n; },
      Current_Quote_Number);
}

class QuoteFormWindowsTest : public testing::SalesWindowTest {
 protected:
  void SetUp() override {
    SalesWindowTest::SetUp();
    testing::clear_seen();
    messages_to_user();
  }

  void add_quotes(int n) {
    std::vector<std::vector<std::string>> quotes;
    for (int i = 0; i < n; ++i) quotes.push_back({"QUO:Name=Customer " + std::to_string(i + 1)});
    add("Quotes", std::move(quotes));
  }

  // The stored quotations' numbers and subtotals.
  std::vector<std::pair<int32_t, std::string>> stored_quotes() {
    std::vector<std::pair<int32_t, std::string>> out;
    on_thread([&out] {
      data::FileManager* fm = dictionary::FileManager_of("Quotes");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      fm->file().set(-1);
      while (fm->file().next() == 0)
        out.emplace_back(int32_t{QUO.Quote_Number}, Money::load(QUO.SubTotal).to_string());
      fm->Close();
    });
    return out;
  }

  // Opens a new quotation on a thread of its own; `after` receives the thread's
  // Current_Quote_Number once the form has returned.
  ui::WindowId open_new_quotation(std::shared_ptr<std::atomic<int32_t>> after) {
    const std::vector<ui::WindowId> known = known_windows();
    start([after] {
      ui::Request_Code = ui::InsertRecord;
      Update_Quotes();
      after->store(Current_Quote_Number);
    });
    // The new form's window, not one that was open already.
    return wait_new_window("Record Will Be Added", known);
  }
};

TEST_F(QuoteFormWindowsTest, AssistedInsertAddsToTheFormsOwnQuotationOnEachThread) {
  ui::register_procedure("Add_Product_to_Quote_Detail", &fake_add_product);
  add_quotes(1);
  auto after_a = std::make_shared<std::atomic<int32_t>>(-1);
  auto after_b = std::make_shared<std::atomic<int32_t>>(-1);
  const ui::WindowId a = open_new_quotation(after_a);
  ASSERT_NE(a, 0u);
  ASSERT_TRUE(user_->wait_text(a, "?QUO:QUOTE_NUMBER", "000-002", kWait).ok());
  const ui::WindowId b = open_new_quotation(after_b);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(user_->wait_text(b, "?QUO:QUOTE_NUMBER", "000-003", kWait).ok());

  ASSERT_TRUE(user_->press(b, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->wait_text(b, "?QUO:SUBTOTAL", "        $80.00", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->wait_text(a, "?QUO:SUBTOTAL", "       $160.00", kWait).ok());
  // The other form's totals are its own.
  EXPECT_TRUE(user_->wait_text(b, "?QUO:SUBTOTAL", "        $80.00", kWait).ok());
  EXPECT_EQ(testing::seen(), (std::vector<int32_t>{3, 2, 2}));
  ASSERT_TRUE(user_->press(a, "?OK", kWait).ok());
  ASSERT_TRUE(user_->press(b, "?OK", kWait).ok());
  wait_end();
  // Set only around the dialog's call.
  EXPECT_EQ(after_a->load(), 0);
  EXPECT_EQ(after_b->load(), 0);
  const auto quotes = stored_quotes();
  ASSERT_EQ(quotes.size(), 3u);
  std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "0.00"}, {2, "160.00"}, {3, "80.00"}};
  std::sort(expected.begin(), expected.end());
  auto sorted = quotes;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(QuoteFormWindowsTest, QuotationListStripesEvenRowsAfterEveryRefill) {
  add_quotes(5);
  start([] { Quotations(); });
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("Quotations", kWait, &w).ok());
  auto striped = [](const ui::ControlState& c) {
    if (c.rows.size() < 2) return false;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const int32_t want = r % 2 == 1 ? 0x0F9F9F4 : ui::kDefaultColor;
      for (const ui::Cell& cell : c.rows[r].cells)
        if (cell.background != want || cell.color != ui::kDefaultColor) return false;
    }
    return true;
  };
  EXPECT_TRUE(user_->wait_control(w, "?QUOTATIONS_LIST", striped, "striped", kWait).ok());
  // A search refills the page with other rows: still striped by position.
  ASSERT_TRUE(user_->type(w, "?FUZZYQUERY", "Customer", kWait).ok());
  ASSERT_TRUE(user_->press(w, "?FUZZYGO", kWait).ok());
  EXPECT_TRUE(user_->wait_control(w, "?QUOTATIONS_LIST", striped, "striped", kWait).ok());
  ASSERT_TRUE(user_->press(w, "?CLOSE", kWait).ok());
  wait_end();
}

// Two Quotations windows: a discount given in a form of the one changes the quotation's totals;
// the other, on the same quotation, shows the saved totals as it shows the new line.
TEST_F(QuoteFormWindowsTest, AnOpenListShowsTheTotalsAnotherWindowSaved) {
  add("Quotes", {{"QUO:Name=Acme", "QUO:Discount=10", "QUO:SubTotal=30.00", "QUO:Total=30.00"}});
  add("Quote_Details", {{"QDET:Quote_Number=1", "QDET:Item=Chair", "QDET:Qnty=2",
                         "QDET:UnitPrice=15.00", "QDET:SubTotal=30.00"}});
  start([] { Quotations(); });
  ui::WindowId a = 0;
  ASSERT_TRUE(user_->wait_window("Quotations", kWait, &a).ok());
  start([] { Quotations(); });
  const ui::WindowId b = wait_second_window("Quotations", a);
  ASSERT_NE(b, 0u);
  std::string before;
  ASSERT_TRUE(wait_control(b, "?QUO:TOTAL:2", [&](const ui::ControlState& c) {
    before = c.text;
    return c.text.find("$30.00") != std::string::npos;
  })) << before;

  const std::vector<ui::WindowId> known = known_windows();
  ASSERT_TRUE(user_->press(a, "?CHANGE_QUOTATION_BUTTON", kWait).ok());
  const ui::WindowId form = wait_new_window("Record Will Be Changed", known);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(user_->press(form, "?DISCOUNT", kWait).ok());
  ASSERT_TRUE(user_->wait_message("What kind of discount", kWait).ok());
  ASSERT_TRUE(user_->answer_message("General", kWait).ok());
  ASSERT_TRUE(user_
                  ->wait_control(
                      form, "?LIST:3", [](const ui::ControlState& c) { return c.rows.size() >= 2; },
                      "the discount line", kWait)
                  .ok())
      << user_->describe();
  ASSERT_TRUE(user_->press(form, "?OK", kWait).ok());
  std::string saved;
  ASSERT_TRUE(user_
                  ->wait_control(
                      a, "?QUO:TOTAL:2",
                      [&](const ui::ControlState& c) {
                        saved = c.text;
                        return c.text != before;
                      },
                      "the saved total", kWait)
                  .ok())
      << user_->describe();
  EXPECT_TRUE(wait_control(b, "?LIST_QUOTATION_DETAILS", [](const ui::ControlState& c) {
    return c.rows.size() >= 2;
  })) << "the other window shows the new line";
  EXPECT_TRUE(user_->wait_text(b, "?QUO:TOTAL:2", saved, kWait).ok()) << user_->describe();
  std::string subtotal;
  ASSERT_TRUE(user_->text(a, "?QUO:SUBTOTAL:2", subtotal).ok());
  EXPECT_TRUE(user_->wait_text(b, "?QUO:SUBTOTAL:2", subtotal, kWait).ok()) << user_->describe();
  ASSERT_TRUE(user_->press(a, "?CLOSE", kWait).ok());
  ASSERT_TRUE(user_->press(b, "?CLOSE", kWait).ok());
  wait_end();
}

TEST_F(QuoteFormWindowsTest, LinesShowItemOverDescriptionAndContactsTheirJobTitles) {
  add("Customers", {{"CUS:Name=Acme"}, {"CUS:Name=Beta"}});
  add("Directory", {{"DIRE:ID=1", "DIRE:CONTACT=Ann Lee", "DIRE:JOBTITLE=Buyer"},
                    {"DIRE:ID=2", "DIRE:CONTACT=Zoe Beta", "DIRE:JOBTITLE=Owner"},
                    {"DIRE:ID=1", "DIRE:CONTACT=Bob Ray"}});
  add("Quotes", {{"QUO:Name=Acme", "QUO:Customer_ID=1"}});
  add("Quote_Details",
      {{"QDET:Quote_Number=1", "QDET:Item=Chair", "QDET:Description=Oak, four legs", "QDET:Qnty=1"},
       {"QDET:Quote_Number=1", "QDET:Item=Lamp", "QDET:Qnty=1"}});
  const std::vector<ui::WindowId> known = known_windows();
  start([] {
    data::FileManager* fm = dictionary::FileManager_of("Quotes");
    (void)fm->Open();  // set-up: the test checks what follows
    QUO.Quote_Number = 1;
    ASSERT_EQ(fm->TryFetch(key_of(*fm, "Quote_Number_Key")), data::Level::Benign);
    ui::Request_Code = ui::ChangeRecord;
    Update_Quotes();
    fm->Close();
  });
  const ui::WindowId w = wait_new_window("Record Will Be Changed", known);
  ASSERT_NE(w, 0u);
  // "Item/Description/Note": the item over the description, one line when there is none.
  EXPECT_TRUE(wait_control(w, "?LIST:3", [](const ui::ControlState& c) {
    return c.rows.size() == 2 && c.rows[0].cells.at(3).text == "Chair\nOak, four legs" &&
           c.rows[1].cells.at(3).text == "Lamp";
  }));
  EXPECT_EQ(control(w, "?LIST:3").columns.at(3).header, "Item/Description/Note");
  // The customer's contacts, each with its job title; the choice is the contact.
  const ui::ControlState contact = control(w, "?DIRE:CONTACT");
  ASSERT_EQ(contact.columns.size(), 2u);
  EXPECT_EQ(contact.items, (std::vector<std::string>{"Ann Lee", "Bob Ray"}));
  std::vector<std::vector<std::string>> rows;
  for (const ui::Row& r : contact.rows) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (const ui::Cell& cell : r.cells) cells.push_back(cell.text);
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Ann Lee", "Buyer"}, {"Bob Ray", ""}}));
  ASSERT_TRUE(user_->pick(w, "?DIRE:CONTACT", "Ann Lee", kWait).ok());
  ASSERT_TRUE(user_->press(w, "?OK", kWait).ok());
  wait_end();
  std::string stored;
  on_thread([&stored] {
    data::FileManager* fm = dictionary::FileManager_of("Quotes");
    (void)fm->Open();  // set-up: the test checks what follows
    QUO.Quote_Number = 1;
    if (fm->TryFetch(key_of(*fm, "Quote_Number_Key")) == data::Level::Benign)
      stored = QUO.Contact.str();
    fm->Close();
  });
  EXPECT_EQ(testing::trimmed(stored), "Ann Lee");
}

}  // namespace
}  // namespace tarnuvo::sales
