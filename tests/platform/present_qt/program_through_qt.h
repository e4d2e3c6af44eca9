// The whole program on the desktop presenter, in a fresh data folder, for tests that drive its
// windows with the keyboard and the mouse: the program runs on its threads with an application
// frame, and the test finds windows and widgets by title and equate.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/program.h"
#include "frame_support.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::present {

inline constexpr int kWaitMs = 10000;

class ProgramThroughQt : public ::testing::Test {
 protected:
  void SetUp() override {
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

  void TearDown() override {
    ui::close_down_all_windows();
    if (!ui::join_procedure_threads(std::chrono::milliseconds(kWaitMs))) {
      ADD_FAILURE() << "a procedure thread did not end on close-down";
      ui::end_all_procedures(std::chrono::milliseconds(kWaitMs));
    }
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    program_.join();
    EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
    presenter_.reset();
    std::filesystem::current_path(old_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The window with this title, once it is its thread's input window.
  ui::WindowId wait_window(std::string_view title) {
    ui::WindowId id = 0;
    bool found = QTest::qWaitFor(
        [&] {
          id = presenter_->find_window(title);
          return id != 0 && presenter_->window_widget(id)->isEnabled() && presenter_->settled();
        },
        kWaitMs);
    EXPECT_TRUE(found) << "no window \"" << title << "\" taking input";
    return found ? id : 0;
  }
  bool wait_gone(std::string_view title) {
    return QTest::qWaitFor([&] { return presenter_->find_window(title) == 0; }, kWaitMs);
  }
  template <typename W = QWidget>
  W* widget(ui::WindowId window, std::string_view equate) {
    auto* w = qobject_cast<W*>(presenter_->control(window, equate));
    EXPECT_NE(w, nullptr) << "no widget of the right kind for " << equate;
    return w;
  }
  bool settle() {
    return QTest::qWaitFor([&] { return presenter_->settled(); }, kWaitMs);
  }
  // The first column of the list's rows as shown.
  static QStringList shown(QTableWidget* table) {
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      if (table->item(r, 0) && !table->item(r, 0)->text().isEmpty()) {
        rows << table->item(r, 0)->text().trimmed();
      }
    }
    return rows;
  }

  std::unique_ptr<QtPresenter> presenter_;
  std::filesystem::path folder_, old_dir_;
  std::thread program_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool stop_ = false;
};

// Saves `w` as <name>.png in the TARNUVO_SCREENSHOTS folder (the caller skips without one).
inline void save_screenshot(QWidget* w, const char* name) {
  const QString file = qEnvironmentVariable("TARNUVO_SCREENSHOTS") + "/" + name + ".png";
  EXPECT_TRUE(w->grab().save(file)) << "cannot write " << file.toStdString();
}

}  // namespace tarnuvo::present
