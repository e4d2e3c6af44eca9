// The print view over a real detail file: order lists, filters, the key range a document filter
// reads instead of the whole file, and records whose filter cannot be evaluated.
#include "platform/report/print_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/browse_view.h"

namespace tarnuvo::report {
namespace {

class PrintViewTest : public catalogs::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    add("Quote_Details", {{"QDET:Quote_Number=1", "QDET:Item=b", "QDET:UnitPrice=2.00"},
                          {"QDET:Quote_Number=2", "QDET:Item=other", "QDET:UnitPrice=9.00"},
                          {"QDET:Quote_Number=1", "QDET:Item=a", "QDET:UnitPrice=5.00"},
                          {"QDET:Quote_Number=1", "QDET:Item=c", "QDET:UnitPrice=2.00"},
                          {"QDET:Quote_Number=3", "QDET:Item=later", "QDET:UnitPrice=1.00"}});
  }
};

struct Case {
  const char* order;
  const char* filter;
  std::vector<std::string> items;
  bool key_range;
  bool filter_error;
};

TEST_F(PrintViewTest, OrdersFiltersAndReadsOnlyTheDocumentsKeyRange) {
  const Case cases[] = {
      // The document filter of the shipped layouts: its key's range, in the order entered.
      {"+QDET:Quote_Detail_Transaction_ID",
       "QDET:Quote_Number = Quote_Number",
       {"b", "a", "c"},
       true,
       false},
      // Descending first, then ascending among equals; equal records keep their reading order.
      {"-QDET:UnitPrice, +QDET:Item",
       "QDET:Quote_Number = Quote_Number",
       {"a", "b", "c"},
       true,
       false},
      {"-QDET:UnitPrice",
       "QDET:Quote_Number = Quote_Number AND QDET:Item <> 'a'",
       {"b", "c"},
       true,
       false},
      // A value that reads the file's own fields cannot fix the range: the whole file is read.
      {"", "QDET:Quote_Number = QDET:Product_ID + 1", {"b", "a", "c"}, false, false},
      {"+QDET:Item", "", {"a", "b", "c", "later", "other"}, false, false},
      // Records whose filter fails (division by zero at price 2.00) are left out, and said once.
      {"", "QDET:Quote_Number = 1 AND 1 / (QDET:UnitPrice - 2) > 0", {"a"}, true, true},
      // A filter that does not read delivers nothing, never everything.
      {"", "QDET:Quote_Number = (", {}, false, true},
  };
  on_thread([&] {
    data::FileManager* fm = dictionary::FileManager_of("Quote_Details");
    ASSERT_EQ(fm->Open(), data::Level::Benign);
    Bindings b;
    ui::bind_record_fields(b, fm->def(), fm->buffer());
    int32_t quote_number = 1;
    b.bind_var("Quote_Number", quote_number);
    PrintView view(*fm, b);
    for (const Case& c : cases) {
      ASSERT_EQ(view.open(c.order, c.filter), 0) << c.filter;
      std::vector<std::string> items;
      while (view.next() == 0) items.push_back(QDET.Item.str());
      EXPECT_EQ(items, c.items) << c.order << " / " << c.filter;
      EXPECT_EQ(view.used_key_range(), c.key_range) << c.filter;
      EXPECT_EQ(!view.filter_error().empty(), c.filter_error) << c.filter;
    }
    fm->Close();
  });
}

TEST(PrintViewOrder, SplitsAtTopLevelCommasWithTheirDirections) {
  const auto parts = PrintView::split_order(" -A, +SUB(B, 1, 2) , 'x,y' & C,,");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].expression, "A");
  EXPECT_TRUE(parts[0].descending);
  EXPECT_EQ(parts[1].expression, "SUB(B, 1, 2)");
  EXPECT_FALSE(parts[1].descending);
  EXPECT_EQ(parts[2].expression, "'x,y' & C");
}

}  // namespace
}  // namespace tarnuvo::report
