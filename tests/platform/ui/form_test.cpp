// The form over a tiny file: insert, change, view and delete, the save-changes question, a
// cancelled insert, a duplicate key, a control's check and the history key.
#include "platform/ui/form.h"

#include "platform/data/record_text.h"
#include "ui_test_support.h"

namespace tarnuvo::ui {
namespace {

using data::Level;
using testing::kWait;
using testing::Log;
using testing::RuntimeTest;

// The gadget form under test. It gives a new record a Percent of 50 and refuses a Percent above
// 100 by reselecting that entry and returning Notify. When Add Part is accepted, it runs called
// procedure 1 as an insert and logs the number it returns.
class UpdateGadgets : public FormWindow {
 public:
  UpdateGadgets(Window& w, data::ThreadFiles& files, Log& log)
      : FormWindow(w, "Update_Gadgets", *files.relation("Gadgets")), log_(log) {}

  // Only the buffer is set here. The insert test sees " 50" in the entry, but the reserved record
  // is stored with Percent 0, so this default reaches the file only when OK writes the record.
  void PrimeNewFields() override {
    data::set_field_text(Primary.file().def(), Primary.file().buffer(), "G:Percent", "50");
  }
  Level HandleAccepted() override {
    // The accepted control is looked up in the window by the event's index, so the checks below
    // compare equates, not control numbers.
    const std::string& equate = window().at(event().control).equate;
    if (equate == "?G:PERCENT") {
      auto percent =
          data::get_field_text(Primary.file().def(), Primary.file().buffer(), "G:Percent");
      // A field with no text reads as "0". For example, typed "150" gives 150 > 100 and is
      // refused, while "15" passes. The control-check test expects this refusal twice: once when
      // typed and once in the pass that OK starts.
      if (std::stoi(percent.value_or("0")) > 100) {
        log_.add("percent refused");
        // Returning Notify with the entry reselected stops OK's pass, so the form stays open with
        // the bad value still in the record being edited.
        window().select(event().control);
        return Level::Notify;
      }
    }
    if (equate == "?ADDPART")
      log_.add("part " + std::to_string(RunCalledProcedure(1, InsertRecord)));
    return Level::Benign;
  }

 private:
  // This is a reference to the fixture's log, which must outlive the form. Tests read it after
  // join().
  Log& log_;
};

// The gadget form, with a child form that adds a part to the gadget without a window.
void Update_Gadgets(data::ThreadFiles& files, Log& log,
                    const std::function<void(UpdateGadgets&)>& setup = {}) {
  Window w("Update_Gadgets", "Form Gadgets");
  w.prompt("?G:Name:Prompt", "Name:");
  int name = w.entry("?G:NAME", "@s19");
  w.prompt("?G:Percent:Prompt", "Percent:");
  int percent = w.entry("?G:PERCENT", "@n3");
  w.button("?ADDPART", "Add Part");
  // The equates "?OK" and "?CANCEL" are the names the user driver presses; the returned indexes
  // are handed to the form below.
  int ok = w.button("?OK", "&OK").tooltip("Accept data and close the window");
  int cancel = w.button("?CANCEL", "Cancel").tooltip("Cancel operation");
  UpdateGadgets form(w, files, log);
  // These tell the form which buttons accept and cancel, so pressing them starts its OK pass or
  // its cancel handling.
  form.OkControl = ok;
  form.CancelControl = cancel;
  form.BindField(name, "G:Name");
  form.BindField(percent, "G:Percent");
  // This makes the history key on the name entry put back the last accepted name. The history test
  // shows that value is kept across forms run on the same thread.
  form.AddHistoryField(name, "G:Name");
  // Called procedure 1 adds a part named "bolt" to the gadget in this thread's Gadgets buffer.
  // Because that buffer holds the reserved insert, the part points at ID 1 before the user presses
  // OK.
  form.AddCalledProcedure(
      [&files] {
        Request_Code = 0;
        data::FileManager& parts = *files.file("Parts");
        const auto& gadget = *files.file("Gadgets");
        // A gadget buffer with no ID gives "0" as the part's parent.
        auto id = data::get_field_text(gadget.def(), gadget.buffer(), "G:ID");
        data::clear_record(parts.def(), parts.buffer());
        data::set_field_text(parts.def(), parts.buffer(), "P:Gadget", id.value_or("0"));
        data::set_field_text(parts.def(), parts.buffer(), "P:Name", "bolt");
        // The procedure's answer is RequestCompleted only when the part insert returned Benign;
        // any other level reports it as cancelled.
        Response_Code = parts.Insert() == Level::Benign ? RequestCompleted : RequestCancelled;
      },
      true);
  // This runs before Run, so a test can change options such as OnCancel on the live form.
  if (setup) setup(form);
  form.Run();
  // This records the form's outcome for the tests: "response 1" for a completed request, "response
  // 2" for a cancelled one.
  log.add("response " + std::to_string(Response_Code));
}

// Adds a gadget through the file manager (numbered as usual).
void add_gadget(data::ThreadFiles& files, const std::string& name) {
  // Priming before setting fields lets the manager number the record. In an empty folder the first
  // gadget gets ID 1, which every expectation relies on.
  data::FileManager& fm = *files.file("Gadgets");
  (void)fm.Open();         // set-up: the test checks what follows
  (void)fm.PrimeRecord();  // set-up: the test checks what follows
  data::set_field_text(fm.def(), fm.buffer(), "G:Name", name);
  data::set_field_text(fm.def(), fm.buffer(), "G:Percent", "10");
  (void)fm.Insert();  // set-up: the test checks what follows
  fm.Close();
}

// Reads the gadget of this name into the thread's buffer, as a list would before Change.
void read_gadget(data::ThreadFiles& files, const std::string& name) {
  // The file is left open and the buffer filled by the name key, so the form that follows on the
  // same thread starts from this record.
  data::FileManager& fm = *files.file("Gadgets");
  (void)fm.Open();  // set-up: the test checks what follows
  data::clear_record(fm.def(), fm.buffer());
  data::set_field_text(fm.def(), fm.buffer(), "G:Name", name);
  (void)fm.Fetch(fm.key_index("G:Name_Key"));  // set-up: the test checks what follows
}

// The fixture runs each form on a procedure thread, drives its windows through user_, and reads
// the stored files afterwards from the test thread.
class Form : public RuntimeTest {
 protected:
  // Runs `body` on a procedure thread with this thread's managers of the folder.
  void on_thread(std::function<void(data::ThreadFiles&)> body) {
    run([this, body] {
      // These managers belong to the procedure thread, so buffers and history set by one form are
      // visible to the next form run in the same body.
      auto files = testing::gadget_files(folder_);
      body(*files);
    });
  }
  std::vector<std::string> gadgets() {
    // Each record comes back as "field=value|..." in the listed field order, which is why
    // expectations are literal strings.
    return testing::records(folder_, testing::gadgets().gadgets, {"G:ID", "G:Name", "G:Percent"});
  }
  std::vector<std::string> parts() {
    return testing::records(folder_, testing::gadgets().parts, {"P:Gadget", "P:Name"});
  }
  // Opens the form with `request` after `before`; answers its window.
  WindowId form(uint8_t request, std::function<void(data::ThreadFiles&)> before = {},
                const std::function<void(UpdateGadgets&)>& setup = {}) {
    // The captures are copies because the body runs on another thread after form() returns.
    on_thread([this, request, before, setup](data::ThreadFiles& files) {
      if (before) before(files);
      Request_Code = request;
      Update_Gadgets(files, log_, setup);
    });
    // This is always 0; the tests get the real window through wait() by title.
    return 0;
  }
  WindowId wait(std::string_view title) {
    WindowId w = 0;
    EXPECT_DONE(user_->wait_window(title, kWait, &w));
    return w;
  }

  Log log_;
};

TEST_F(Form, InsertPrimesTheNumberAndWritesOnOk) {
  form(InsertRecord);
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->wait_text(w, "?G:PERCENT", " 50", kWait)) << "the new record's default";
  // The record is already stored before any typing, with an empty name and Percent 0, which
  // reserves ID 1.
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=|G:Percent=0"})
      << "the number is reserved by adding the record at once";
  EXPECT_DONE(user_->type(w, "?G:NAME", "Alpha", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(log_.has("response 1"));
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=Alpha|G:Percent=50"});
}

TEST_F(Form, UnchangedInsertCancelsWithoutAskingAndFreesItsNumber) {
  form(InsertRecord);
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  ASSERT_TRUE(join());
  // An untouched insert closes without the save question, reports cancelled, and removes its
  // reserved record.
  EXPECT_TRUE(log_.has("response 2"));
  EXPECT_TRUE(gadgets().empty());
}

// The program ending while an insert's form (or a message over it) is open: the reserved record
// goes too, never stays as a record numbered but empty.
TEST_F(Form, InsertEndedByTheProgramFreesItsNumber) {
  form(InsertRecord);
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->type(w, "?G:NAME", "Half typed", kWait));
  ASSERT_EQ(gadgets().size(), 1u) << "the number is reserved";
  // Ending the procedures while the name is half typed must still delete the reserved record; the
  // file ends empty.
  ASSERT_TRUE(end_all_procedures(kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(gadgets().empty());
}

TEST_F(Form, ChildRecordsCountAsChangesAndGoWithTheCancelledInsert) {
  form(InsertRecord);
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->press(w, "?ADDPART", kWait));
  EXPECT_TRUE(log_.has("part 1"));
  // The part is already stored and linked to gadget 1 while the gadget itself is still only
  // reserved.
  EXPECT_EQ(parts(), std::vector<std::string>{"P:Gadget=1|P:Name=bolt"});

  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  // The gadget fields are unchanged, yet the stored child counts as a change, so Cancel asks
  // instead of closing.
  EXPECT_DONE(user_->wait_message("save the changes", kWait))
      << "only a child changed, yet the form asks";
  EXPECT_DONE(user_->answer_message("No", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(gadgets().empty());
  // Answering No drops both the reserved gadget and the part that points to it.
  EXPECT_TRUE(parts().empty()) << "the reserved record goes with its children";
}

// One case holds the final answer to the save question, the name expected in the file, and the
// response line expected in the log.
struct SaveCase {
  const char* answer;
  const char* stored;
  const char* response;
};

class FormSaveQuestion : public Form, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(FormSaveQuestion, ClosingWithChangesAsksToSave) {
  const SaveCase& c = GetParam();
  form(ChangeRecord, [](data::ThreadFiles& files) {
    add_gadget(files, "Alpha");
    read_gadget(files, "Alpha");
  });
  WindowId w = wait("Record Will Be Changed");
  EXPECT_DONE(user_->type(w, "?G:NAME", "Beta", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_DONE(user_->wait_message("Do you want to save the changes to this record?", kWait));
  // Cancel on the question returns to the form with the edit kept, so the second close asks again
  // and takes the case's answer.
  EXPECT_DONE(user_->answer_message("Cancel", kWait));
  EXPECT_TRUE(user_->is_open(w)) << "Cancel keeps the form";

  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_DONE(user_->answer_message(c.answer, kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Changed", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(log_.has(c.response));
  EXPECT_EQ(gadgets(),
            std::vector<std::string>{std::string("G:ID=1|G:Name=") + c.stored + "|G:Percent=10"});
}

// Yes stores "Beta" and completes with response 1; No keeps "Alpha" and reports response 2.
INSTANTIATE_TEST_SUITE_P(Answers, FormSaveQuestion,
                         ::testing::Values(SaveCase{"Yes", "Beta", "response 1"},
                                           SaveCase{"No", "Alpha", "response 2"}));

TEST_F(Form, ConfirmCancelAsksWhetherToLoseTheChanges) {
  form(
      ChangeRecord,
      [](data::ThreadFiles& files) {
        add_gadget(files, "Alpha");
        read_gadget(files, "Alpha");
      },
      [](UpdateGadgets& f) { f.OnCancel = CancelAction::ConfirmCancel; });
  WindowId w = wait("Record Will Be Changed");
  EXPECT_DONE(user_->type(w, "?G:NAME", "Beta", kWait));
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  EXPECT_DONE(user_->wait_message("Are you sure you want to cancel?", kWait));
  EXPECT_DONE(user_->answer_message("No", kWait));
  EXPECT_TRUE(user_->is_open(w));
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  EXPECT_DONE(user_->answer_message("Yes", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Changed", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(log_.has("response 2"));
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=Alpha|G:Percent=10"});
}

TEST_F(Form, DuplicateKeyKeepsTheFormOpenOnItsFirstField) {
  form(InsertRecord, [](data::ThreadFiles& files) { add_gadget(files, "Alpha"); });
  WindowId w = wait("Record Will Be Added");
  // "ALPHA" is refused against the stored "Alpha", so the name key compares without regard to
  // case.
  EXPECT_DONE(user_->type(w, "?G:NAME", "ALPHA", kWait));
  EXPECT_DONE(user_->type(w, "?G:PERCENT", "5", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  DialogRequest box;
  ASSERT_DONE(user_->wait_dialog(DialogKind::Message, kWait, &box));
  EXPECT_EQ(box.caption, data::find_message(data::Msg_DuplicateKey)->caption);
  EXPECT_DONE(user_->answer_message("OK", kWait));
  EXPECT_TRUE(user_->is_open(w));
  WindowState s;
  ASSERT_DONE(user_->window(w, s));
  // focus is 1-based, so the control at focus - 1 is the one focused; the refusal leaves it on the
  // name entry.
  EXPECT_EQ(s.controls[static_cast<size_t>(s.focus - 1)].equate, "?G:NAME");

  EXPECT_DONE(user_->type(w, "?G:NAME", "Beta", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(gadgets(), (std::vector<std::string>{"G:ID=1|G:Name=Alpha|G:Percent=10",
                                                 "G:ID=2|G:Name=Beta|G:Percent=5"}));
}

TEST_F(Form, ControlCheckOrUnreadableTextStopsOk) {
  form(InsertRecord);
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->type(w, "?G:NAME", "Gamma", kWait));
  EXPECT_DONE(user_->type(w, "?G:PERCENT", "150", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_TRUE(user_->is_open(w));
  auto lines = log_.lines();
  // A value over 100 is caught twice: once by the control's own accept, and again when OK rechecks
  // every control.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "percent refused"), 2)
      << "once when typed, once in the pass that OK started";

  // Unreadable text is said, naming the entry by its prompt, when typed and again in OK's pass.
  EXPECT_DONE(user_->type(w, "?G:PERCENT", "1x", kWait));
  ui::DialogRequest said;
  EXPECT_DONE(user_->wait_message("", kWait, &said));
  EXPECT_EQ(said.caption, "Value Error");
  EXPECT_EQ(said.text, "The value of Percent cannot be taken: \"1x\" is not a number.");
  EXPECT_DONE(user_->answer_message("OK", kWait));
  ControlState percent;
  ASSERT_DONE(user_->control(w, "?G:PERCENT", percent));
  // The unreadable entry stays flagged after the message, and OK's pass says it again and stops.
  EXPECT_TRUE(percent.flagged);
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_message("cannot be taken", kWait));
  EXPECT_DONE(user_->answer_message("OK", kWait));
  EXPECT_TRUE(user_->is_open(w)) << "the unreadable text stops the pass";
  // Nothing was written yet; the file still holds only the reserved record.
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=|G:Percent=0"});

  EXPECT_DONE(user_->type(w, "?G:PERCENT", "15", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("Record Will Be Added", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=Gamma|G:Percent=15"});
}

TEST_F(Form, HistoryKeyPutsBackTheLastAcceptedValueOfThisThread) {
  // Two inserts run one after the other on the same thread, so the second form sees the history
  // left by the first.
  on_thread([this](data::ThreadFiles& files) {
    Request_Code = InsertRecord;
    Update_Gadgets(files, log_);
    Request_Code = InsertRecord;
    Update_Gadgets(files, log_);
  });
  WindowId w = wait("Record Will Be Added");
  EXPECT_DONE(user_->type(w, "?G:NAME", "Alpha", kWait));
  EXPECT_DONE(user_->key(w, "?G:NAME", "CtrlH", kWait));
  // The history key on the first form clears the entry, since no record has been accepted yet on
  // this thread.
  EXPECT_DONE(user_->wait_text(w, "?G:NAME", "", kWait))
      << "before the first accepted record the history is empty";
  EXPECT_DONE(user_->type(w, "?G:NAME", "Alpha", kWait));
  EXPECT_DONE(user_->press(w, "?OK", kWait));

  ASSERT_DONE(user_->wait_window("Record Will Be Added", kWait, &w));
  EXPECT_DONE(user_->wait_text(w, "?G:NAME", "", kWait));
  EXPECT_DONE(user_->key(w, "?G:NAME", "CtrlH", kWait));
  // On the second form the history key restores "Alpha" from the first form's accepted record.
  EXPECT_DONE(user_->wait_text(w, "?G:NAME", "Alpha", kWait));
  EXPECT_DONE(user_->key(w, "?G:NAME", "Tab", kWait));
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  // The restored name counts as a change, so Cancel asks. Answering No frees the second reserved
  // record, leaving only ID 1.
  EXPECT_DONE(user_->answer_message("No", kWait));
  ASSERT_TRUE(join());
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=Alpha|G:Percent=50"});
}

TEST_F(Form, ViewModeIsReadOnlyAndCallsNothing) {
  form(ViewRecord, [](data::ThreadFiles& files) {
    add_gadget(files, "Alpha");
    read_gadget(files, "Alpha");
  });
  WindowId w = wait("View Record");
  ControlState name;
  ASSERT_DONE(user_->control(w, "?G:NAME", name));
  EXPECT_EQ(name.text, "Alpha");
  EXPECT_TRUE(name.read_only);
  // Typing into a read-only entry fails instead of changing it.
  EXPECT_FALSE(user_->type(w, "?G:NAME", "Beta", kWait).ok());
  EXPECT_DONE(user_->press(w, "?ADDPART", kWait));
  // In view mode the called procedure does not run, so no part is stored and the button logs "part
  // 2".
  EXPECT_TRUE(log_.has("part 2"));
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("View Record", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(log_.has("response 2"));
  EXPECT_TRUE(parts().empty());
  EXPECT_EQ(gadgets(), std::vector<std::string>{"G:ID=1|G:Name=Alpha|G:Percent=10"});
}

struct DeleteCase {
  const char* answer;
  const char* response;
  // Each case's setup stores one part per gadget, so this count is checked against both files.
  size_t gadgets_left;
};

class FormDelete : public Form, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(FormDelete, DeleteAsksAndOpensNoWindow) {
  const DeleteCase& c = GetParam();
  form(DeleteRecord, [](data::ThreadFiles& files) {
    add_gadget(files, "Alpha");
    read_gadget(files, "Alpha");
    // The part points at gadget 1, the ID that add_gadget gives the only gadget, so deleting that
    // gadget must take the part with it.
    data::FileManager& parts = *files.file("Parts");
    (void)parts.Open();  // set-up: the test checks what follows
    data::clear_record(parts.def(), parts.buffer());
    data::set_field_text(parts.def(), parts.buffer(), "P:Gadget", "1");
    (void)parts.Insert();  // set-up: the test checks what follows
    parts.Close();
  });
  ASSERT_DONE(
      user_->wait_message("Are you sure you want to delete the highlighted record?", kWait));
  // A delete request shows only the question; no form window opens.
  EXPECT_TRUE(user_->windows().empty()) << user_->describe();
  EXPECT_DONE(user_->answer_message(c.answer, kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(log_.has(c.response));
  EXPECT_EQ(gadgets().size(), c.gadgets_left);
  EXPECT_EQ(parts().size(), c.gadgets_left) << "the children go with their record";
}

INSTANTIATE_TEST_SUITE_P(Answers, FormDelete,
                         ::testing::Values(DeleteCase{"Yes", "response 1", 0},
                                           DeleteCase{"No", "response 2", 1}));

}  // namespace
}  // namespace tarnuvo::ui
