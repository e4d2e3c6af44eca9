// Shared by the list tests: a headless user, a fresh folder, and a tiny catalog of things with a
// list procedure and its update form.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/definitions.h"
#include "platform/data/thread_files.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"
#include "support/temp_folder.h"

namespace tarnuvo::ui::listtest {

inline constexpr present::Timeout kWait = std::chrono::seconds(10);

// Things (T): T:ID int32 (autonumbered key T:ID_Key), T:Name cstr(20) (unique key T:Name_Key,
// case-sensitive, skips empty names), T:Made date: 28 bytes. Key 0 ID, key 1 Name.
const storage::FileDef& things_def();
std::unique_ptr<data::ThreadFiles> thing_files(const std::string& folder);
// Adds things by name through a thread of files of its own (calls on the test thread).
void add_things(const std::string& folder, const std::vector<std::string>& names);

// How a list window is made.
struct ListOptions {
  std::string title = "Things";
  int rows = 5;
  bool fuzzy = false;
  std::string filter;    // the fuzzy filter
  std::string settings;  // the settings file; empty: no list formats
  std::function<void(ListBrowser&)> setup;
};

// The list procedure "Things" over the thread's files, its update form "Update_Things" as called
// procedure 1. Reads Request_Code as any procedure; the list's Response_Code is left as it ends.
void Things(data::ThreadFiles& files, const ListOptions& options);
// The form alone.
void Update_Things(data::ThreadFiles& files);

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void run(Procedure procedure);
  // Runs the list on a new thread; answers its window.
  WindowId open_list(ListOptions options = {});
  // The first cell of every visible row of ?BROWSE:1.
  std::vector<std::string> names(WindowId w);
  // The first cell of the selected row ("" when none).
  std::string selected(WindowId w);
  std::vector<std::string> stored_names();

  std::shared_ptr<present::HeadlessPresenter> user_;
  test_support::TempFolder temp_{"tarnuvo-list"};
  std::string folder_;

 private:
  std::shared_ptr<data::MessageSink> old_sink_;
};

}  // namespace tarnuvo::ui::listtest
