// Events of a window's event loop and the key codes they carry.
//
// A window's loop takes one Event at a time (Window::accept). Field events name the control they
// concern; window events (open, close request, timer, ...) have control 0. User actions that a
// presenter sends are turned into these events on the window's own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnuvo::ui {

enum class EventCode : uint8_t {
  None = 0,
  // Field events.
  Accepted,      // a value was entered, a button pressed, a row double-clicked (key MouseLeft2)
  Rejected,      // the typed text could not be read with the control's picture (flagged)
  Selected,      // the focus came to the control
  NewSelection,  // another list row, item, tab or radio; key MouseRight for a right click
  ScrollUp,
  ScrollDown,
  PageUp,
  PageDown,
  ScrollTop,
  ScrollBottom,
  Locate,         // a character typed in a list: key and text hold it (upper case)
  HeaderPressed,  // a list column header was clicked: number is the column (1-based)
  TabChanging,    // the sheet's front tab is about to change
  AlertKey,       // a key the window registered: key; control = the control with the focus
  MouseWheel,     // the wheel turned: number = notches (up > 0, down < 0); control = the control
                  // under the pointer, 0 when it is over none
  // Window events.
  OpenWindow,
  CloseWindow,  // a close request (title-bar button, Esc, code)
  CloseDown,    // the program is ending
  Timer,
  Completed,  // the accept-all pass went through every control
  // Field event: the user made list column `number` `key` dialog units wide.
  ColumnResized,
  // Window events: the window takes input again (a window opened over it closed); the user
  // maximised, restored or minimised it.
  GainFocus,
  Sized,
  // Field event: the user clicked the expand box of tree row `number` (1-based on the page).
  Toggled,
  // Canvas events, at x,y (hundredths of a millimetre); key holds Shift and Ctrl. A double click
  // is Accepted with key MouseLeft2 and x,y.
  Clicked,
  Dragged,  // pressed at x,y, released at x2,y2
  Dropped,  // row `number` of list control `key` (text: its first cell) dropped at x,y
};

const char* event_name(EventCode code);

struct Event {
  EventCode code = EventCode::None;
  int control = 0;
  int key = 0;
  int number = 0;
  std::string text = {};
  int x = 0, y = 0, x2 = 0, y2 = 0;  // canvas points
};

// Key codes, as the system's windows test them: named keys and letters and digits have their
// keyboard codes (a letter's is its upper-case code point, whatever case was typed); any other
// typed character is CharBase + its code point. Ctrl, Shift and Alt add a bit.
namespace key {
inline constexpr int MouseLeft = 1;
inline constexpr int MouseLeft2 = 5;  // a double click
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int Esc = 27;
inline constexpr int Space = 32;
inline constexpr int PgUp = 33;
inline constexpr int PgDn = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Delete = 46;
inline constexpr int F10 = 121;
inline constexpr int MouseRight = 130;
inline constexpr int Shift = 0x100;
inline constexpr int Ctrl = 0x200;
inline constexpr int Alt = 0x400;
inline constexpr int CtrlH = Ctrl | 'H';  // 584
inline constexpr int CharBase = 0x10000;
}  // namespace key

// A key by name: "Enter", "Tab", "Esc", "CtrlH" (Ctrl, Shift, Alt before a letter, digit or
// named key, in this order: "CtrlShiftF1" is not a name, "CtrlShiftA" is), "Up", "Down", "Left",
// "Right", "PgUp", "PgDn", "Home", "End", "Delete", "Space", or one UTF-8 character. Names ignore
// letter case; nullopt for anything else.
std::optional<int> key_from_name(std::string_view name);
// "Enter", "CtrlH", "A", "%" ...; "#<code>" when it has no name.
std::string key_name(int code);
// A key that types a character (a letter, digit, space or any other character, no modifier).
bool is_character_key(int code);
// The text a character key types (letters in upper case); empty for other keys.
std::string key_text(int code);
// The key code of the first character of `utf8` (empty: 0).
int key_of_character(std::string_view utf8);

}  // namespace tarnuvo::ui
