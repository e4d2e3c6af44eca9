// Shared by the data tests: a scripted message sink, a fresh data folder per test, and helpers to
// put records into files through the storage engine directly (as "another station").
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/data/definitions.h"
#include "platform/data/error_manager.h"
#include "platform/storage/isam.h"
#include "support/temp_folder.h"

namespace tarnuvo::data::testing {

// Records every message box and answers from a script (the default button once it runs out).
class ScriptedSink : public MessageSink {
 public:
  Button show(const MessageBox& box) override;
  void answer(Button b);
  std::vector<MessageBox> shown() const;
  std::vector<std::string> captions() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBox> shown_;
  std::deque<Button> answers_;
};

// A fresh temporary data folder, GlobalErrorManager talking to a ScriptedSink, a fatal handler
// that only counts, DataChangedFlag at 0 and no write hook.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "<folder>/<name>.isam"
  std::string path(const std::string& physical_name) const;

  std::unique_ptr<tarnuvo::test_support::TempFolder> temp_;  // removed at TearDown
  std::string folder_;
  std::shared_ptr<ScriptedSink> sink_;
  int fatal_calls_ = 0;

 private:
  std::shared_ptr<MessageSink> old_sink_;
  ErrorManager::FatalHandler old_fatal_;
};

// Another station's view of a data file: its own connection, buffer and file structure.
struct Station {
  Station(const storage::FileDef& def, const std::string& path);
  storage::Connection connection;
  std::vector<unsigned char> record;
  storage::File file;
};

// A small dictionary of its own, for what the real one cannot show:
//   Things (T) with a range check on T:Percent (0 .. 100) and a unique name key registered as
//   "Thing Name"; Alias_Things (AT), its alias;
//   Owners (O) and their Pets (P), related by O:ID = P:Owner, where a pet's name is unique per
//   owner (so a cascade can meet a duplicate).
// Records: T:ID int32, T:Percent int32, T:Name cstr(20) (28 bytes, the same for every label).
struct Tiny {
  std::vector<storage::FileDef> files;
  std::vector<LabelDef> labels;
  std::vector<RelationDef> relations;
};
const Tiny& tiny();

// Sets / reads a field of a record buffer by name (fails the test when the name or value is
// refused).
void set(const storage::FileDef& def, unsigned char* record, const std::string& field,
         const std::string& text);
std::string get(const storage::FileDef& def, const unsigned char* record, const std::string& field);

}  // namespace tarnuvo::data::testing
