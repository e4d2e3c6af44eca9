#include "platform/core/fields.h"

namespace tarnuvo {

size_t utf8_fit(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  size_t n = max_bytes;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string_view clip(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return text.substr(0, n);
}

namespace bcd {

int64_t decode(const unsigned char* bytes, size_t size) {
  int64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned hi = bytes[i] >> 4, lo = bytes[i] & 0x0F;
    if (i > 0) v = v * 10 + (hi > 9 ? 0 : hi);
    v = v * 10 + (lo > 9 ? 0 : lo);
  }
  return (bytes[0] >> 4) == 0x0F ? -v : v;
}

bool encode(int64_t scaled, unsigned char* bytes, size_t size) {
  const size_t digits = size * 2 - 1;
  bool negative = scaled < 0;
  // Work on the magnitude as unsigned so INT64_MIN does not overflow.
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  unsigned char out[10] = {};
  if (size > sizeof out) return false;
  for (size_t d = 0; d < digits; ++d) {
    unsigned digit = static_cast<unsigned>(mag % 10);
    mag /= 10;
    size_t pos = digits - d;  // nibble index, 1 .. digits (0 is the sign)
    if (pos % 2)
      out[pos / 2] |= static_cast<unsigned char>(digit);
    else
      out[pos / 2] |= static_cast<unsigned char>(digit << 4);
  }
  if (mag != 0) return false;
  if (negative && scaled != 0) out[0] |= 0xF0;
  for (size_t i = 0; i < size; ++i) bytes[i] = out[i];
  return true;
}

}  // namespace bcd
}  // namespace tarnuvo
