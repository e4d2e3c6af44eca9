// Dialogs through the presenter: each blocks its thread until the scripted user answers.
#include "platform/ui/dialogs.h"

#include <atomic>
#include <optional>

#include "platform/core/datetime.h"
#include "platform/data/error_manager.h"
#include "platform/ui/window.h"
#include "ui_test_support.h"

namespace tarnuvo::ui {
namespace {

using testing::kWait;
using testing::RuntimeTest;

// Each test starts the dialog code on another thread with run(), answers it from the test thread
// through user_, and reads the results only after join() returns true; the atomics are the values
// the two threads share.
class Dialogs : public RuntimeTest {};

TEST_F(Dialogs, MessageBoxAnswersTheButtonPressed) {
  std::atomic<unsigned> pressed{0};
  run([&] {
    // The box offers Yes, No and Cancel, with Cancel as its default, yet the test expects No
    // because that is the button the scripted user presses.
    pressed =
        message("The record was changed.|Save it?", "Save Record", data::Icon::Question,
                data::Button_Yes | data::Button_No | data::Button_Cancel, data::Button_Cancel);
  });
  DialogRequest box;
  // The fragment spans the '|' in the message text, so the wait matches against the text exactly
  // as it was passed to message().
  ASSERT_DONE(user_->wait_message("changed.|Save", kWait, &box));
  EXPECT_EQ(box.caption, "Save Record");
  EXPECT_EQ(box.default_button, data::Button_Cancel);
  EXPECT_EQ(box.icon, static_cast<uint8_t>(data::Icon::Question));

  // "Retry" is not one of the box's buttons, so the answer fails with a reason that lists the
  // buttons the box has, and the box stays open for the next answer.
  present::Status wrong = user_->answer_message("Retry", kWait);
  EXPECT_FALSE(wrong.ok());
  EXPECT_NE(wrong.message().find("has no button \"Retry\" (it has Yes, No, Cancel)"),
            std::string::npos)
      << wrong.message();
  EXPECT_EQ(user_->dialogs().size(), 1u) << "a wrong answer leaves the box shown";

  // "&no" still finds the No button, so the answer matches even with a '&' mnemonic marker and a
  // different letter case.
  EXPECT_DONE(user_->answer_message("&no", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(pressed, data::Button_No);
  EXPECT_TRUE(user_->dialogs().empty());
}

TEST_F(Dialogs, QuestionAnswersTheNumberOfItsOwnButton) {
  std::atomic<int> first{-1}, second{-1};
  run([&] {
    // ask() returns the 1-based position of the pressed button in the '|'-separated list, and 3
    // makes &None the default.
    first = ask("What kind of discount would you likt to apply?", "Discount", data::Icon::Question,
                "&General|&Individual|&None", 3);
    second = ask("What kind of discount would you likt to apply?", "Discount", data::Icon::Question,
                 "&General|&Individual|&None", 3);
  });
  DialogRequest box;
  ASSERT_DONE(user_->wait_message("likt to apply", kWait, &box));
  EXPECT_EQ(box.button_texts, "&General|&Individual|&None") << "the mnemonics travel";
  // Custom button texts replace the standard buttons, so the standard button mask is 0.
  EXPECT_EQ(box.buttons, 0u) << "no standard buttons beside them";
  EXPECT_EQ(box.default_button, 3u);
  EXPECT_EQ(box.icon, static_cast<uint8_t>(data::Icon::Question));
  // The answer "Individual" is written without the '&' and still matches "&Individual"; the second
  // box appears only after this one has been answered.
  EXPECT_DONE(user_->answer_message("Individual", kWait));
  EXPECT_DONE(user_->answer_message("&None", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);
}

TEST_F(Dialogs, QuestionDefaultOutsideItsButtonsIsTheFirst) {
  // An empty list still yields one "&OK" button, and an empty segment between two '|' counts as a
  // button, so "&Keep||Drop" gives three.
  EXPECT_EQ(ask_buttons(""), std::vector<std::string>{"&OK"});
  EXPECT_EQ(ask_buttons("&Keep||Drop"), (std::vector<std::string>{"&Keep", "", "Drop"}));
  std::atomic<int> pressed{-1}, plain{-1};
  run([&] {
    // Default 5 is beyond the two buttons, so the box the user sees has button 1 as its default.
    pressed = ask("Keep the lines?", "Lines", data::Icon::Question, "&Keep|&Drop", 5);
    plain = ask("Done.", "Lines", data::Icon::Information, "", 0);
  });
  DialogRequest box;
  ASSERT_DONE(user_->wait_message("Keep the lines?", kWait, &box));
  EXPECT_EQ(box.default_button, 1u);
  EXPECT_DONE(user_->answer_message("Drop", kWait));
  ASSERT_DONE(user_->wait_message("Done.", kWait, &box));
  EXPECT_EQ(box.button_texts, "&OK") << "a question without buttons still has one to close it";
  EXPECT_EQ(box.default_button, 1u);
  EXPECT_DONE(user_->answer_message("OK", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(plain, 1);
}

TEST_F(Dialogs, QuestionLeftByThePresenterAnswersZero) {
  std::atomic<int> pressed{-1};
  run([&] { pressed = ask("Go on?", "Question", data::Icon::Question, "&Go on|&Stop", 2); });
  // After the box is shown, the presenter leaves without answering; the expected result is 0
  // rather than the default 2.
  ASSERT_DONE(user_->wait_message("Go on?", kWait));
  user_->disconnect();
  ASSERT_TRUE(join());
  EXPECT_EQ(pressed, 0) << "no answer is not the default";
}

// Each window runs on its own thread, so an open dialog holds back only the windows of the thread
// that raised it.
TEST_F(Dialogs, OpenDialogHoldsOnlyItsOwnThreadsWindows) {
  std::atomic<unsigned> pressed{0};
  run([&] {
    Window w("Units", "Units");
    int ask = w.button("?ASK", "Ask");
    w.open();
    // Each window's loop ends on CloseWindow or when accept() fails; the Units loop raises the
    // dialog from within its own Accepted handler.
    while (w.accept()) {
      if (w.event().code == EventCode::CloseWindow) break;
      if (w.event().code == EventCode::Accepted && w.event().control == ask) {
        pressed = message("Really?", "Question", data::Icon::Question,
                          data::Button_Yes | data::Button_No, data::Button_No);
      }
    }
  });
  run([] {
    Window w("Terms", "Terms");
    int b = w.button("?B", "B");
    w.open();
    while (w.accept() && w.event().code != EventCode::CloseWindow) {
      if (w.event().code == EventCode::Accepted && w.event().control == b) w.at(b).text = "pressed";
    }
  });
  WindowId units = 0, terms = 0;
  ASSERT_DONE(user_->wait_window("Units", kWait, &units));
  ASSERT_DONE(user_->wait_window("Terms", kWait, &terms));
  ASSERT_DONE(user_->press(units, "?ASK", kWait));
  ASSERT_DONE(user_->wait_message("Really?", kWait));

  // A second press on Units is refused while its thread waits in message(), whereas Terms on the
  // other thread still answers below.
  present::Status refused = user_->press(units, "?ASK", kWait);
  EXPECT_NE(refused.message().find("a dialog is open on this thread"), std::string::npos)
      << refused.message();
  EXPECT_DONE(user_->press(terms, "?B", kWait));
  EXPECT_DONE(user_->wait_text(terms, "?B", "pressed", kWait));

  EXPECT_DONE(user_->answer_message("Yes", kWait));
  EXPECT_EQ(pressed, data::Button_Yes);
  EXPECT_DONE(user_->close(units, kWait));
  EXPECT_DONE(user_->close(terms, kWait));
  EXPECT_TRUE(join());
}

TEST_F(Dialogs, PopupNumbersItsItemsWithoutSeparators) {
  // '-' is a separator and takes no number, '~' greys an item out, and '+' checks it; the prefixes
  // are stripped from the text, so Add, Change, Delete and Print are numbered 1 to 4.
  const char* items = "&Add|Change|-|~Delete|+Print";
  std::vector<PopupItem> parsed = popup_items(items);
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[2].text, "Delete");
  EXPECT_FALSE(parsed[2].enabled);
  EXPECT_TRUE(parsed[3].checked);
  EXPECT_EQ(parsed[3].text, "Print");

  std::atomic<int> first{-1}, second{-1};
  run([&] {
    first = popup(items);
    second = popup(items);
  });
  // A greyed item cannot be chosen; the popup stays open, so "Print" then answers the first popup
  // with 4, and nullopt dismisses the second, which returns 0.
  present::Status greyed = user_->answer_popup("Delete", kWait);
  EXPECT_NE(greyed.message().find("greyed out"), std::string::npos) << greyed.message();
  EXPECT_DONE(user_->answer_popup("Print", kWait));
  EXPECT_DONE(user_->answer_popup(std::nullopt, kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 0);
}

TEST_F(Dialogs, FileDialogAndCalendarAnswerOrCancel) {
  // Dates travel as day numbers, so start + 14 is the day two weeks after the start date.
  const int32_t start = day_number(2025, 3, 1);
  std::optional<std::string> path, none;
  std::optional<int32_t> date, no_date;
  run([&] {
    path = file_dialog("Import Products", "CSV files|*.csv|All files|*.*", false);
    // The save flag and the suggested name "Quote.pdf" reach the presenter as file.save and
    // file.text.
    none = file_dialog("Save As", "PDF|*.pdf", true, "Quote.pdf");
    date = calendar("Select a Date", start);
    no_date = calendar("Select a Deadline", start);
  });
  ui::DialogRequest file;
  ASSERT_DONE(user_->wait_dialog(DialogKind::File, kWait, &file));
  EXPECT_EQ(file.caption, "Import Products");
  EXPECT_EQ(file.mask, "CSV files|*.csv|All files|*.*");
  EXPECT_FALSE(file.save);
  EXPECT_DONE(user_->answer_file("import/products.csv", kWait));
  ASSERT_DONE(user_->wait_dialog(DialogKind::File, kWait, &file));
  EXPECT_TRUE(file.save);
  EXPECT_EQ(file.text, "Quote.pdf");
  // Cancelling the file dialog with nullopt makes file_dialog return an empty optional.
  EXPECT_DONE(user_->answer_file(std::nullopt, kWait));

  ui::DialogRequest cal;
  ASSERT_DONE(user_->wait_dialog(DialogKind::Calendar, kWait, &cal));
  EXPECT_EQ(cal.date, start);
  EXPECT_DONE(user_->answer_calendar(start + 14, kWait));
  EXPECT_DONE(user_->answer_calendar(std::nullopt, kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(path, "import/products.csv");
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(date, start + 14);
  EXPECT_FALSE(no_date.has_value());
}

// Neither call waits for an answer: join succeeds without any reply from user_, and the presenter
// only records the URL and the path.
TEST_F(Dialogs, UrlsAndDownloadsAreRecordedWithoutWaiting) {
  run([] {
    open_url("https://example.org/tarnuvo");
    download_to_client("Quotations/Quote 001-234.pdf");
  });
  ASSERT_TRUE(join());
  EXPECT_EQ(user_->opened_urls(), std::vector<std::string>{"https://example.org/tarnuvo"});
  EXPECT_EQ(user_->downloads(), std::vector<std::string>{"Quotations/Quote 001-234.pdf"});
}

TEST_F(Dialogs, ErrorManagerMessagesReachThePresenter) {
  std::atomic<unsigned> answer{0};
  run([&] {
    // SetFile is called before Ask; the caption "Confirm Delete" and the default No that the
    // presenter receives come from the error manager's message.
    data::GlobalErrorManager.SetFile("Gadgets");
    answer = data::GlobalErrorManager.Ask(data::Msg_ConfirmDelete);
  });
  DialogRequest box;
  ASSERT_DONE(user_->wait_dialog(DialogKind::Message, kWait, &box));
  EXPECT_EQ(box.caption, "Confirm Delete");
  EXPECT_EQ(box.default_button, data::Button_No);
  EXPECT_DONE(user_->answer_message("Yes", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(answer, data::Button_Yes);
}

// With no presenter, each call returns at once: message() returns its default button, popup() and
// ask() return 0, and file_dialog() and calendar() return empty.
TEST_F(Dialogs, WithoutAPresenterDialogsAnswerAtOnce) {
  user_->disconnect();
  EXPECT_EQ(message("Nobody sees this", "Test", data::Icon::Information,
                    data::Button_Yes | data::Button_No, data::Button_No),
            data::Button_No);
  EXPECT_EQ(popup("a|b"), 0);
  EXPECT_EQ(ask("Nobody sees this", "Test", data::Icon::Question, "&General|&None", 2), 0);
  EXPECT_FALSE(file_dialog("Open", "*.*", false).has_value());
  EXPECT_FALSE(calendar("Select a Date", 0).has_value());
}

TEST_F(Dialogs, PresenterLeavingCancelsTheWaitingDialog) {
  std::atomic<unsigned> pressed{0};
  std::atomic<bool> done{false};
  run([&] {
    pressed = message("Save?", "Save Record", data::Icon::Question,
                      data::Button_Yes | data::Button_No | data::Button_Cancel, data::Button_Yes);
    done = true;
  });
  ASSERT_DONE(user_->wait_message("Save?", kWait));
  // If the presenter leaves while the box waits, message() returns Cancel even though Yes is the
  // default, and the thread then goes on to set done.
  user_->disconnect();
  ASSERT_TRUE(join());
  EXPECT_TRUE(done);
  EXPECT_EQ(pressed, data::Button_Cancel) << "a box closed without an answer says Cancel";
}

}  // namespace
}  // namespace tarnuvo::ui
