// Qt keys as the runtime's key codes (see platform/ui/events.h).
#pragma once

#include <Qt>
#include <string>

namespace tarnuvo::present {

struct RuntimeKey {
  int code = 0;      // 0: a key the runtime has no code for
  std::string text;  // the character typed, for a character key
};

// The runtime's code for a Qt key with its modifiers and the text it typed. A named key (Enter,
// Up, PgDn, ...) or a letter or digit with Ctrl or Alt gets its code with the modifier bits;
// any other key that types text is that character.
RuntimeKey runtime_key(int qt_key, Qt::KeyboardModifiers modifiers, const std::string& text);

}  // namespace tarnuvo::present
