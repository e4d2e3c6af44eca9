// Pattern and key-in pictures: parsing them, showing a value in the pattern, reading typed
// text back.
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/picture_codec.h"

namespace tarnuvo {

using namespace picture_internal;

namespace {

// Lowers ASCII letters only; other bytes pass unchanged.
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The UTF-8 characters of a text, each as its byte sequence (a stray byte stands alone).
std::vector<std::string_view> characters(std::string_view t) {
  // Each lead byte is grouped with the continuation bytes (10xxxxxx) that follow it. Example: "é1"
  // becomes two entries, "é" and "1".
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < t.size()) {
    size_t n = 1;
    while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(t.substr(i, n));
    i += n;
  }
  return out;
}

// Slots of a pattern ('P') or key-in ('K') picture.
bool is_slot(char picture_kind, char c) {
  // '#' and '<' are digit slots in both kinds. '@', '^', '_' and '?' are slots only in key-in
  // pictures.
  if (c == '#' || c == '<') return true;
  return picture_kind == 'K' && (c == '@' || c == '^' || c == '_' || c == '?');
}

// Digit slots accept only ASCII digits. Letter slots accept any multi-byte character. '?' accepts
// anything.
bool slot_accepts(char slot, std::string_view ch) {
  bool ascii = ch.size() == 1;
  switch (slot) {
    case '#':
    case '<':
      return ascii && is_digit(ch[0]);
    case '@':
    case '^':
    case '_':
      return !ascii || is_alpha(ch[0]);  // letters of other scripts pass as letters
    default:
      return true;
  }
}

// '^' uppercases and '_' lowercases one-byte characters. Anything else is returned as typed.
std::string slot_char(char slot, std::string_view ch) {
  if (ch.size() == 1 && slot == '^') return std::string(1, to_upper(ch[0]));
  if (ch.size() == 1 && slot == '_') return std::string(1, to_lower(ch[0]));
  return std::string(ch);
}

// True when `typed` has the pattern's literals in their places and fitting slot characters
// (a blank fits any slot: not typed).
bool matches_layout(char kind, std::string_view pattern, std::string_view typed) {
  // The comparison is by characters, so a literal must be typed exactly as written, multi-byte or
  // not.
  auto pc = characters(pattern), tc = characters(typed);
  if (pc.size() != tc.size()) return false;
  for (size_t k = 0; k < pc.size(); ++k) {
    char c = pc[k][0];
    if (is_slot(kind, c)) {
      if (tc[k] != " " && !slot_accepts(c, tc[k])) return false;
    } else if (pc[k] != tc[k]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// -- patterns ---------------------------------------------------------------------------------

// Pattern and key-in pictures: the pattern up to a closing letter of the kind, then [B].
bool PictureCodec::parse_pattern(std::string_view r, char kind, Picture& p) {
  // The closing kind letter may be followed by 'B' or 'b', which sets blank_. If neither form ends
  // r, the whole of r is the pattern. A pattern with no slot is rejected.
  auto closes = [&](char c) { return to_upper(c) == kind; };
  if (!r.empty() && closes(r.back())) {
    r.remove_suffix(1);
  } else if (r.size() >= 2 && (r.back() == 'B' || r.back() == 'b') && closes(r[r.size() - 2])) {
    p.blank_ = true;
    r.remove_suffix(2);
  }
  bool any_slot = false;
  for (char c : r) any_slot = any_slot || is_slot(kind, c);
  if (!any_slot) return false;
  p.pattern_ = std::string(r);
  p.size_ = static_cast<int>(width_of(r));
  return true;
}

// The value is truncated to a whole number and zero-padded on the left to the slot count. Then '<'
// slots show a blank while only zeros have been seen, and '#' slots show the digit. Example:
// "<<#-##" with 1234 pads to "01234" and gives " 12-34".
std::optional<std::string> PictureCodec::pattern_text(const Picture& p, const Dec& value) {
  if (value.overflowed() || value.is_negative()) return std::nullopt;
  std::string digits = value.truncated(0).to_string();
  if (p.blank_ && digits == "0") return std::string();
  size_t slots = 0;
  for (char c : p.pattern_) slots += is_slot('P', c) ? 1 : 0;
  if (digits.size() > slots) return std::nullopt;
  digits.insert(0, slots - digits.size(), '0');
  std::string out;
  size_t k = 0;
  bool leading = true;
  for (char c : p.pattern_) {
    if (!is_slot('P', c)) {
      out += c;
      continue;
    }
    char d = digits[k++];
    if (d != '0') leading = false;
    out += (c == '<' && leading) ? ' ' : d;
  }
  return out;
}

bool PictureCodec::read_pattern(const Picture& p, std::string_view typed, Value& out,
                                std::string& error) {
  std::string digits;
  size_t slots = 0;
  for (char c : p.pattern_) slots += is_slot('P', c) ? 1 : 0;
  std::string_view clipped = clip(typed);
  // Text laid out exactly like the pattern, byte for byte, takes its digits only from the slot
  // positions, skipping blanks. Otherwise every digit in the text is taken, and blanks and
  // characters found in the pattern are allowed in between.
  if (clipped.size() == p.pattern_.size() && matches_layout('P', p.pattern_, clipped)) {
    for (size_t k = 0; k < clipped.size(); ++k)
      if (is_slot('P', p.pattern_[k]) && clipped[k] != ' ') digits += clipped[k];
  } else {
    for (char c : trim(typed)) {
      if (is_digit(c)) {
        digits += c;
      } else if (c != ' ' && p.pattern_.find(c) == std::string::npos) {
        error = "\"" + std::string(typed) + "\" does not fit the picture " + p.text_ + ".";
        return false;
      }
    }
  }
  // Leading zeros are dropped and no digits reads as "0", so only significant digits count against
  // the slots.
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (digits.size() > slots) {
    error = "\"" + std::string(typed) + "\" has too many digits for the picture " + p.text_ + ".";
    return false;
  }
  out = Value(*Dec::parse(digits));
  return true;
}

// -- key-in -----------------------------------------------------------------------------------

std::optional<std::string> PictureCodec::keyin_text(const Picture& p, std::string_view value) {
  // A value already in the pattern's layout passes through character by character, with each
  // slot's case change applied.
  auto pc = characters(p.pattern_);
  std::string_view v = clip(value);
  if (p.blank_ && v.empty()) return std::string();
  auto vc = characters(v);
  std::string out;
  if (vc.size() == pc.size() && matches_layout('K', p.pattern_, v)) {
    for (size_t k = 0; k < pc.size(); ++k) out += slot_char(pc[k][0], vc[k]);
    return out;
  }
  // Otherwise the value's characters fill the slots in order, literals are inserted, and unfilled
  // slots become blanks. Multi-byte pattern characters always count as literals. Example: "##-##"
  // with "12" gives "12-  ". Characters left over yield nullopt.
  size_t k = 0;
  for (auto c : pc) {
    if (!is_slot('K', c[0]) || c.size() > 1) {
      out += c;
    } else if (k < vc.size()) {
      out += slot_char(c[0], vc[k++]);
    } else {
      out += ' ';
    }
  }
  if (k < vc.size()) return std::nullopt;
  return out;
}

bool PictureCodec::read_keyin(const Picture& p, std::string_view typed, Value& out,
                              std::string& error) {
  auto pc = characters(p.pattern_);
  std::string_view clipped = clip(typed);
  std::string text;
  // In the layout match, blanks in slots are kept. Only the trailing end of the collected text is
  // clipped at the end.
  if (matches_layout('K', p.pattern_, clipped)) {
    auto tc = characters(clipped);
    for (size_t k = 0; k < pc.size(); ++k)
      if (is_slot('K', pc[k][0]) && pc[k].size() == 1) text += slot_char(pc[k][0], tc[k]);
  } else {
    // Typed without some of the literals: they are skipped over as the entry would.
    size_t j = 0;
    int position = 0;
    // For each typed character, j moves past the pattern's literals up to the next one-byte slot.
    // A typed character equal to one of those literals is taken as that literal. Example: for
    // "##-##", both "12-34" and "1234" read as "1234". Skipped literals are never revisited.
    for (auto c : characters(trim(typed))) {
      // position counts characters of the trimmed text from 1, for the error message.
      ++position;
      bool literal_typed = false;
      while (j < pc.size() && !(is_slot('K', pc[j][0]) && pc[j].size() == 1)) {
        if (pc[j++] == c) {
          literal_typed = true;
          break;
        }
      }
      if (literal_typed) continue;
      if (j >= pc.size()) {
        error = "\"" + std::string(typed) + "\" is too long for the picture " + p.text_ + ".";
        return false;
      }
      if (!slot_accepts(pc[j][0], c)) {
        error = "\"" + std::string(c) + "\" at position " + std::to_string(position) +
                " does not fit the picture " + p.text_ + ".";
        return false;
      }
      text += slot_char(pc[j++][0], c);
    }
  }
  out = Value(std::string(clip(text)));
  return true;
}

}  // namespace tarnuvo
