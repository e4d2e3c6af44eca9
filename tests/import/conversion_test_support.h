// A data folder of the test's own, old-layout files written there with the engine, and a
// headless user who watches the conversion window and answers its messages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/present/headless/headless_presenter.h"
#include "platform/storage/filedef.h"
#include "support/temp_folder.h"

namespace tarnuvo::import::testing {

inline constexpr present::Timeout kWait = std::chrono::seconds(20);

// One record: "FIELD=value" texts (a BLOB's too).
using Record = std::vector<std::string>;

// The records of a data file read back with the program's current record of `label`, each as
// its fields' texts by bare upper-case name ("PRODUCT_ID" -> "1"), BLOBs too.
using Fields = std::vector<std::pair<std::string, std::string>>;

class ConversionFolder : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  bool exists(const std::string& name) const { return std::filesystem::exists(folder_ / name); }
  // Writes the records into a new file of layout `layout` ("PRODUCTSVER1").
  void write(const std::string& layout, const std::vector<Record>& records);
  // Writes `n` products of layout 1 numbered 1 to n, other fields empty.
  void write_numbered_products(int64_t n);
  // Every record of the file `name` opened under `def`, in physical order. Fails the test when
  // it does not open.
  std::vector<Fields> read(const storage::FileDef& def, const std::string& name);
  // The file of `label` read through the program's current record.
  std::vector<Fields> read_current(const std::string& label);
  // The number of records in the file `name` opened in layout `layout`; -1 when it does not open.
  int64_t count_in_layout(const std::string& layout, const std::string& name);
  // The files of the folder whose names contain `part`.
  std::vector<std::string> files_with(const std::string& part) const;
  // PRAGMA integrity_check of the file `name`.
  std::string integrity(const std::string& name) const;

  test_support::TempFolder temp_{"tarnuvo-conversion"};
  std::filesystem::path folder_;
};

// With a headless user: the conversion runs on a procedure thread of its own.
class ConversionTest : public ConversionFolder {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts Convert_Data_Files(1, 1, "", "") on a new thread for this folder; with a label and a
  // name, Convert_Data_Files(0, 0, label, name).
  void start(const std::string& label = {}, const std::string& name = {});
  // Its answer (255 when it did not end in time).
  int result();
  // Waits for a message box whose text contains `contains`; its whole text and caption.
  ::testing::AssertionResult message(const std::string& contains, std::string* text = nullptr,
                                     std::string* caption = nullptr);
  // Presses a button of the message box now shown ("OK", "Retry", "Abort").
  ::testing::AssertionResult press(const std::string& button);

  std::shared_ptr<present::HeadlessPresenter> user_;
  std::future<int> result_;
  bool stop_start_ = false;
};

}  // namespace tarnuvo::import::testing
