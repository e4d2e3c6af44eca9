// The focus highlight: on the model directly for the rules, and through a headless user for the
// focus moving round a real window.
#include "ui_common/focus_highlight.h"

#include "ui_common_fixture.h"

namespace tarnuvo::ui_common {
namespace {

using testing::kWait;
using testing::WindowTest;
using ui::ControlType;
using ui::kDefaultColor;

constexpr int32_t kYellow = 0xC4FFFF;
constexpr int32_t kGreen = 0x00FF00;

// Each case builds a fresh window and highlighter, declaring the one control before Init as every
// test here does, so one type's highlight cannot carry over into the next case.
TEST(FocusHighlightRules, OnlyInputControlsAreColoured) {
  struct Case {
    ControlType type;
    bool coloured;
  };
  const Case cases[] = {
      {ControlType::Entry, true},     {ControlType::Text, true},
      {ControlType::Spin, true},      {ControlType::Check, true},
      {ControlType::DropCombo, true}, {ControlType::List, false},
      {ControlType::DropList, false}, {ControlType::Button, false},
      {ControlType::Prompt, false},   {ControlType::Group, false},
      {ControlType::Sheet, false},    {ControlType::Tab, false},
      {ControlType::Option, false},   {ControlType::Radio, false},
      {ControlType::String, false},   {ControlType::Image, false},
      {ControlType::Region, false},   {ControlType::Menu, false},
      {ControlType::MenuItem, false}, {ControlType::Toolbar, false},
      {ControlType::ToolItem, false}, {ControlType::Progress, false},
  };
  for (const Case& c : cases) {
    ui::Window w;
    int id = w.add(c.type, "?C");
    FocusHighlightClass h;
    h.Init(w);
    h.Highlight(id);
    const char* name = ui::control_type_name(c.type);
    // Only the coloured types take kYellow, the colour the default settings give; every other type
    // keeps kDefaultColor.
    EXPECT_EQ(w.at(id).background, c.coloured ? kYellow : kDefaultColor) << name;
    // Default settings never make the highlighted control bold; only
    // ResetGivesBackTheControlsOwnLook switches bold on.
    EXPECT_FALSE(w.at(id).bold) << name << ": the system's windows use no bold";
    // Lists and drop-down lists take the focus: they are the highlighted control, uncoloured.
    bool tracked = c.coloured || c.type == ControlType::List || c.type == ControlType::DropList;
    // SCFIELD holds the highlighted control's id, or 0 when the type is passed over entirely.
    EXPECT_EQ(h.SCFIELD, tracked ? id : 0) << name;
  }
}

// Each case pairs an event with the background the entry should have after it: GainFocus and Sized
// re-highlight, while Timer and NewSelection leave it as it was.
TEST(FocusHighlightRules, TheWindowBackInFrontOrSizedHighlightsTheSameControlAgain) {
  // The control's colour was put back by other means; which events bring the highlight back.
  struct Case {
    ui::EventCode code;
    int32_t after;
  };
  const Case cases[] = {
      {ui::EventCode::GainFocus, kYellow},
      {ui::EventCode::Sized, kYellow},
      {ui::EventCode::Timer, kDefaultColor},
      {ui::EventCode::NewSelection, kDefaultColor},
  };
  for (const Case& c : cases) {
    ui::Window w;
    int name = w.entry("?NAME", "@s20");
    FocusHighlightClass h;
    h.Init(w);
    ui::Event selected;
    selected.code = ui::EventCode::Selected;
    selected.control = name;
    // A Selected event on the entry is what highlights it, as the ASSERT confirms before the case
    // goes on.
    h.TakeEvent(selected);
    ASSERT_EQ(w.at(name).background, kYellow);
    // Putting the colour back by hand leaves SCFIELD unchanged, so only a re-highlight triggered
    // by the event can bring kYellow back.
    w.at(name).background = kDefaultColor;
    ui::Event e;
    e.code = c.code;
    h.TakeEvent(e);
    EXPECT_EQ(w.at(name).background, c.after) << ui::event_name(c.code);
    // The tracked control stays the entry in every case, including the events that do not recolour
    // it.
    EXPECT_EQ(h.SCFIELD, name);
  }
}

// The entry's own kGreen and the default non-bold are the look Reset must restore. bold is
// switched on so that the restore of bold can be seen too.
TEST(FocusHighlightRules, ResetGivesBackTheControlsOwnLook) {
  ui::Window w;
  int name = w.entry("?NAME", "@s20").color(kDefaultColor, kGreen);
  int age = w.entry("?AGE", "@n3");
  FocusHighlightClass h;
  FocusHighlightSettings bold;
  bold.bold = 1;
  h.Init(w, bold);
  h.Highlight(name);
  EXPECT_EQ(w.at(name).background, kYellow);
  EXPECT_TRUE(w.at(name).bold);
  h.Reset();
  h.Highlight(age);
  // After Reset, name returns to its own kGreen rather than kDefaultColor.
  EXPECT_EQ(w.at(name).background, kGreen);
  EXPECT_FALSE(w.at(name).bold);
  EXPECT_EQ(w.at(age).background, kYellow);
  EXPECT_TRUE(w.at(age).bold);
}

// color_required replaces kYellow only for a required entry; a plain entry still takes kYellow.
TEST(FocusHighlightRules, RequiredEntryTakesTheRequiredColour) {
  ui::Window w;
  int plain = w.entry("?PLAIN", "@s20");
  int required = w.entry("?REQUIRED", "@s20").required();
  FocusHighlightClass h;
  FocusHighlightSettings s;
  s.color_required = 0x0000FF;
  h.Init(w, s);
  h.Highlight(required);
  EXPECT_EQ(w.at(required).background, 0x0000FF);
  h.Reset();
  h.Highlight(plain);
  EXPECT_EQ(w.at(plain).background, kYellow);
  // The required entry had no colour of its own, so Reset leaves it at kDefaultColor.
  EXPECT_EQ(w.at(required).background, kDefaultColor);
}

TEST(FocusHighlightRules, HiddenOrExcludedControlIsNotHighlighted) {
  ui::Window w;
  int shown = w.entry("?SHOWN", "@s20");
  int hidden = w.entry("?HIDDEN", "@s20").hidden();
  int in_hidden_group = 0;
  // The entry is declared inside the group's lambda, so it belongs to the hidden group; its id
  // comes out through the reference capture.
  w.group("?GROUP", "", [&] { in_hidden_group = w.entry("?INNER", "@s20"); }).hidden();
  int excluded = w.entry("?EXCLUDED", "@s20");
  FocusHighlightClass h;
  h.Init(w);
  h.ExcludeControl(excluded);
  h.Highlight(shown);
  // A hidden entry, an entry inside a hidden group, an excluded entry and id 0 must each leave
  // SCFIELD at 0. Reset runs first on every pass, so shown loses its highlight even though none of
  // these take it.
  for (int id : {hidden, in_hidden_group, excluded, 0}) {
    h.Reset();
    h.Highlight(id);
    EXPECT_EQ(h.SCFIELD, 0) << id;
    EXPECT_EQ(w.at(shown).background, kDefaultColor) << "the previous control is reset first";
    // Only real control ids are looked up; id 0 is checked through SCFIELD alone.
    if (id != 0) {
      EXPECT_EQ(w.at(id).background, kDefaultColor) << w.at(id).equate;
    }
  }
}

// With change_color off, the control is still tracked in SCFIELD, but neither Highlight nor Reset
// touches its background.
TEST(FocusHighlightRules, ColourChangeSwitchedOffLeavesControlsAlone) {
  ui::Window w;
  int name = w.entry("?NAME", "@s20").color(kDefaultColor, kGreen);
  FocusHighlightClass h;
  FocusHighlightSettings off;
  off.change_color = 0;
  h.Init(w, off);
  h.Highlight(name);
  EXPECT_EQ(h.SCFIELD, name);
  EXPECT_EQ(w.at(name).background, kGreen);
  h.Reset();
  EXPECT_EQ(w.at(name).background, kGreen);
}

// --- Through the window manager's extension, with a headless user ------------------------------

class FocusHighlightWindowTest : public WindowTest {};

TEST_F(FocusHighlightWindowTest, FocusMovingColoursTheNewControlAndRestoresTheOld) {
  ui::WindowId w = open([](ui::Window& win) {
    win.entry("?NAME", "@s20").color(kDefaultColor, kGreen);
    win.entry("?CODE", "@s5").required();
    win.button("?GO", "Go");
    win.list("?LIST", {{"Unit", 10, ui::Align::Left, "@s10"}});
    win.check("?AGREE", "Agree");
  });
  // The highlight of the first control arrives from the window's own thread, so the test waits for
  // it instead of reading the state once.
  EXPECT_DONE(user_->wait_control(
      w, "?NAME", [](const ui::ControlState& c) { return c.background == kYellow; },
      "the first control highlighted when the window opens", kWait));

  EXPECT_DONE(user_->focus(w, "?CODE", kWait));
  EXPECT_EQ(control(w, "?NAME").background, kGreen) << "its own colour back";
  EXPECT_EQ(control(w, "?CODE").background, kYellow) << "a required entry is coloured too";

  // Tab moves the focus from ?CODE to the next declared control, ?GO. The ASSERT stops the test
  // there, because every later check assumes that focus.
  EXPECT_DONE(user_->key(w, "?CODE", "Tab", kWait));
  ASSERT_EQ(focus(w), "?GO");
  EXPECT_EQ(control(w, "?CODE").background, kDefaultColor);
  EXPECT_EQ(control(w, "?GO").background, kDefaultColor) << "buttons are never coloured";

  // The list takes the focus but stays uncoloured, matching the rules test.
  EXPECT_DONE(user_->focus(w, "?LIST", kWait));
  EXPECT_EQ(control(w, "?LIST").background, kDefaultColor) << "a list keeps its colour";

  // Checking the box through the user brings the focus to it, so the box is highlighted.
  EXPECT_DONE(user_->check(w, "?AGREE", true, kWait));
  EXPECT_EQ(control(w, "?AGREE").background, kYellow);
  EXPECT_DONE(user_->focus(w, "?NAME", kWait));
  EXPECT_EQ(control(w, "?AGREE").background, kDefaultColor);
  // ?NAME takes the highlight again over its own kGreen, and ?AGREE goes back to kDefaultColor.
  EXPECT_EQ(control(w, "?NAME").background, kYellow);
  close(w);
}

}  // namespace
}  // namespace tarnuvo::ui_common
