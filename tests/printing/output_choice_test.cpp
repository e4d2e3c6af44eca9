// The output choice: how many choices stand in a row, and the window "Please select an Output"
// played by a scripted user: what it preselects, how "Open Output File" follows the choice, and
// what OK and Cancel leave in the settings file and the selector.
#include "printing/output_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/core/ini.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/runtime.h"
#include "support/temp_folder.h"

namespace tarnuvo::printing {
namespace {

using present::HeadlessPresenter;
using present::Timeout;
// Each wait on the headless presenter gives up after ten seconds, so a window that never opens or
// closes fails the test instead of hanging it.
constexpr Timeout kWait = std::chrono::seconds(10);
constexpr const char* kTitle = "Please select an Output";

// The cases expect at least three columns. With stretch, a count up to one more than the row
// length (`horizontal`) stays in one row. Beyond that, or without stretch, the row length is used:
// for example, 8 choices with 6 across give 6 columns.
TEST(OutputColumns, FollowTheRowRule) {
  struct Case {
    int horizontal;
    bool stretch;
    int choices;
    int columns;
  } cases[] = {
      {6, true, 4, 4},   // printer and three targets: one row of four
      {6, true, 2, 3},   // never fewer than three
      {6, true, 6, 6},   // exactly full
      {6, true, 7, 7},   // one more than a row: still one row
      {6, true, 8, 6},   // more: rows of six
      {6, false, 4, 6},  // no stretch: the full row length
      {6, false, 7, 6}, {2, false, 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_columns(c.horizontal, c.stretch, c.choices), c.columns)
        << c.horizontal << " " << c.stretch << " " << c.choices;
  }
}

class OutputChoice : public ::testing::Test {
 protected:
  // `QPLUGIN` gets the standard targets RTF, PDF and DOC, and the settings are read and written in
  // a fresh temporary folder's Tarnuvo.INI under the Print_Invoice section.
  void SetUp() override {
    user_ = HeadlessPresenter::connect();
    dir_ = temp_.path();
    ini_ = std::make_unique<IniFile>(dir_ / "Tarnuvo.INI");
    selector_.QPLUGIN = standard_targets();
    selector_.INIMANAGER = ini_.get();
    selector_.SECTION = "Print_Invoice";
    // `SKIPPREVIEW` is a process-wide global that a chosen output can set to 1, so it is reset
    // here. The preview box's initial tick depends on it.
    report::FRB.SKIPPREVIEW.store(0);
  }
  // No procedure thread may outlive a test, and any message the presenter could not match is
  // reported here.
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait));
    EXPECT_TRUE(user_->protocol_errors().empty());
  }

  // Starts ChooseOutput on a thread of its own and answers the open window.
  ui::WindowId open(bool with_printer = true) {
    // -1 marks "not answered yet", so an answer left by an earlier `open` in the same test is
    // never read back.
    answer_ = -1;
    // `ChooseOutput` blocks until its window closes, so it runs on a procedure thread while this
    // thread plays the user through the presenter.
    ui::start([this, with_printer] { answer_ = ChooseOutput(selector_, with_printer); }, 0);
    ui::WindowId id = 0;
    EXPECT_TRUE(user_->wait_window(kTitle, kWait, &id).ok());
    return id;
  }
  int closed_answer() {
    EXPECT_TRUE(user_->wait_closed(kTitle, kWait).ok());
    // The thread must have ended before `answer_` is read; otherwise its store of the result might
    // not have happened yet.
    EXPECT_TRUE(ui::end_all_procedures(kWait));
    return answer_.load();
  }
  ui::ControlState control(ui::WindowId w, const char* equate) {
    ui::ControlState c;
    EXPECT_TRUE(user_->control(w, equate, c).ok()) << equate;
    return c;
  }
  // `wait_control` waits until the box reaches the expected state rather than reading it once, and
  // the description names that state in the failure message.
  void expect_open_file(ui::WindowId w, bool checked, bool disabled) {
    present::Status s = user_->wait_control(
        w, "?LOPENFILE",
        [&](const ui::ControlState& c) { return c.checked == checked && c.disabled == disabled; },
        std::string(checked ? "ticked" : "not ticked") +
            (disabled ? " and disabled" : " and enabled"),
        kWait);
    EXPECT_TRUE(s.ok()) << s.message();
  }

  std::shared_ptr<HeadlessPresenter> user_;
  test_support::TempFolder temp_{"tarnuvo-output-choice"};
  std::filesystem::path dir_;
  std::unique_ptr<IniFile> ini_;
  OutputSelector selector_;
  std::atomic<int> answer_{-1};
};

// With the printer there are four choices, which stretch to one row of four. The printer is choice
// 1 and is preselected when nothing is stored yet.
TEST_F(OutputChoice, FirstPrintOffersFourInOneRowWithThePrinterChosen) {
  ui::WindowId w = open();
  ui::ControlState option = control(w, "?LPLUGINCHOICE");
  EXPECT_EQ(option.across, 4);
  EXPECT_EQ(option.choice, 1);
  std::vector<std::string> texts, icons;
  for (const ui::WindowState& s : user_->windows()) {
    if (s.id != w) continue;
    for (const ui::ControlState& c : s.controls) {
      if (c.parent == option.id && c.type == ui::ControlType::Radio) {
        texts.push_back(c.text);
        icons.push_back(c.icon);
      }
    }
    EXPECT_EQ(s.focus, control(w, "?BOK").id);  // OK is selected at opening
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Print", "RTF", "PDF", "DOC"}));
  EXPECT_EQ(icons, (std::vector<std::string>{"~EXP_PRI.ICO", "~EXP_RTF.ICO", "~EXP_PDF.ICO",
                                             "~EXP_RTF.ICO"}));
  EXPECT_TRUE(control(w, "?LPREVIEW").checked);  // SKIPPREVIEW is 0
  expect_open_file(w, false, true);

  ASSERT_TRUE(user_->press(w, "?BOK", kWait).ok());
  // The printer is stored as "1", and `PLUGINSELECTED` stays 0 because no target was picked.
  EXPECT_EQ(closed_answer(), 1);
  EXPECT_EQ(selector_.PRINTSELECTED, 1);
  EXPECT_EQ(selector_.PLUGINSELECTED, 0);
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:Selected"), "1");
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:OpenFileOption"), "0");
}

TEST_F(OutputChoice, PdfWithOpenFileIsRememberedForTheProcedure) {
  ui::WindowId w = open();
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("PDF"), kWait).ok());
  expect_open_file(w, false, false);
  ASSERT_TRUE(user_->check(w, "?LOPENFILE", true, kWait).ok());
  ASSERT_TRUE(user_->check(w, "?LPREVIEW", false, kWait).ok());
  ASSERT_TRUE(user_->press(w, "?BOK", kWait).ok());
  EXPECT_EQ(closed_answer(), 1);
  EXPECT_EQ(selector_.PRINTSELECTED, 0);
  EXPECT_EQ(selector_.PLUGINSELECTED, 2);  // PDF, the second target
  EXPECT_EQ(selector_.OPENFILE, 1);
  EXPECT_EQ(report::FRB.SKIPPREVIEW.load(), 1);
  // The stored value and the radio choice count the printer as 1, so the second target, PDF, is
  // stored as "3". Only the section named in the selector is written.
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:Selected"), "3");
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:OpenFileOption"), "1");
  EXPECT_FALSE(ini_->contains("Print_Quotations", "Target:Selected"));

  // The next print starts from what was chosen.
  w = open();
  EXPECT_EQ(control(w, "?LPLUGINCHOICE").choice, 3);
  EXPECT_FALSE(control(w, "?LPREVIEW").checked);
  expect_open_file(w, true, false);
  ASSERT_TRUE(user_->press(w, "?BCANCEL", kWait).ok());
  EXPECT_EQ(closed_answer(), 0);
}

// Numbers beyond the choices, zero, negatives and text all open on the printer, with "Open Output
// File" unticked and disabled.
TEST_F(OutputChoice, StoredChoiceOutOfRangeReadsAsThePrinter) {
  for (const char* stored : {"9", "0", "-2", "x"}) {
    ASSERT_EQ(ini_->update("Print_Invoice", "Target:Selected", stored), IniStatus::ok);
    ui::WindowId w = open();
    EXPECT_EQ(control(w, "?LPLUGINCHOICE").choice, 1) << stored;
    expect_open_file(w, false, true);
    ASSERT_TRUE(user_->press(w, "?BCANCEL", kWait).ok());
    EXPECT_EQ(closed_answer(), 0);
  }
}

// DOC forces the tick. RTF keeps the tick but enables the box, and the printer keeps the tick but
// disables it again. "Fax" is not offered, so its pick fails and the choice stays on Print.
TEST_F(OutputChoice, DocTicksAndFixesOpenFileAndThePrinterFreesIt) {
  ui::WindowId w = open();
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("DOC"), kWait).ok());
  expect_open_file(w, true, true);
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("RTF"), kWait).ok());
  expect_open_file(w, true, false);
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("Print"), kWait).ok());
  expect_open_file(w, true, true);
  EXPECT_FALSE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("Fax"), kWait).ok());
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("DOC"), kWait).ok());
  ASSERT_TRUE(user_->press(w, "?BOK", kWait).ok());
  EXPECT_EQ(closed_answer(), 1);
  EXPECT_EQ(selector_.PLUGINSELECTED, 3);
  EXPECT_EQ(selector_.OPENFILE, 1);
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:Selected"), "4");
}

// The PDF pick and the unticked preview are both discarded: the INI file, `SKIPPREVIEW` and the
// selector keep what they held before.
TEST_F(OutputChoice, CancelWritesAndChangesNothing) {
  ASSERT_EQ(ini_->update("Print_Invoice", "Target:Selected", "2"), IniStatus::ok);
  ui::WindowId w = open();
  ASSERT_TRUE(user_->pick(w, "?LPLUGINCHOICE", std::string_view("PDF"), kWait).ok());
  ASSERT_TRUE(user_->check(w, "?LPREVIEW", false, kWait).ok());
  ASSERT_TRUE(user_->press(w, "?BCANCEL", kWait).ok());
  EXPECT_EQ(closed_answer(), 0);
  EXPECT_EQ(ini_->fetch("Print_Invoice", "Target:Selected"), "2");
  EXPECT_FALSE(ini_->contains("Print_Invoice", "Target:OpenFileOption"));
  EXPECT_EQ(report::FRB.SKIPPREVIEW.load(), 0);
  EXPECT_EQ(selector_.PRINTSELECTED, 0);
  EXPECT_EQ(selector_.PLUGINSELECTED, 0);
}

// With only one possible output, `ChooseOutput` returns 1 at once on this thread and sets that
// output in the selector. The empty window list shows that nothing was shown.
TEST_F(OutputChoice, ASingleChoiceNeedsNoWindow) {
  OutputSelector printer_only;
  EXPECT_EQ(ChooseOutput(printer_only, true), 1);
  EXPECT_EQ(printer_only.PRINTSELECTED, 1);
  OutputSelector one_target;
  one_target.QPLUGIN = {{"PDF", "~EXP_PDF.ICO"}};
  EXPECT_EQ(ChooseOutput(one_target, false), 1);
  EXPECT_EQ(one_target.PRINTSELECTED, 0);
  EXPECT_EQ(one_target.PLUGINSELECTED, 1);
  EXPECT_TRUE(user_->windows().empty());
}

}  // namespace
}  // namespace tarnuvo::printing
