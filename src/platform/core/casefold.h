// Unicode case handling of UTF-8 text, for case-insensitive keys, comparisons and search.
//
// Folding is Unicode simple case folding (one code point to one code point, statuses C and S
// of the Unicode case-folding data): two texts that differ only in letter case fold to the same
// bytes, in every script that has case (Latin, Greek, Cyrillic, Armenian, Georgian, Cherokee,
// fullwidth forms, Deseret, ...). It is locale-independent and stable: the storage engine keeps
// folded text in its keys, so the mapping never depends on the process's settings.
//
// to_upper and to_lower are the simple (one-to-one) upper and lower case mappings.
//
// Every function here takes any bytes: a byte that does not start a well-formed UTF-8 sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut-off sequence) passes
// through unchanged, as one byte, and decoding resumes at the next byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnuvo {

// The text with every character replaced by its simple case folding (mostly its lower case);
// invalid UTF-8 bytes pass through unchanged.
std::string fold_case(std::string_view utf8);

// Simple upper / lower case of every character; invalid UTF-8 bytes pass through unchanged.
std::string to_upper(std::string_view utf8);
std::string to_lower(std::string_view utf8);

// Whether two texts are equal with the ASCII letters' case ignored (names of keys and buttons,
// which are ASCII); any other byte must match exactly.
bool same_ascii(std::string_view a, std::string_view b);

// One code point's simple case folding / upper case / lower case (itself when it has none).
char32_t fold_code_point(char32_t cp);
char32_t upper_code_point(char32_t cp);
char32_t lower_code_point(char32_t cp);

// Marks a byte that is not part of a well-formed UTF-8 sequence, as returned by decode_utf8:
// the byte's value b is reported as kInvalidUtf8Byte + b, outside the Unicode range.
inline constexpr char32_t kInvalidUtf8Byte = 0x110000;

// Decodes the character starting at `pos` (pos < text.size()) into `cp` and returns its length
// in bytes (1 to 4). An invalid byte gives length 1 and cp = kInvalidUtf8Byte + the byte.
size_t decode_utf8(std::string_view text, size_t pos, char32_t& cp);

// Appends the UTF-8 form of `cp`; a kInvalidUtf8Byte + b value appends the byte b itself.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tarnuvo
