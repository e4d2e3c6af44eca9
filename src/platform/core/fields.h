// Record field types: the fixed byte layouts that make up a data file's record image.
//
// Every type here is trivially copyable, has alignment 1 and a size equal to its width on disk,
// so a record struct declared with them (inside #pragma pack(1)) is the record image itself.
//
//   Str<N>            N bytes of UTF-8 text padded with spaces.
//   CStr<N>           N bytes, zero-terminated: at most N-1 bytes of text.
//   DecimalField<P,S> packed BCD, P/2+1 bytes: the high nibble of byte 0 is the sign
//                     (0 positive, 0xF negative), then P digits, most significant first.
//   DateField         4 bytes, little-endian: day, month, year (16 bits); all zero = no date.
//   TimeField         4 bytes, little-endian: hundredths, seconds, minutes, hours.
//
// Text is cut only at a character boundary; trailing blanks never count when text is compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnuvo {

// Length of the longest prefix of `text` of at most `max_bytes` bytes that does not split a
// UTF-8 character.
size_t utf8_fit(std::string_view text, size_t max_bytes);

// `text` without trailing blanks (spaces; also zero bytes, which pad a copied image).
std::string_view clip(std::string_view text);

template <size_t N>
struct Str {
  static_assert(N > 0);
  static constexpr size_t capacity = N;
  char bytes[N];

  // The text without its trailing blanks.
  std::string_view view() const { return clip(std::string_view(bytes, N)); }
  std::string str() const { return std::string(view()); }
  void clear() { std::memset(bytes, ' ', N); }
  // Stores `text`, cut to N bytes at a character boundary, padded with spaces.
  // Returns false when the text was cut.
  bool set(std::string_view text) {
    size_t n = utf8_fit(text, N);
    std::memcpy(bytes, text.data(), n);
    std::memset(bytes + n, ' ', N - n);
    return n == text.size();
  }
  Str& operator=(std::string_view text) {
    set(text);
    return *this;
  }
  bool operator==(std::string_view other) const { return view() == clip(other); }
  bool empty() const { return view().empty(); }
};

template <size_t N>
struct CStr {
  static_assert(N > 1);
  static constexpr size_t capacity = N - 1;
  char bytes[N];

  std::string_view raw() const { return std::string_view(bytes, strnlen(bytes, N)); }
  // The text without its trailing blanks.
  std::string_view view() const { return clip(raw()); }
  std::string str() const { return std::string(raw()); }
  void clear() { std::memset(bytes, 0, N); }
  // Stores `text`, cut to N-1 bytes at a character boundary. Returns false when it was cut.
  bool set(std::string_view text) {
    size_t n = utf8_fit(text, N - 1);
    std::memcpy(bytes, text.data(), n);
    std::memset(bytes + n, 0, N - n);
    return n == text.size();
  }
  CStr& operator=(std::string_view text) {
    set(text);
    return *this;
  }
  bool operator==(std::string_view other) const { return view() == clip(other); }
  bool empty() const { return view().empty(); }
};

// Packed BCD helpers shared by DecimalField and the storage engine's key encoding.
namespace bcd {
constexpr size_t size_for(int precision) { return static_cast<size_t>(precision / 2 + 1); }
// The value as an integer scaled by 10^scale (the field's own scale).
int64_t decode(const unsigned char* bytes, size_t size);
// Writes `scaled` into `size` bytes; false (and nothing written) when it has too many digits.
bool encode(int64_t scaled, unsigned char* bytes, size_t size);
}  // namespace bcd

template <int P, int S>
struct DecimalField {
  static_assert(P > 0 && P <= 18 && S >= 0 && S <= P);
  static constexpr int precision = P;
  static constexpr int scale = S;
  unsigned char bytes[bcd::size_for(P)];

  int64_t scaled() const { return bcd::decode(bytes, sizeof bytes); }
  // False (field unchanged) when the value does not fit P digits.
  bool set_scaled(int64_t v) { return bcd::encode(v, bytes, sizeof bytes); }
  void clear() { std::memset(bytes, 0, sizeof bytes); }
};

// Packed calendar dates; the day-number conversions live in datetime.h.
struct DateField {
  unsigned char bytes[4];
  void clear() { std::memset(bytes, 0, 4); }
  int day() const { return bytes[0]; }
  int month() const { return bytes[1]; }
  int year() const { return bytes[2] | (bytes[3] << 8); }
  void set_ymd(int y, int m, int d) {
    bytes[0] = static_cast<unsigned char>(d);
    bytes[1] = static_cast<unsigned char>(m);
    bytes[2] = static_cast<unsigned char>(y & 0xFF);
    bytes[3] = static_cast<unsigned char>((y >> 8) & 0xFF);
  }
  bool empty() const { return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0; }
};

struct TimeField {
  unsigned char bytes[4];
  void clear() { std::memset(bytes, 0, 4); }
  int hundredths() const { return bytes[0]; }
  int second() const { return bytes[1]; }
  int minute() const { return bytes[2]; }
  int hour() const { return bytes[3]; }
  void set_hmsc(int h, int m, int s, int c) {
    bytes[0] = static_cast<unsigned char>(c);
    bytes[1] = static_cast<unsigned char>(s);
    bytes[2] = static_cast<unsigned char>(m);
    bytes[3] = static_cast<unsigned char>(h);
  }
};

}  // namespace tarnuvo
