/*
 * Provides the browse tests' fixture: a 29-byte Items record holding id, group and a
 * NUL-terminated name, its FileDef, and conversions between record bytes and Item. Station writes
 * the same file through its own Connection and File. BrowseTest opens a FileManager over that path
 * and builds BrowseViews on it. expect_buffer_is_selected checks that the manager's buffer agrees
 * with the view's selected row.
 */
#include "browse_support.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "platform/data/record_text.h"

namespace tarnuvo::ui::testing {

namespace {

constexpr uint32_t kNameSize = 21;
// Layout: id at 0, group at 4, and a 21-byte name at 8, 29 bytes in all.
constexpr uint32_t kRecordSize = 8 + kNameSize;

storage::FileDef make_item_def() {
  using storage::FieldType;
  storage::FileDef d;
  d.label = "Items";
  d.prefix = "ITM";
  d.physical_name = "Items";
  d.record_size = kRecordSize;
  d.fields = {{"ITM:ID", FieldType::Int32, 0, 4},
              {"ITM:Group", FieldType::Int32, 4, 4},
              {"ITM:Name", FieldType::CStr, 8, kNameSize}};
  // The order of d.keys sets each key's index: id, name, group then name, and id descending.
  storage::KeyDef id{"ITM:ID_Key", {{0, true}}};
  id.primary = id.unique = true;
  storage::KeyDef name{"ITM:Name_Key", {{2, true}}};
  name.optional = true;
  storage::KeyDef group{"ITM:Group_Key", {{1, true}, {2, true}}};
  storage::KeyDef id_desc{"ITM:ID_Desc_Key", {{0, false}}};
  id_desc.unique = true;
  d.keys = {id, name, group, id_desc};
  return d;
}

}  // namespace

const storage::FileDef& item_def() {
  // Built once on first call, and the reference stays valid for the program, so label_.file can
  // keep pointing at it.
  static const storage::FileDef def = make_item_def();
  return def;
}

Item item_of(const unsigned char* record) {
  Item it;
  std::memcpy(&it.id, record, 4);
  std::memcpy(&it.group, record + 4, 4);
  // strnlen stops at the first NUL or after 21 bytes, so an unterminated full-width name is still
  // read within the field.
  it.name.assign(reinterpret_cast<const char*>(record + 8),
                 strnlen(reinterpret_cast<const char*>(record + 8), kNameSize));
  return it;
}

void put_item(unsigned char* record, const Item& item) {
  // Zeroing first clears leftover bytes, and copying at most 20 name bytes keeps byte 28 zero, so
  // a 25-character name is stored as its first 20 plus a terminator.
  std::memset(record, 0, kRecordSize);
  std::memcpy(record, &item.id, 4);
  std::memcpy(record + 4, &item.group, 4);
  std::memcpy(record + 8, item.name.data(), std::min<size_t>(item.name.size(), kNameSize - 1));
}

// The File is bound to record_'s bytes, so what put_item writes there is what add and put store.
Station::Station(const std::string& path)
    : record_(kRecordSize, 0), file_(item_def(), record_.data(), connection_, path) {
  EXPECT_EQ(file_.open(), storage::kNoError) << file_.last_error();
}

void Station::add(const Item& item) {
  put_item(record_.data(), item);
  ASSERT_EQ(file_.add(), storage::kNoError) << file_.last_error();
}

void Station::add_all(const std::vector<Item>& items) {
  // All items are committed in one transaction.
  ASSERT_EQ(connection_.begin(2000), storage::kNoError);
  for (const Item& it : items) add(it);
  ASSERT_EQ(connection_.commit(), storage::kNoError);
}

void Station::fetch(int32_t id) {
  // get by kIdKey looks up the id placed in an otherwise zeroed buffer, and the found record then
  // fills the buffer.
  std::memset(record_.data(), 0, kRecordSize);
  std::memcpy(record_.data(), &id, 4);
  ASSERT_EQ(file_.get(kIdKey), storage::kNoError) << "no item " << id;
}

void Station::rename(int32_t id, const std::string& name) {
  fetch(id);
  // Decoding the fetched record keeps its group, so only the name changes.
  Item it = item_of(record_.data());
  it.name = name;
  put_item(record_.data(), it);
  ASSERT_EQ(file_.put(), storage::kNoError) << file_.last_error();
}

void Station::erase(int32_t id) {
  fetch(id);
  ASSERT_EQ(file_.erase(), storage::kNoError) << file_.last_error();
}

void BrowseTest::SetUp() {
  folder_ = temp_.str();
  ASSERT_FALSE(folder_.empty()) << "no test folder";
  path_ = folder_ + "/Items.isam";
  label_.file = &item_def();
  connection_ = std::make_unique<storage::Connection>();
  items_ = std::make_unique<data::FileManager>(label_, *connection_, path_, errors_);
  ASSERT_EQ(items_->Open(), data::Level::Benign);
  station_ = std::make_unique<Station>(path_);
}

void BrowseTest::TearDown() {
  // Releases the station, then the manager, and last the connection the manager was constructed
  // with.
  station_.reset();
  items_.reset();
  connection_.reset();
}

std::unique_ptr<BrowseView> BrowseTest::make_view(int page_size, SortOrder order) {
  auto view = std::make_unique<BrowseView>(*items_, page_size);
  // Column 0 is the name and column 1 the id as text; names and expect_buffer_is_selected read
  // them back by these positions.
  view->SetCells([](const unsigned char* record) {
    Item it = item_of(record);
    return std::vector<std::string>{it.name, std::to_string(it.id)};
  });
  EXPECT_EQ(view->AddOrder(std::move(order)), 0) << view->error_text();
  return view;
}

std::vector<std::string> BrowseTest::names(const BrowseView& view) {
  std::vector<std::string> out;
  for (int i = 0; i < view.row_count(); ++i) out.push_back(view.cells(i).at(0));
  return out;
}

std::string BrowseTest::selected_name(const BrowseView& view) {
  // A negative selected() means no row is selected.
  return view.selected() < 0 ? std::string("<none>") : view.cells(view.selected()).at(0);
}

void BrowseTest::expect_buffer_is_selected(const BrowseView& view) {
  const unsigned char* buffer = items_->buffer();
  // With no selection, the buffer is expected to be cleared: id 0 and an empty name.
  if (view.selected() < 0) {
    EXPECT_EQ(item_of(buffer).id, 0);
    EXPECT_EQ(item_of(buffer).name, "");
    return;
  }
  // Otherwise the buffer must match the selected row's image byte for byte, the file must have a
  // current record whose row equals the selected id, and the buffer's id must equal the id column.
  const std::string& image = view.image(view.selected());
  ASSERT_EQ(image.size(), item_def().record_size);
  EXPECT_EQ(std::memcmp(buffer, image.data(), image.size()), 0)
      << "buffer holds " << item_of(buffer).name << ", selected " << selected_name(view);
  EXPECT_TRUE(items_->file().has_current());
  EXPECT_EQ(items_->file().position().row, view.selected_id());
  EXPECT_EQ(item_of(buffer).id, std::stoi(view.cells(view.selected()).at(1)));
}

}  // namespace tarnuvo::ui::testing
