// The dictionary's layouts as the storage engine sees them: every label's file can be created
// and opened, and the data-file conversion can tell a file's layout by trying to open it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/storage/isam.h"
#include "support/temp_folder.h"

namespace tarnuvo::dictionary {
namespace {

namespace fs = std::filesystem;

class StorageOpen : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }
  std::string path(const storage::FileDef& def) {
    return (dir_ / (def.physical_name + ".isam")).string();
  }
  test_support::TempFolder temp_{"tarnuvo-dict"};
  fs::path dir_;
};

TEST_F(StorageOpen, EveryLabelsFileIsCreatedAndOpensWithItsOwnLayout) {
  for (const auto& label : labels()) {
    const storage::FileDef& def = *label.file;
    SCOPED_TRACE(def.label);
    std::vector<unsigned char> record(def.record_size);
    storage::Connection c;
    storage::File f(def, record.data(), c, path(def));
    if (!fs::exists(path(def))) {  // an alias shares its file
      ASSERT_EQ(f.create(), storage::kNoError) << f.last_error();
    }
    ASSERT_EQ(f.open(), storage::kNoError) << f.last_error();
    EXPECT_EQ(f.records(), 0);
    EXPECT_EQ(f.close(), storage::kNoError);
  }
}

// Trying the layouts of a converted file, newest first, the way the conversion does: a file
// made with the current label opens with the current (last) layout and with no older one whose
// record differs, and a file made with an older layout is refused by the current label.
TEST_F(StorageOpen, ConvertedFilesAreRecognisedByTheirLayout) {
  for (const char* name :
       {"Products", "KitDetails", "Quote_Details", "Invoices", "Invoices_Detail"}) {
    SCOPED_TRACE(name);
    const auto& versions = layouts(name);
    ASSERT_GE(versions.size(), 2u);
    const storage::FileDef& current = *find_label(name)->file;
    std::vector<unsigned char> record(65536);
    {
      storage::Connection c;
      storage::File f(current, record.data(), c, path(current));
      ASSERT_EQ(f.create(), storage::kNoError) << f.last_error();
    }
    for (size_t v = 0; v < versions.size(); ++v) {
      storage::Connection c;
      storage::File f(*versions[v], record.data(), c, path(current));
      int rc = f.open();
      bool same_record = versions[v]->record_size == current.record_size &&
                         versions[v]->fields.size() == current.fields.size();
      if (v + 1 == versions.size()) {
        EXPECT_EQ(rc, storage::kNoError) << "current layout";
      } else if (!same_record) {
        EXPECT_EQ(rc, storage::kLayoutMismatch) << "layout " << v + 1;
      }
      f.close();
    }
    // A file of the oldest layout is not opened by the current label.
    storage::File::remove_file(path(current));
    {
      storage::Connection c;
      storage::File old(*versions.front(), record.data(), c, path(current));
      ASSERT_EQ(old.create(), storage::kNoError);
    }
    storage::Connection c;
    storage::File f(current, record.data(), c, path(current));
    EXPECT_EQ(f.open(), storage::kLayoutMismatch);
    storage::File::remove_file(path(current));
  }
}

}  // namespace
}  // namespace tarnuvo::dictionary
