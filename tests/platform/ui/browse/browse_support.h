// Shared by the list-engine tests: a small data file of items, a fresh folder per test, the
// window's own FileManager over it, and another station that writes behind the view's back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/storage/isam.h"
#include "platform/ui/browse_view.h"
#include "support/temp_folder.h"

namespace tarnuvo::ui::testing {

// Items (ITM): ITM:ID int32, ITM:Group int32, ITM:Name cstr(21).
// Keys: 0 ITM:ID_Key (unique), 1 ITM:Name_Key (duplicates, case-sensitive, skips empty names),
// 2 ITM:Group_Key (Group, Name; duplicates), 3 ITM:ID_Desc_Key (ID descending, unique).
enum ItemKey { kIdKey = 0, kNameKey = 1, kGroupKey = 2, kIdDescKey = 3 };
const storage::FileDef& item_def();

struct Item {
  int32_t id = 0;
  int32_t group = 0;
  std::string name;
};
Item item_of(const unsigned char* record);
void put_item(unsigned char* record, const Item& item);

// Another station's connection to the items file.
class Station {
 public:
  explicit Station(const std::string& path);
  // Each write is its own transaction; the batch add is one.
  void add(const Item& item);
  void add_all(const std::vector<Item>& items);
  void rename(int32_t id, const std::string& name);
  void erase(int32_t id);

 private:
  void fetch(int32_t id);
  storage::Connection connection_;
  std::vector<unsigned char> record_;
  storage::File file_;
};

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A view over the items in Name_Key order (plus whatever the test adds), cells {name, id}.
  std::unique_ptr<BrowseView> make_view(int page_size,
                                        SortOrder order = SortOrder::by_key(kNameKey));

  // The first cell (the name) of every visible row.
  static std::vector<std::string> names(const BrowseView& view);
  // The name of the selected row.
  static std::string selected_name(const BrowseView& view);
  // The buffer holds the selected record, which is the file's current record (or, for an empty
  // view, a cleared buffer).
  void expect_buffer_is_selected(const BrowseView& view);

  test_support::TempFolder temp_{"tarnuvo-browse"};
  std::string folder_;
  std::string path_;
  data::ErrorManager errors_;
  data::LabelDef label_;
  std::unique_ptr<storage::Connection> connection_;
  std::unique_ptr<data::FileManager> items_;
  std::unique_ptr<Station> station_;
};

}  // namespace tarnuvo::ui::testing
