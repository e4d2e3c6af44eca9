// The mouse wheel, with a headless user turning it over small windows.
#include "ui_common/mouse_wheel.h"

#include "ui_common_fixture.h"

namespace tarnuvo::ui_common {
namespace {

using Lines = std::vector<std::string>;
using testing::kWait;

// An entry, a button, a list of five rows (the first selected), a three-line text, an image, a
// drop-down list. Up and Down are alert keys, so that keys pressed in the text show in the log.
void declare_targets(ui::Window& w) {
  w.entry("?NAME", "@s20");
  w.button("?GO", "Go");
  int list = w.list("?LIST", {{"Unit", 10, ui::Align::Left, "@s10"}});
  // Five empty rows. choice 1 selects the first row: choices count from 1, as the wheel tests move
  // 1 to 2 with one notch down.
  w.at(list).rows.resize(5);
  w.at(list).choice = 1;
  w.text("?NOTES", 3);
  w.image("?PIC", "logo.png");
  w.drop_list("?KIND", {"A", "B", "C"});
  w.alert(ui::key::Up);
  w.alert(ui::key::Down);
}

class MouseWheelTest : public testing::WindowTest {
 protected:
  int choice(ui::WindowId w, std::string_view equate) { return control(w, equate).choice; }
};

// A negative turn moves down. From choice 1, -1 gives 2; -3 gives 5 with one NewSelection per row;
// then +2 brings it back to 3.
TEST_F(MouseWheelTest, EachNotchOverAListMovesTheSelectionOneRow) {
  ui::WindowId w = open(declare_targets);
  EXPECT_DONE(user_->wheel(w, "?LIST", -1, kWait));
  EXPECT_EQ(choice(w, "?LIST"), 2);
  EXPECT_EQ(log_.take(), Lines{"NewSelection ?LIST 2"});

  EXPECT_DONE(user_->wheel(w, "?LIST", -3, kWait));
  EXPECT_EQ(choice(w, "?LIST"), 5);
  EXPECT_EQ(log_.take().size(), 3u) << "one new selection per row";

  EXPECT_DONE(user_->wheel(w, "?LIST", 2, kWait));
  EXPECT_EQ(choice(w, "?LIST"), 3);
  // The focus stays on ?NAME, the first control, which took it when the window opened.
  EXPECT_EQ(focus(w), "?NAME") << "the wheel moves the selection, not the focus";
  close(w);
}

TEST_F(MouseWheelTest, ListScrollsByEventsPastItsPage) {
  ui::WindowId w = open(declare_targets);
  log_.take();
  // At row 1, a turn up cannot move the selection, so the page scrolls instead.
  EXPECT_DONE(user_->wheel(w, "?LIST", 1, kWait));
  EXPECT_EQ(choice(w, "?LIST"), 1);
  EXPECT_EQ(log_.take(), Lines{"ScrollUp ?LIST"}) << "above the first row the page scrolls";

  // From row 1, -6 spends four notches reaching row 5 and two scrolling. Each log line reads the
  // choice when the manager handles the event, which is why all four show 5.
  EXPECT_DONE(user_->wheel(w, "?LIST", -6, kWait));
  EXPECT_EQ(choice(w, "?LIST"), 5);
  // The rows move as the wheel turns; the events follow, one per notch.
  EXPECT_EQ(log_.take(),
            (Lines{"NewSelection ?LIST 5", "NewSelection ?LIST 5", "NewSelection ?LIST 5",
                   "NewSelection ?LIST 5", "ScrollDown ?LIST", "ScrollDown ?LIST"}))
      << "four rows to the end of the page, then the page scrolls twice";
  close(w);
}

// Each notch over the text becomes an Up or Down key press: +2 gives two Ups, -1 one Down. They
// reach the log only because declare_targets made them alert keys.
TEST_F(MouseWheelTest, TextIsPressedUpAndDown) {
  ui::WindowId w = open(declare_targets);
  log_.take();
  EXPECT_DONE(user_->wheel(w, "?NOTES", 2, kWait));
  EXPECT_EQ(focus(w), "?NOTES") << "the text takes the focus, so the keys move its cursor";
  EXPECT_DONE(user_->wheel(w, "?NOTES", -1, kWait));
  EXPECT_EQ(log_.take(),
            (Lines{"AlertKey ?NOTES Up", "AlertKey ?NOTES Up", "AlertKey ?NOTES Down"}));
  close(w);
}

TEST_F(MouseWheelTest, ImageAndDropListScroll) {
  ui::WindowId w = open(declare_targets);
  log_.take();
  EXPECT_DONE(user_->wheel(w, "?PIC", -1, kWait));
  EXPECT_EQ(log_.take(), Lines{"ScrollDown ?PIC"});

  EXPECT_DONE(user_->wheel(w, "?KIND", -2, kWait));
  EXPECT_EQ(control(w, "?KIND").text, "B");
  EXPECT_DONE(user_->wheel(w, "?KIND", -5, kWait));
  // Five more notches down would pass the last item, but the drop-down list stays on "C".
  EXPECT_EQ(control(w, "?KIND").text, "C") << "a drop-down list stops at its last item";
  close(w);
}

TEST_F(MouseWheelTest, PointerOverNoTargetActsOnTheFocusedTarget) {
  ui::WindowId w = open(declare_targets);
  EXPECT_DONE(user_->focus(w, "?NOTES", kWait));
  log_.take();
  // Over ?GO, which is not a target, and over no control at all, the notch goes to the focused
  // ?NOTES.
  for (std::string_view pointer : {"?GO", ""}) {
    EXPECT_DONE(user_->wheel(w, pointer, -1, kWait));
    EXPECT_EQ(log_.take(), Lines{"AlertKey ?NOTES Down"}) << "pointer over '" << pointer << "'";
  }
  EXPECT_EQ(choice(w, "?LIST"), 1) << "the list is not under the pointer";
  close(w);
}

TEST_F(MouseWheelTest, FocusOnNoTargetActsOnTheFirstVisibleTarget) {
  ui::WindowId w = open([](ui::Window& win) {
    declare_targets(win);
    win.find("?LIST")->hidden = true;
  });
  ASSERT_EQ(focus(w), "?NAME");
  log_.take();
  // ?NAME has the focus but is not a target, and the hidden list is skipped, so the first visible
  // target in control order, ?NOTES, takes the turn.
  EXPECT_DONE(user_->wheel(w, "?GO", 1, kWait));
  EXPECT_EQ(log_.take(), Lines{"AlertKey ?NOTES Up"}) << "a hidden list is passed over";
  close(w);
}

TEST_F(MouseWheelTest, WindowWithoutTargetsIgnoresTheWheel) {
  ui::WindowId w = open([](ui::Window& win) {
    win.entry("?NAME", "@s20");
    win.button("?GO", "Go");
    win.check("?AGREE", "Agree");
  });
  log_.take();
  EXPECT_DONE(user_->wheel(w, "?GO", -2, kWait));
  EXPECT_DONE(user_->wheel(w, "", 3, kWait));
  // Only the turn over ?GO reaches the manager, as MouseWheel. The turn over no control logs
  // nothing, and the focus does not move.
  EXPECT_EQ(log_.take(), Lines{"MouseWheel ?GO"}) << "nothing took it; the window ignores it";
  EXPECT_EQ(focus(w), "?NAME");
  close(w);
}

TEST(MouseWheelTargets, TargetsAreListsTextsImagesAndDropDownsInControlOrder) {
  ui::Window w;
  w.entry("?NAME", "@s20");
  int text = w.text("?NOTES", 3);
  int list = w.list("?LIST", {});
  w.button("?GO", "Go");
  int image = w.image("?PIC");
  int drop = w.drop_list("?KIND");
  int combo = w.drop_combo("?CITY", "@s20");
  int spin = w.spin("?QTY", "@n3", 0, 9);
  vsMouseWheelClass wheel;
  wheel.Init(w);
  // Init collects the text, list, image, drop-down list and drop combo in declaration order. The
  // entry, button and spin are left out until forced.
  EXPECT_EQ(wheel.TARGETQ, (std::vector<int>{text, list, image, drop, combo}));
  EXPECT_EQ(wheel.ISWINDOW, 1);
  // Forcing the spin appends it; forcing the list, already present, adds nothing.
  wheel.AddControl(spin, true);
  wheel.AddControl(list, true);
  EXPECT_EQ(wheel.TARGETQ, (std::vector<int>{text, list, image, drop, combo, spin}))
      << "a forced control joins in order, once";
  wheel.Kill();
  EXPECT_TRUE(wheel.TARGETQ.empty());
  EXPECT_EQ(wheel.ISWINDOW, 0);
  // Once Kill has emptied the targets, a wheel event over the list is answered Benign.
  EXPECT_EQ(wheel.TakeEvent(ui::Event{ui::EventCode::MouseWheel, list, 0, -1, {}}),
            data::Level::Benign)
      << "after Kill the wheel is left to the window";
}

TEST(MouseWheelTargets, ListMarkedToScrollByEventsKeepsItsSelection) {
  ui::Window w;
  int list = w.list("?LIST", {});
  w.at(list).rows.resize(5);
  w.at(list).choice = 3;
  vsMouseWheelClass wheel;
  wheel.Init(w);
  wheel.SetScrollByEvents(list);
  // A list set to scroll by events answers Notify and keeps choice 3; moving it is left to the
  // list's own scrolling.
  EXPECT_EQ(wheel.TakeEvent(ui::Event{ui::EventCode::MouseWheel, list, 0, -2, {}}),
            data::Level::Notify);
  EXPECT_EQ(w.at(list).choice, 3) << "its own scrolling moves it";
}

}  // namespace
}  // namespace tarnuvo::ui_common
