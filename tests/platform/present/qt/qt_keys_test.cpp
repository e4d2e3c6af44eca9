// Qt keys as the runtime's key codes.
#include "platform/present/qt/qt_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/events.h"

namespace tarnuvo::present {
namespace {

struct KeyCase {
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  const char* text;  // what Qt says the key typed
  const char* name;  // the runtime's name of the code (ui::key_name); "" for no code
  const char* sent;  // the text sent with it
};

class QtKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(QtKeys, MapToTheRuntimesCodes) {
  const KeyCase& c = GetParam();
  RuntimeKey k = runtime_key(c.qt_key, c.modifiers, c.text);
  EXPECT_EQ(k.code == 0 ? std::string() : ui::key_name(k.code), c.name);
  EXPECT_EQ(k.text, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeys,
    ::testing::Values(
        KeyCase{Qt::Key_Down, Qt::NoModifier, "", "Down", ""},
        KeyCase{Qt::Key_PageUp, Qt::NoModifier, "", "PgUp", ""},
        KeyCase{Qt::Key_Home, Qt::ControlModifier, "", "CtrlHome", ""},
        KeyCase{Qt::Key_Return, Qt::NoModifier, "\r", "Enter", ""},
        KeyCase{Qt::Key_Enter, Qt::KeypadModifier, "\r", "Enter", ""},
        KeyCase{Qt::Key_Backtab, Qt::ShiftModifier, "", "ShiftTab", ""},
        // A letter is its upper-case code whatever case was typed, and types that letter.
        KeyCase{Qt::Key_P, Qt::NoModifier, "p", "P", "P"},
        KeyCase{Qt::Key_P, Qt::ShiftModifier, "P", "P", "P"},
        KeyCase{Qt::Key_H, Qt::ControlModifier, "\x08", "CtrlH", ""},
        KeyCase{Qt::Key_Space, Qt::NoModifier, " ", "Space", " "},
        KeyCase{Qt::Key_Percent, Qt::ShiftModifier, "%", "%", "%"},
        KeyCase{Qt::Key_Eacute, Qt::NoModifier, "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
        // Keys the runtime has no code for go unsent.
        KeyCase{Qt::Key_Shift, Qt::ShiftModifier, "", "", ""},
        KeyCase{Qt::Key_F13, Qt::NoModifier, "", "", ""}),
    // Named by the case's number: the same name in every run, whatever the cases hold.
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      return "case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace tarnuvo::present
