/*
 * Converts between key codes, key names and characters for the event layer. A code is either a
 * letter, digit or named key combined with Ctrl, Shift and Alt bits, or key::CharBase plus the
 * Unicode code point of any other character. key_from_name parses names such as "CtrlShiftF10",
 * key_name builds them back, and key_text gives the text a character key types. Two helpers decode
 * and encode single UTF-8 characters.
 */
#include "platform/ui/events.h"

#include <array>
#include <utility>

#include "platform/core/casefold.h"

namespace tarnuvo::ui {
namespace {

constexpr std::array<std::pair<const char*, int>, 17> kNamedKeys{{
    {"Tab", key::Tab},
    {"Enter", key::Enter},
    {"Esc", key::Esc},
    {"Space", key::Space},
    {"PgUp", key::PgUp},
    {"PgDn", key::PgDn},
    {"End", key::End},
    {"Home", key::Home},
    {"Left", key::Left},
    {"Up", key::Up},
    {"Right", key::Right},
    {"Down", key::Down},
    {"Delete", key::Delete},
    {"F10", key::F10},
    {"MouseLeft", key::MouseLeft},
    {"MouseLeft2", key::MouseLeft2},
    {"MouseRight", key::MouseRight},
}};

bool starts_ascii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && same_ascii(s.substr(0, prefix.size()), prefix);
}

// Decodes the UTF-8 character at the start of `s`; its length in `len` (0 when invalid).
char32_t decode_one(std::string_view s, size_t& len) {
  len = 0;
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  // The lead byte sets the length: 0xxxxxxx gives one byte, 110xxxxx two, 1110xxxx three and
  // 11110xxx four; any other lead byte, or a string too short, is invalid.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Each continuation byte must match 10xxxxxx, and it adds six bits to the code point.
    if ((c >> 6) != 2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  len = n;
  return cp;
}

// Writes the code point as one to four UTF-8 bytes according to its range: U+00E9 gives 0xC3 0xA9.
std::string encode_one(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Only upper-case letters count, because key_of_character folds a-z to A-Z first.
bool letter_or_digit(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
}

}  // namespace

const char* event_name(EventCode code) {
  switch (code) {
    case EventCode::None:
      return "None";
    case EventCode::Accepted:
      return "Accepted";
    case EventCode::Rejected:
      return "Rejected";
    case EventCode::Selected:
      return "Selected";
    case EventCode::NewSelection:
      return "NewSelection";
    case EventCode::ScrollUp:
      return "ScrollUp";
    case EventCode::ScrollDown:
      return "ScrollDown";
    case EventCode::PageUp:
      return "PageUp";
    case EventCode::PageDown:
      return "PageDown";
    case EventCode::ScrollTop:
      return "ScrollTop";
    case EventCode::ScrollBottom:
      return "ScrollBottom";
    case EventCode::Locate:
      return "Locate";
    case EventCode::HeaderPressed:
      return "HeaderPressed";
    case EventCode::TabChanging:
      return "TabChanging";
    case EventCode::AlertKey:
      return "AlertKey";
    case EventCode::MouseWheel:
      return "MouseWheel";
    case EventCode::OpenWindow:
      return "OpenWindow";
    case EventCode::CloseWindow:
      return "CloseWindow";
    case EventCode::CloseDown:
      return "CloseDown";
    case EventCode::Timer:
      return "Timer";
    case EventCode::Completed:
      return "Completed";
    case EventCode::ColumnResized:
      return "ColumnResized";
    case EventCode::GainFocus:
      return "GainFocus";
    case EventCode::Sized:
      return "Sized";
    case EventCode::Toggled:
      return "Toggled";
    case EventCode::Clicked:
      return "Clicked";
    case EventCode::Dragged:
      return "Dragged";
    case EventCode::Dropped:
      return "Dropped";
  }
  return "?";
}

int key_of_character(std::string_view utf8) {
  size_t len = 0;
  char32_t cp = decode_one(utf8, len);
  if (len == 0) return 0;
  // ASCII lower case folds to upper, so "a" and "A" give the same code; any other character keeps
  // its case as CharBase plus its code point.
  if (cp >= 'a' && cp <= 'z') return static_cast<int>(cp - 'a' + 'A');
  if (cp == ' ') return key::Space;
  if (letter_or_digit(static_cast<int>(cp))) return static_cast<int>(cp);
  return key::CharBase + static_cast<int>(cp);
}

std::optional<int> key_from_name(std::string_view name) {
  int mods = 0;
  // A single character is itself, even "C" or "A".
  size_t len = 0;
  decode_one(name, len);
  // A single character returns before any modifiers are parsed, so "A" is never read as the start
  // of "Alt".
  if (len != 0 && len == name.size()) return key_of_character(name);
  for (;;) {
    // Each prefix needs something after it: "Ctrl" alone fails, while "CtrlAltDelete" gives
    // Ctrl|Alt with Delete. Prefixes may come in any order and may repeat.
    if (starts_ascii(name, "Ctrl") && name.size() > 4) {
      mods |= key::Ctrl;
      name.remove_prefix(4);
    } else if (starts_ascii(name, "Shift") && name.size() > 5) {
      mods |= key::Shift;
      name.remove_prefix(5);
    } else if (starts_ascii(name, "Alt") && name.size() > 3) {
      mods |= key::Alt;
      name.remove_prefix(3);
    } else {
      break;
    }
  }
  for (const auto& [n, code] : kNamedKeys) {
    // Names match without regard to ASCII case, so "ctrlenter" is accepted as well.
    if (same_ascii(name, n)) return code | mods;
  }
  // A modified single character must be a letter or digit: "Ctrla" is accepted, while "Ctrl+" and
  // "Ctrlé" are not.
  if (mods != 0 && name.size() == 1) {
    int code = key_of_character(name);
    if (letter_or_digit(code)) return code | mods;
  }
  return std::nullopt;
}

std::string key_name(int code) {
  std::string prefix;
  // Modifier bits are read only below CharBase; a character code is taken whole.
  if (code < key::CharBase) {
    if (code & key::Ctrl) prefix += "Ctrl";
    if (code & key::Shift) prefix += "Shift";
    if (code & key::Alt) prefix += "Alt";
  }
  // Below CharBase the low byte is taken as the key without its modifiers.
  int base = code < key::CharBase ? code & 0xFF : code;
  for (const auto& [n, c] : kNamedKeys) {
    if (c == base) return prefix + n;
  }
  if (letter_or_digit(base)) return prefix + static_cast<char>(base);
  // Codes that fit none of the cases above become "#" followed by the whole decimal code,
  // modifiers included.
  if (base >= key::CharBase && prefix.empty())
    return encode_one(static_cast<char32_t>(base - key::CharBase));
  return "#" + std::to_string(code);
}

bool is_character_key(int code) {
  // Space counts as a character key, and so does every code from CharBase up.
  return letter_or_digit(code) || code == key::Space || code >= key::CharBase;
}

std::string key_text(int code) {
  if (letter_or_digit(code)) return std::string(1, static_cast<char>(code));
  if (code == key::Space) return " ";
  if (code >= key::CharBase) return encode_one(static_cast<char32_t>(code - key::CharBase));
  // Named keys and other codes below CharBase that are not letters or digits type no text.
  return {};
}

}  // namespace tarnuvo::ui
