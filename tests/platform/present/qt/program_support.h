// The whole program behind the desktop presenter, in a fresh data folder: its windows are started
// by name and used with real keys and clicks on their widgets.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/present/qt/qt_presenter.h"
#include "support/temp_folder.h"

class QTableWidget;

namespace tarnuvo::present {

inline constexpr int kProgramWaitMs = 10000;  // sanitizer builds are slow

// A click on a check box's or radio button's indicator (a click elsewhere on a wide one may miss).
inline void click_box(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

class ProgramThroughQt : public ::testing::Test {
 protected:
  // The frame the program's windows open in: the test frame, or the program's own `Main` (which
  // shows its about window first).
  explicit ProgramThroughQt(bool real_frame = false) : real_frame_(real_frame) {}
  void SetUp() override;
  void TearDown() override;

  // The window with this title, once it is its thread's input window.
  ui::WindowId wait_window(std::string_view title);
  bool wait_gone(std::string_view title);
  bool settle();
  // Closes every window of the program (answering No to save questions) and waits until every
  // procedure thread has ended.
  bool close_all();
  template <typename W = QWidget>
  W* widget(ui::WindowId window, std::string_view equate) {
    QWidget* found = presenter_->control(window, equate);
    auto* w = qobject_cast<W*>(found);
    EXPECT_NE(w, nullptr) << "no widget of the right kind for " << equate;
    return w;
  }
  // The first column of the list's rows as shown.
  static QStringList shown(QTableWidget* table);
  // The cells the list's columns cut, as `header "text"`.
  static std::vector<std::string> cut_cells(QTableWidget* table);

  // Adds a record to a data file ("FIELD=value" pairs, other fields empty) on a thread of the
  // program, as the scripted user's `add` does; false when it is refused.
  bool add(std::string_view label, const std::vector<std::string>& fields);
  // One field of every record of a data file, as text, in the file's order.
  std::vector<std::string> values(std::string_view label, std::string_view field);

  test_support::TempFolder temp_{"tarnuvo-qt"};
  std::unique_ptr<QtPresenter> presenter_;
  // Set before SetUp: SetUp returns once the program runs, without waiting for its frame (the
  // test answers what comes before it).
  bool frame_later_ = false;
  std::filesystem::path folder_, old_dir_;

 private:
  bool real_frame_;
  std::atomic<bool> program_done_{false};
  std::thread program_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool stop_ = false;
};

}  // namespace tarnuvo::present
