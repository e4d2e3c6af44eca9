// Shared by the catalogs and sales tests: a fresh data folder with procedure threads that open the
// dictionary on it, and for the window tests a headless presenter as the user.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/presenter.h"
#include "support/temp_folder.h"

namespace tarnuvo::catalogs::testing {

// Every wait of the user is bounded by this; a procedure thread's end by kThreadsEnd.
inline constexpr present::Timeout kWait = std::chrono::seconds(10);
inline constexpr std::chrono::seconds kThreadsEnd{30};

// A data folder of the test's own, emptied before and removed after.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts `body` on a procedure thread with its own managers of the folder.
  void start(std::function<void()> body);
  // Waits until every started thread has ended.
  void wait_end();
  // start and wait_end.
  void on_thread(std::function<void()> body);
  // Adds records on a thread of their own: "FIELD=value" pairs per record; `also` fills in
  // more before each insert.
  void add(const char* label, std::vector<std::vector<std::string>> records,
           std::function<void(data::FileManager&)> also = {});

  std::unique_ptr<tarnuvo::test_support::TempFolder> temp_;  // removed at TearDown
  std::filesystem::path folder_;
};

// A data folder, local mode and a headless presenter as the user; TearDown ends every window
// still running.
class WindowTest : public DataFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends the error manager's messages to the user, as the program does, in place of stderr
  // (where they answer their default at once); TearDown puts back the sink it replaced.
  void messages_to_user();

  // The top window titled so once it shows; 0 when none shows in time.
  ui::WindowId wait_window(std::string_view title);
  // The control's state now (an empty state when the window has no such control).
  ui::ControlState control(ui::WindowId w, std::string_view equate);
  // Waits until `check` holds for the control.
  ::testing::AssertionResult wait_control(
      ui::WindowId w, std::string_view equate,
      const std::function<bool(const ui::ControlState&)>& check);
  // Picks row `row` of a list and waits until it is the chosen row.
  ::testing::AssertionResult pick(ui::WindowId w, std::string_view equate, int row);
  // Answers the next dialog of `kind`: a message box with its default button (one of its own
  // texts when it has them), a file dialog with `path`. The dialog's text; nullopt when none
  // came.
  std::optional<std::string> answer(ui::DialogKind kind, const std::string& path = {});

  std::shared_ptr<present::HeadlessPresenter> user_;

 private:
  std::optional<std::shared_ptr<data::MessageSink>> replaced_sink_;
};

}  // namespace tarnuvo::catalogs::testing
