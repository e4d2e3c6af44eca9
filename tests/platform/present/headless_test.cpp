// The headless presenter's scripted-user operations: bounded waits that say what they saw,
// reads of the mirror, and actions that fail plainly.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace tarnuvo::present {
namespace {

// kWait bounds waits that are expected to succeed. kShort is for waits meant to run out, which is
// why the expected messages say "30 ms".
constexpr Timeout kWait = std::chrono::seconds(10);
constexpr Timeout kShort = std::chrono::milliseconds(30);

bool contains(const Status& s, std::string_view text) {
  return s.message().find(text) != std::string::npos;
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { user_ = HeadlessPresenter::connect(); }
  // Every test must leave all procedure threads ended and no protocol error recorded.
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait));
    EXPECT_TRUE(user_->protocol_errors().empty());
  }

  // A units list with a menu, a hidden group and two rows, on a thread of its own; `pressed`
  // is called on that thread for each accepted control.
  ui::WindowId open_units(std::function<void(const std::string&)> pressed = {}) {
    // The window runs on its own procedure thread, and the test drives it only through user_.
    ui::start(
        [pressed] {
          ui::Window w("Units", "Units");
          w.menu("?FILE", "&File", [&] { w.menu_item("?EXIT", "E&xit"); });
          int list = w.list("?BROWSE:1", {{"Unit", 80, ui::Align::Left, "@s34"}});
          ui::Cell kg, m;
          kg.text = "kg";
          m.text = "m";
          w.at(list).rows = {ui::Row{{kg}}, ui::Row{{m}}};
          // The entry inherits hidden from its group, which the mirror test relies on.
          w.group("?FUZZYGROUP", "", [&] { w.entry("?FUZZYQUERY", "@S255"); }).hidden();
          w.sheet("?SHEET", [&] {
            w.tab("?TAB1", "General");
            // ?NOTES lives on the second tab, so it is hidden until that tab is chosen.
            w.tab("?TAB2", "Notes", [&] { w.text("?NOTES"); });
          });
          w.button("?CLOSE", "Close");
          w.open();
          // The loop ends on CloseWindow or on the ?EXIT menu item. Every accepted control is
          // first passed to `pressed`.
          while (w.accept()) {
            const ui::Event& e = w.event();
            if (e.code == ui::EventCode::CloseWindow) break;
            if (e.code == ui::EventCode::Accepted && pressed) pressed(w.at(e.control).equate);
            if (e.code == ui::EventCode::Accepted && w.at(e.control).equate == "?EXIT") break;
          }
        },
        0);
    ui::WindowId id = 0;
    // This waits until Units is the top window and returns its id, or 0 if it never shows.
    EXPECT_TRUE(user_->wait_window("Units", kWait, &id).ok());
    return id;
  }

  std::shared_ptr<HeadlessPresenter> user_;
};

TEST_F(Headless, WaitsThatRunOutSayWhatIsOpen) {
  ui::WindowId w = open_units();
  Status s = user_->wait_window("Terms", kShort);
  // A wait that runs out names what it waited for, the time allowed, and each open window with its
  // id, title, thread and whether it is on top.
  EXPECT_TRUE(contains(s, "no window \"Terms\" became the top window of its thread within 30 ms"))
      << s.message();
  EXPECT_TRUE(contains(s, "window " + std::to_string(w) + " \"Units\" (Units, thread "))
      << s.message();
  EXPECT_TRUE(contains(s, ", top)")) << s.message();

  EXPECT_TRUE(contains(user_->wait_closed("Units", kShort), "still open after 30 ms"));
  EXPECT_TRUE(contains(user_->wait_message("Save", kShort), "no message box containing"));
  EXPECT_TRUE(contains(user_->answer_message("OK", kShort), "no message box within"));
  EXPECT_TRUE(contains(user_->answer_calendar(std::nullopt, kShort), "no calendar within"));
  Status text = user_->wait_text(w, "?CLOSE", "Shut", kShort);
  // A text wait that runs out quotes what the control shows instead.
  EXPECT_TRUE(contains(text, "?CLOSE is not showing \"Shut\" after 30 ms: it shows \"Close\""))
      << text.message();
  EXPECT_TRUE(user_->close(w, kWait).ok());
  EXPECT_TRUE(user_->wait_closed("Units", kWait).ok());
}

TEST_F(Headless, QuestionIsAnsweredByItsOwnButtonTextOnly) {
  auto pressed = std::make_shared<std::atomic<int>>(-1);
  ui::start(
      [pressed] {
        *pressed = ui::ask("What kind of discount would you likt to apply?", "Discount",
                           data::Icon::Question, "&General|&Individual|&None", 3);
      },
      0);
  ASSERT_TRUE(user_->wait_message("likt to apply", kWait).ok());
  EXPECT_NE(user_->describe().find(
                "message box \"Discount: What kind of discount would you likt to apply?\" "
                "buttons General, Individual, None (thread "),
            std::string::npos)
      << user_->describe();
  // The standard buttons are not this box's: "No" must not pass for "None", nor "OK" for any.
  for (const char* wrong : {"No", "OK", "Gen"}) {
    Status s = user_->answer_message(wrong, kWait);
    EXPECT_TRUE(contains(
        s, std::string("has no button \"") + wrong + "\" (it has General, Individual, None)"))
        << s.message();
  }
  // The answer matches a button's own text, ignoring case and the "&" marker, so "general" picks
  // General, the first button.
  EXPECT_TRUE(user_->answer_message("general", kWait).ok());
  // The procedure thread is joined so that *pressed holds its final value before it is read.
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(*pressed, 1);
}

TEST_F(Headless, PrinterDialogTakesOnlyAnOfferedPrinter) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "chosen");
    auto chosen = std::make_shared<std::optional<std::string>>("not answered");
    ui::start(
        [chosen] {
          *chosen = ui::printer_dialog("Print Setup", {"Office", "Office Laser", "Test"}, 1);
        },
        0);
    ui::DialogRequest r;
    ASSERT_TRUE(user_->wait_dialog(ui::DialogKind::Printer, kWait, &r).ok());
    EXPECT_EQ(r.caption, "Print Setup");
    // Index 1 is passed in 0-based and reported 1-based: the proposed printer "Office Laser"
    // becomes button 2.
    EXPECT_EQ(r.default_button, 2u) << "the printer proposed, 1-based";
    // Neither a part of a name nor a name with the separator passes for a printer offered.
    for (const char* wrong : {"Laser", "Office|Test", ""}) {
      Status s = user_->answer_printer(std::string_view(wrong), kWait);
      EXPECT_TRUE(
          contains(s, std::string("the printer dialog \"Print Setup\" offers no printer \"") +
                          wrong + "\" (it offers \"Office\", \"Office Laser\", \"Test\")"))
          << s.message();
    }
    EXPECT_NE(user_->describe().find("printer dialog \"Print Setup\" offering \"Office\", "),
              std::string::npos)
        << user_->describe();
    if (cancel) {
      // Cancelling is answered with nullopt, which the dialog returns as no printer.
      EXPECT_TRUE(user_->answer_printer(std::nullopt, kWait).ok());
    } else {
      EXPECT_TRUE(user_->answer_printer("Office Laser", kWait).ok());
    }
    EXPECT_TRUE(ui::join_procedure_threads(kWait));
    EXPECT_EQ(*chosen, cancel ? std::nullopt : std::optional<std::string>("Office Laser"));
  }
}

TEST_F(Headless, ActionsOnWhatIsNotThereFailPlainly) {
  ui::WindowId w = open_units();
  EXPECT_TRUE(contains(user_->press(w, "?NOPE", kWait), "has no control ?NOPE"));
  EXPECT_TRUE(contains(user_->key(w, "?BROWSE:1", "Hyper", kWait), "no key named \"Hyper\""));
  EXPECT_TRUE(contains(user_->menu(w, "File|Quit", kWait), "has no menu item \"File|Quit\""));
  // ?FUZZYQUERY exists but is refused because its group hides it.
  EXPECT_TRUE(contains(user_->type(w, "?FUZZYQUERY", "kg", kWait), "?FUZZYQUERY is hidden"));
  // Rows count from 1, and the list has only 2.
  EXPECT_TRUE(contains(user_->pick(w, "?BROWSE:1", 3, kWait), "has no row 3 (it shows 2)"));
  EXPECT_TRUE(contains(user_->drop(w, "?BROWSE:1", "lb", "?CLOSE", 0, 0, kWait),
                       "?BROWSE:1 shows no row \"lb\" (it shows \"kg\", \"m\")"));
  EXPECT_TRUE(contains(user_->drag(w, "?CLOSE", 0, 0, 10, 10, kWait), "not a canvas"));
  EXPECT_TRUE(user_->menu(w, "File|Exit", kWait).ok());
  EXPECT_TRUE(user_->wait_closed("Units", kWait).ok());
  // Once the window has closed, its id is refused with the fact that no window is open.
  Status gone = user_->press(w, "?CLOSE", kWait);
  EXPECT_TRUE(contains(gone, "window " + std::to_string(w) + " is not open")) << gone.message();
  EXPECT_TRUE(contains(gone, "no window is open")) << gone.message();
}

// Each canvas action reaches the window as one event at its points, Shift and Ctrl kept; a drop
// names the list, the row and its text.
TEST_F(Headless, CanvasActionsReachTheWindowAtTheirPoints) {
  // The window thread appends to `seen` while the test thread reads it afterwards, so both sides
  // take the mutex.
  std::mutex mutex;
  std::vector<std::string> seen;
  ui::start(
      [&] {
        ui::Window w("Canvas", "Canvas");
        int list = w.list("?FIELDS", {{"Field", 20, ui::Align::Left, ""}});
        ui::Cell site, name;
        site.text = "Site";
        name.text = "Name";
        w.at(list).rows = {ui::Row{{name}}, ui::Row{{site}}};
        const int canvas = w.canvas("?CANVAS");
        w.open();
        while (w.accept()) {
          const ui::Event& e = w.event();
          if (e.code == ui::EventCode::CloseWindow) break;
          // Events of other controls and the Selected event that focus brings are skipped, so that
          // one action yields one recorded line.
          if (e.control != canvas || e.code == ui::EventCode::Selected) continue;  // focus
          std::lock_guard lock(mutex);
          seen.push_back(std::string(ui::event_name(e.code)) + " " + std::to_string(e.key) + " " +
                         std::to_string(e.number) + " " + e.text + " " + std::to_string(e.x) + "," +
                         std::to_string(e.y) + " " + std::to_string(e.x2) + "," +
                         std::to_string(e.y2));
        }
      },
      0);
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("Canvas", kWait, &w).ok());
  ASSERT_TRUE(user_->click(w, "?CANVAS", 1000, 2050, ui::key::Shift, kWait).ok());
  // The expected line keeps Ctrl and drops Alt: only Shift and Ctrl travel with a click.
  ASSERT_TRUE(user_->click(w, "?CANVAS", 5, 6, ui::key::Ctrl | ui::key::Alt, kWait).ok());
  // A double click reaches the window as Accepted with MouseLeft2.
  ASSERT_TRUE(user_->double_click(w, "?CANVAS", 300, 400, kWait).ok());
  ASSERT_TRUE(user_->drag(w, "?CANVAS", 100, 200, 1100, 2500, kWait).ok());
  // "Site" is the list's second row, which appears as the 2 in the expected "Dropped 1 2 Site".
  ASSERT_TRUE(user_->drop(w, "?FIELDS", "Site", "?CANVAS", 4400, 1000, kWait).ok());
  ASSERT_TRUE(user_->close(w, kWait).ok());
  const int left = ui::key::MouseLeft;
  const std::vector<std::string> want = {
      "Clicked " + std::to_string(left | ui::key::Shift) + " 0  1000,2050 0,0",
      "Clicked " + std::to_string(left | ui::key::Ctrl) + " 0  5,6 0,0",
      "Accepted " + std::to_string(ui::key::MouseLeft2) + " 0  300,400 0,0",
      "Dragged " + std::to_string(left) + " 0  100,200 1100,2500",
      "Dropped 1 2 Site 4400,1000 0,0"};
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, want);
}

TEST_F(Headless, MirrorReadsRowsAndStates) {
  ui::WindowId w = open_units();
  std::vector<std::string> cells;
  // Row 2 is "m", since rows count from 1; row 0 is refused.
  ASSERT_TRUE(user_->row(w, "?BROWSE:1", 2, cells).ok());
  EXPECT_EQ(cells, std::vector<std::string>{"m"});
  EXPECT_FALSE(user_->row(w, "?BROWSE:1", 0, cells).ok());

  ControlFlags flags;
  ASSERT_TRUE(user_->flags(w, "?FUZZYQUERY", flags).ok());
  EXPECT_TRUE(flags.hidden) << "hidden by its group";
  ASSERT_TRUE(user_->flags(w, "?CLOSE", flags).ok());
  EXPECT_FALSE(flags.hidden);
  EXPECT_FALSE(flags.disabled);

  ASSERT_TRUE(user_->flags(w, "?NOTES", flags).ok());
  EXPECT_TRUE(flags.hidden) << "its tab is behind";
  // Choosing ?TAB2 brings its page forward, which makes ?NOTES no longer hidden.
  EXPECT_TRUE(user_->tab(w, "?TAB2", kWait).ok());
  ASSERT_TRUE(user_->flags(w, "?NOTES", flags).ok());
  EXPECT_FALSE(flags.hidden);

  // Picking row 2 shows up in the mirror as the list's choice 2.
  EXPECT_TRUE(user_->pick(w, "?BROWSE:1", 2, kWait).ok());
  ui::ControlState list;
  ASSERT_TRUE(user_->control(w, "?BROWSE:1", list).ok());
  EXPECT_EQ(list.choice, 2);
  EXPECT_TRUE(user_->close(w, kWait).ok());
}

TEST_F(Headless, ActionNotTakenInTimeIsReportedAndTakenLater) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> presses{0};
  ui::WindowId w = open_units([&](const std::string& equate) {
    if (equate != "?CLOSE") return;
    // The first ?CLOSE press blocks the window thread until released, so the 30 ms wait runs out
    // while the press is still being handled.
    if (++presses == 1) released.wait();
  });
  // The thread takes the press but is still busy with it when the wait runs out.
  Status late = user_->press(w, "?CLOSE", kShort);
  EXPECT_TRUE(contains(late, "did not take it within 30 ms")) << late.message();
  release.set_value();
  // settle waits until the window has finished the late press. The count of 1 shows that the
  // timed-out press was taken once, not lost or repeated.
  EXPECT_TRUE(user_->settle(w, kWait).ok());
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(user_->press(w, "?CLOSE", kWait).ok());
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(user_->close(w, kWait).ok());
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
}

TEST_F(Headless, EveryMessageCrossesTheWireCleanly) {
  ui::WindowId w = open_units();
  EXPECT_TRUE(user_->close(w, kWait).ok());
  EXPECT_TRUE(ui::join_procedure_threads(kWait));
  HeadlessPresenter::Traffic t = user_->traffic();
  // An open and close of one window crosses at least five messages.
  EXPECT_GE(t.messages, 5u) << "opened, top window, waiting, the close, ended";
  // The bytes must average more than six per message.
  EXPECT_GT(t.bytes, t.messages * 6);
  EXPECT_TRUE(user_->protocol_errors().empty());
}

// The presenter's connection lasts exactly as long as the presenter object.
TEST(HeadlessLife, DroppingThePresenterDisconnectsIt) {
  auto user = HeadlessPresenter::connect();
  EXPECT_TRUE(ui::presenter_connected());
  user.reset();
  EXPECT_FALSE(ui::presenter_connected());
}

}  // namespace
}  // namespace tarnuvo::present
