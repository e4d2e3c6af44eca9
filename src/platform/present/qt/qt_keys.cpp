/*
 * Turns a Qt key, its modifiers and its typed text into the runtime's key code. Keys in the table
 * come first, then letters and digits held with Ctrl or Alt, then Space with no modifier, then any
 * printable text as a character key; anything else gives code 0.
 */
#include "platform/present/qt/qt_keys.h"

#include "platform/ui/events.h"

namespace tarnuvo::present {
namespace {

struct Named {
  int qt;
  int code;
};

constexpr Named kNamed[] = {
    {Qt::Key_Tab, ui::key::Tab},       {Qt::Key_Backtab, ui::key::Tab | ui::key::Shift},
    {Qt::Key_Return, ui::key::Enter},  {Qt::Key_Enter, ui::key::Enter},
    {Qt::Key_Escape, ui::key::Esc},    {Qt::Key_PageUp, ui::key::PgUp},
    {Qt::Key_PageDown, ui::key::PgDn}, {Qt::Key_End, ui::key::End},
    {Qt::Key_Home, ui::key::Home},     {Qt::Key_Left, ui::key::Left},
    {Qt::Key_Up, ui::key::Up},         {Qt::Key_Right, ui::key::Right},
    {Qt::Key_Down, ui::key::Down},     {Qt::Key_Delete, ui::key::Delete},
};

int modifier_bits(Qt::KeyboardModifiers m) {
  int bits = 0;
  if (m & Qt::ControlModifier) bits |= ui::key::Ctrl;
  if (m & Qt::ShiftModifier) bits |= ui::key::Shift;
  if (m & Qt::AltModifier) bits |= ui::key::Alt;
  return bits;
}

}  // namespace

RuntimeKey runtime_key(int qt_key, Qt::KeyboardModifiers modifiers, const std::string& text) {
  for (const Named& n : kNamed) {
    if (n.qt == qt_key) {
      // Backtab already says Shift.
      int bits = qt_key == Qt::Key_Backtab ? 0 : modifier_bits(modifiers);
      return {n.code | bits, {}};
    }
  }
  bool letter = qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z;
  bool digit = qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9;
  // Qt's codes for A to Z and 0 to 9 are their ASCII values, so Ctrl+S becomes 'S' with the Ctrl
  // bit set, whatever case was typed.
  if ((letter || digit) && (modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
    return {qt_key | modifier_bits(modifiers), {}};
  }
  if (qt_key == Qt::Key_Space && modifiers == Qt::NoModifier) return {ui::key::Space, " "};
  // Control characters and DEL give no character, so a key that types only these ends with code 0.
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
    int code = ui::key_of_character(text);
    return {code, ui::is_character_key(code) ? ui::key_text(code) : text};
  }
  return {};
}

}  // namespace tarnuvo::present
