// The payments so far of an invoice: exact, only the invoice's own payments, refused when too
// large; and an invoice's payments and lines go with it when it is deleted.
#include "sales/invoices/payments_sum.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "sales/document_totals.h"

namespace tarnuvo::sales {
namespace {

// Seeds Payments records per invoice through the fixture's add, then reads payments_so_far on a
// dictionary thread and turns its optional sum into text, with "overflow" for a refused sum. Each
// so_far call opens and closes its own FileManager, so calls are independent of one another. The
// tests check exact decimal sums that skip neighbouring invoices, that summing restores the
// payments buffer and read position, and that deleting an invoice through its relation manager
// also removes its payments and detail lines while another invoice's records stay.
class PaymentsSumTest : public catalogs::testing::DataFolderTest {
 protected:
  // Builds one record per amount from field texts, so add_payments(7, {"100.00", "50.50"}) writes
  // two Payments records for invoice 7.
  void add_payments(int32_t invoice, const std::vector<std::string>& amounts) {
    std::vector<std::vector<std::string>> records;
    for (const std::string& a : amounts)
      records.push_back({"PAY:Invoice_Number=" + std::to_string(invoice), "PAY:AMOUNT=" + a});
    add("Payments", std::move(records));
  }

  // The sum as text ("overflow" when refused) and the count.
  std::pair<std::string, int> so_far(int32_t invoice) {
    std::pair<std::string, int> out;
    on_thread([&out, invoice] {
      data::FileManager* fm = dictionary::FileManager_of("Payments");
      // An ASSERT inside the lambda only returns from the lambda, so a failed open leaves the
      // default pair of empty text and count 0.
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // The count comes back through the pointer even when the sum is refused: invoice 9 expects
      // "overflow" with count 2.
      std::optional<Money> sum = payments_so_far(*fm, invoice, &out.second);
      out.first = sum ? sum->to_string() : "overflow";
      fm->Close();
    });
    return out;
  }
};

TEST_F(PaymentsSumTest, SumsExactlyOnlyTheInvoicesOwnPayments) {
  // Neighbours on both sides of invoice 5 in the key.
  add_payments(4, {"1000.00"});
  // Invoices 4 and 6 sit on both sides of 5, so a scan that starts too early or runs too far adds
  // 1000.00 or 2000.00.
  add_payments(6, {"2000.00"});
  // Ten times 0.10 is 1.00 exactly (a binary sum is not).
  add_payments(5, {"0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10"});
  add_payments(7, {"100.00", "50.50"});
  add_payments(8, {"100.00", "-30.25", "0.00"});
  // 999999999.99 + 0.01 = 1000000000.00, which the table expects refused as "overflow".
  add_payments(9, {"999999999.99", "0.01"});
  // 999999999.99 − 0.99 = 999999999.00 stays in range, so a large running total that comes back
  // down is kept.
  add_payments(10, {"999999999.99", "-0.99"});
  struct Case {
    int32_t invoice;
    std::string sum;
    int count;
  };
  // Invoice 3 has no payments: the empty sum is "0.00" with count 0, not a refusal. Invoice 8
  // shows that negative and zero amounts are counted: 100.00 − 30.25 + 0.00 = 69.75.
  const Case cases[] = {
      {5, "1.00", 10}, {7, "150.50", 2},   {8, "69.75", 3},
      {3, "0.00", 0},  {9, "overflow", 2}, {10, "999999999.00", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invoice);
    EXPECT_EQ(so_far(c.invoice), std::make_pair(c.sum, c.count));
  }
}

TEST_F(PaymentsSumTest, LeavesTheListsBufferAndPositionAsTheyWere) {
  add_payments(1, {"10.00", "20.00"});
  add_payments(2, {"5.00"});
  on_thread([] {
    data::FileManager* fm = dictionary::FileManager_of("Payments");
    ASSERT_EQ(fm->Open(), data::Level::Benign);
    storage::File& file = fm->file();
    // set(-1) followed by next() loads the first record in file order into the PAY buffer. A
    // return of 0 means a record was read.
    ASSERT_EQ(file.set(-1), 0);
    ASSERT_EQ(file.next(), 0);
    const int32_t first_id = PAY.Payment_ID;
    // An unsaved edit in the buffer, which must still be there after the sum has read other
    // records through the same buffer.
    PAY.REFERENCE = "typed";
    EXPECT_EQ(payments_so_far(*fm, 1)->to_string(), "30.00");
    EXPECT_EQ(PAY.Payment_ID, first_id);
    EXPECT_EQ(PAY.REFERENCE.view(), "typed");
    // Reading goes on after the record read before.
    ASSERT_EQ(file.next(), 0);
    EXPECT_NE(PAY.Payment_ID, first_id);
    fm->Close();
  });
}

TEST_F(PaymentsSumTest, DeletingAnInvoiceTakesItsLinesAndPaymentsWithIt) {
  // The test fetches invoice number 1 and expects invoice 2's records to stay, so Acme and Other
  // must get numbers 1 and 2.
  add("Invoices", {{"IN:Name=Acme"}, {"IN:Name=Other"}});
  add("Invoices_Detail",
      {{"IND:Invoice_Number=1", "IND:Item=Chair"}, {"IND:Invoice_Number=2", "IND:Item=Desk"}});
  add_payments(1, {"10.00", "20.00"});
  add_payments(2, {"5.00"});
  on_thread([] {
    data::RelationManager* rm = dictionary::RelationManager_of("Invoices");
    data::FileManager* fm = dictionary::FileManager_of("Invoices");
    ASSERT_EQ(rm->Open(), data::Level::Benign);
    IN.Invoice_Number = 1;
    // Loads invoice 1 into the IN buffer by its key; Delete removes the record held there.
    ASSERT_EQ(fm->TryFetch(key_of(*fm, "Invoice_Number_Key")), data::Level::Benign);
    ASSERT_EQ(rm->Delete(/*ask=*/false), data::Level::Benign);
    rm->Close();
  });
  // After the delete, invoice 1 has no payments left, while invoice 2 keeps its single 5.00.
  EXPECT_EQ(so_far(1), std::make_pair(std::string("0.00"), 0));
  EXPECT_EQ(so_far(2), std::make_pair(std::string("5.00"), 1));
  int lines_left = 0, of_deleted = 0;
  on_thread([&] {
    data::FileManager* fm = dictionary::FileManager_of("Invoices_Detail");
    ASSERT_EQ(fm->Open(), data::Level::Benign);
    fm->file().set(-1);
    // A full scan of the detail lines: exactly one may remain, and none of the remaining lines may
    // name invoice 1.
    while (fm->file().next() == 0) {
      ++lines_left;
      if (IND.Invoice_Number == 1) ++of_deleted;
    }
    fm->Close();
  });
  EXPECT_EQ(lines_left, 1);
  EXPECT_EQ(of_deleted, 0);
}

}  // namespace
}  // namespace tarnuvo::sales
