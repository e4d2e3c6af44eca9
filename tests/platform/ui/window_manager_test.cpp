// The window manager's sequences with a tiny window: initialisation and release, Enter acting as
// Tab, close requests, OK and Cancel, called procedures and drop-down inserts.
#include "platform/ui/window_manager.h"

#include "platform/data/error_manager.h"
#include "ui_test_support.h"

namespace tarnuvo::ui {
namespace {

using data::Level;
using testing::kWait;
using testing::Log;
using testing::RuntimeTest;

// A manager that logs every control accepted on the tiny window. ?GO also logs the procedure name
// and both request codes, ?CALL runs the called procedure numbered call_ as an insert and logs the
// answer, and a checked ?REFUSE refuses close requests.
class TinyWindow : public WindowManagerClass {
 public:
  TinyWindow(Window& w, Log& log) : WindowManagerClass(w, "Tiny"), log_(log) {}

  Level HandleAccepted() override {
    const Event& e = event();
    std::string line = "Accepted " + window().at(e.control).equate;
    // A double click on the list, which Enter on a row also produces, adds the chosen row, for
    // example " row 2".
    if (e.key == key::MouseLeft2) line += " row " + std::to_string(window().at(e.control).choice);
    log_.add(line);
    if (window().at(e.control).equate == "?GO") {
      // Request belongs to the manager and Request_Code is the global. Opened with ChangeRecord,
      // this logs "request 2, Request_Code 0": the manager has taken the request and cleared the
      // global.
      log_.add("procedure " + errors().status().procedure + ", request " + std::to_string(Request) +
               ", Request_Code " + std::to_string(Request_Code));
    }
    if (window().at(e.control).equate == "?CALL") {
      // The tests log "answer 1" when the called procedure completes and "answer 2" when it is
      // skipped or unknown.
      log_.add("answer " + std::to_string(RunCalledProcedure(call_, InsertRecord)));
    }
    return Level::Benign;
  }
  Level HandleCloseRequest() override {
    // Notify keeps the window open, while Benign lets the close go ahead.
    if (window().at(window().id_of("?REFUSE")).checked) {
      log_.add("close refused");
      return Level::Notify;
    }
    return Level::Benign;
  }

  // Value 1 names the procedure that the tests add with AddCalledProcedure, and 3 names none.
  int call_ = 1;

 private:
  // The log is owned by the fixture, so it outlives the window and the procedure thread that write
  // to it.
  Log& log_;
};

// The tiny window procedure; `setup` adds to its manager before it runs.
void Tiny(Log& log, const std::function<void(Window&, TinyWindow&)>& setup = {}) {
  Window w("Tiny", "Tiny");
  w.entry("?NAME", "@s20");
  w.entry("?AGE", "@n3");
  w.button("?GO", "Go");
  // The list gets two empty rows with the second one chosen, so Enter or a double click on it
  // reports "row 2".
  int list = w.list("?LIST", {{"Unit", 80, Align::Left, "@s34"}});
  w.at(list).rows.resize(2);
  w.at(list).choice = 2;
  w.text("?NOTES", 2);
  w.check("?REFUSE", "Refuse to close");
  w.button("?CALL", "Call");
  TinyWindow wm(w, log);
  // setup runs after the standard controls are declared, so any controls it adds follow ?CALL in
  // focus order.
  if (setup) setup(w, wm);
  // Run returns the response once the window closes. The global Response_Code is logged beside it
  // so that tests can compare the two.
  uint8_t response = wm.Run();
  log.add("response " + std::to_string(response) + ", Response_Code " +
          std::to_string(Response_Code));
}

class WindowManagerTest : public RuntimeTest {
 protected:
  WindowId open_tiny(const std::function<void(Window&, TinyWindow&)>& setup = {},
                     uint8_t request = 0) {
    // The procedure thread names its caller "Caller" first, so that the log can show the manager
    // restoring the name once the window ends.
    run([this, setup, request] {
      data::GlobalErrorManager.SetProcedureName("Caller");
      // Request_Code is set before Tiny runs so that the manager picks it up when it initialises.
      Request_Code = request;
      Tiny(log_, setup);
      log_.add("after: procedure " + data::GlobalErrorManager.status().procedure);
    });
    WindowId id = 0;
    // The test waits until the presenter has the window. If it never appears, the id stays 0 and
    // the expectation fails.
    EXPECT_DONE(user_->wait_window("Tiny", kWait, &id));
    return id;
  }
  std::string focus(WindowId w) {
    WindowState s;
    // focus is a 1-based control id. A value below 1, or a window the presenter does not know,
    // gives "?". Indexing by focus - 1 relies on controls being listed in id order.
    if (!user_->window(w, s).ok() || s.focus < 1) return "?";
    return s.controls[static_cast<size_t>(s.focus - 1)].equate;
  }
  bool logged(const std::string& line) {
    auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Procedure threads write to this log while the test thread reads it.
  Log log_;
};

TEST_F(WindowManagerTest, InitAndKillFollowTheWindowProcedurePattern) {
  // The icon is reset at the end so that later tests do not inherit it.
  set_application_icon("velmarind.ico");
  WindowId w = open_tiny({}, ChangeRecord);
  WindowState s;
  ASSERT_DONE(user_->window(w, s));
  EXPECT_EQ(s.icon, "velmarind.ico") << "a window without an icon takes the application's";
  EXPECT_DONE(user_->press(w, "?GO", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join());
  // The order matters: the accept comes first, then the response after the window closes, then the
  // caller's name restored. Response 2 is what a close without OK gives.
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"Accepted ?GO", "procedure Tiny, request 2, Request_Code 0",
                                      "response 2, Response_Code 2", "after: procedure Caller"}));
  set_application_icon("");
}

TEST_F(WindowManagerTest, EnterActsAsTab) {
  WindowId w = open_tiny();
  EXPECT_DONE(user_->key(w, "?NAME", "Enter", kWait));
  EXPECT_EQ(focus(w), "?AGE") << "Enter in an entry moves on";

  EXPECT_DONE(user_->key(w, "?GO", "Enter", kWait));
  EXPECT_TRUE(logged("Accepted ?GO")) << "Enter on a button presses it";

  EXPECT_DONE(user_->key(w, "?LIST", "Enter", kWait));
  EXPECT_TRUE(logged("Accepted ?LIST row 2")) << "Enter on a row opens it (a double click)";

  // With ?NOTES empty, the first Enter inserts a line break. The two shown lines are then full, so
  // the second Enter moves the focus and adds no break.
  EXPECT_DONE(user_->key(w, "?NOTES", "Enter", kWait));
  EXPECT_DONE(user_->wait_text(w, "?NOTES", "\n", kWait)) << "room for a line: a new line";
  EXPECT_EQ(focus(w), "?NOTES");
  EXPECT_DONE(user_->key(w, "?NOTES", "Enter", kWait));
  EXPECT_EQ(focus(w), "?REFUSE") << "no room left: the focus moves on";
  EXPECT_DONE(user_->wait_text(w, "?NOTES", "\n", kWait));

  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_TRUE(join());
}

// The buttons without a caption beside an entry (a calendar, a lookup, "...") are for the mouse
// and Tab: Enter moves on past them to the next entry, and a captioned button still stops it.
TEST_F(WindowManagerTest, EnterPassesTheCaptionLessButtonsBesideAnEntryButTabReachesThem) {
  // These controls follow ?CALL. ?PICK's "..." counts as caption-less, and ?LOOKUP has no caption
  // either.
  WindowId w = open_tiny([](Window& win, TinyWindow&) {
    win.entry("?DATE", "@D17");
    win.button("?CALENDAR", "").icon("calen.ico");
    win.button("?PICK", "...");
    win.entry("?PLACE", "@s20");
    win.entry("?CODE", "@s20");
    win.button("?LOOKUP", "");
    win.button("?SAVE", "&Save");
  });
  EXPECT_DONE(user_->key(w, "?DATE", "Enter", kWait));
  EXPECT_EQ(focus(w), "?PLACE") << "Enter skips the calendar and the \"...\" beside the date";
  EXPECT_DONE(user_->key(w, "?CODE", "Enter", kWait));
  EXPECT_EQ(focus(w), "?SAVE") << "a button with a caption is a stop";
  EXPECT_DONE(user_->key(w, "?DATE", "Tab", kWait));
  EXPECT_EQ(focus(w), "?CALENDAR") << "Tab still reaches the calendar";
  EXPECT_DONE(user_->key(w, "?CALENDAR", "Tab", kWait));
  EXPECT_EQ(focus(w), "?PICK");
  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_TRUE(join());
}

TEST_F(WindowManagerTest, EnterInAFullTextGoesToTheNextLineWhenOneFollowsTheCursor) {
  // ?NOTES shows two lines; the key carries the cursor (byte offset + 1).
  struct Case {
    const char* text;
    int cursor;
    const char* want_text;
    int want_cursor;
    const char* want_focus;
  };
  // cursor is a 0-based byte offset. In "ab\ncd", offset 3 is the start of "cd", so the cases
  // starting at 0 and 2 land there. Offset 4 is already on the last line, so the focus leaves
  // instead.
  const Case cases[] = {
      {"ab\ncd", 0, "ab\ncd", 3, "?NOTES"},   // full, a line follows: Down, then Home
      {"ab\ncd", 2, "ab\ncd", 3, "?NOTES"},   // right before the line break: the same
      {"ab\ncd", 4, "ab\ncd", 4, "?REFUSE"},  // full, on the last line: on to the next control
      {"abcd", 2, "ab\ncd", 3, "?NOTES"},     // room for a line: a new line at the cursor
  };
  for (const Case& c : cases) {
    // Each case gets a fresh window on its own procedure thread, and is joined before the next
    // case starts.
    WindowId w = open_tiny();
    EXPECT_DONE(user_->type(w, "?NOTES", c.text, kWait));
    WindowState s;
    ASSERT_DONE(user_->window(w, s));
    int notes = 0;
    for (const ControlState& k : s.controls) {
      if (k.equate == "?NOTES") notes = k.id;
    }
    EXPECT_DONE(
        user_->act(UserAction{0, w, notes, ActionKind::Key, {}, c.cursor + 1, key::Enter}, kWait));
    ASSERT_DONE(user_->window(w, s));
    // Controls are indexed by id - 1, as they are in focus().
    const ControlState& t = s.controls[static_cast<size_t>(notes - 1)];
    EXPECT_EQ(t.text, c.want_text) << c.text << " at " << c.cursor;
    EXPECT_EQ(t.cursor, c.want_cursor) << c.text << " at " << c.cursor;
    EXPECT_EQ(focus(w), c.want_focus) << c.text << " at " << c.cursor;
    EXPECT_DONE(user_->close(w, kWait));
    ASSERT_TRUE(join());
  }
}

TEST_F(WindowManagerTest, EnterOnAListWithoutARowMovesOn) {
  WindowId w = open_tiny([](Window& win, TinyWindow&) {
    // Without rows and with choice 0, Enter has no row to open.
    win.at(win.id_of("?LIST")).rows.clear();
    win.at(win.id_of("?LIST")).choice = 0;
  });
  EXPECT_DONE(user_->key(w, "?LIST", "Enter", kWait));
  EXPECT_EQ(focus(w), "?NOTES");
  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_TRUE(join());
  EXPECT_FALSE(logged("Accepted ?LIST row 0"));
}

TEST_F(WindowManagerTest, RefusedCloseRequestKeepsTheWindow) {
  WindowId w = open_tiny();
  // Checking ?REFUSE makes HandleCloseRequest return Notify for every request.
  EXPECT_DONE(user_->check(w, "?REFUSE", true, kWait));
  EXPECT_DONE(user_->close(w, kWait));
  EXPECT_TRUE(user_->is_open(w));
  EXPECT_TRUE(logged("close refused"));
  EXPECT_DONE(user_->key(w, "?REFUSE", "Esc", kWait));
  EXPECT_TRUE(user_->is_open(w)) << "Esc asks to close the same way";

  EXPECT_DONE(user_->check(w, "?REFUSE", false, kWait));
  EXPECT_DONE(user_->key(w, "?REFUSE", "Esc", kWait));
  EXPECT_DONE(user_->wait_closed("Tiny", kWait));
  ASSERT_TRUE(join());
  // A close that goes through is answered with response 2, the same as Cancel.
  EXPECT_TRUE(logged("response 2, Response_Code 2"));
}

TEST_F(WindowManagerTest, OkCompletesAfterTheAcceptAllPassAndCancelCancels) {
  auto with_ok = [](Window& win, TinyWindow& wm) {
    // The OK and Cancel buttons are declared after ?CALL and registered with the manager, which
    // gives them their completing and cancelling roles.
    wm.OkControl = win.button("?OK", "OK");
    wm.CancelControl = win.button("?CANCEL", "Cancel");
  };
  WindowId w = open_tiny(with_ok);
  EXPECT_DONE(user_->press(w, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("Tiny", kWait));
  ASSERT_TRUE(join());
  auto lines = log_.lines();
  // rfind(prefix, 0) == 0 tests whether a line starts with "Accepted ?".
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Accepted ?", 0) == 0; }),
            4)
      << "the entries, the text and the check box were accepted again";
  // Response 1 is a completed request, as opposed to 2 for a cancelled one.
  EXPECT_TRUE(logged("response 1, Response_Code 1"));

  w = open_tiny(with_ok);
  EXPECT_DONE(user_->press(w, "?CANCEL", kWait));
  EXPECT_DONE(user_->wait_closed("Tiny", kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(logged("response 2, Response_Code 2"));
}

TEST_F(WindowManagerTest, CalledProcedureGetsTheRequestUnlessInViewMode) {
  // This stands in for a form: it logs the request it was given, then clears Request_Code and
  // reports completion, which RunCalledProcedure turns into "answer 1".
  auto with_call = [this](Window&, TinyWindow& wm) {
    wm.AddCalledProcedure([this] {
      log_.add("called with Request_Code " + std::to_string(Request_Code));
      Request_Code = 0;
      Response_Code = RequestCompleted;
    });
  };
  // Although the window was opened with ChangeRecord, the called procedure sees Request_Code 1,
  // the InsertRecord passed by ?CALL.
  WindowId w = open_tiny(with_call, ChangeRecord);
  EXPECT_DONE(user_->press(w, "?CALL", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(logged("called with Request_Code 1"));
  EXPECT_TRUE(logged("answer 1"));

  log_.clear();
  // Under ViewRecord the procedure is not run, and RunCalledProcedure answers 2.
  w = open_tiny(with_call, ViewRecord);
  EXPECT_DONE(user_->press(w, "?CALL", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join());
  EXPECT_FALSE(logged("called with Request_Code 1")) << "view mode calls nothing";
  EXPECT_TRUE(logged("answer 2"));
}

TEST_F(WindowManagerTest, UnknownCalledProcedureIsReportedAndCancelled) {
  WindowId w = open_tiny([](Window&, TinyWindow& wm) { wm.call_ = 3; });
  ASSERT_DONE(user_->press(w, "?CALL", kWait));
  DialogRequest box;
  // The procedure thread is held by the message box until the user answers it, so the window can
  // only be closed after answer_message.
  ASSERT_DONE(user_->wait_dialog(DialogKind::Message, kWait, &box));
  EXPECT_EQ(box.caption, data::find_message(data::Msg_ProcedureNotDefined)->caption);
  EXPECT_DONE(user_->answer_message("OK", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join());
  EXPECT_TRUE(logged("answer 2"));
}

TEST_F(WindowManagerTest, DropDownInsertRunsTheCatalogFormForANewText) {
  // These locals are captured by reference: the called procedure appends to units, and the items
  // callback reads it back.
  std::vector<std::string> units{"kg", "m"};
  std::string primed;
  bool complete = true;
  auto with_drop = [&](Window& win, TinyWindow& wm) {
    int unit = win.drop_combo("?UNIT", "@s10", units);
    wm.AddCalledProcedure([&] {
      log_.add("insert form, Request_Code " + std::to_string(Request_Code));
      Request_Code = 0;
      Response_Code = complete ? RequestCompleted : RequestCancelled;
      if (complete) units.push_back(primed);
    });
    // A text that the list does not hold primes procedure 1 with that text and runs it. After a
    // completed insert, the list is reloaded through the last callback.
    wm.AddDropInsert(
        unit, 1, [&](const std::string& text) { primed = text; }, [&] { return units; });
  };
  WindowId w = open_tiny(with_drop);
  // "pcs" is new, so the insert form runs with Request_Code 1 and appends the text. The reloaded
  // list then selects it as choice 3, counting from 1.
  EXPECT_DONE(user_->type(w, "?UNIT", "pcs", kWait));
  EXPECT_TRUE(logged("insert form, Request_Code 1"));
  ControlState unit;
  ASSERT_DONE(user_->control(w, "?UNIT", unit));
  EXPECT_EQ(unit.text, "pcs");
  EXPECT_EQ(unit.items, (std::vector<std::string>{"kg", "m", "pcs"}));
  EXPECT_EQ(unit.choice, 3);

  // From here on the form reports RequestCancelled, so nothing is added to units.
  complete = false;
  EXPECT_DONE(user_->type(w, "?NAME", "x", kWait));
  EXPECT_DONE(user_->type(w, "?UNIT", "box", kWait));
  ASSERT_DONE(user_->control(w, "?UNIT", unit));
  EXPECT_EQ(unit.text, "") << "a cancelled insert empties the drop-down list";
  EXPECT_EQ(focus(w), "?UNIT");
  EXPECT_EQ(units.size(), 3u);

  // "kg" is already in the list, so no insert runs, which keeps the count of insert lines at two.
  EXPECT_DONE(user_->type(w, "?UNIT", "kg", kWait));
  EXPECT_DONE(user_->close(w, kWait));
  ASSERT_TRUE(join());
  auto lines = log_.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "insert form, Request_Code 1"), 2)
      << "a text the list holds runs no insert";
}

}  // namespace
}  // namespace tarnuvo::ui
