/*
 * Implements the fixtures declared in window_test_support.h. DataFolderTest gives each test a
 * temporary folder of its own and runs bodies on procedure threads that open the dictionary on
 * that folder. WindowTest adds local mode, a headless presenter standing in for the user, and
 * helpers that wait on its windows, controls and dialogs. Setup runs base first, so the folder
 * exists before the presenter connects. TearDown ends and joins procedures, then disconnects, puts
 * back the message sink and only then removes the folder.
 */
#include "window_test_support.h"

#include <unistd.h>

#include <utility>

#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "support/test_dictionary.h"

namespace tarnuvo::catalogs::testing {

void DataFolderTest::SetUp() {
  // The temporary folder is created under the running suite's name, and its path is kept in
  // folder_ so start can copy it into thread bodies.
  const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  temp_ = std::make_unique<tarnuvo::test_support::TempFolder>(suite);
  folder_ = temp_->path();
}

void DataFolderTest::TearDown() { temp_.reset(); }

void DataFolderTest::start(std::function<void()> body) {
  // The path is copied into a string the lambda owns, so the procedure thread reads no fixture
  // member.
  std::string folder = folder_.string();
  // The assertion expects ui::start to return 0 once the thread has been started.
  ASSERT_NE(ui::start(
                [folder, body = std::move(body)] {
                  // Each procedure thread builds its own dictionary managers on the folder before
                  // the body and kills them after it, whatever the body did.
                  test_support::init_dictionary_in(folder);
                  body();
                  dictionary::Kill_Dictionary();
                },
                0),
            0);
}

void DataFolderTest::wait_end() { ASSERT_TRUE(ui::join_procedure_threads(kThreadsEnd)); }

void DataFolderTest::on_thread(std::function<void()> body) {
  start(std::move(body));
  wait_end();
}

void DataFolderTest::add(const char* label, std::vector<std::vector<std::string>> records,
                         std::function<void(data::FileManager&)> also) {
  on_thread([label, records = std::move(records), also = std::move(also)] {
    data::FileManager* fm = dictionary::FileManager_of(label);
    ASSERT_EQ(fm->Open(), data::Level::Benign);
    for (const auto& pairs : records) {
      // Buffer and BLOBs are cleared for every record, so fields of the previous record never
      // carry into the next insert.
      data::clear_record(fm->def(), fm->buffer());
      fm->file().clear_blobs();
      for (const std::string& p : pairs) {
        auto eq = p.find('=');
        // Each pair splits at its first '=': the name is the text before it and the value all
        // after, so "SUP:Name=A=B" stores "A=B".
        data::set_field_text(fm->def(), fm->buffer(), p.substr(0, eq), p.substr(eq + 1));
      }
      // `also` runs after the text fields are set and before Insert, so it can override them or
      // fill fields that text cannot express.
      if (also) also(*fm);
      ASSERT_EQ(fm->Insert(), data::Level::Benign);
    }
    fm->Close();
  });
}

void WindowTest::SetUp() {
  DataFolderTest::SetUp();
  GLO.set_Mode("LOCAL");
  user_ = present::HeadlessPresenter::connect();
}

void WindowTest::TearDown() {
  // Windows still running are ended and their threads joined before the presenter disconnects, so
  // no procedure is left waiting on a user that is gone.
  ui::end_all_procedures(kWait);
  ui::join_procedure_threads(kWait);
  user_->disconnect();
  // Mode is set back to LOCAL so a test that changed it does not carry the change into the next
  // test.
  GLO.set_Mode("LOCAL");
  // std::exchange empties replaced_sink_ while handing the saved sink back to the error manager.
  if (replaced_sink_) data::GlobalErrorManager.set_sink(*std::exchange(replaced_sink_, {}));
  DataFolderTest::TearDown();
}

void WindowTest::messages_to_user() {
  auto previous = data::GlobalErrorManager.set_sink(std::make_shared<ui::PresenterMessageSink>());
  // Only the first replacement is remembered, so a second call still leaves the original sink to
  // be restored rather than the presenter sink.
  if (!replaced_sink_) replaced_sink_ = std::move(previous);
}

ui::WindowId WindowTest::wait_window(std::string_view title) {
  ui::WindowId w = 0;
  // 0 is the caller's sign that no window showed within kWait.
  return user_->wait_window(title, kWait, &w).ok() ? w : 0;
}

ui::ControlState WindowTest::control(ui::WindowId w, std::string_view equate) {
  ui::ControlState c;
  if (!user_->control(w, equate, c).ok()) return {};
  return c;
}

::testing::AssertionResult WindowTest::wait_control(
    ui::WindowId w, std::string_view equate,
    const std::function<bool(const ui::ControlState&)>& check) {
  present::Status s = user_->wait_control(w, equate, check, "as expected", kWait);
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.message();
}

::testing::AssertionResult WindowTest::pick(ui::WindowId w, std::string_view equate, int row) {
  if (present::Status s = user_->pick(w, equate, row, kWait); !s.ok())
    return ::testing::AssertionFailure() << s.message();
  // The pick counts as done only once the control reports `row` as its chosen row.
  return wait_control(w, equate, [row](const ui::ControlState& c) { return c.choice == row; });
}

std::optional<std::string> WindowTest::answer(ui::DialogKind kind, const std::string& path) {
  ui::DialogRequest d;
  if (!user_->wait_dialog(kind, kWait, &d).ok()) return std::nullopt;
  present::Status s;
  if (kind == ui::DialogKind::Message && !d.button_texts.empty()) {
    std::vector<std::string> texts = ui::ask_buttons(d.button_texts);
    // With texts of its own, default_button is a 1-based index into the list from ask_buttons, so
    // default 1 answers texts[0].
    s = user_->answer_message(texts.at(d.default_button - 1), kWait);
  } else if (kind == ui::DialogKind::Message) {
    unsigned button = d.default_button;
    // Otherwise default_button is a bit of the buttons mask; when that bit is not among the
    // offered buttons, the first offered button is pressed instead.
    if ((button & d.buttons) == 0 && !ui::buttons_of(d.buttons).empty())
      button = ui::buttons_of(d.buttons).front();
    s = user_->answer_message(ui::button_text(static_cast<data::Button>(button)), kWait);
  } else if (kind == ui::DialogKind::File) {
    s = user_->answer_file(path, kWait);
  } else {
    ADD_FAILURE() << "no answer for this kind of dialog";
    return std::nullopt;
  }
  if (!s.ok()) {
    ADD_FAILURE() << s.message();
    return std::nullopt;
  }
  // The dialog's text is returned whichever answer was given.
  return d.text;
}

}  // namespace tarnuvo::catalogs::testing
