// Key orders: paging, duplicates, ranges, filters, locators, going to a record, switching order.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "browse_support.h"
#include "platform/data/record_text.h"

namespace tarnuvo::ui::testing {
namespace {

using data::Level;

// Zero-pads to two digits so that text order in the case-sensitive Name_Key matches number order,
// e.g. 7 gives "N07", which sorts before "N10".
std::string n2(int i) {
  char s[8];
  std::snprintf(s, sizeof s, "N%02d", i);
  return s;
}

// Items N00.. with ITM:ID i+1 (and storage row id i+1: the file is fresh), group i % groups.
std::vector<Item> numbered(int count, int groups = 3) {
  std::vector<Item> out;
  // Item i gets ID i+1, group i % groups and name n2(i); with numbered(20, 4), i = 5 gives {6, 1,
  // "N05"}.
  for (int i = 0; i < count; ++i) out.push_back({i + 1, i % groups, n2(i)});
  return out;
}

// Maps a step word to the matching move; an unknown word records a non-fatal failure and returns
// Program, so the caller's level check fails as well.
Level run(BrowseView& v, const std::string& op) {
  if (op == "next") return v.NextRow();
  if (op == "prev") return v.PreviousRow();
  if (op == "pgdn") return v.PageDown();
  if (op == "pgup") return v.PageUp();
  if (op == "top") return v.Top();
  if (op == "bottom") return v.Bottom();
  ADD_FAILURE() << "unknown op " << op;
  return Level::Program;
}

// Walks the view with `step` until it answers Notify (at most `limit` moves), collecting
// `what` of each selected row, the first included.
template <typename Move, typename What>
auto walk(Move step, What what, int limit = 100) {
  // The starting row is recorded before any move, and the loop stops at the first answer that is
  // not Benign or after `limit` moves, so a view that never reports its end cannot loop forever.
  std::vector<decltype(what())> out = {what()};
  for (int i = 0; i < limit && step() == Level::Benign; ++i) out.push_back(what());
  return out;
}

// One row of a paging table: the move, then the page's first row and the selection expected after
// it; level stays Benign except for moves at an edge, which answer Notify.
struct Step {
  const char* op;
  const char* first;     // first visible row
  const char* selected;  // selected row
  Level level = Level::Benign;
};

class KeyOrderTest : public BrowseTest {};

// 23 records on pages of 5, so the last page cannot be full and PageDown near the end has to stop
// short.
TEST_F(KeyOrderTest, PagingAcrossPageEdgesKeepsTheBufferOnTheSelection) {
  station_->add_all(numbered(23));
  auto v = make_view(5);
  ASSERT_EQ(v->Reset(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N00", "N01", "N02", "N03", "N04"}));
  EXPECT_TRUE(v->at_top());
  // A page move keeps the selection's place on the page: from N05 on the last row of N01..N05,
  // PageDown moves five records to N10, still on the last row.
  const std::vector<Step> steps = {
      {"next", "N00", "N01"},
      {"next", "N00", "N02"},
      {"next", "N00", "N03"},
      {"next", "N00", "N04"},
      {"next", "N01", "N05"},  // scrolls by one row
      {"pgdn", "N06", "N10"},
      {"pgdn", "N11", "N15"},
      {"pgdn", "N16", "N20"},
      {"pgdn", "N18", "N22"},  // two rows were left: the page ends at the last record
      {"pgdn", "N18", "N22", Level::Notify},
      {"next", "N18", "N22", Level::Notify},
      {"pgup", "N13", "N17"},
      {"prev", "N13", "N16"},
      {"prev", "N13", "N15"},
      {"prev", "N13", "N14"},
      {"prev", "N13", "N13"},
      {"prev", "N12", "N12"},
      {"pgup", "N07", "N07"},
      {"pgup", "N02", "N02"},
      {"pgup", "N00", "N00"},  // two rows were left above
      {"pgup", "N00", "N00", Level::Notify},
      {"prev", "N00", "N00", Level::Notify},
      {"bottom", "N18", "N22"},
      {"top", "N00", "N00"},
      {"next", "N00", "N01"},
      {"next", "N00", "N02"},
      {"pgdn", "N05", "N07"},
      {"pgup", "N00", "N02"},
  };
  // Every step expects a full page of 5, since 23 records always fill it.
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.op) + " to " + s.selected);
    EXPECT_EQ(run(*v, s.op), s.level);
    ASSERT_GT(v->row_count(), 0);
    EXPECT_EQ(v->row_count(), 5);
    EXPECT_EQ(v->cells(0).at(0), s.first);
    EXPECT_EQ(selected_name(*v), s.selected);
    expect_buffer_is_selected(*v);
  }
  // Bottom reports at_bottom and a scroll fraction of exactly 1.0.
  ASSERT_EQ(v->Bottom(), Level::Benign);
  EXPECT_TRUE(v->at_bottom());
  EXPECT_EQ(v->scroll_fraction(), 1.0);
}

// Duplicates of a key value come in the order they were added, whichever way the list moves and
// wherever the page edges cut a run of them.
TEST_F(KeyOrderTest, DuplicateKeyValuesKeepTheirOrderAcrossPageEdges) {
  // The letter at index i is the name of ID i+1, so the A's are IDs 2, 5, 8, the B's 1, 4, 6, 9
  // and the C's 3, 7, 10.
  const char* names_by_id = "BACBABCABC";
  std::vector<Item> items;
  for (int i = 0; i < 10; ++i) items.push_back({i + 1, 0, std::string(1, names_by_id[i])});
  station_->add_all(items);
  // Name order, with each run of equal names in the order the records were added.
  const std::vector<int> order = {2, 5, 8, 1, 4, 6, 9, 3, 7, 10};

  auto v = make_view(3);
  ASSERT_EQ(v->Reset(), Level::Benign);
  // Checks the buffer at every step, then reads the ID from the second cell.
  auto selected_id = [&] {
    expect_buffer_is_selected(*v);
    return std::stoi(v->cells(v->selected()).at(1));
  };
  EXPECT_EQ(walk([&] { return v->NextRow(); }, selected_id), order);
  EXPECT_EQ(walk([&] { return v->PreviousRow(); }, selected_id),
            std::vector<int>(order.rbegin(), order.rend()));

  auto page = [&] {
    std::vector<int> ids;
    for (int i = 0; i < v->row_count(); ++i) ids.push_back(std::stoi(v->cells(i).at(1)));
    return ids;
  };
  // From the top page {2, 5, 8} with 2 selected, PageDown gives {1, 4, 6} with 1 selected: the
  // selection stays on the first row while the page edge splits the B's.
  ASSERT_EQ(v->Top(), Level::Benign);
  // Page edges inside a run of B's, then moves that start from those edges.
  const std::vector<std::tuple<std::string, std::vector<int>, int>> pages = {
      {"pgdn", {1, 4, 6}, 1},  {"pgdn", {9, 3, 7}, 9}, {"prev", {6, 9, 3}, 6},
      {"pgdn", {3, 7, 10}, 3}, {"pgup", {4, 6, 9}, 4}, {"pgup", {5, 8, 1}, 5},
      {"next", {5, 8, 1}, 8},  {"next", {5, 8, 1}, 1}, {"next", {8, 1, 4}, 4},
      {"pgup", {2, 5, 8}, 8},
  };
  for (const auto& [op, ids, selected] : pages) {
    SCOPED_TRACE(op);
    EXPECT_EQ(run(*v, op), Level::Benign);
    EXPECT_EQ(page(), ids);
    EXPECT_EQ(selected_id(), selected);
  }
}

TEST_F(KeyOrderTest, RangeShowsOnlyTheParentsRecords) {
  station_->add_all({{1, 1, "Hammer"},
                     {2, 1, "Saw"},
                     {3, 2, "Bolt"},
                     {4, 2, "Axe"},
                     {5, 2, "Chisel"},
                     {6, 2, "Drill"},
                     {7, 3, "Xylophone"}});
  // The range lambda captures parent by reference, so each Reset reads its current value.
  int32_t parent = 2;
  KeyRange range;
  range.components = 1;
  // With one component and no high bound, the range holds only records whose Group equals low; no
  // bound is set on Name.
  range.low = [&parent](unsigned char* r) {
    data::set_field_integer(item_def().fields[1], r, parent);
  };
  auto v = make_view(3, SortOrder::by_key(kGroupKey, range));

  ASSERT_EQ(v->Reset(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Axe", "Bolt", "Chisel"}));
  EXPECT_EQ(v->Bottom(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"Bolt", "Chisel", "Drill"}));
  EXPECT_EQ(v->NextRow(), Level::Notify);
  EXPECT_EQ(v->PageDown(), Level::Notify);
  EXPECT_EQ(selected_name(*v), "Drill");
  EXPECT_EQ(v->StepLocate("z"), Level::Benign);  // nothing at or after "Z" in the range: the last
  EXPECT_EQ(selected_name(*v), "Drill");
  EXPECT_EQ(v->StepLocate("c"), Level::Benign);
  EXPECT_EQ(selected_name(*v), "Chisel");
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->GoToRow(7), Level::Notify);  // Xylophone is another parent's
  EXPECT_EQ(selected_name(*v), "Chisel");
  expect_buffer_is_selected(*v);

  // Group 3 holds just Xylophone, so the page is a single row and PageUp has nowhere to go.
  parent = 3;
  ASSERT_EQ(v->Reset(), Level::Benign);
  EXPECT_EQ(names(*v), std::vector<std::string>{"Xylophone"});
  EXPECT_EQ(v->PageUp(), Level::Notify);

  parent = 9;  // no children
  EXPECT_EQ(v->Reset(), Level::Benign);
  EXPECT_TRUE(v->empty());
  expect_buffer_is_selected(*v);

  // A span of parents, 1 to 2.
  range.high = [](unsigned char* r) { data::set_field_integer(item_def().fields[1], r, 2); };
  // The span is built only after high is set, so it covers Group 1 through 2: low reads parent = 1
  // and high is fixed at 2.
  parent = 1;
  auto span = make_view(4, SortOrder::by_key(kGroupKey, range));
  ASSERT_EQ(span->Reset(), Level::Benign);
  // Group_Key sorts by Group, then Name: Hammer and Saw from group 1 come before group 2's Axe and
  // Bolt.
  EXPECT_EQ(names(*span), (std::vector<std::string>{"Hammer", "Saw", "Axe", "Bolt"}));
  EXPECT_EQ(span->PageDown(), Level::Benign);
  EXPECT_EQ(names(*span), (std::vector<std::string>{"Axe", "Bolt", "Chisel", "Drill"}));
  EXPECT_EQ(selected_name(*span), "Axe");
  EXPECT_EQ(span->PageDown(), Level::Benign);  // no page left: the selection goes to the last row
  EXPECT_EQ(selected_name(*span), "Drill");
  EXPECT_EQ(span->PageDown(), Level::Notify);
}

TEST_F(KeyOrderTest, FilterLeavesOutRefusedRecordsInBothDirections) {
  station_->add_all(numbered(20, 4));  // group 1: N01 N05 N09 N13 N17
  SortOrder o = SortOrder::by_key(kNameKey);
  // The filter is an expression over the record's fields; records it refuses are skipped in both
  // directions without leaving gaps on the page.
  o.filter = "ITM:Group = 1";
  auto v = make_view(2, o);
  ASSERT_EQ(v->Reset(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N01", "N05"}));
  auto name = [&] {
    expect_buffer_is_selected(*v);
    return selected_name(*v);
  };
  EXPECT_EQ(walk([&] { return v->NextRow(); }, name),
            (std::vector<std::string>{"N01", "N05", "N09", "N13", "N17"}));
  // After the walk ends on N17, each PageUp keeps the selection on the second row: N09 in
  // N05..N09, then N05 in N01..N05.
  EXPECT_EQ(v->PageUp(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N05", "N09"}));
  EXPECT_EQ(v->PageUp(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N01", "N05"}));
  EXPECT_EQ(selected_name(*v), "N05");
  EXPECT_EQ(v->PageDown(), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N09", "N13"}));
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->GoToRow(3), Level::Notify);  // N02 is refused by the filter

  SortOrder none = SortOrder::by_key(kNameKey);
  none.filter = "ITM:Group = 7";
  auto empty = make_view(2, none);
  EXPECT_EQ(empty->Reset(), Level::Benign);
  EXPECT_TRUE(empty->empty());
  // With nothing shown, a move has no row to go to and answers Notify.
  EXPECT_EQ(empty->NextRow(), Level::Notify);
}

TEST_F(KeyOrderTest, StepLocatorTakesTheCharacterInUpperCase) {
  // In this case-sensitive key, capitals sort before small letters.
  station_->add_all({{1, 0, "apple"},
                     {2, 0, "Banana"},
                     {3, 0, "Cherry"},
                     {4, 0, "Date"},
                     {5, 0, "eel"},
                     {6, 0, "Cabbage"}});
  auto v = make_view(3);
  ASSERT_EQ(v->Reset(), Level::Benign);
  // Key order here is Banana, Cabbage, Cherry, Date, apple, eel; each typed character is
  // upper-cased and the first record at or after it is selected.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"c", "Cabbage"},    {"C", "Cabbage"},
      {"d", "Date"},       {"a", "Banana"},  // "A": the first record at or after it
      {"e", "apple"},                        // "E" sorts before every small letter
      {"~", "eel"},                          // nothing at or after: the last record
      {"\xC3\xA9", "eel"},                   // "é" becomes "É", after every ASCII letter
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(v->StepLocate(typed), Level::Benign);
    EXPECT_EQ(selected_name(*v), expected);
    expect_buffer_is_selected(*v);
  }
  // EntryLocate takes the typed text without upper-casing: "b" sorts after "apple" and before
  // "eel", so it lands on eel.
  const std::vector<std::pair<const char*, const char*>> entries = {
      {"Ch", "Cherry"}, {"ap", "apple"}, {"b", "eel"}, {"Cab", "Cabbage"}};
  for (const auto& [typed, expected] : entries) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(v->EntryLocate(typed), Level::Benign);
    EXPECT_EQ(selected_name(*v), expected);
  }

  // A number key, newest first: "4" goes to the first record at or after 4 in that order.
  auto by_id = make_view(3, SortOrder::by_key(kIdDescKey));
  ASSERT_EQ(by_id->Reset(), Level::Benign);
  // In descending ID order 6, 5, 4, ..., the first record at or after 4 is the one with ID 4.
  EXPECT_EQ(by_id->StepLocate("4"), Level::Benign);
  EXPECT_EQ(by_id->cells(by_id->selected()).at(1), "4");
  EXPECT_EQ(by_id->StepLocate("x"), Level::Notify);  // not a number: nothing moves
  EXPECT_EQ(by_id->cells(by_id->selected()).at(1), "4");
  expect_buffer_is_selected(*by_id);
}

// Six records take storage rows 1 to 6, so the window's insert below becomes row 7.
TEST_F(KeyOrderTest, GoToKeySelectsTheRecordJustInserted) {
  station_->add_all({{1, 0, "A"}, {2, 0, "B"}, {3, 0, "B"}, {4, 0, "C"}, {5, 0, "D"}, {6, 0, "E"}});
  auto v = make_view(2);
  ASSERT_EQ(v->Reset(), Level::Benign);

  // The window inserts a third "B" through its file manager, then selects it by its key values.
  put_item(items_->buffer(), {50, 0, "B"});
  // Inserted through the view's own file manager, not the station, so the buffer still holds the
  // new record's key values for GoToKey.
  ASSERT_EQ(items_->Insert(), Level::Benign);
  EXPECT_EQ(v->GoToKey(kNameKey), Level::Benign);
  EXPECT_EQ(v->cells(v->selected()).at(1), "50");
  EXPECT_EQ(v->selected_id(), 7);
  expect_buffer_is_selected(*v);

  // No record has the name "Nope": the lookup answers Notify and leaves both the selection and the
  // buffer on the record with ID 50.
  put_item(items_->buffer(), {0, 0, "Nope"});
  EXPECT_EQ(v->GoToKey(kNameKey), Level::Notify);
  EXPECT_EQ(v->cells(v->selected()).at(1), "50");
  expect_buffer_is_selected(*v);

  EXPECT_EQ(v->GoToRow(6), Level::Benign);  // E, off the page
  EXPECT_EQ(selected_name(*v), "E");
  EXPECT_EQ(v->GoToRow(999), Level::Notify);
  EXPECT_EQ(selected_name(*v), "E");
  expect_buffer_is_selected(*v);
}

TEST_F(KeyOrderTest, SwitchingOrderKeepsTheSelectedRecord) {
  station_->add_all(numbered(10));
  auto v = make_view(3);
  ASSERT_EQ(v->AddOrder(SortOrder::by_key(kIdDescKey)), 1);
  SortOrder group0 = SortOrder::by_key(kIdKey);
  group0.filter = "ITM:Group = 0";
  ASSERT_EQ(v->AddOrder(group0), 2);
  ASSERT_EQ(v->Reset(), Level::Benign);
  // Seven moves from N00 end on N07, which has ID 8 and storage row 8.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(v->NextRow(), Level::Benign);
  ASSERT_EQ(selected_name(*v), "N07");
  const int64_t id = v->selected_id();

  EXPECT_EQ(v->SetOrder(1), Level::Benign);
  EXPECT_EQ(v->order(), 1);
  EXPECT_EQ(v->selected_id(), id);
  EXPECT_EQ(selected_name(*v), "N07");
  // In descending order N07 stays on the third row it held, so N09 and N08 fill the page above it.
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N09", "N08", "N07"}));  // kept on its row
  expect_buffer_is_selected(*v);

  EXPECT_EQ(v->SetOrder(0), Level::Benign);
  EXPECT_EQ(selected_name(*v), "N07");

  // numbered(10) puts N07 in group 7 % 3 = 1; group 0 holds N00, N03, N06 and N09, so the view
  // goes back to its top.
  EXPECT_EQ(v->SetOrder(2), Level::Benign);  // N07 is group 1: not in this view
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N00", "N03", "N06"}));
  EXPECT_EQ(selected_name(*v), "N00");
  expect_buffer_is_selected(*v);
  // Only orders 0 to 2 exist, so 7 answers Notify and changes nothing.
  EXPECT_EQ(v->SetOrder(7), Level::Notify);
  // Key 9 is not among the four item keys, so the order is refused with -1.
  EXPECT_EQ(v->AddOrder(SortOrder::by_key(9)), -1);
  SortOrder bad = SortOrder::by_key(kNameKey);
  bad.filter = "ITM:Group = (";
  EXPECT_EQ(v->AddOrder(bad), -1);
  EXPECT_FALSE(v->error_text().empty());
}

TEST_F(KeyOrderTest, PageSizeChangeKeepsTheSelection) {
  station_->add_all(numbered(12));
  auto v = make_view(3);
  ASSERT_EQ(v->Reset(), Level::Benign);
  // From N00 on row 0, PageDown shows N03..N05 with N03 selected; the two moves after it reach N05
  // on the last row.
  ASSERT_EQ(v->PageDown(), Level::Benign);
  ASSERT_EQ(v->NextRow(), Level::Benign);
  ASSERT_EQ(v->NextRow(), Level::Benign);
  ASSERT_EQ(selected_name(*v), "N05");
  // The larger page keeps its first row, N03, and fills downward, so N05 stays selected on the
  // third row.
  EXPECT_EQ(v->SetPageSize(5), Level::Benign);
  EXPECT_EQ(names(*v), (std::vector<std::string>{"N03", "N04", "N05", "N06", "N07"}));
  EXPECT_EQ(selected_name(*v), "N05");
  EXPECT_EQ(v->SetPageSize(1), Level::Benign);
  EXPECT_EQ(names(*v), std::vector<std::string>{"N05"});
  expect_buffer_is_selected(*v);
}

TEST_F(KeyOrderTest, ScrollPositionComesFromTheKeyValues) {
  std::vector<Item> items;
  // Three digits keep all 200 names in number order in the text key.
  for (int i = 0; i < 200; ++i) {
    char s[8];
    std::snprintf(s, sizeof s, "N%03d", i);
    items.push_back({i + 1, 0, s});
  }
  station_->add_all(items);
  auto v = make_view(10);
  ASSERT_EQ(v->Reset(), Level::Benign);
  EXPECT_EQ(v->scroll_fraction(), 0.0);
  ASSERT_EQ(v->ScrollTo(0.5), Level::Benign);
  const std::string middle = selected_name(*v);
  // The position is estimated from key values, so only loose bounds around the middle are checked.
  EXPECT_GT(middle, "N050");
  EXPECT_LT(middle, "N150");
  const double at_middle = v->scroll_fraction();
  EXPECT_GT(at_middle, 0.2);
  EXPECT_LT(at_middle, 0.8);
  ASSERT_EQ(v->PageDown(), Level::Benign);
  EXPECT_GE(v->scroll_fraction(), at_middle);
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->ScrollTo(1.0), Level::Benign);
  EXPECT_EQ(selected_name(*v), "N199");
  EXPECT_EQ(v->ScrollTo(0.0), Level::Benign);
  EXPECT_EQ(selected_name(*v), "N000");
  EXPECT_EQ(v->computed_count(), -1);  // a key order is never counted
}

TEST_F(KeyOrderTest, EmptyFileHasNoSelectionAndAClearedBuffer) {
  auto v = make_view(4);
  // A stale record in the buffer: Reset on an empty file must clear it.
  put_item(items_->buffer(), {77, 7, "left over"});
  EXPECT_EQ(v->Reset(), Level::Benign);
  EXPECT_TRUE(v->empty());
  EXPECT_EQ(v->row_count(), 0);
  EXPECT_EQ(v->selected_id(), 0);
  expect_buffer_is_selected(*v);
  for (const char* op : {"next", "prev", "pgdn", "pgup"}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(run(*v, op), Level::Notify);
  }
  // Top and Bottom answer Benign on an empty view, while the step and page moves above answer
  // Notify.
  EXPECT_EQ(v->Top(), Level::Benign);
  EXPECT_EQ(v->Bottom(), Level::Benign);
  EXPECT_TRUE(v->empty());
  // On an empty view a locator finds nothing, yet it answers Benign and the view stays empty.
  EXPECT_EQ(v->StepLocate("a"), Level::Benign);
  EXPECT_TRUE(v->empty());
  EXPECT_EQ(v->GoToRow(1), Level::Notify);
  EXPECT_EQ(v->Select(0), Level::Notify);
  EXPECT_EQ(v->Refresh(), Level::Benign);
  EXPECT_TRUE(v->empty());
  expect_buffer_is_selected(*v);
  EXPECT_EQ(v->scroll_fraction(), 0.0);
}

}  // namespace
}  // namespace tarnuvo::ui::testing
