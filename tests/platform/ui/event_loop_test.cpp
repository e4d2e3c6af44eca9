// How user actions, keys, posts and timers become a window's events, on one thread: the actions
// are queued before the loop runs, so nothing waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <tuple>

#include "platform/core/datetime.h"
#include "platform/ui/presenter.h"
#include "platform/ui/thread_context.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui {
namespace {

// This names the action-queue bound so the overflow test below can count the refusals beyond it.
constexpr size_t kMaxQueuedActionsForTests = detail::kMaxQueuedActions;

// This presenter keeps only the reasons of ActionRefused messages and ignores every other message;
// receive and take lock the same mutex, so a delivery cannot interleave with draining the list.
class Refusals : public Presenter {
 public:
  void receive(const ToPresenter& m) override {
    std::lock_guard lock(mutex_);
    if (const auto* r = std::get_if<ActionRefused>(&m)) reasons_.push_back(r->reason);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    // exchange hands back the collected reasons and leaves the list empty, so each take() sees
    // only the refusals since the previous one.
    return std::exchange(reasons_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reasons_;
};

class EventLoop : public ::testing::Test {
 protected:
  // Each test connects a fresh collector and disconnects it by pointer in TearDown, so refusals
  // from one test never reach the next.
  void SetUp() override {
    refusals_ = std::make_shared<Refusals>();
    connect_presenter(refusals_);
  }
  void TearDown() override { disconnect_presenter(refusals_.get()); }

  UserAction action(const Window& w, std::string_view equate, ActionKind kind,
                    std::string text = {}, int number = 0, int key = 0) {
    // Each action gets a new, increasing sequence number; an empty equate is used for window-wide
    // actions such as Close.
    return UserAction{++seq_, w.id(), w.id_of(equate), kind, std::move(text), number, key};
  }
  UserAction key(const Window& w, std::string_view equate, std::string_view name) {
    // An unknown name gives code 0; only character keys carry their name as text, so "p" is sent
    // with text "p" and "Down" with empty text.
    int code = key_from_name(name).value_or(0);
    return action(w, equate, ActionKind::Key, is_character_key(code) ? std::string(name) : "", 0,
                  code);
  }

  // Builds strings such as "Locate ?LIST P" or "Accepted ?LIST MouseLeft2": the event name, then
  // the control's equate when the control is valid, then Locate's text, then the key name for
  // alert keys and for events whose key is exactly MouseLeft2 or MouseRight.
  static std::string describe(const Window& w, const Event& e) {
    std::string s = event_name(e.code);
    if (w.valid(e.control)) s += " " + w.at(e.control).equate;
    if (e.code == EventCode::Locate) s += " " + e.text;
    if (e.code == EventCode::AlertKey || e.key == key::MouseLeft2 || e.key == key::MouseRight) {
      s += " " + key_name(e.key);
    }
    return s;
  }

  // Opens `w` and takes its opening events.
  static void open(Window& w) {
    ASSERT_TRUE(w.open());
    // The posted marker queues behind the opening events, so draining up to it leaves run() with
    // only the events its actions cause.
    w.post(EventCode::Completed);  // a marker behind the opening events
    while (w.accept() && w.event().code != EventCode::Completed) {
    }
  }

  // Delivers the actions and a close request, and answers the events up to that request.
  std::vector<std::string> run(Window& w, std::vector<UserAction> actions,
                               const std::function<void(const Event&)>& handler = {}) {
    // The Close appended last ends the loop; CloseWindow with key 0 is that request, while an Esc
    // close has key Esc and is still recorded.
    actions.push_back(action(w, "", ActionKind::Close));
    for (const auto& a : actions) deliver(a);
    std::vector<std::string> seen;
    while (w.accept()) {
      if (w.event().code == EventCode::CloseWindow && w.event().key == 0) break;
      seen.push_back(describe(w, w.event()));
      if (handler) handler(w.event());
    }
    return seen;
  }

  std::shared_ptr<Refusals> refusals_;
  uint64_t seq_ = 0;
};

using Events = std::vector<std::string>;

TEST_F(EventLoop, KeysInAListBecomeItsScrollingEvents) {
  Window w;
  w.list("?LIST", {{"Unit", 80, Align::Left, "@s34"}});
  open(w);
  Events seen = run(w, {key(w, "?LIST", "Down"), key(w, "?LIST", "Up"), key(w, "?LIST", "PgDn"),
                        key(w, "?LIST", "PgUp"), key(w, "?LIST", "Home"), key(w, "?LIST", "End"),
                        key(w, "?LIST", "p")});
  EXPECT_EQ(seen, (Events{"ScrollDown ?LIST", "ScrollUp ?LIST", "PageDown ?LIST", "PageUp ?LIST",
                          "ScrollTop ?LIST", "ScrollBottom ?LIST", "Locate ?LIST P"}));
}

TEST_F(EventLoop, RowsArePickedAndOpened) {
  Window w;
  w.entry("?E", "@s10");
  int list = w.list("?LIST", {{"Unit", 80, Align::Left, ""}});
  // Three empty rows make rows 1 to 3 valid, so Pick 4 is refused with "(it shows 3)".
  w.at(list).rows.resize(3);
  open(w);
  Events seen = run(
      w, {action(w, "?LIST", ActionKind::Pick, {}, 2), action(w, "?LIST", ActionKind::Open, {}, 3),
          action(w, "?LIST", ActionKind::RightClick, {}, 1),
          action(w, "?LIST", ActionKind::Pick, {}, 4)});
  // Pick 2 moves focus from ?E (Selected) and changes the row; Open adds Accepted with MouseLeft2;
  // RightClick gives NewSelection with MouseRight; row 1 from the right click stays the choice.
  EXPECT_EQ(seen, (Events{"Selected ?LIST", "NewSelection ?LIST", "NewSelection ?LIST",
                          "Accepted ?LIST MouseLeft2", "NewSelection ?LIST MouseRight"}));
  EXPECT_EQ(w.at(list).choice, 1);
  std::vector<std::string> refused = refusals_->take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "?LIST has no row 4 (it shows 3)");
}

TEST_F(EventLoop, HeaderClickNamesItsColumn) {
  Window w;
  w.list("?LIST", {{"Code", 20, Align::Left, ""}, {"Name", 80, Align::Left, ""}});
  open(w);
  int column = 0;
  Events seen = run(w,
                    {action(w, "?LIST", ActionKind::HeaderClick, {}, 2),
                     action(w, "?LIST", ActionKind::HeaderClick, {}, 3)},
                    [&](const Event& e) { column = e.number; });
  // Column 2 exists in the two-column list, but column 3 is refused, so only one event arrives and
  // column stays 2.
  EXPECT_EQ(seen, (Events{"HeaderPressed ?LIST"}));
  EXPECT_EQ(column, 2);
  EXPECT_EQ(refusals_->take(), std::vector<std::string>{"?LIST has no column 3"});
}

TEST_F(EventLoop, TabLeavesAnEditedEntryWithAccepted) {
  Window w;
  int a = w.entry("?A", "@s10");
  w.entry("?B", "@s10");
  w.button("?OK", "OK");
  open(w);
  ASSERT_EQ(w.focus(), a);
  Events seen = run(w, {key(w, "?A", "Tab"), key(w, "?B", "x"), key(w, "?B", "y"),
                        key(w, "?B", "Tab"), key(w, "?OK", "Tab")});
  // Leaving ?A unchanged gives no Accepted; typing "xy" into ?B makes the Tab out of it Accepted
  // then Selected ?OK, and Tab from ?OK wraps to ?A.
  EXPECT_EQ(seen, (Events{"Selected ?B", "Accepted ?B", "Selected ?OK", "Selected ?A"}))
      << "an entry left unchanged is not accepted; Tab goes round the window";
  EXPECT_EQ(w.at(w.id_of("?B")).text, "xy");
}

TEST_F(EventLoop, TypedTextIsTakenBeforeItsAcceptedEvent) {
  Window w;
  Value day = Value(day_number(2025, 3, 1));
  w.entry("?NAME", "@s20");
  // The binding reads and writes day, so an accepted entry updates the variable and a rejected one
  // leaves it as it was.
  int date = w.entry("?DATE", "@d6")
                 .bind(Binding{[&day] { return day; },
                               [&day](const Value& v) {
                                 day = v;
                                 return true;
                               }});
  open(w);
  std::string seen_text;
  // "2/4/2025" is stored as 2 April and shown again through the picture before Accepted reaches
  // the handler; "30/02/2025" is no date, so the test expects Rejected, with the entry flagged and
  // the typed text kept.
  Events seen = run(w,
                    {action(w, "?DATE", ActionKind::Type, "2/4/2025"),
                     action(w, "?DATE", ActionKind::Type, "30/02/2025")},
                    [&](const Event& e) {
                      if (e.code == EventCode::Accepted) seen_text = w.at(date).text;
                    });
  EXPECT_EQ(seen, (Events{"Selected ?DATE", "Accepted ?DATE", "Rejected ?DATE"}));
  EXPECT_EQ(seen_text, "02/04/2025") << "the variable was updated and shown again";
  EXPECT_EQ(day.integer(), day_number(2025, 4, 2));
  EXPECT_TRUE(w.at(date).flagged);
  EXPECT_EQ(w.at(date).text, "30/02/2025");
}

TEST_F(EventLoop, ActionsTheControlCannotTakeAreRefused) {
  Window w;
  int shown = w.entry("?RO", "@s10").read_only().id();
  w.entry("?HIDDEN", "@s10").hidden();
  // The group is disabled, so the button inside it is disabled too and its press is refused.
  w.group("?G", "", [&] { w.button("?OFF", "Off"); }).disabled();
  w.string("?S", "text");
  w.check("?C", "Check");
  open(w);
  // All six actions are refused in order, each with its own reason, and none of them produces an
  // event.
  run(w, {action(w, "?RO", ActionKind::Type, "x"), action(w, "?HIDDEN", ActionKind::Type, "x"),
          action(w, "?OFF", ActionKind::Press), action(w, "?S", ActionKind::Press),
          action(w, "?C", ActionKind::Type, "x"), action(w, "?C", ActionKind::Choose, "x")});
  EXPECT_EQ(refusals_->take(),
            (std::vector<std::string>{"?RO is read-only", "?HIDDEN is hidden", "?OFF is disabled",
                                      "?S is a string and cannot be pressed",
                                      "?C is a check box, not an entry",
                                      "?C is a check box, not a drop-down list"}));
  EXPECT_EQ(w.at(shown).text, "");
}

// What a client may forge is refused or cut to what a user could do, and the next action is
// still taken.
TEST_F(EventLoop, ForgedActionsAreRefusedOrBoundedAndTheNextIsTaken) {
  Window w;
  int list = w.list("?LIST", {{"Unit", 80, Align::Left, ""}});
  w.button("?OK", "OK");
  open(w);
  int wheel = 0;
  // The wheel values at the int limits are still delivered but cut to kMaxWheelNotches; widths of
  // 1<<30 and -5 are refused, and the width stays 80. The final press shows that the loop goes on.
  Events seen = run(
      w,
      {action(w, "?LIST", ActionKind::Wheel, "", std::numeric_limits<int>::max()),
       action(w, "?LIST", ActionKind::Wheel, "", std::numeric_limits<int>::min()),
       action(w, "?LIST", ActionKind::ColumnWidth, "", 1, 1 << 30),
       action(w, "?LIST", ActionKind::ColumnWidth, "", 1, -5), action(w, "?OK", ActionKind::Press)},
      [&](const Event& e) {
        if (e.code == EventCode::MouseWheel) {
          EXPECT_LE(std::abs(e.number), kMaxWheelNotches);
          ++wheel;
        }
      });
  EXPECT_EQ(wheel, 2);
  EXPECT_EQ(seen.back(), "Accepted ?OK");
  EXPECT_EQ(refusals_->take(), (std::vector<std::string>{"a column cannot be 1073741824 wide",
                                                         "a column cannot be -5 wide"}));
  EXPECT_EQ(w.at(list).columns[0].width, 80);
}

// A canvas's clicks, drags, drops and double clicks reach the window at their points, with the
// held Shift or Ctrl; a drop names the list row that was dropped; a forged point is cut to what a
// canvas can hold, and what the canvas cannot take is refused.
TEST_F(EventLoop, CanvasActionsArriveAtTheirPointsAndForgedOnesAreRefused) {
  Window w;
  int list = w.list("?FIELDS", {{"Field", 80, Align::Left, ""}});
  w.at(list).rows = {Row{{Cell{.text = "Name"}}}, Row{{Cell{.text = "Site"}}}};
  int canvas = w.canvas("?CANVAS").id();
  w.button("?OK", "OK");
  open(w);
  // Builds a canvas action and sets its points; x2 and y2 are used only by drags.
  auto at = [&](ActionKind kind, int number, int key, int x, int y, int x2 = 0, int y2 = 0) {
    UserAction a = action(w, "?CANVAS", kind, "", number, key);
    a.x = x, a.y = y, a.x2 = x2, a.y2 = y2;
    return a;
  };
  std::vector<Event> got;
  Events seen =
      run(w,
          {at(ActionKind::Click, 0, key::Shift | key::Alt, 100, 2850),
           at(ActionKind::Drag, 0, 0, 10100, 4500, 11100, std::numeric_limits<int>::min()),
           at(ActionKind::Drop, 2, list, 10000, 4400), at(ActionKind::Double, 0, key::Ctrl, -5, 7),
           at(ActionKind::Drop, 3, list, 0, 0), at(ActionKind::Drop, 1, canvas, 0, 0),
           action(w, "?OK", ActionKind::Click)},
          [&](const Event& e) {
            // Selected is filtered out, so got holds just the four pointer events.
            if (e.control == canvas && e.code != EventCode::Selected) got.push_back(e);
          });
  EXPECT_EQ(seen, (Events{"Selected ?CANVAS", "Clicked ?CANVAS", "Dragged ?CANVAS",
                          "Dropped ?CANVAS", "Accepted ?CANVAS"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key, key::MouseLeft | key::Shift) << "only Shift and Ctrl are kept";
  EXPECT_EQ(std::tie(got[0].x, got[0].y), std::make_tuple(100, 2850));
  EXPECT_EQ(std::tie(got[1].x, got[1].y, got[1].x2), std::make_tuple(10100, 4500, 11100));
  EXPECT_EQ(got[1].y2, -10'000'000) << "a forged point is cut to 100 m";
  EXPECT_EQ(std::tie(got[2].number, got[2].key, got[2].text, got[2].x, got[2].y),
            std::make_tuple(2, list, std::string("Site"), 10000, 4400));
  EXPECT_EQ(std::tie(got[3].key, got[3].x, got[3].y),
            std::make_tuple(key::MouseLeft2 | key::Ctrl, -5, 7));
  EXPECT_EQ(refusals_->take(), (std::vector<std::string>{"?FIELDS has no row 3",
                                                         "control #2 is not a list to drop from",
                                                         "?OK is a button, not a canvas"}));
}

// A client that sends far more than its thread reads gets the rest refused; nothing grows
// without bound, and what was queued is still taken.
TEST_F(EventLoop, TenThousandUnreadActionsAreRefusedBeyondTheQueueBound) {
  Window w;
  w.button("?OK", "OK");
  open(w);
  // The loop reads nothing here, so every delivery beyond the bound is refused at once, and the
  // refusal count is 10000 minus the bound.
  for (int i = 0; i < 10000; ++i) deliver(action(w, "?OK", ActionKind::Press));
  std::vector<std::string> refused = refusals_->take();
  EXPECT_EQ(refused.size(), 10000 - kMaxQueuedActionsForTests);
  // The queued ones are taken; after them the next action is answered, and nothing else was
  // kept.
  int taken = 0;
  // Only Accepted events are counted, because a press may also bring a Selected; the loop stops
  // after exactly the queued presses.
  while (taken < static_cast<int>(kMaxQueuedActionsForTests) && w.accept())
    if (w.event().code == EventCode::Accepted) ++taken;
  EXPECT_EQ(taken, static_cast<int>(kMaxQueuedActionsForTests));
  Events seen = run(w, {action(w, "?OK", ActionKind::Press)});
  EXPECT_EQ(seen, (Events{"Accepted ?OK"}));
}

TEST_F(EventLoop, ChoicesChangeBeforeTheirEvents) {
  Window w;
  int sheet = w.sheet("?SHEET", [&] {
    w.tab("?TAB1", "One");
    w.tab("?TAB2", "Two");
  });
  int drop = w.drop_list("?DROP", {"kg", "m", "pcs"});
  int option = w.option("?PAY", "", [&] {
    w.radio("?CASH", "Cash", "CASH");
    w.radio("?CARD", "Card", "CARD");
  });
  int check = w.check("?CHECK", "On");
  open(w);
  std::vector<int> choices;
  Events seen =
      run(w,
          {action(w, "?TAB2", ActionKind::BringTab), action(w, "?TAB2", ActionKind::BringTab),
           action(w, "?DROP", ActionKind::Choose, "pcs"), key(w, "?DROP", "k"),
           action(w, "?CARD", ActionKind::Press), action(w, "?PAY", ActionKind::Choose, "Cash"),
           action(w, "?CHECK", ActionKind::Check, {}, 1),
           action(w, "?CHECK", ActionKind::Check, {}, 1)},
          [&](const Event& e) {
            // TabChanging still sees the old tab (1), and NewSelection sees the new one (2).
            if (e.code == EventCode::TabChanging) choices.push_back(w.at(sheet).choice);
            if (e.code == EventCode::NewSelection && e.control == sheet) {
              choices.push_back(w.at(sheet).choice);
            }
          });
  EXPECT_EQ(seen, (Events{"TabChanging ?SHEET", "NewSelection ?SHEET", "NewSelection ?DROP",
                          "Accepted ?DROP", "NewSelection ?DROP", "Selected ?CARD", "Accepted ?PAY",
                          "Selected ?CASH", "Accepted ?PAY", "Selected ?CHECK", "Accepted ?CHECK"}))
      << "a tab already in front and a check box already on give no events";
  EXPECT_EQ(choices, (std::vector<int>{1, 2}));
  EXPECT_EQ(w.at(drop).text, "kg");
  EXPECT_EQ(w.at(option).choice, 1);
  EXPECT_TRUE(w.at(check).checked);
}

TEST_F(EventLoop, UpAndDownStepASpinBoxWithinItsRangeAsNewSelections) {
  Window w;
  // Range -2..3 with step 2: from 1, Up gives 3, Up again is held at 3, then Down gives 1, -1, and
  // -2, held at the low end. Every key still raises a NewSelection.
  int qnty = w.spin("?QNTY", "@n-5", -2, 3, 2);
  int locked = w.spin("?LOCKED", "@n3", 0, 9).read_only();
  w.at(qnty).text = "1";
  w.at(locked).text = "4";
  open(w);
  std::vector<std::string> texts;
  Events seen = run(w,
                    {key(w, "?QNTY", "Up"), key(w, "?QNTY", "Up"), key(w, "?QNTY", "Down"),
                     key(w, "?QNTY", "Down"), key(w, "?QNTY", "Down"), key(w, "?LOCKED", "Up")},
                    [&](const Event& e) {
                      if (e.code == EventCode::NewSelection) texts.push_back(w.at(qnty).text);
                    });
  EXPECT_EQ(seen, (Events{"NewSelection ?QNTY", "NewSelection ?QNTY", "NewSelection ?QNTY",
                          "NewSelection ?QNTY", "NewSelection ?QNTY", "Selected ?LOCKED"}));
  // Steps of 2 from 1, held inside -2..3 and shown by the picture.
  EXPECT_EQ(texts, (std::vector<std::string>{"    3", "    3", "    1", "   -1", "   -2"}));
  EXPECT_EQ(w.at(locked).text, "4") << "a read-only spin box does not step";
}

TEST_F(EventLoop, KeysInAMultiLineTextActAtItsCursor) {
  // The key comes with the cursor (byte offset + 1); the text and the new cursor follow.
  struct Case {
    const char* text;
    // The key action's number is this offset plus 1, as the loop below sets it.
    int cursor;  // byte offset
    const char* key;
    const char* want_text;
    int want_cursor;
  };
  // For example, "abc\nd" at offset 2 with Down lands at the end of the one-character line (5);
  // Down on the last line stays at 4; Home at 4 goes to the line start at 3.
  const Case cases[] = {
      {"ab", 1, "Enter", "a\nb", 2},      {"ab", 1, "x", "axb", 2},
      {"abc\nd", 2, "Down", "abc\nd", 5}, {"ab\ncd", 1, "Down", "ab\ncd", 4},
      {"ab\ncd", 4, "Home", "ab\ncd", 3}, {"ab\ncd", 4, "Up", "ab\ncd", 1},
      {"ab\ncd", 3, "End", "ab\ncd", 5},  {"ab\ncd", 4, "Down", "ab\ncd", 4},
  };
  for (const Case& c : cases) {
    Window w;
    int text = w.text("?T", 3);
    w.at(text).text = c.text;
    open(w);
    UserAction a = key(w, "?T", c.key);
    a.number = c.cursor + 1;
    run(w, {a});
    EXPECT_EQ(w.at(text).text, c.want_text) << c.text << " " << c.key;
    EXPECT_EQ(w.at(text).cursor, c.want_cursor) << c.text << " " << c.key;
  }
}

TEST_F(EventLoop, TextTypedIntoAComboChoosesTheItemItNames) {
  Window w;
  int unit = w.drop_combo("?UNIT", "@s10", {"kg", "pcs"});
  open(w);
  std::vector<int> choices;
  // "pcs" matches item 2; "box" matches no item, so the choice is 0 and the typed text is kept.
  run(w, {action(w, "?UNIT", ActionKind::Type, "pcs"), action(w, "?UNIT", ActionKind::Type, "box")},
      [&](const Event& e) {
        if (e.code == EventCode::Accepted) choices.push_back(w.at(unit).choice);
      });
  EXPECT_EQ(choices, (std::vector<int>{2, 0}));
  EXPECT_EQ(w.at(unit).text, "box");
}

TEST_F(EventLoop, AlertedKeysComeAsAlertKeyEvents) {
  Window w;
  w.entry("?E", "@s10");
  // Only the alerted keys come as AlertKey; CtrlJ is not alerted and gives no event in the entry.
  w.alert(key::Enter);
  w.alert(key::CtrlH);
  open(w);
  Events seen = run(w, {key(w, "?E", "Enter"), key(w, "?E", "CtrlH"), key(w, "?E", "CtrlJ")});
  EXPECT_EQ(seen, (Events{"AlertKey ?E Enter", "AlertKey ?E CtrlH"}));
}

TEST_F(EventLoop, EscapeAsksToCloseAndCodePostsBehindWhatWaits) {
  Window w;
  int e = w.entry("?E", "@s10");
  open(w);
  w.post(EventCode::Accepted, e);
  ASSERT_TRUE(w.accept());
  EXPECT_EQ(w.event().code, EventCode::Accepted);
  deliver(key(w, "?E", "Esc"));
  // The Esc was delivered before this post, yet the posted NewSelection is taken first; Esc then
  // becomes CloseWindow carrying key Esc.
  w.post(EventCode::NewSelection, e);
  ASSERT_TRUE(w.accept());
  EXPECT_EQ(w.event().code, EventCode::NewSelection) << "posted events come before new input";
  ASSERT_TRUE(w.accept());
  EXPECT_EQ(w.event().code, EventCode::CloseWindow);
  EXPECT_EQ(w.event().key, key::Esc);
}

TEST_F(EventLoop, AcceptAllPassStopsAtTheControlItsCheckSelects) {
  Window w;
  w.entry("?A", "@s10");
  int b = w.entry("?B", "@s10");
  w.entry("?C", "@s10");
  w.entry("?HIDDEN", "@s10").hidden();
  w.button("?OK", "OK");
  open(w);
  // The pass sends Accepted to each entry in turn; selecting ?B in its handler stops the pass,
  // accepting_all() turns false, and the loop exits holding the Selected event.
  w.accept_all();
  Events seen;
  while (w.accept() && w.accepting_all()) {
    seen.push_back(describe(w, w.event()));
    if (w.event().code == EventCode::Accepted && w.event().control == b) w.select(b);
  }
  EXPECT_EQ(seen, (Events{"Accepted ?A", "Accepted ?B"}));
  EXPECT_EQ(describe(w, w.event()), "Selected ?B") << "no Completed after a stopped pass";

  // An uninterrupted pass goes through ?C and ends with Completed; the hidden entry and the button
  // get no Accepted.
  w.accept_all();
  seen.clear();
  while (w.accept()) {
    seen.push_back(describe(w, w.event()));
    if (w.event().code == EventCode::Completed) break;
  }
  EXPECT_EQ(seen, (Events{"Accepted ?A", "Accepted ?B", "Accepted ?C", "Completed"}))
      << "hidden controls and buttons are not accepted";
}

TEST_F(EventLoop, WaitingKeysAreDropped) {
  Window w;
  w.entry("?E", "@s10");
  w.button("?B", "B");
  open(w);
  deliver(key(w, "?E", "x"));
  deliver(action(w, "?B", ActionKind::Press));
  deliver(key(w, "?E", "y"));
  // flush_keys drops the waiting x and y but keeps the button press, so ?E stays empty.
  w.flush_keys();
  Events seen = run(w, {});
  EXPECT_EQ(seen, (Events{"Selected ?B", "Accepted ?B"}));
  EXPECT_EQ(w.at(w.id_of("?E")).text, "");
}

TEST_F(EventLoop, TimerTicksWhileTheLoopWaits) {
  Window w;
  open(w);
  // With nothing else waiting, accept() returns a Timer event; set_timer(0) stops the timer, so
  // the next event is the delivered close.
  w.set_timer(1);
  ASSERT_TRUE(w.accept());
  EXPECT_EQ(w.event().code, EventCode::Timer);
  w.set_timer(0);
  deliver(action(w, "", ActionKind::Close));
  ASSERT_TRUE(w.accept());
  EXPECT_EQ(w.event().code, EventCode::CloseWindow);
}

TEST_F(EventLoop, ClosedWindowEndsItsLoopAndRefusesActions) {
  Window w;
  open(w);
  WindowId id = w.id();
  // After close, accept() fails, a second open() fails, and an action addressed to the old id is
  // refused.
  w.close();
  EXPECT_FALSE(w.accept());
  EXPECT_FALSE(w.open()) << "a window opens once";
  deliver(UserAction{++seq_, id, 0, ActionKind::Close, {}, 0, 0});
  std::vector<std::string> refused = refusals_->take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "window " + std::to_string(id) + " is not open");
}

TEST_F(EventLoop, WindowUnderAnotherOfItsThreadTakesNoInput) {
  Window list("Units", "Units");
  list.button("?INSERT", "Insert");
  open(list);
  Window form("Update_Units", "Form Units");
  open(form);
  // The form opened later on the same thread covers the list, so the press on the list is refused
  // and the form's run sees only its own close.
  deliver(action(list, "?INSERT", ActionKind::Press));
  Events seen = run(form, {});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(refusals_->take(),
            (std::vector<std::string>{"window \"Units\" takes no input while \"Form Units\" is "
                                      "open over it"}));
  form.close();
  EXPECT_EQ(run(list, {action(list, "?INSERT", ActionKind::Press)}),
            (Events{"GainFocus", "Accepted ?INSERT"}))
      << "the window under the closed one hears that it takes input again";
}

TEST(Keys, NamesAndCodesAgree) {
  struct Case {
    const char* name;
    int code;
    const char* back;
  };
  // Names match without regard to case ("ctrlh"), letters map to their uppercase code, and
  // punctuation and other characters are offset by CharBase, so they never clash with codes such
  // as Down.
  for (const Case& c : {Case{"Enter", key::Enter, "Enter"}, Case{"ctrlh", key::CtrlH, "CtrlH"},
                        Case{"CtrlShiftA", key::Ctrl | key::Shift | 'A', "CtrlShiftA"},
                        Case{"PgDn", key::PgDn, "PgDn"}, Case{"a", 'A', "A"}, Case{"7", '7', "7"},
                        Case{"%", key::CharBase + '%', "%"}, Case{"é", key::CharBase + 0xE9, "é"},
                        Case{"C", 'C', "C"}}) {
    EXPECT_EQ(key_from_name(c.name), c.code) << c.name;
    EXPECT_EQ(key_name(c.code), c.back) << c.name;
  }
  // A modifier on its own, an unknown function key, and an empty name all give no code.
  EXPECT_FALSE(key_from_name("Ctrl").has_value());
  EXPECT_FALSE(key_from_name("F13").has_value());
  EXPECT_FALSE(key_from_name("").has_value());
  EXPECT_TRUE(is_character_key(key::Space));
  EXPECT_FALSE(is_character_key(key::Down)) << "40 is Down, not '('";
  EXPECT_EQ(key_text(key::CharBase + '('), "(");
}

}  // namespace
}  // namespace tarnuvo::ui
