// Computed orders: the fuzzy search of a list (ordering only, or ordering and filtering at 60),
// its Go and Clear, column-header orders, paging a scored snapshot.
#include <string>
#include <vector>

#include "browse_support.h"

namespace tarnuvo::ui::testing {
namespace {

using data::Level;

constexpr const char* kUnitsOrder = "200-FuzzyMatch(FuzzyQuery12,ITM:Name)";
constexpr const char* kTermsFilter = "FuzzyMatch(FuzzyQuery12,ITM:Name)>=60";

class ComputedOrderTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    station_->add_all({{1, 0, "Meter"},
                       {2, 0, "Kilogram"},
                       {3, 0, "Box"},
                       {4, 0, "Litre"},
                       {5, 0, "Gram"},
                       {6, 0, "Piece"}});
  }
  // A list in Name_Key order with a fuzzy order (and, for terms, the filter) as order 1.
  std::unique_ptr<BrowseView> fuzzy_view(int page_size, bool filter) {
    auto v = make_view(page_size);
    EXPECT_EQ(v->AddFuzzyOrder("FuzzyQuery12", matcher_, kUnitsOrder, filter ? kTermsFilter : "",
                               kNameKey),
              1)
        << v->error_text();
    EXPECT_EQ(v->Reset(), Level::Benign);
    return v;
  }
  static std::vector<std::string> all_names(BrowseView& v) {
    std::vector<std::string> out;
    if (v.Top() != Level::Benign || v.empty()) return out;
    do out.push_back(selected_name(v));
    while (v.NextRow() == Level::Benign && out.size() < 100);
    return out;
  }
  FuzzyMatcher matcher_;
};

const std::vector<std::string> kKeyOrder = {"Box", "Gram", "Kilogram", "Litre", "Meter", "Piece"};

TEST_F(ComputedOrderTest, FuzzyOrderPutsTheBestMatchesFirstAndKeepsEveryRow) {
  auto v = fuzzy_view(4, false);
  v->query() = "gram";
  EXPECT_EQ(v->FuzzyGo(), Level::Benign);
  EXPECT_TRUE(v->fuzzy_active());
  EXPECT_EQ(v->order(), 1);
  EXPECT_EQ(v->computed_count(), 6);
  std::vector<std::string> all = all_names(*v);
  ASSERT_EQ(all.size(), 6u);
  // Both score 100; ties come in key order.
  EXPECT_EQ(all[0], "Gram");
  EXPECT_EQ(all[1], "Kilogram");

  v->query() = "metre";  // one swap from "Meter"; "Litre" is two edits away
  EXPECT_EQ(v->FuzzyGo(), Level::Benign);
  all = all_names(*v);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], "Meter");
  EXPECT_EQ(all[1], "Litre");
}

TEST_F(ComputedOrderTest, FuzzyFilterKeepsOnlyRowsScoringAtLeastSixty) {
  auto v = fuzzy_view(4, true);
  v->query() = "GRAM";  // letter case does not count
  EXPECT_EQ(v->FuzzyGo(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Gram", "Kilogram"}));
  EXPECT_EQ(v->selected(), 0);
  expect_buffer_is_selected(*v);
  v->query() = "metre";
  EXPECT_EQ(v->FuzzyGo(), Level::Benign);
  EXPECT_EQ(names(*v), std::vector<std::string>{"Meter"});
  v->query() = "zzzzzz";
  EXPECT_EQ(v->FuzzyGo(), Level::Benign);
  EXPECT_TRUE(v->empty());
  expect_buffer_is_selected(*v);
  EXPECT_TRUE(v->fuzzy_active());
}

TEST_F(ComputedOrderTest, GoWithABlankQueryReturnsToTheKeyOrderUnfiltered) {
  auto v = fuzzy_view(10, true);
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + blank + "'");
    v->query() = "gram";
    ASSERT_EQ(v->FuzzyGo(), Level::Benign);
    ASSERT_EQ(v->row_count(), 2);
    v->query() = blank;
    EXPECT_EQ(v->FuzzyGo(), Level::Benign);
    EXPECT_FALSE(v->fuzzy_active());
    EXPECT_EQ(v->order(), 0);
    EXPECT_EQ(names(*v), kKeyOrder);
    expect_buffer_is_selected(*v);
  }
  // Before any search, Go with a blank query keeps the key order.
  auto fresh = fuzzy_view(10, true);
  EXPECT_EQ(fresh->FuzzyGo(), Level::Benign);
  EXPECT_EQ(fresh->order(), 0);
  EXPECT_EQ(names(*fresh), kKeyOrder);
}

TEST_F(ComputedOrderTest, ClearEmptiesTheQueryAndResetKeepsTheSearch) {
  auto v = fuzzy_view(10, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(v->NextRow(), Level::Benign);
  ASSERT_EQ(selected_name(*v), "Kilogram");
  // Any other reset (e.g. after a form) applies the search again and keeps the selection.
  EXPECT_EQ(v->ResetSort(), Level::Benign);
  EXPECT_EQ(v->order(), 1);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Gram", "Kilogram"}));
  EXPECT_EQ(selected_name(*v), "Kilogram");

  EXPECT_EQ(v->FuzzyClear(), Level::Benign);
  EXPECT_EQ(v->query(), "");
  EXPECT_FALSE(v->fuzzy_active());
  EXPECT_EQ(v->order(), 0);
  EXPECT_EQ(names(*v), kKeyOrder);
  EXPECT_EQ(selected_name(*v), "Box");      // from the top
  ASSERT_EQ(v->GoToRow(5), Level::Benign);  // Gram
  EXPECT_EQ(v->ResetSort(), Level::Benign);
  EXPECT_EQ(v->order(), 0);
  EXPECT_EQ(selected_name(*v), "Gram");
}

// Each window binds its own query under the same name: one search never reorders another list.
TEST_F(ComputedOrderTest, TwoViewsKeepTheirOwnSearch) {
  auto first = fuzzy_view(3, true);
  auto second = fuzzy_view(3, true);
  first->query() = "gram";
  second->query() = "box";
  ASSERT_EQ(first->FuzzyGo(), Level::Benign);
  ASSERT_EQ(second->FuzzyGo(), Level::Benign);
  EXPECT_EQ(first->Refresh(), Level::Benign);
  EXPECT_EQ(names(*first), (std::vector<std::string>{"Gram", "Kilogram"}));
  EXPECT_EQ(names(*second), std::vector<std::string>{"Box"});
  EXPECT_EQ(second->FuzzyClear(), Level::Benign);
  EXPECT_TRUE(first->fuzzy_active());
  EXPECT_EQ(first->Refresh(), Level::Benign);
  EXPECT_EQ(names(*first), (std::vector<std::string>{"Gram", "Kilogram"}));
}

TEST_F(ComputedOrderTest, PagingThroughAScoredSnapshot) {
  std::vector<Item> more;
  for (int i = 0; i < 24; ++i) more.push_back({100 + i, 0, "Gram" + std::to_string(100 + i)});
  station_->add_all(more);
  auto v = fuzzy_view(5, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(v->computed_count(), 26);
  EXPECT_EQ(v->scroll_fraction(), 0.0);
  EXPECT_EQ(names(*v),
            (std::vector<std::string>{"Gram", "Gram100", "Gram101", "Gram102", "Gram103"}));
  EXPECT_EQ(v->PageDown(), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Gram104");
  EXPECT_EQ(v->Bottom(), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Kilogram");  // 100 too; last in key order
  EXPECT_EQ(v->scroll_fraction(), 1.0);
  EXPECT_EQ(v->NextRow(), Level::Notify);
  EXPECT_EQ(v->PreviousRow(), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Gram123");
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->PageUp(), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Gram118");
  EXPECT_EQ(v->StepLocate("k"), Level::Notify);  // locators serve key orders
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->ScrollTo(0.5), Level::Benign);
  EXPECT_NEAR(v->scroll_fraction(), 0.5, 0.05);
}

TEST_F(ComputedOrderTest, WritesAreScoredAgainOnRefresh) {
  auto v = fuzzy_view(5, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(v->NextRow(), Level::Benign);  // Kilogram
  station_->add({20, 0, "Centigram"});
  station_->rename(1, "Milligram");  // Meter now matches
  station_->erase(5);                // Gram goes
  EXPECT_EQ(v->Refresh(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Centigram", "Kilogram", "Milligram"}));
  EXPECT_EQ(selected_name(*v), "Kilogram");
  expect_buffer_is_selected(*v);

  // The selected record deleted elsewhere: its row goes to the next record on the next move.
  station_->erase(2);
  EXPECT_EQ(v->Select(1), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Milligram");
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Centigram", "Milligram"}));
  expect_buffer_is_selected(*v);

  // A record added since the scan is found by going to it.
  station_->add({21, 0, "Decagram"});
  EXPECT_EQ(v->GoToRow(8), Level::Benign);  // row ids: 1-6, Centigram 7, Decagram 8
  EXPECT_EQ(selected_name(*v), "Decagram");
  expect_buffer_is_selected(*v);
}

// Terms may hold the same text twice: each row of the list is still its own record.
TEST_F(ComputedOrderTest, EqualTiesAreDistinctRecords) {
  station_->add_all({{30, 0, "Gram"}, {31, 0, "Gram"}});
  auto v = fuzzy_view(5, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  std::vector<std::string> ids;
  for (int i = 0; i < v->row_count(); ++i) ids.push_back(v->cells(i).at(1));
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "30", "31", "2"}));
  EXPECT_EQ(v->Select(2), Level::Benign);
  EXPECT_EQ(v->cells(v->selected()).at(1), "31");
  expect_buffer_is_selected(*v);
}

// A record changed elsewhere so that it no longer matches leaves the list when it is read again.
TEST_F(ComputedOrderTest, RecordChangedElsewhereIsScoredAgainWhenSelected) {
  auto v = fuzzy_view(5, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(selected_name(*v), "Gram");
  station_->rename(5, "Crate");
  EXPECT_EQ(v->Select(0), Level::Benign);
  EXPECT_EQ(names(*v), std::vector<std::string>{"Kilogram"});
  EXPECT_EQ(selected_name(*v), "Kilogram");
  expect_buffer_is_selected(*v);
}

// A row changed elsewhere after the scan is scored again when it scrolls into the page.
TEST_F(ComputedOrderTest, RowScrolledInAfterAChangeElsewhereIsScoredAgain) {
  std::vector<Item> more;
  for (int i = 100; i < 106; ++i) more.push_back({i, 0, "Gram" + std::to_string(i)});
  station_->add_all(more);
  auto v = fuzzy_view(3, true);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  station_->rename(103, "Crate");
  std::vector<std::string> seen = {selected_name(*v)};
  for (int i = 0; i < 20 && v->NextRow() == Level::Benign; ++i) {
    expect_buffer_is_selected(*v);
    if (selected_name(*v) != seen.back()) seen.push_back(selected_name(*v));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Gram", "Gram100", "Gram101", "Gram102", "Gram104",
                                            "Gram105", "Kilogram"}));
}

// A row not shown yet is found through the stretch of the file the scan read it from; a record
// deleted in front of it there must not make the view land on its neighbour.
TEST_F(ComputedOrderTest, DeleteInFrontOfAnUnshownRowIsNoticed) {
  auto v = fuzzy_view(1, false);
  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(names(*v), std::vector<std::string>{"Gram"});
  station_->erase(1);  // Meter, read before Kilogram
  std::vector<std::string> seen = {selected_name(*v)};
  for (int i = 0; i < 3 && seen.back() != "Kilogram"; ++i) {
    EXPECT_EQ(v->NextRow(), Level::Benign);
    expect_buffer_is_selected(*v);
    seen.push_back(selected_name(*v));
  }
  EXPECT_EQ(seen.back(), "Kilogram");
}

TEST_F(ComputedOrderTest, ColumnHeaderOrdersByAFieldKeepingTheFilter) {
  auto v = fuzzy_view(10, true);
  EXPECT_EQ(v->SetHeaderOrder("-ITM:ID"), Level::Benign);
  EXPECT_EQ(v->order(), -1);
  EXPECT_EQ(names(*v),
            (std::vector<std::string>{"Piece", "Gram", "Litre", "Box", "Kilogram", "Meter"}));
  EXPECT_EQ(v->SetHeaderOrder("+Name"), Level::Benign);
  EXPECT_EQ(names(*v), kKeyOrder);
  EXPECT_EQ(v->SetHeaderOrder("ITM:Colour"), Level::Notify);
  EXPECT_EQ(names(*v), kKeyOrder);

  v->query() = "gram";
  ASSERT_EQ(v->FuzzyGo(), Level::Benign);
  ASSERT_EQ(v->NextRow(), Level::Benign);
  EXPECT_EQ(v->SetHeaderOrder("-ITM:Name"), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Kilogram", "Gram"}));
  EXPECT_EQ(selected_name(*v), "Kilogram");  // the selection stays
  EXPECT_EQ(v->ResetSort(), Level::Benign);  // the header's order is the current one
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Kilogram", "Gram"}));
  EXPECT_EQ(v->SetHeaderOrder(""), Level::Benign);
  EXPECT_EQ(v->order(), 0);
  EXPECT_EQ(names(*v), kKeyOrder);
  EXPECT_EQ(selected_name(*v), "Kilogram");
  expect_buffer_is_selected(*v);
}

TEST_F(ComputedOrderTest, BadExpressionsAreRefusedWhenAdded) {
  auto v = make_view(3);
  EXPECT_EQ(
      v->AddFuzzyOrder("FuzzyQuery12", matcher_, "200-FuzzyMatch(FuzzyQuery12,", "", kNameKey), -1);
  EXPECT_FALSE(v->error_text().empty());
  EXPECT_EQ(v->AddFuzzyOrder("12Query", matcher_, kUnitsOrder, "", kNameKey), -1);
  EXPECT_EQ(v->AddOrder(SortOrder::computed("ITM:Name", 17)), -1);
}

}  // namespace
}  // namespace tarnuvo::ui::testing
