/*
 * Tests the field helpers: packed decimal encoding that refuses values too wide for its byte
 * count, text fields that cut an overlong value at a UTF-8 character boundary, and comparisons
 * that ignore trailing blanks.
 */
#include "platform/core/fields.h"

#include <gtest/gtest.h>

namespace tarnuvo {
namespace {

TEST(Fields, BcdRoundTripsAndRefusesOverflow) {
  struct Case {
    int64_t v;
    size_t size;
    bool fits;
  };
  // Six bytes take 99999999999 but not 100000000000, and two take 999 but not 1000: one half-byte
  // per digit, plus one for the sign.
  const Case cases[] = {{0, 6, true},           {12345, 6, true},        {-12345, 6, true},
                        {99999999999, 6, true}, {-99999999999, 6, true}, {100000000000, 6, false},
                        {999, 2, true},         {1000, 2, false},        {-1, 3, true}};
  for (const auto& c : cases) {
    unsigned char b[10] = {};
    ASSERT_EQ(bcd::encode(c.v, b, c.size), c.fits) << c.v;
    if (c.fits) {
      EXPECT_EQ(bcd::decode(b, c.size), c.v);
    }
  }
}

TEST(Fields, TextIsCutAtACharacterBoundary) {
  Str<4> s;
  EXPECT_FALSE(s.set("aé€"));  // a(1) é(2) €(3): only "aé" fits in 4 bytes
  EXPECT_EQ(s.view(), "aé");
  CStr<4> c;
  EXPECT_FALSE(c.set("aé€"));  // 3 bytes of text at most
  EXPECT_EQ(c.view(), "aé");
  EXPECT_TRUE(c.set("abc"));
  EXPECT_EQ(c.view(), "abc");
}

TEST(Fields, TrailingBlanksDoNotCount) {
  Str<10> s;
  s = "abc";
  EXPECT_TRUE(s == "abc   ");
  EXPECT_EQ(s.view(), "abc");
  CStr<10> c;
  c = "abc  ";
  EXPECT_TRUE(c == "abc");
}

}  // namespace
}  // namespace tarnuvo
