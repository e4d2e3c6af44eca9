// Writes while a list is open: by another station between pages, through the window's own file
// manager on the selected record, and deletions of the selected record.
#include <string>
#include <vector>

#include "browse_support.h"

namespace tarnuvo::ui::testing {
namespace {

using data::Level;

// A0..A9, ITM:ID and row id 1..10.
class RefreshTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    std::vector<Item> items;
    for (int i = 0; i < 10; ++i) items.push_back({i + 1, 0, "A" + std::to_string(i)});
    station_->add_all(items);
    view_ = make_view(3);
    ASSERT_EQ(view_->Reset(), Level::Benign);
  }
  std::unique_ptr<BrowseView> view_;
};

using Names = std::vector<std::string>;

TEST_F(RefreshTest, InsertsAndDeletesElsewhereShowOnTheNextPage) {
  BrowseView& v = *view_;
  ASSERT_EQ(names(v), (Names{"A0", "A1", "A2"}));
  station_->add({11, 0, "A2x"});
  station_->erase(5);  // A4
  EXPECT_EQ(v.PageDown(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A2x", "A3", "A5"}));
  expect_buffer_is_selected(v);
  EXPECT_EQ(v.PageDown(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A6", "A7", "A8"}));
  station_->add({12, 0, "A55"});
  EXPECT_EQ(v.PageUp(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A3", "A5", "A55"}));
  EXPECT_EQ(v.NextRow(), Level::Benign);
  EXPECT_EQ(v.NextRow(), Level::Benign);
  EXPECT_EQ(v.NextRow(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A5", "A55", "A6"}));
  expect_buffer_is_selected(v);
}

TEST_F(RefreshTest, RefreshKeepsTheSelectionOnItsRow) {
  BrowseView& v = *view_;
  ASSERT_EQ(v.NextRow(), Level::Benign);
  ASSERT_EQ(selected_name(v), "A1");
  station_->rename(3, "Zed");  // A2 moves to the end
  station_->add({11, 0, "A1b"});
  station_->rename(1, "A05");  // A0 changes in place
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A05", "A1", "A1b"}));
  EXPECT_EQ(v.selected(), 1);
  EXPECT_EQ(selected_name(v), "A1");
  expect_buffer_is_selected(v);
  EXPECT_EQ(v.Bottom(), Level::Benign);
  EXPECT_EQ(selected_name(v), "Zed");
}

TEST_F(RefreshTest, ChangedSelectedRecordIsFollowed) {
  BrowseView& v = *view_;
  ASSERT_EQ(v.NextRow(), Level::Benign);
  const int64_t id = v.selected_id();
  station_->rename(2, "Zulu");
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(v.selected_id(), id);
  EXPECT_EQ(selected_name(v), "Zulu");
  EXPECT_EQ(names(v), (Names{"A8", "A9", "Zulu"}));
  EXPECT_TRUE(v.at_bottom());
  expect_buffer_is_selected(v);
}

// A row read before another station inserted in front of it is checked when selected: the view
// reads the page again and still selects the record the user picked.
TEST_F(RefreshTest, StaleRowIsReadAgainWhenSelected) {
  BrowseView& v = *view_;
  station_->add({11, 0, "A0a"});
  EXPECT_EQ(v.Select(2), Level::Benign);
  EXPECT_EQ(selected_name(v), "A2");
  expect_buffer_is_selected(v);
  EXPECT_EQ(v.Select(1), Level::Benign);
  EXPECT_EQ(selected_name(v), "A1");
  EXPECT_EQ(names(v), (Names{"A0a", "A1", "A2"}));
  expect_buffer_is_selected(v);
}

// Records of one key value differ only in what they hold: the view checks the whole record.
TEST_F(RefreshTest, DuplicateRowsAreToldApartAfterAnotherStationsDelete) {
  for (int id = 21; id <= 24; ++id) station_->add({id, 0, "+dup"});  // before every A
  BrowseView& v = *view_;
  ASSERT_EQ(v.Reset(), Level::Benign);
  ASSERT_EQ(names(v), (Names{"+dup", "+dup", "+dup"}));
  station_->erase(21);  // the first row
  EXPECT_EQ(v.Select(1), Level::Benign);
  EXPECT_EQ(v.cells(v.selected()).at(1), "22");
  expect_buffer_is_selected(v);
}

TEST_F(RefreshTest, ChangeThroughTheFileManagerActsOnTheSelectedRecord) {
  BrowseView& v = *view_;
  ASSERT_EQ(v.PageDown(), Level::Benign);
  ASSERT_EQ(v.NextRow(), Level::Benign);
  ASSERT_EQ(selected_name(v), "A4");
  Item it = item_of(items_->buffer());
  it.name = "A4-changed";
  put_item(items_->buffer(), it);
  ASSERT_EQ(items_->Update(), Level::Benign);
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A3", "A4-changed", "A5"}));
  EXPECT_EQ(selected_name(v), "A4-changed");
  expect_buffer_is_selected(v);
}

TEST_F(RefreshTest, DeletingTheSelectedRecordSelectsTheNextOne) {
  BrowseView& v = *view_;
  ASSERT_EQ(v.NextRow(), Level::Benign);
  ASSERT_EQ(items_->DeleteRecord(), Level::Benign);  // the window's Delete
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(names(v), (Names{"A0", "A2", "A3"}));
  EXPECT_EQ(selected_name(v), "A2");
  expect_buffer_is_selected(v);

  // Deleted by another station, then the user moves on: the view notices when it reads it.
  station_->erase(4);  // A3
  EXPECT_EQ(v.NextRow(), Level::Benign);
  EXPECT_EQ(selected_name(v), "A4");  // A3's row went to the next record
  expect_buffer_is_selected(v);

  // The last record: the one before it takes its place.
  ASSERT_EQ(v.Bottom(), Level::Benign);
  ASSERT_EQ(selected_name(v), "A9");
  ASSERT_EQ(items_->DeleteRecord(), Level::Benign);
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(selected_name(v), "A8");
  EXPECT_EQ(names(v), (Names{"A6", "A7", "A8"}));

  for (int id : {1, 3, 5, 6, 7, 8, 9}) station_->erase(id);
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_TRUE(v.empty());
  expect_buffer_is_selected(v);
  station_->add({30, 0, "B"});
  EXPECT_EQ(v.Refresh(), Level::Benign);
  EXPECT_EQ(names(v), Names{"B"});
  expect_buffer_is_selected(v);
}

}  // namespace
}  // namespace tarnuvo::ui::testing
