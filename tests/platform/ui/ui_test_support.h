// Shared by the window runtime tests: a headless presenter connected for each test, the error
// manager's messages going to it, a fresh data folder, and a tiny dictionary of two related
// files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/data/definitions.h"
#include "platform/data/thread_files.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"
#include "support/temp_folder.h"

namespace tarnuvo::ui::testing {

// Every wait of a test is bounded by this (sanitizer builds are slow; nothing waits it out when
// all is well).
inline constexpr present::Timeout kWait = std::chrono::seconds(10);

// What a procedure thread saw, for the test thread.
class Log {
 public:
  void add(std::string s) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(s));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A headless presenter as the user, the error manager's messages through it, a fresh folder.
// TearDown ends every loop still running and fails the test when a started thread does not end.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts `procedure` on a new thread; fails the test when it cannot.
  int run(Procedure procedure);
  // Waits (bounded) until every started thread has ended.
  bool join();

  std::shared_ptr<present::HeadlessPresenter> user_;
  std::unique_ptr<tarnuvo::test_support::TempFolder> temp_;  // removed at TearDown
  std::string folder_;

 private:
  std::shared_ptr<data::MessageSink> old_sink_;
};

// Gadgets (G) and their Parts (P), related by G:ID = P:Gadget with cascading delete.
//   G:ID int32 (autonumbered key G:ID_Key), G:Name cstr(20) (unique key G:Name_Key, no case),
//   G:Percent int32 (checked 0 .. 100), G:Price decimal(7,2), G:Made date: 36 bytes.
//   P:Gadget int32 (key P:Gadget_Key), P:Name cstr(20): 24 bytes.
struct Gadgets {
  storage::FileDef gadgets, parts;
  std::vector<data::LabelDef> labels;
  std::vector<data::RelationDef> relations;
};
const Gadgets& gadgets();
// This thread's managers of the two files in `folder`.
std::unique_ptr<data::ThreadFiles> gadget_files(const std::string& folder);
// The records of a file, each as "FIELD=value|..." of its named fields; read through a
// connection of its own.
std::vector<std::string> records(const std::string& folder, const storage::FileDef& def,
                                 const std::vector<std::string>& fields);

}  // namespace tarnuvo::ui::testing
