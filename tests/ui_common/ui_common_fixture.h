// Shared by the ui_common tests: a headless presenter as the user, the window behaviours
// installed as at start-up, and a small window manager that logs the events that reach it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"
#include "support/expect_done.h"
#include "ui_common/window_behaviours.h"

namespace tarnuvo::ui_common::testing {

inline constexpr present::Timeout kWait = std::chrono::seconds(10);

class Log {
 public:
  void add(std::string s) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Logs every field event that reaches the window manager (the focus coming to a control aside):
// "NewSelection ?LIST 3" (with the control's choice), "AlertKey ?NOTES Up", "ScrollDown ?PIC".
class LoggingWindow : public ui::WindowManagerClass {
 public:
  LoggingWindow(ui::Window& w, Log& log) : WindowManagerClass(w, "Test"), log_(log) {}
  data::Level HandleFieldEvent() override {
    const ui::Event& e = event();
    if (e.code == ui::EventCode::Selected) return data::Level::Benign;
    const ui::ControlState& c = window().at(e.control);
    std::string line = std::string(ui::event_name(e.code)) + " " + c.equate;
    if (e.code == ui::EventCode::NewSelection) line += " " + std::to_string(c.choice);
    if (e.code == ui::EventCode::AlertKey) line += " " + ui::key_name(e.key);
    log_.add(line);
    return data::Level::Benign;
  }

 private:
  Log& log_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = present::HeadlessPresenter::connect();
    install_window_behaviours();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait)) << "a procedure thread did not end";
    remove_window_behaviours();
    user_->disconnect();
  }

  // Runs a window titled "Test" that `declare` fills, under a LoggingWindow, on a thread of its
  // own; answers its id once it shows.
  ui::WindowId open(std::function<void(ui::Window&)> declare) {
    int thread = ui::start(
        [this, declare] {
          ui::Window w("Test", "Test");
          declare(w);
          LoggingWindow manager(w, log_);
          manager.Run();
        },
        0);
    EXPECT_NE(thread, 0);
    ui::WindowId id = 0;
    EXPECT_DONE(user_->wait_window("Test", kWait, &id));
    return id;
  }

  ui::ControlState control(ui::WindowId w, std::string_view equate) {
    ui::ControlState c;
    EXPECT_DONE(user_->control(w, equate, c));
    return c;
  }
  std::string focus(ui::WindowId w) {
    ui::WindowState s;
    if (!user_->window(w, s).ok() || s.focus < 1) return "none";
    return s.controls[static_cast<size_t>(s.focus - 1)].equate;
  }
  void close(ui::WindowId w) {
    EXPECT_DONE(user_->close(w, kWait));
    EXPECT_TRUE(ui::join_procedure_threads(kWait));
  }

  std::shared_ptr<present::HeadlessPresenter> user_;
  Log log_;
};

}  // namespace tarnuvo::ui_common::testing
