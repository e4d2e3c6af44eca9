// The customer list as the other forms' lookup and the clipboard card, where the scripted user
// cannot look: what the lookup leaves in the caller's CUS buffer (the whole chosen record, or the
// buffer as it was), that a double click on a contact chooses no customer, and the card the
// clipboard receives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogs/customers.h"
#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"

namespace tarnuvo::catalogs {
namespace {

using testing::kWait;

class CustomerWindowsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    add("Customers", {{"CUS:Name=Acme", "CUS:Address=1 Main St", "CUS:TAX_ID=T-1",
                       "CUS:City=Springfield", "CUS:Discount=5", "CUS:Credit=30"},
                      {"CUS:Name=Birch", "CUS:Address=2 Oak Rd", "CUS:TAX_ID=T-2",
                       "CUS:City=Shelbyville", "CUS:Discount=7", "CUS:Credit=60"}});
    add("Directory", {{"DIRE:ID=1", "DIRE:CONTACT=Ann", "DIRE:JOBTITLE=Buyer",
                       "DIRE:EMAIL=ann@acme.example", "DIRE:PHONE=111"}});
  }

  // What a caller sees after calling the lookup with a CUS buffer of its own.
  struct LookupResult {
    uint8_t response = 0;
    Customers_Record buffer{};
  };
  // Runs the lookup on a thread; `user` acts on its window.
  LookupResult lookup(const std::function<void(ui::WindowId)>& user) {
    auto result = std::make_shared<LookupResult>();
    start([result] {
      std::memset(&CUS, 0, sizeof CUS);
      CUS.ID = 1;
      CUS.Name = "caller's own";
      ui::Request_Code = ui::SelectRecord;
      Customers();
      result->response = ui::Response_Code;
      std::memcpy(&result->buffer, &CUS, sizeof CUS);
    });
    ui::WindowId w = wait_window("Customers");
    EXPECT_NE(w, 0u);
    if (w != 0) user(w);
    wait_end();
    return *result;
  }
};

TEST_F(CustomerWindowsTest, LookupSelectHandsBackTheWholeChosenRecord) {
  LookupResult r = lookup([this](ui::WindowId w) {
    EXPECT_TRUE(wait_control(w, "?SELECT:2",
                             [](const ui::ControlState& c) { return !c.hidden && !c.disabled; }));
    ASSERT_TRUE(pick(w, "?BROWSE:1", 2));  // Acme: the oldest customer is last
    EXPECT_DONE(user_->press(w, "?SELECT:2", kWait));
  });
  EXPECT_EQ(r.response, ui::RequestCompleted);
  EXPECT_EQ(int32_t{r.buffer.ID}, 1);
  EXPECT_EQ(r.buffer.Name.str(), "Acme");
  EXPECT_EQ(r.buffer.TAX_ID.str(), "T-1");
  EXPECT_EQ(r.buffer.City.str(), "Springfield");
  EXPECT_EQ(r.buffer.Address.str(), "1 Main St");
  EXPECT_EQ(int32_t{r.buffer.Credit}, 30);
}

TEST_F(CustomerWindowsTest, LookupClosedLeavesTheCallersBufferEvenAfterOpeningAContact) {
  LookupResult r = lookup([this](ui::WindowId w) {
    ASSERT_TRUE(pick(w, "?BROWSE:1", 2));
    ASSERT_TRUE(wait_control(w, "?LIST", [](const ui::ControlState& c) {
      return !c.rows.empty() && c.rows[0].cells.at(0).text == "Ann";
    }));
    // A double click on a contact is no choice of a customer: the window stays.
    EXPECT_DONE(user_->open(w, "?LIST", 1, kWait));
    EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
  });
  EXPECT_EQ(r.response, ui::RequestCancelled);
  EXPECT_EQ(r.buffer.Name.str(), "caller's own");
  EXPECT_EQ(r.buffer.TAX_ID.str(), "");
}

TEST_F(CustomerWindowsTest, ClipboardGetsTheHighlightedContactsCard) {
  start([] { Customers(); });
  ui::WindowId w = wait_window("Customers");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(pick(w, "?BROWSE:1", 2));
  ASSERT_TRUE(wait_control(w, "?CLIPBOARD", [](const ui::ControlState& c) { return !c.disabled; }));
  EXPECT_DONE(user_->press(w, "?CLIPBOARD", kWait));
  EXPECT_EQ(user_->clipboard(),
            "Ann Buyer at Acme\r\nEmail: ann@acme.example\r\nSecondary Email: \r\nPhone: 111\r\n"
            "Phone: \r\nMobile: \r\nAssist. Phone: ");
  std::optional<std::string> told = answer(ui::DialogKind::Message);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, "Information copied to clipboard!");
  // Birch has no contact: the button cannot copy another customer's contact.
  ASSERT_TRUE(pick(w, "?BROWSE:1", 1));
  EXPECT_TRUE(wait_control(w, "?CLIPBOARD", [](const ui::ControlState& c) { return c.disabled; }));
  EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
  wait_end();
}

}  // namespace
}  // namespace tarnuvo::catalogs
