// The payment form in view mode, which the payments list cannot reach by its buttons: nothing
// can be edited and OK only closes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"
#include "sales/document_totals.h"
#include "sales/invoices/payments.h"

namespace tarnuvo::sales {
namespace {

using catalogs::testing::kWait;

// Opens one stored payment in the payment form with Request_Code set to ViewRecord, and checks
// through the headless user what the form allows. The amount, date and reference fields must be
// read-only, and the method and calendar controls must be disabled. Pressing OK must end the form
// without reporting a completed request. The form runs on its own procedure thread through start,
// while the test thread waits for the window, inspects it and presses OK, then joins with wait_end
// before it reads the response.
class PaymentsWindowsTest : public catalogs::testing::WindowTest {};

TEST_F(PaymentsWindowsTest, ViewModeLeavesNothingToEditAndOkOnlyCloses) {
  add("Payment_Methods", {{"PME:METHOD=Cash"}});
  add("Payments", {{"PAY:Invoice_Number=1", "PAY:AMOUNT=12.50", "PAY:METHOD=Cash",
                    "PAY:DATE=2026-02-10", "PAY:REFERENCE=R-1"}});
  // Atomic because the procedure thread writes it and the test thread reads it after wait_end.
  std::atomic<int> response{0};
  start([&response] {
    data::FileManager* fm = dictionary::FileManager_of("Payments");
    ASSERT_EQ(fm->Open(), data::Level::Benign);
    PAY.Payment_ID = 1;
    ASSERT_EQ(fm->TryFetch(key_of(*fm, "Payment_ID_Key")), data::Level::Benign);
    // The request code is set before Update_Payments is called, and this is what puts the form
    // into view mode.
    ui::Request_Code = ui::ViewRecord;
    Update_Payments();
    response = ui::Response_Code;
    fm->Close();
  });
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("View Record", kWait, &w).ok());
  EXPECT_TRUE(user_->wait_text(w, "?PAY:REFERENCE", "R-1", kWait).ok());
  struct Expected {
    const char* equate;
    bool disabled;
    bool read_only;
  };
  for (const Expected& e : {Expected{"?PAY:AMOUNT", false, true},
                            {"?PAY:DATE", false, true},
                            {"?PAY:REFERENCE", false, true},
                            {"?PME:METHOD", true, false},
                            {"?CALENDAR", true, false}}) {
    SCOPED_TRACE(e.equate);
    present::ControlFlags f;
    ASSERT_TRUE(user_->flags(w, e.equate, f).ok());
    EXPECT_EQ(f.disabled, e.disabled);
    // read_only is only checked for the text fields. For the disabled controls it is not checked
    // either way.
    if (e.read_only) {
      EXPECT_TRUE(f.read_only);
    }
  }
  ASSERT_TRUE(user_->press(w, "?OK", kWait).ok());
  wait_end();
  // OK in view mode closes the form without reporting RequestCompleted.
  EXPECT_NE(response.load(), ui::RequestCompleted);
}

}  // namespace
}  // namespace tarnuvo::sales
