#include "platform/core/casefold.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnuvo {
namespace {

std::string utf8(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

TEST(CaseFold, EveryCasedScriptFoldsToOneForm) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"GLO:PREF:Tax", "glo:pref:tax"},
      {"ÀÉÎÕÜÇÑØÞ", "àéîõüçñøþ"},  // Latin-1
      {"ĀĞŁŐŸŽ", "āğłőÿž"},        // Latin Extended-A, with Ÿ outside its block
      {"ǄǅǆȺƁ", "ǆǆǆⱥɓ"},          // Latin Extended-B, title-case digraph, 2 → 3 bytes
      {"ẞß", "ßß"},                // capital sharp s folds to ß; ß has no simple folding
      {"ΣΑΣ ςϐ", "σασ σβ"},        // Greek, final sigma and the curled beta
      {"ЖЁЩ ЀЯ", "жёщ ѐя"},        // Cyrillic
      {"ԱՐՄԵՆ", "արմեն"},          // Armenian
      {"ႠႥ ᲐᲑ", "ⴀⴅ აბ"},  // Georgian Asomtavruli and Mtavruli
      {"ＡＢＣｘ", "ａｂｃｘ"},    // fullwidth forms
      {"\u212A\u212B", "kå"},      // Kelvin and Angstrom signs, 3 bytes → 1 and 2
      {"ꭰᏸ", "ᎠᏰ"},            // Cherokee folds to its upper case
      {"𐐀𐐁", "𐐨𐐩"},                // Deseret, four-byte characters
      {"İı", "İı"},                // Turkish dotted I has only a full folding: unchanged
      {"123 -_:", "123 -_:"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
}

TEST(CaseFold, UpperAndLowerAreTheSimpleMappings) {
  // No one-to-one upper case exists for ß or the ﬀ ligature: they stay.
  EXPECT_EQ(to_upper("straße ǆ ﬀ ѐя ꭰ ａ 𐐨"), "STRAßE Ǆ ﬀ ЀЯ Ꭰ Ａ 𐐀");
  EXPECT_EQ(to_lower("STRAẞE ǅ ЀЯ Ꭰ Ａ 𐐀 İ"), "straße ǆ ѐя ꭰ ａ 𐐨 i");
}

TEST(CaseFold, InvalidBytesPassThroughUnchanged) {
  const std::string cases[] = {
      std::string("A\xFF"
                  "B",
                  3),  // never valid in UTF-8
      std::string("A\x80"
                  "B",
                  3),           // stray continuation byte
      std::string("A\xC3", 2),  // lead byte cut off at the end
      std::string("\xC3"
                  "A",
                  2),  // lead byte followed by a non-continuation
      std::string("\xC0\xAF"
                  "A",
                  3),  // overlong '/'
      std::string("\xE0\x80\xAF"
                  "A",
                  4),  // overlong, three bytes
      std::string("\xED\xA0\x80"
                  "A",
                  4),  // surrogate half
      std::string("\xF4\x90\x80\x80"
                  "A",
                  5),  // beyond U+10FFFF
      std::string("\xF0\x90\x90"
                  "A",
                  4),           // four-byte character missing its last byte
      std::string("\0A\0", 3),  // zero bytes are characters
  };
  for (const auto& in : cases) {
    std::string expected = in;
    for (char& c : expected)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    EXPECT_EQ(fold_case(in), expected);
  }
  // A valid character right after an invalid byte is still folded.
  EXPECT_EQ(fold_case("\xFF\xC3\x89"), "\xFF\xC3\xA9");  // \xFF then É
}

TEST(CaseFold, DecoderRejectsEveryMalformedSequence) {
  char32_t cp;
  EXPECT_EQ(decode_utf8("\xC3\xA9", 0, cp), 2u);
  EXPECT_EQ(cp, U'é');
  EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80", 0, cp), 4u);
  EXPECT_EQ(cp, U'\U0001F600');
  EXPECT_EQ(decode_utf8("\xC1\xBF", 0, cp), 1u);  // overlong two-byte form
  EXPECT_EQ(cp, kInvalidUtf8Byte + 0xC1);
  EXPECT_EQ(decode_utf8("\xF0\x8F\xBF\xBF", 0, cp), 1u);  // overlong four-byte form
  EXPECT_EQ(cp, kInvalidUtf8Byte + 0xF0);
  std::string round;
  append_utf8(round, kInvalidUtf8Byte + 0xFE);
  EXPECT_EQ(round, "\xFE");
}

// Properties over every code point: folding is idempotent, agrees for a letter's upper and lower
// case (except the Turkish dotted and dotless i, which fold to themselves), and never produces a
// surrogate or a non-character value. Keys rely on all three.
TEST(CaseFold, FoldingIsIdempotentAndCaseBlindForEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char32_t f = fold_code_point(c);
    ASSERT_TRUE(f <= 0x10FFFF && !(f >= 0xD800 && f <= 0xDFFF))
        << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(fold_code_point(f), f) << std::hex << static_cast<uint32_t>(c);
    if (c != 0x130 && c != 0x131) {
      ASSERT_EQ(fold_code_point(upper_code_point(c)), f) << std::hex << static_cast<uint32_t>(c);
      ASSERT_EQ(fold_code_point(lower_code_point(c)), f) << std::hex << static_cast<uint32_t>(c);
    }
  }
  // The text functions agree with the code-point ones, including the byte-length changes.
  EXPECT_EQ(fold_case(utf8(0x2C2F)), utf8(0x2C5F));    // Glagolitic, added in Unicode 14
  EXPECT_EQ(fold_case(utf8(0x1E921)), utf8(0x1E943));  // Adlam
}

}  // namespace
}  // namespace tarnuvo
