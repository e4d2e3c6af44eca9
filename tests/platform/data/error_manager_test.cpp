/*
 * Tests a private ErrorManager instead of the global one. The cases cover placeholders filled from
 * the per-thread status, message captions looked up by number, the fatal level, Ask's answer
 * filtering and keeping status per thread. Each test talks to a ScriptedSink set in SetUp and a
 * fatal handler that only counts. Nothing ends the process, and every box shown can be checked
 * afterwards through sink_->shown().
 */
#include "platform/data/error_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/data/data_test_support.h"

namespace tarnuvo::data {
namespace {

using testing::ScriptedSink;

class ErrorManagerTest : public ::testing::Test {
 protected:
  ErrorManagerTest() {
    // The handler is set in the constructor, before any test body runs, so a Fatal message only
    // increments fatal_calls_.
    errors_.set_fatal_handler([this] { ++fatal_calls_; });
  }
  // sink_ is already built by its member initializer when SetUp runs.
  void SetUp() override { errors_.set_sink(sink_); }

  ErrorManager errors_;
  std::shared_ptr<ScriptedSink> sink_ = std::make_shared<ScriptedSink>();
  int fatal_calls_ = 0;
};

TEST_F(ErrorManagerTest, PlaceholdersAreFilledFromTheThreadStatus) {
  errors_.SetFile("Customers [Customers]");
  errors_.SetField("CUS:Discount");
  EXPECT_EQ(errors_.Throw(Msg_FieldOutOfRange, "0 .. 100"), Level::Notify);
  errors_.SetErrors(5, "the file is in use");
  // The create-failed text carries the code and text set just above, giving "Error 5: the file is
  // in use".
  EXPECT_EQ(errors_.Throw(Msg_CreateFailed), Level::Program);
  errors_.SetField("SIE_J:Format");
  errors_.Throw(Msg_FieldNotInList, "'CSV/Basic','XML'");
  errors_.Throw(Msg_ProcedureNotDefined, "Update_Units");
  // A value holding a placeholder name is not expanded again.
  errors_.Throw(Msg_DuplicateKey, "%File");

  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].caption, "Range Error");
  EXPECT_EQ(shown[0].text, "The value of CUS:Discount must be in range 0 .. 100.");
  EXPECT_EQ(shown[1].caption, "File Creation Error");
  EXPECT_EQ(shown[1].text,
            "Customers [Customers] could not be created. Error 5: the file is in use.");
  EXPECT_EQ(shown[2].text, "The value of SIE_J:Format must be in the list : 'CSV/Basic','XML'.");
  EXPECT_EQ(shown[3].text, "The Procedure Update_Units has not been defined.");
  // "%File" comes out literally: placeholders are filled only in the message template, not in the
  // inserted value.
  EXPECT_EQ(shown[4].text, "Adding this record creates a duplicate entry for the key: %File");
}

TEST_F(ErrorManagerTest, TheNumberedMessagesHaveTheirCaptions) {
  const std::pair<int, const char*> table[] = {
      {2, "Access Denied"},   {7, "Record Was Not Updated"}, {10, "Changes will be lost!"},
      {11, "Confirm Delete"}, {12, "File Creation Error"},   {17, "Value Error"},
      {18, "Range Error"},    {24, "Transaction cancelled"}, {27, "Procedure not defined"},
      {30, "Invalid Key"},    {35, "Auto Increment Error"},  {36, "Record Delete Error"},
      {38, "Save Record"},
  };
  for (const auto& [id, caption] : table) {
    ASSERT_NE(find_message(id), nullptr) << id;
    EXPECT_STREQ(find_message(id)->caption, caption);
  }
  // compose returns the filled-in caption and text for a message number.
  EXPECT_EQ(errors_.compose(7).text, "This record was changed by another station.");
  EXPECT_EQ(errors_.compose(10).text, "Are you sure you want to cancel?");
  EXPECT_EQ(errors_.compose(11).text, "Are you sure you want to delete the highlighted record?");
  EXPECT_EQ(errors_.compose(38).text, "Do you want to save the changes to this record?");
  EXPECT_EQ(errors_.compose(24).caption, "Transaction cancelled");
}

TEST_F(ErrorManagerTest, FatalLevelAddsTheEndTextAndEndsThroughTheHandler) {
  errors_.SetFile("Quotes [Quotes]");
  EXPECT_EQ(errors_.ThrowAt(Msg_OpenFailed, Level::Fatal), Level::Fatal);
  EXPECT_EQ(fatal_calls_, 1);
  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 1u);
  // Two leading spaces are part of the fatal suffix.
  const std::string suffix = "  Press OK to end this application";
  ASSERT_GE(shown[0].text.size(), suffix.size());
  EXPECT_EQ(shown[0].text.substr(shown[0].text.size() - suffix.size()), suffix);
  // A fatal box offers only OK.
  EXPECT_EQ(shown[0].buttons, Button_Ok);
  // Other levels never reach the handler.
  errors_.Throw(Msg_OpenFailed);
  EXPECT_EQ(fatal_calls_, 1);
}

TEST_F(ErrorManagerTest, AskAnswersThePressedButtonAndRefusesButtonsNotOffered) {
  sink_->answer(Button_Yes);
  sink_->answer(Button_Retry);  // not offered by "Confirm Delete"
  EXPECT_EQ(errors_.Ask(Msg_ConfirmDelete), Button_Yes);
  // Retry is not among the buttons of Confirm Delete, so Ask gives back that box's default, No.
  EXPECT_EQ(errors_.Ask(Msg_ConfirmDelete), Button_No);   // the default instead
  // No scripted answers are left, so ScriptedSink returns the default button, which is Cancel for
  // Save Record.
  EXPECT_EQ(errors_.Ask(Msg_SaveRecord), Button_Cancel);  // default of "Save Record"
}

TEST_F(ErrorManagerTest, StatusIsKeptPerThread) {
  errors_.SetProcedureName("Customers");
  errors_.SetFile("Customers [Customers]");
  errors_.SetErrors(40, "dup");
  ThreadStatus other;
  std::thread t([&] {
    errors_.SetFile("Units");
    // The new thread starts from an empty status, and the procedure and error code set on the main
    // thread do not reach it.
    other = errors_.status();
    // Drops this thread's status entry before the thread ends.
    errors_.forget_thread();
  });
  t.join();
  EXPECT_EQ(other.file, "Units");
  EXPECT_EQ(other.procedure, "");
  EXPECT_EQ(other.error_code, 0);
  ThreadStatus mine = errors_.status();
  EXPECT_EQ(mine.procedure, "Customers");
  EXPECT_EQ(mine.file, "Customers [Customers]");
  EXPECT_EQ(mine.error_code, 40);
}

TEST_F(ErrorManagerTest, UnknownMessageStillReachesTheUser) {
  errors_.SetFile("Terms");
  // An unknown message number still shows a box, at Program level, naming the current file.
  EXPECT_EQ(errors_.Throw(999), Level::Program);
  auto shown = sink_->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Terms"), std::string::npos);
}

}  // namespace
}  // namespace tarnuvo::data
