// The whole program driven through the desktop presenter, for the tests that use the keyboard
// and the mouse on its windows: a fresh data folder as the current folder, the program on its
// threads with a stand-in frame, and waits for windows, widgets and a settled presenter.
#pragma once

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/present/qt/qt_presenter.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::present {

inline constexpr int kWaitMs = 10000;

class ProgramThroughQt : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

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

}  // namespace tarnuvo::present
