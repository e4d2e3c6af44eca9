// The invoice list where the scripted user cannot look: the refresh counter (moved by
// ?CHANGE_INVOICE whatever the form answers, not by the list's own change), an open list on
// another thread showing an invoice made elsewhere, and Payments refusing without an invoice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/document_rules.h"
#include "sales/invoices/globals.h"
#include "sales/invoices/payments.h"
#include "sales/invoices/procedures.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// What the stand-in invoice form saw: the request and the invoice in the IN buffer.
std::mutex g_calls_mutex;
std::vector<std::pair<int, int32_t>> g_calls;

void fake_update_invoices() {
  {
    const int request = ui::Request_Code;
    const int32_t number = IN.Invoice_Number;  // the record is packed: copied, not referred to
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.emplace_back(request, number);
  }
  // A form the user cancelled, after editing the buffer.
  IN.Name = "Edited, never saved";
  Money::parse("999.99")->store(IN.Total);
  ui::Request_Code = 0;
  ui::Response_Code = ui::RequestCancelled;
}

// Stands in for the invoice form while a test runs; puts back what was registered before.
class FakeInvoiceForm {
 public:
  FakeInvoiceForm() : previous_(ui::find_procedure("Update_Invoices")) {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.clear();
    ui::register_procedure("Update_Invoices", &fake_update_invoices);
  }
  ~FakeInvoiceForm() {
    if (previous_) {
      ui::register_procedure("Update_Invoices", previous_);
    } else {
      // As when none is registered: message 27 and the answer cancelled.
      ui::register_procedure("Update_Invoices", [] {
        ui::Request_Code = 0;
        data::GlobalErrorManager.Throw(data::Msg_ProcedureNotDefined, "Update_Invoices");
        ui::Response_Code = ui::RequestCancelled;
      });
    }
  }
  std::vector<std::pair<int, int32_t>> calls() const {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    return g_calls;
  }

 private:
  ui::Procedure previous_;
};

class InvoiceListWindowsTest : public catalogs::testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    messages_to_user();
  }

  // Starts Invoicing on a thread of its own; its window (not one open already), 0 when none came.
  ui::WindowId open_list() {
    std::vector<ui::WindowId> known;
    for (const ui::WindowState& ws : user_->windows()) known.push_back(ws.id);
    start([] { Invoicing(); });
    for (auto deadline = std::chrono::steady_clock::now() + kWait;
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      for (const ui::WindowState& ws : user_->windows()) {
        if (ws.title == "Invoices" && std::find(known.begin(), known.end(), ws.id) == known.end())
          return ws.id;
      }
    }
    return 0;
  }

  void add_invoices(const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> records;
    for (const std::string& n : names) records.push_back({"IN:Name=" + n});
    add("Invoices", std::move(records));
  }

  // Row `n` of the invoice list shows the invoice with this number.
  ::testing::AssertionResult shows_number(ui::WindowId w, int n, const std::string& number) {
    auto holds = [n, number](const ui::ControlState& c) {
      return static_cast<int>(c.rows.size()) >= n && !c.rows[n - 1].cells.empty() &&
             c.rows[n - 1].cells[0].text == number;
    };
    if (user_->wait_control(w, "?BROWSE:1", holds, "row " + std::to_string(n) + " " + number, kWait)
            .ok())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << user_->describe();
  }
};

TEST_F(InvoiceListWindowsTest, ChangeInvoiceMovesTheCounterEvenWhenTheFormIsCancelled) {
  FakeInvoiceForm form;
  add_invoices({"Acme", "Beta", "Gamma"});
  const ui::WindowId w = open_list();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(shows_number(w, 1, "000-003"));
  ASSERT_TRUE(user_->pick(w, "?BROWSE:1", 2, kWait).ok());
  const int32_t before = Invoice_List_Refresh_Counter.load();
  ASSERT_TRUE(user_->press(w, "?CHANGE_INVOICE", kWait).ok());
  ASSERT_TRUE(user_->settle(w, kWait).ok());
  EXPECT_EQ(Invoice_List_Refresh_Counter.load(), before + 1);
  // The list's own change (a double click) calls the same form and leaves the counter alone.
  ASSERT_TRUE(user_->open(w, "?BROWSE:1", 3, kWait).ok());
  ASSERT_TRUE(user_->settle(w, kWait).ok());
  EXPECT_EQ(Invoice_List_Refresh_Counter.load(), before + 1);
  EXPECT_EQ(form.calls(),
            (std::vector<std::pair<int, int32_t>>{{ui::ChangeRecord, 2}, {ui::ChangeRecord, 1}}));
  // What the cancelled form left in the buffer is not shown as the invoice's total.
  std::string total;
  ASSERT_TRUE(user_->text(w, "?IN:TOTAL", total).ok());
  EXPECT_EQ(total, "");
  ASSERT_TRUE(user_->press(w, "?CLOSE", kWait).ok());
  wait_end();
}

TEST_F(InvoiceListWindowsTest, OpenListOnAnotherThreadShowsANewInvoiceAtTheTop) {
  add_invoices({"Acme"});
  const ui::WindowId a = open_list();
  ASSERT_NE(a, 0u);
  const ui::WindowId b = open_list();
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(shows_number(a, 1, "000-001"));
  ASSERT_TRUE(shows_number(b, 1, "000-001"));
  // As the conversion of a quotation does, on a thread of its own: the invoice and its line,
  // then the counter.
  start([] {
    data::FileManager* invoices = dictionary::FileManager_of("Invoices");
    data::FileManager* lines = dictionary::FileManager_of("Invoices_Detail");
    ASSERT_EQ(invoices->Open(), data::Level::Benign);
    ASSERT_EQ(lines->Open(), data::Level::Benign);
    data::clear_record(invoices->def(), invoices->buffer());
    data::set_field_text(invoices->def(), invoices->buffer(), "IN:Name", "Converted");
    data::set_field_text(invoices->def(), invoices->buffer(), "IN:SubTotal", "30.00");
    ASSERT_EQ(invoices->Insert(), data::Level::Benign);
    data::clear_record(lines->def(), lines->buffer());
    for (auto [field, value] : {std::pair{"IND:Invoice_Number", "2"},
                                {"IND:Item", "Chair"},
                                {"IND:Qnty", "3"},
                                {"IND:UnitPrice", "10.00"},
                                {"IND:SubTotal", "30.00"}})
      data::set_field_text(lines->def(), lines->buffer(), field, value);
    ASSERT_EQ(lines->Insert(), data::Level::Benign);
    lines->Close();
    invoices->Close();
    ++Invoice_List_Refresh_Counter;
  });
  // Without a user action in either window.
  EXPECT_TRUE(shows_number(a, 1, "000-002"));
  EXPECT_TRUE(shows_number(b, 1, "000-002"));
  // The highlight stays on the invoice it was on; the new one shows its line when picked.
  ASSERT_TRUE(user_->pick(b, "?BROWSE:1", 1, kWait).ok());
  EXPECT_TRUE(user_->wait_text(b, "?IN:SUBTOTAL", "        $30.00", kWait).ok());
  auto chair = [](const ui::ControlState& c) {
    return c.rows.size() == 1 && c.rows[0].cells.size() > 1 && c.rows[0].cells[1].text == "Chair";
  };
  EXPECT_TRUE(user_->wait_control(b, "?LIST", chair, "the new invoice's line", kWait).ok());
  for (ui::WindowId w : {a, b}) ASSERT_TRUE(user_->press(w, "?CLOSE", kWait).ok());
  wait_end();
}

TEST_F(InvoiceListWindowsTest, PaymentsWithoutAStoredInvoiceSaysSoAndOpensNothing) {
  add_invoices({"Acme"});
  std::atomic<int> response{0};
  start([&response] {
    std::memset(&IN, 0, sizeof IN);
    IN.Invoice_Number = 7;  // no such invoice
    Payments();
    response = ui::Response_Code;
  });
  const std::optional<std::string> text = answer(ui::DialogKind::Message);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Please select an invoice to see its payments.");
  wait_end();
  EXPECT_EQ(response.load(), ui::RequestCancelled);
  EXPECT_TRUE(user_->wait_closed("Payments", kWait).ok());
}

}  // namespace
}  // namespace tarnuvo::sales
