/*
 * Runs the whole program on a thread of its own in a fresh temporary folder while the test drives
 * the Qt presenter. SetUp waits on the shared mutex and condition variable until the program
 * thread reaches its frame callback, then starts the frame procedure and waits for the frame to
 * settle. TearDown closes the windows, sets stop_ to release the program thread, joins it and
 * removes the folder.
 */
#include <stdlib.h>

#include "app/program.h"
#include "frame_support.h"
#include "program_through_qt.h"

namespace tarnuvo::present {

void ProgramThroughQt::SetUp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarnuvo-qt-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  folder_ = tmpl;
  old_dir_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_);  // the program keeps its files in the current folder
  presenter_ = std::make_unique<QtPresenter>();
  presenter_->frame()->resize(900, 700);
  program_ = std::thread([this] {
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    // The callback holds the program thread here until TearDown sets stop_.
    app::run_program(1, argv, [this](thinclient::NetManager&) {
      // In place of the frame: wait until the test is done.
      std::unique_lock lock(mutex_);
      ready_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return stop_; });
    });
  });
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  // The program's windows open inside the application frame.
  ASSERT_NE(ui::start([] { frametest::frame_procedure({}); }, 0), 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return presenter_->frame_window() != 0 && presenter_->settled(); }, kWaitMs));
}

void ProgramThroughQt::TearDown() {
  ui::close_down_all_windows();
  // Procedure threads still running after the bound are ended here, before the program thread is
  // released and joined.
  if (!ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs))) {
    ADD_FAILURE() << "a procedure thread did not end on close-down";
    ui::end_all_procedures(std::chrono::milliseconds(kWaitMs));
  }
  {
    // stop_ is set under the lock, so the program thread's wait cannot miss the wake-up and leave
    // join hanging.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  program_.join();
  EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
  presenter_.reset();
  std::filesystem::current_path(old_dir_);
  // Errors from removing the folder are ignored.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace tarnuvo::present
