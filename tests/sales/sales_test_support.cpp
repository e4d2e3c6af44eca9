#include "sales/sales_test_support.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/expect_done.h"

namespace tarnuvo::sales::testing {

using catalogs::testing::kWait;

namespace {

struct Seen {
  std::mutex mutex;
  std::vector<int32_t> numbers;
};

// A function-local static, made on first use and shared by every thread of the test program; each
// accessor below locks its mutex.
Seen& seen_numbers() {
  static Seen s;
  return s;
}

}  // namespace

std::string trimmed(std::string s) {
  // An all-blank string is emptied here (npos erases everything); the next line's npos + 1 wraps
  // to 0, erasing nothing. "  ab " gives "ab".
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const char* form_title(uint8_t request) {
  return request == ui::InsertRecord   ? "Record Will Be Added"
         : request == ui::ChangeRecord ? "Record Will Be Changed"
                                       : "View Record";
}

void clear_seen() {
  std::lock_guard<std::mutex> lock(seen_numbers().mutex);
  seen_numbers().numbers.clear();
}

std::vector<int32_t> seen() {
  std::lock_guard<std::mutex> lock(seen_numbers().mutex);
  // A copy taken under the lock, so the caller reads it without holding the mutex.
  return seen_numbers().numbers;
}

void note_seen(int32_t number) {
  std::lock_guard<std::mutex> lock(seen_numbers().mutex);
  seen_numbers().numbers.push_back(number);
}

std::vector<ui::WindowId> SalesWindowTest::known_windows() {
  std::vector<ui::WindowId> known;
  for (const ui::WindowState& ws : user_->windows()) known.push_back(ws.id);
  return known;
}

ui::WindowId SalesWindowTest::wait_new_window(std::string_view title,
                                              const std::vector<ui::WindowId>& known) {
  // Polls every 10 ms until kWait has passed.
  for (auto deadline = std::chrono::steady_clock::now() + kWait;
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    for (const ui::WindowState& ws : user_->windows()) {
      if (ws.title == title && std::find(known.begin(), known.end(), ws.id) == known.end()) {
        // Seen open before its thread said it takes input: wait for that too.
        while (!user_->is_top(ws.id) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ws.id;
      }
    }
  }
  return 0;
}

ui::WindowId SalesWindowTest::wait_second_window(std::string_view title, ui::WindowId first) {
  ui::WindowId second = 0;
  // Up to 100 tries 50 ms apart (about 5 s, not kWait); when several windows match, the last one
  // listed wins.
  for (int i = 0; i < 100 && second == 0; ++i) {
    for (const ui::WindowState& s : user_->windows())
      if (s.title == title && s.id != first) second = s.id;
    if (second == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return second;
}

std::string SalesWindowTest::shown(ui::WindowId w, std::string_view equate) {
  std::string text;
  // On a failed read the failure is recorded and the empty text is trimmed and returned.
  EXPECT_DONE(user_->text(w, equate, text));
  return trimmed(text);
}

present::ControlFlags SalesWindowTest::flags(ui::WindowId w, std::string_view equate) {
  present::ControlFlags f;
  EXPECT_DONE(user_->flags(w, equate, f));
  return f;
}

::testing::AssertionResult SalesWindowTest::shows(ui::WindowId w, std::string_view equate,
                                                  std::string text) {
  // Compares trimmed text, so padding in the control never matters; the description goes into the
  // failure message on timeout.
  present::Status s = user_->wait_control(
      w, equate, [&text](const ui::ControlState& c) { return trimmed(c.text) == text; },
      "showing \"" + text + "\"", kWait);
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.message();
}

std::string SalesWindowTest::message_ok(std::string_view button) {
  ui::DialogRequest d;
  // The dialog's text is captured before it is answered and gone.
  EXPECT_DONE(user_->wait_dialog(ui::DialogKind::Message, kWait, &d));
  EXPECT_DONE(user_->answer_message(button, kWait));
  return d.text;
}

}  // namespace tarnuvo::sales::testing
