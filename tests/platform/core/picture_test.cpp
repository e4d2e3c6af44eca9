/*
 * Tests the picture library: Picture::parse turns picture text into a kind, size, places and
 * flags, format shows a Value through a parsed picture, and deformat reads typed text back into a
 * Value or refuses it with a message. The helpers D, P, F and Read wrap parsing so that each table
 * case fits on one line, and a bad literal becomes a test failure instead of a crash. Date tests
 * depend on process-wide state: the clock fixed by the PictureDate fixture, and the short and long
 * date forms that DateForms sets. Each test must leave these at their defaults so that later tests
 * see the same behaviour.
 */
#include "platform/core/picture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/datetime.h"

namespace tarnuvo {
namespace {

// Parses decimal text for a case. A bad literal is reported as a failure naming the text, and a
// default Dec is returned so the rest of the case still runs.
Dec D(const char* text) {
  auto d = Dec::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Dec());
}

// Parses picture text and reports any failure with the parser's message. On failure it falls back
// to the one-byte text picture "@s1", so the caller always gets a Picture to work with.
Picture P(const char* text) {
  std::string error;
  auto p = Picture::parse(text, &error);
  EXPECT_TRUE(p.has_value()) << text << ": " << error;
  return p.value_or(*Picture::parse("@s1"));
}

// Formats through a picture given as text, the shorthand used by most show-cases below.
std::string F(const char* picture, const Value& v) { return format(P(picture), v); }

// The value read back from typed text, or nullopt (with the message checked to be non-empty).
std::optional<Value> Read(const char* picture, std::string_view typed) {
  Value out;
  std::string error;
  // deformat returns false when it refuses input. The error must then hold a message, so a silent
  // refusal also fails the test.
  if (!deformat(P(picture), typed, out, error)) {
    EXPECT_FALSE(error.empty()) << picture << " \"" << typed << '"';
    return std::nullopt;
  }
  return out;
}

// Fixes today (for two-digit years) and restores the system clock afterwards.
class PictureDate : public ::testing::Test {
 protected:
  // Noon on 15 June 2025 anchors the two-digit-year window used by the date reads. Under it "44"
  // becomes 2044 and "45" becomes 1945.
  void SetUp() override { set_clock(day_number(2025, 6, 15), time_number(12, 0, 0)); }
  // Passing zeros undoes the fixed clock; without this, later tests would read two-digit years
  // against June 2025.
  void TearDown() override { set_clock(0, 0); }
};

// Sets the date forms behind "@D17" and "@D18" and puts the defaults back afterwards.
struct DateForms {
  // Changes process-wide settings, so an instance must not outlive the test that makes it. The
  // test below scopes one inside a block so that the defaults are back before its next checks.
  DateForms(int short_form, int long_form) {
    set_short_date_form(short_form);
    set_long_date_form(long_form);
  }
  // 6 and 4 are the defaults the rest of the suite expects. With them @D17 shows like @D6
  // (31/12/2025) and @D18 like @D4 (December 31, 2025).
  ~DateForms() {
    set_short_date_form(6);
    set_long_date_form(4);
  }
};

// Each picture must parse to the listed kind, size and places. Date and time pictures report size
// 0. Pattern and key-in sizes count every position including literals, so "@P###-###P" is 7 (six
// digits plus the dash) and "@P(###) ####" is 10. Trailing blanks after "@s20" are ignored.
TEST(Picture, EveryPictureTheSystemUsesParses) {
  using K = Picture::Kind;
  struct Case {
    const char* text;
    K kind;
    int size;
    int places;
  };
  const Case cases[] = {
      {"@s50", K::Text, 50, 0},         {"@S255", K::Text, 255, 0},
      {"@s7", K::Text, 7, 0},           {"@S1000", K::Text, 1000, 0},
      {"@S$10.2", K::Text, 10, 0},      {"@n-14", K::Number, 14, 0},
      {"@n$-14.2B", K::Number, 14, 2},  {"@n-14.2B", K::Number, 14, 2},
      {"@n-10.2B", K::Number, 10, 2},   {"@N$-14.2", K::Number, 14, 2},
      {"@N$12.2", K::Number, 12, 2},    {"@N$10.2", K::Number, 10, 2},
      {"n$10.2", K::Number, 10, 2},     {"@N-10.2~%~", K::Number, 10, 2},
      {"N-10.2~%~", K::Number, 10, 2},  {"@N30.9", K::Number, 30, 9},
      {"@N10", K::Number, 10, 0},       {"@n3", K::Number, 3, 0},
      {"N3", K::Number, 3, 0},          {"N03", K::Number, 3, 0},
      {"@D17", K::Date, 0, 0},          {"@d17", K::Date, 0, 0},
      {"@D6", K::Date, 0, 0},           {"D6", K::Date, 0, 0},
      {"@D8", K::Date, 0, 0},           {"D8", K::Date, 0, 0},
      {"@D10", K::Date, 0, 0},          {"@P###-###P", K::Pattern, 7, 0},
      {"@P###P", K::Pattern, 3, 0},     {"@P### %P", K::Pattern, 5, 0},
      {"P### %P", K::Pattern, 5, 0},    {"@P(###) ####", K::Pattern, 10, 0},
      {"@T1", K::Time, 0, 0},           {"@K###-@@@K", K::KeyIn, 7, 0},
      {"@E12.3", K::Scientific, 12, 3}, {"@s20   ", K::Text, 20, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    auto p = Picture::parse(c.text, &error);
    ASSERT_TRUE(p.has_value()) << c.text << ": " << error;
    EXPECT_EQ(p->kind(), c.kind) << c.text;
    EXPECT_EQ(p->size(), c.size) << c.text;
    EXPECT_EQ(p->places(), c.places) << c.text;
    // Every case checks for a leading '@', including texts stored without one such as "n$10.2" or
    // "P### %P", so parsing adds it.
    EXPECT_EQ(p->text().front(), '@');
  }
  // form() keeps 17 as 17 rather than resolving it to the current short form, so @D17 follows
  // later changes to the setting.
  EXPECT_EQ(P("@D17").form(), 17);
  EXPECT_EQ(P("D8").form(), 8);
  // A B after the number sets blank-when-zero; without it a zero is shown.
  EXPECT_TRUE(P("@n$-14.2B").blank_when_zero());
  EXPECT_FALSE(P("@N$-14.2").blank_when_zero());
}

// Each text must be refused with a message. Among them are an empty or bare '@', an unknown kind
// letter, a missing size, an unclosed parenthesis or currency text, trailing junk, number size 0
// or 256, date form 0 or 19, time form 9 and a doubled B.
TEST(Picture, MalformedPicturesAreRefused) {
  const char* cases[] = {
      "",        "@",   "@X5",     "@s",    "@N",   "@N$", "@N~abc",  "@N(10.2",
      "@N10.2Q", "@N0", "@N10.19", "@N256", "@D",   "@D0", "@D19",    "@D6x",
      "@T",      "@T9", "@P--P",   "@P",    "@K-K", "@E",  "@E10.2x", "@N10.2BB",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(Picture::parse(text, &error).has_value()) << '"' << text << '"';
    EXPECT_FALSE(error.empty()) << '"' << text << '"';
  }
}

// Numbers are right-aligned in the picture size, and the size counts every shown character: sign,
// currency, grouping and decimal point. For "@n$-14.2B" and 195.73 the shown "$195.73" is 7
// characters, so seven blanks pad it to 14.
TEST(Picture, NumbersShowAsThePictureSays) {
  struct Case {
    const char* picture;
    const char* value;
    const char* shown;
  };
  // These cases show the flag characters. 0 or * before the size fills with zeros or stars, and _
  // before the size drops grouping. _ or . after the size groups with a blank or a dot, ' before
  // the places uses a decimal comma, and -, a trailing - or ( ) place the sign.
  const Case cases[] = {
      // The system's money and count pictures: right-aligned in their size.
      {"@n$-14.2B", "195.73", "       $195.73"},
      {"@n$-14.2B", "-1234567.891", "$-1,234,567.89"},
      {"@n-14.2B", "1234.5", "      1,234.50"},
      {"@n-10.2B", "-0.5", "     -0.50"},
      {"@N$-14.2", "0", "         $0.00"},
      {"n$10.2", "100", "   $100.00"},
      {"@N$12.2", "12345.675", "  $12,345.68"},
      {"@n-14", "1234", "         1,234"},
      {"@n-14", "-42", "           -42"},
      {"@N10", "1234567", " 1,234,567"},
      {"@n3", "1", "  1"},
      {"N3", "100", "100"},
      {"N03", "1", "001"},
      {"N03", "12", "012"},
      {"N-10.2~%~", "15", "    15.00%"},
      {"@N-10.2~%~", "-12.5", "   -12.50%"},
      {"@N30.9", "3.14159", "                   3.141590000"},
      // Rounding on format: half away from zero; a negative that rounds to zero has no sign.
      {"@N-10.2", "2.675", "      2.68"},
      {"@N-10.2", "-2.675", "     -2.68"},
      {"@N-10.2", "0.004", "      0.00"},
      {"@N-10.2", "-0.004", "      0.00"},
      {"@n-14", "2.5", "             3"},
      {"@n-14", "-2.5", "            -3"},
      // Fill, grouping and decimal comma variants.
      {"@N9", "4550000", "4,550,000"},
      {"@N_9B", "4550000", "  4550000"},
      {"@N09", "4550000", "004550000"},
      {"@N*9", "45000", "***45,000"},
      {"@N9_", "4550000", "4 550 000"},
      {"@N9.", "4550000", "4.550.000"},
      {"@N_9.2B", "4550.75", "  4550.75"},
      {"@N_9'2", "4550.75", "  4550,75"},
      {"@N9.'2", "4550.75", " 4.550,75"},
      {"@N12_'2", "4550.75", "    4 550,75"},
      {"@N-05", "-3", "-0003"},
      {"@N$*10.2", "45", "$****45.00"},
      // Signs: leading, trailing (a blank when positive), parentheses, none.
      {"@N-9.2", "-2347.89", "-2,347.89"},
      {"@N9.2-", "-2347.89", "2,347.89-"},
      {"@N9.2-", "2347.89", "2,347.89 "},
      {"@N(10.2)", "-2347.89", "(2,347.89)"},
      {"@N(10.2)", "2347.89", " 2,347.89 "},
      {"@N9.2", "-5", "    -5.00"},  // no sign in the picture: the minus is still shown
      {"@N-$10.2", "-5", "    -$5.00"},
      // Currency before or after, as "$" or a text.
      {"@N$9.2B", "2347.89", "$2,347.89"},
      {"@N12.2~ USD~", "2347.89", "2,347.89 USD"},
      {"@N~EUR ~14.2", "-2347.89", " EUR -2,347.89"},
      {"@N10.2~€~", "2347.89", " 2,347.89€"},  // the width counts characters, not bytes
  };
  // Values go through D, so rounding is decimal and exact. 2.675 rounds to 2.68, where a double
  // holding slightly less than 2.675 would give 2.67.
  for (const auto& c : cases)
    EXPECT_EQ(F(c.picture, D(c.value)), c.shown) << c.picture << " " << c.value;
}

// When the shown number needs more places than the size, the whole field becomes '#' repeated size
// times rather than a cut number. "$-99,999,999.99" needs 15 places of 14, while "$99,999,999.99"
// exactly fills 14.
TEST(Picture, TooWideNumberShowsHashMarksOfTheSize) {
  struct Case {
    const char* picture;
    const char* value;
  };
  const Case cases[] = {
      {"@n3", "1000"},           {"@n3", "-100"},                  // the sign needs a place too
      {"N03", "1000"},           {"@n$-14.2B", "99999999999.99"},  // $99,999,999,999.99 is 18 wide
      {"@N$9.2B", "12347.89"},   {"@N(10.2)", "-12347.89"},
      {"@N-10.2~%~", "1000000"}, {"@n$-14.2B", "-99999999.99"},  // $-99,999,999.99 is 15 wide
  };
  for (const auto& c : cases) {
    std::string shown = F(c.picture, D(c.value));
    EXPECT_EQ(shown, std::string(static_cast<size_t>(P(c.picture).size()), '#'))
        << c.picture << " " << c.value;
  }
  // The widest that fits.
  EXPECT_EQ(F("@n$-14.2B", D("99999999.99")), "$99,999,999.99");
}

// Blank-when-zero looks at the value after rounding to the places. 0.004 rounds to 0.00 and shows
// empty, while 0.005 rounds away from zero to 0.01 and is shown.
TEST(Picture, BlankWhenZeroJudgesTheRoundedValue) {
  EXPECT_EQ(F("@n$-14.2B", D("0")), "");
  EXPECT_EQ(F("@n$-14.2B", D("0.004")), "");
  EXPECT_EQ(F("@n$-14.2B", D("-0.004")), "");
  EXPECT_EQ(F("@n$-14.2B", D("0.005")), "         $0.01");
  EXPECT_EQ(F("@n-14.2B", D("-0.005")), "         -0.01");
  EXPECT_EQ(F("@N$-14.2", D("0.004")), "         $0.00");  // no B: zero is shown
  // A text value is read as a number first, so an empty text counts as zero and blanks out under
  // B.
  EXPECT_EQ(F("@n$-14.2B", Value("")), "");                // an empty text reads as 0
}

TEST(Picture, MoneyIsShownExactlyAtAnySize) {
  // Beyond the 15-16 digits a double holds.
  EXPECT_EQ(F("@N-26.2", D("1234567890123456.78")), "  1,234,567,890,123,456.78");
  EXPECT_EQ(F("@N-26.2", D("-9007199254740993.01")), " -9,007,199,254,740,993.01");
  EXPECT_EQ(F("@N$-14.2B", D("0.1") + D("0.2")), "         $0.30");
}

// Reading accepts the shown form and looser ones: blanks around, a missing or moved currency, a
// trailing minus or parentheses for negatives, and a leading plus. The result is rounded to the
// picture's places, and to_string shows those places, so "1234.5" under .2 reads as "1234.50".
// Input that parses but would be too wide to show is refused, so a read never gives a value that
// format would turn into hash marks.
TEST(Picture, TypedNumbersReadBack) {
  struct Case {
    const char* picture;
    const char* typed;
    const char* value;  // Dec text, or nullptr for refused input
  };
  const Case cases[] = {
      {"@n$-14.2B", "195.73", "195.73"},
      {"@n$-14.2B", "  $1,234.5 ", "1234.50"},
      {"@n$-14.2B", "$-1,234,567.89", "-1234567.89"},
      {"@n$-14.2B", "-$12", "-12.00"},
      {"@n$-14.2B", "12.345", "12.35"},  // rounded to the places, half away from zero
      {"@n$-14.2B", "-12.345", "-12.35"},
      {"@n$-14.2B", "0.004999999999999999999999", "0.00"},
      {"@n$-14.2B", "", "0.00"},
      {"@n$-14.2B", "   ", "0.00"},
      {"@n$-14.2B", ".5", "0.50"},
      {"@n-14", "1,234", "1234"},
      {"@n-14", "-42", "-42"},
      {"@n-14", "42-", "-42"},
      {"@n-14", "(42)", "-42"},
      {"@n-14", "+7", "7"},
      {"@n-14", "12.5", "13"},
      {"@n3", "999", "999"},
      {"N03", "007", "7"},
      {"@N-10.2~%~", "15%", "15.00"},
      {"@N-10.2~%~", " 15 % ", "15.00"},
      {"@N12.2~ USD~", "2,347.89 USD", "2347.89"},
      {"@N9.'2", "4.550,75", "4550.75"},
      {"@N12_'2", "4 550,75", "4550.75"},
      {"@N9.", "4.550.000", "4550000"},
      {"@N*9", "***45,000", "45000"},
      {"@N9.2-", "2,347.89-", "-2347.89"},
      {"@N30.9", "3.1415926535", "3.141592654"},
      // Refused: never a wrong value.
      {"@n$-14.2B", "abc", nullptr},
      {"@n$-14.2B", "12abc", nullptr},
      {"@n$-14.2B", "1.2.3", nullptr},
      {"@n$-14.2B", "1,2,3", nullptr},  // groups of three only
      {"@n$-14.2B", "12,34.5", nullptr},
      {"@n$-14.2B", "1234,567", nullptr},
      {"@n$-14.2B", ",123", nullptr},
      {"@n$-14.2B", "--5", nullptr},
      {"@n$-14.2B", "-", nullptr},
      {"@n$-14.2B", "$", nullptr},
      {"@n$-14.2B", "€5", nullptr},
      {"@n$-14.2B", "99999999999", nullptr},  // $99,999,999,999.00 is wider than 14
      {"@n3", "1000", nullptr},
      {"@n3", "-100", nullptr},
      {"@n-14", "1 234", nullptr},
      {"@N-10.2~%~", "15 USD", nullptr},
      {"@n-14", "99999999999999999999999999999999999999", nullptr},
  };
  for (const auto& c : cases) {
    auto v = Read(c.picture, c.typed);
    if (c.value == nullptr) {
      EXPECT_FALSE(v.has_value()) << c.picture << " \"" << c.typed << '"';
    } else {
      ASSERT_TRUE(v.has_value()) << c.picture << " \"" << c.typed << '"';
      // A number picture always reads to a number, never to text.
      EXPECT_FALSE(v->is_text());
      EXPECT_EQ(v->number().to_string(), c.value) << c.picture << " \"" << c.typed << '"';
    }
  }
}

// Round trip: for every picture and value that fit, reading the shown text gives the value rounded
// to the picture's places. For example, -999.995 under "@n$-14.2B" shows "$-1,000.00" and reads
// back as -1000.00.
TEST(Picture, FormattedNumbersReadBackToTheRoundedValue) {
  const char* pictures[] = {"@n$-14.2B", "@n-14", "@N-10.2~%~", "@N9.2-",      "@N(12.2)",
                            "@N12_'2",   "N03",   "@N*10.2",    "@N~EUR ~14.2"};
  const char* values[] = {"0", "1", "-1", "12.345", "-999.995", "1234.5", "-0.004", "999"};
  for (const char* pic : pictures) {
    Picture p = P(pic);
    for (const char* value : values) {
      std::string shown = format(p, D(value));
      // Hash marks carry no value, so these cases are skipped; under "N03", 1234.5 rounds to 1235
      // and has no room.
      if (shown.find('#') != std::string::npos) continue;  // too wide for this picture
      Value back;
      std::string error;
      ASSERT_TRUE(deformat(p, shown, back, error)) << pic << " \"" << shown << "\": " << error;
      // rounded uses the same half-away-from-zero rule that format applies.
      EXPECT_EQ(back.number(), D(value).rounded(p.places())) << pic << " " << value;
    }
  }
}

// Forms 1 to 16 are fixed layouts, while 17 and 18 follow the short and long form settings, here
// at their defaults. A character after the form number replaces the separator: '-', '.', or '_'
// for a blank. A trailing B or a leading zero in the number leaves a nonzero date unchanged.
TEST(Picture, DatesShowInEveryNumberedForm) {
  int32_t day = day_number(2025, 12, 31);
  // A day and month below ten make the zero padding visible in every form.
  int32_t early = day_number(2009, 1, 5);
  struct Case {
    const char* picture;
    const char* shown;
    const char* shown_early;
  };
  const Case cases[] = {
      {"@D1", "12/31/25", "01/05/09"},
      {"@D2", "12/31/2025", "01/05/2009"},
      {"@D3", "Dec 31, 2025", "Jan 05, 2009"},
      {"@D4", "December 31, 2025", "January 05, 2009"},
      {"@D5", "31/12/25", "05/01/09"},
      {"@D6", "31/12/2025", "05/01/2009"},
      {"D6", "31/12/2025", "05/01/2009"},
      {"@D7", "31 Dec 25", "05 Jan 09"},
      {"@D8", "31 Dec 2025", "05 Jan 2009"},
      {"@D9", "25/12/31", "09/01/05"},
      {"@D10", "2025/12/31", "2009/01/05"},
      {"@D11", "251231", "090105"},
      {"@D12", "20251231", "20090105"},
      {"@D13", "12/25", "01/09"},
      {"@D14", "12/2025", "01/2009"},
      {"@D15", "25/12", "09/01"},
      {"@D16", "2025/12", "2009/01"},
      {"@D17", "31/12/2025", "05/01/2009"},  // the default short form: dd/mm/yyyy
      {"@d17", "31/12/2025", "05/01/2009"},
      {"@D18", "December 31, 2025", "January 05, 2009"},
      {"@D6-", "31-12-2025", "05-01-2009"},
      {"@D6.", "31.12.2025", "05.01.2009"},
      {"@D10_", "2025 12 31", "2009 01 05"},
      {"@D8-", "31-Dec-2025", "05-Jan-2009"},
      {"@D6B", "31/12/2025", "05/01/2009"},
      {"@D06", "31/12/2025", "05/01/2009"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F(c.picture, day), c.shown) << c.picture;
    EXPECT_EQ(F(c.picture, early), c.shown_early) << c.picture;
  }
  // A day number given as text reads the same.
  EXPECT_EQ(F("@D6", Value("82183")), "31/12/2025");
}

// Zero and negative day or time numbers mean "none" and show empty under every date and time
// picture tried here, with or without B.
TEST(Picture, EmptyDatesAndTimesShowBlank) {
  for (const char* pic : {"@D6", "@D6B", "@D17", "@D8", "@D12", "@T1", "@T4B"}) {
    for (int64_t none : {0, -1, -82183}) EXPECT_EQ(F(pic, none), "") << pic << " " << none;
  }
  // last_day_number() is the last day shown; one past it shows blank rather than a wrong date.
  EXPECT_EQ(F("@D6", last_day_number()), "31/12/9999");
  EXPECT_EQ(F("@D6", last_day_number() + 1), "");
  // A time number this large is blank as well.
  EXPECT_EQ(F("@T1", 8640001), "");
}

// Inside the block, @D17 shows and reads in form 10 (yyyy/mm/dd). A dd/mm/yyyy text then no longer
// reads, while a dash in place of the slash is still accepted.
TEST(Picture, ShortAndLongDateFormsFollowTheSetting) {
  int32_t day = day_number(2025, 12, 31);
  {
    DateForms forms(10, 8);
    EXPECT_EQ(F("@D17", day), "2025/12/31");
    EXPECT_EQ(F("@D18", day), "31 Dec 2025");
    EXPECT_EQ(short_date_form(), 10);
    EXPECT_EQ(Read("@D17", "2025-12-31")->integer(), day);
    EXPECT_FALSE(Read("@D17", "31/12/2025").has_value());
  }
  // The DateForms destructor has put form 6 back by this point.
  EXPECT_EQ(F("@D17", day), "31/12/2025");
  // Form 0, forms 17 and 18, and out-of-range numbers are refused as settings. They return false
  // and change nothing, as the checks after the loop confirm.
  for (int bad : {0, 17, 18, -1, 99}) {
    EXPECT_FALSE(set_short_date_form(bad)) << bad;
    EXPECT_FALSE(set_long_date_form(bad)) << bad;
  }
  EXPECT_EQ(short_date_form(), 6);
  EXPECT_EQ(long_date_form(), 4);
}

// Typed dates accept one- or two-digit day and month, '/', '-' or '.' as separator, and
// run-together digits of length 8 or 6. Month names are read in any case, whole or abbreviated,
// under any form. Impossible days such as 29/02/2025, extra parts, and trailing characters are
// refused.
TEST_F(PictureDate, TypedDatesReadBack) {
  struct Case {
    const char* picture;
    const char* typed;
    int y, m, d;  // 0,0,0: no date; -1: refused
  };
  const Case cases[] = {
      {"@D6", "31/12/2025", 2025, 12, 31},
      {"@D6", " 1/2/2025 ", 2025, 2, 1},
      {"@D6", "01-02-2025", 2025, 2, 1},
      {"@D6", "1.2.2025", 2025, 2, 1},
      {"@D6", "31122025", 2025, 12, 31},
      {"@D6", "311225", 2025, 12, 31},
      {"@D6", "29/02/2024", 2024, 2, 29},
      {"@D6", "31/12/44", 2044, 12, 31},  // two-digit years: 80 years back, 19 ahead of 2025
      {"@D6", "31/12/45", 1945, 12, 31},
      {"@D6", "1/1/00", 2000, 1, 1},
      {"@D6", "", 0, 0, 0},
      {"@D6", "   ", 0, 0, 0},
      {"@D17", "31/12/2025", 2025, 12, 31},
      {"@D5", "31/12/25", 2025, 12, 31},
      {"@D1", "12/31/25", 2025, 12, 31},
      {"@D2", "2/1/2025", 2025, 2, 1},
      {"@D8", "31 Dec 2026", 2026, 12, 31},
      {"@D8", "31 dec 2026", 2026, 12, 31},
      {"@D8", "31 DECEMBER 2026", 2026, 12, 31},
      {"@D8", "31-Dec-26", 2026, 12, 31},
      {"@D8", "31 12 2026", 2026, 12, 31},
      {"@D3", "Dec 31, 2025", 2025, 12, 31},
      {"@D4", "december 31, 2025", 2025, 12, 31},
      {"@D10", "2025/12/31", 2025, 12, 31},
      {"@D10", "20251231", 2025, 12, 31},
      {"@D12", "20251231", 2025, 12, 31},
      {"@D11", "251231", 2025, 12, 31},
      {"@D14", "12/2025", 2025, 12, 1},
      {"@D16", "2025/12", 2025, 12, 1},
      // Refused.
      {"@D6", "31/02/2025", -1, 0, 0},
      {"@D6", "31 Dec 12 2025", -1, 0, 0},
      {"@D6", "29/02/2025", -1, 0, 0},
      {"@D6", "32/01/2025", -1, 0, 0},
      {"@D6", "13/13/2025", -1, 0, 0},
      {"@D6", "31/12", -1, 0, 0},
      {"@D6", "31/12/2025/1", -1, 0, 0},
      {"@D6", "1/1/12345", -1, 0, 0},
      {"@D6", "001/1/2025", -1, 0, 0},
      {"@D6", "1/1/1700", -1, 0, 0},
      {"@D6", "abc", -1, 0, 0},
      {"@D6", "31 Dec 2025", 2025, 12, 31},  // a month name is understood in any form
      {"@D6", "3112202", -1, 0, 0},
      {"@D6", "31/12/2025!", -1, 0, 0},
      {"@D8", "31 Foo 2025", -1, 0, 0},
      {"@D8", "31 Ma 2025", -1, 0, 0},  // too short to tell March from May
      {"@D8", "31 Dec Jan 2025", -1, 0, 0},
      {"@D8", "31 Feb 2025", -1, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = Read(c.picture, c.typed);
    if (c.y < 0) {
      EXPECT_FALSE(v.has_value()) << c.picture << " \"" << c.typed << '"';
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.picture << " \"" << c.typed << '"';
    // Empty or blank input means no date and reads as day number 0.
    int32_t expected = c.y == 0 ? 0 : day_number(c.y, c.m, c.d);
    EXPECT_EQ(v->integer(), expected) << c.picture << " \"" << c.typed << '"';
  }
}

// Every text that format shows in forms 1 to 18 must read back through the same picture. The fixed
// clock makes two-digit-year forms land in 2025 again.
TEST_F(PictureDate, DatesReadBackFromEveryForm) {
  int32_t day = day_number(2025, 12, 31);
  for (int form = 1; form <= 18; ++form) {
    std::string pic = "@D" + std::to_string(form);
    std::string shown = F(pic.c_str(), day);
    auto back = Read(pic.c_str(), shown);
    ASSERT_TRUE(back.has_value()) << pic << " \"" << shown << '"';
    // Month-and-year forms read back as the first of the month.
    int32_t expected = form >= 13 && form <= 16 ? day_number(2025, 12, 1) : day;
    EXPECT_EQ(back->integer(), expected) << pic;
  }
}

// The fourth part given to time_number is not shown by any of these forms. Forms 3 and 6 use a
// 12-hour clock, where the first hour shows as 12AM and noon as 12PM. Forms 7 and 8 show like
// forms 1 and 4 here.
TEST(Picture, TimesShowInEveryNumberedForm) {
  int32_t t = time_number(17, 30, 15, 50);
  // Just after midnight exercises the 12AM case and the zero padding of hours and minutes.
  int32_t morning = time_number(0, 5, 9);
  struct Case {
    const char* picture;
    const char* shown;
    const char* shown_morning;
  };
  const Case cases[] = {
      {"@T1", "17:30", "00:05"},     {"@T2", "1730", "0005"},
      {"@T3", "05:30PM", "12:05AM"}, {"@T4", "17:30:15", "00:05:09"},
      {"@T5", "173015", "000509"},   {"@T6", "05:30:15PM", "12:05:09AM"},
      {"@T7", "17:30", "00:05"},     {"@T8", "17:30:15", "00:05:09"},
      {"@T1.", "17.30", "00.05"},    {"@T4-", "17-30-15", "00-05-09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F(c.picture, t), c.shown) << c.picture;
    EXPECT_EQ(F(c.picture, morning), c.shown_morning) << c.picture;
  }
  EXPECT_EQ(F("@T3", time_number(12, 0, 0)), "12:00PM");
}

// Typed times take colons or run-together digits, so "930" is 9:30 and a lone "9" is 9:00. AM and
// PM may be spaced, lowercase or a single letter. Hour 24, minute or second 60, 13PM, 0AM, a
// fourth part, seven digits and unknown letters are refused.
TEST(Picture, TypedTimesReadBack) {
  struct Case {
    const char* picture;
    const char* typed;
    int h, m, s;  // h = -1: refused; h = -2: no time
  };
  const Case cases[] = {
      {"@T1", "17:30", 17, 30, 0},
      {"@T1", " 9:05 ", 9, 5, 0},
      {"@T1", "1730", 17, 30, 0},
      {"@T1", "930", 9, 30, 0},
      {"@T1", "9", 9, 0, 0},
      {"@T4", "17:30:15", 17, 30, 15},
      {"@T5", "173015", 17, 30, 15},
      {"@T3", "05:30PM", 17, 30, 0},
      {"@T3", "5:30 pm", 17, 30, 0},
      {"@T3", "5:30a", 5, 30, 0},
      {"@T3", "12:00AM", 0, 0, 0},
      {"@T3", "12:00PM", 12, 0, 0},
      {"@T6", "05:30:15PM", 17, 30, 15},
      {"@T1", "00:00", 0, 0, 0},
      {"@T1", "", -2, 0, 0},
      {"@T1", "24:00", -1, 0, 0},
      {"@T1", "12:60", -1, 0, 0},
      {"@T4", "12:00:60", -1, 0, 0},
      {"@T3", "13:00PM", -1, 0, 0},
      {"@T3", "0:30AM", -1, 0, 0},
      {"@T1", "17:30 XM", -1, 0, 0},
      {"@T1", "1:2:3:4", -1, 0, 0},
      {"@T1", "1234567", -1, 0, 0},
      {"@T1", "half past", -1, 0, 0},
      {"@T1", "17h30", -1, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = Read(c.picture, c.typed);
    if (c.h == -1) {
      EXPECT_FALSE(v.has_value()) << c.picture << " \"" << c.typed << '"';
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.picture << " \"" << c.typed << '"';
    // Empty input means no time and reads as 0.
    int32_t expected = c.h == -2 ? 0 : time_number(c.h, c.m, c.s);
    EXPECT_EQ(v->integer(), expected) << c.picture << " \"" << c.typed << '"';
  }
}

// Pattern pictures take the whole part of a number and fill each '#' with a digit, zero-padded
// from the left, keeping every other character as a literal. '<' is a digit position that shows a
// blank where the digit would be a leading zero, so 0 under "@P<<#-###P" shows "  0-000". A B
// after the closing P blanks a zero value.
TEST(Picture, PatternsShowEveryDigitPosition) {
  struct Case {
    const char* picture;
    int64_t value;
    const char* shown;
  };
  const Case cases[] = {
      {"@P###-###P", 1234, "001-234"},
      {"@P###-###P", 12, "000-012"},
      {"@P###-###P", 0, "000-000"},
      {"@P###-###P", 999999, "999-999"},
      {"@P###P", 7, "007"},
      {"@P### %P", 10, "010 %"},
      {"P### %P", 100, "100 %"},
      {"@P(###) ####", 1234567, "(123) 4567"},
      {"@P<<#-###P", 1234, "  1-234"},
      {"@P<<#-###P", 0, "  0-000"},
      {"@P<<<P", 0, "   "},
      {"@P<<<P", 50, " 50"},
      {"@P###-###PB", 0, ""},
      {"@P###-###PB", 5, "000-005"},
      // Too many digits, or a negative number, cannot be shown.
      {"@P###-###P", 1234567, "#######"},
      {"@P###P", -5, "###"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(F(c.picture, c.value), c.shown) << c.picture << " " << c.value;
  EXPECT_EQ(F("@P###-###P", D("1234.99")), "001-234");  // the whole part only
}

// Reading drops the pattern's literal characters and takes the remaining digits as the number.
// More digits than positions, or any character that is neither a digit nor a literal, is refused.
TEST(Picture, TypedPatternsReadBackWithoutTheirLiterals) {
  struct Case {
    const char* picture;
    const char* typed;
    int64_t value;  // -1: refused
  };
  const Case cases[] = {
      {"@P###-###P", "001-234", 1234}, {"@P###-###P", "1234", 1234},
      {"@P###-###P", "1-234", 1234},   {"@P###-###P", " 12 ", 12},
      {"@P###-###P", "", 0},           {"@P###-###P", "999-999", 999999},
      {"@P### %P", "010 %", 10},       {"@P### %P", "25", 25},
      {"@P<<#-###P", "  1-234", 1234}, {"@P(###) ####", "(123) 4567", 1234567},
      {"@P###-###P", "1234567", -1},   {"@P###-###P", "12a", -1},
      {"@P###-###P", "-5", 5},  // "-" is one of the pattern's own characters
      {"@P###P", "1.5", -1},
  };
  for (const auto& c : cases) {
    auto v = Read(c.picture, c.typed);
    if (c.value < 0) {
      EXPECT_FALSE(v.has_value()) << c.picture << " \"" << c.typed << '"';
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.picture << " \"" << c.typed << '"';
    EXPECT_EQ(v->integer(), c.value) << c.picture << " \"" << c.typed << '"';
  }
}

// Key-in pictures place characters by position. '#' takes a digit, '@' a letter, '^' a letter
// shown in upper case, '_' a letter shown in lower case, and '?' any character; other characters
// are literals inserted when shown. Too many characters show as hash marks, and too few are padded
// with blanks.
TEST(Picture, KeyInPicturesTakeTypedCharactersPerPosition) {
  struct FormatCase {
    const char* picture;
    const char* value;
    const char* shown;
  };
  const FormatCase shows[] = {
      {"@K###-@@@K", "123abc", "123-abc"},
      {"@K###-@@@K", "123-abc", "123-abc"},
      {"@K^^-###K", "ab123", "AB-123"},
      {"@K__-###K", "AB123", "ab-123"},
      {"@K(###) ###-####K", "5551234567", "(555) 123-4567"},
      {"@K???K", "a1", "a1 "},
      {"@K###K", "12345", "###"},
      {"@K###KB", "", ""},
  };
  for (const auto& c : shows) EXPECT_EQ(F(c.picture, c.value), c.shown) << c.picture;

  struct ReadCase {
    const char* picture;
    const char* typed;
    const char* text;  // nullptr: refused
  };
  // A read keeps only the characters typed in the positions, with literals removed and case
  // changed as the picture says. A shorter entry is accepted as it is, but a blank is refused
  // where a digit is required.
  const ReadCase reads[] = {
      {"@K###-@@@K", "123-abc", "123abc"},
      {"@K###-@@@K", "123abc", "123abc"},
      {"@K^^-###K", "ab-123", "AB123"},
      {"@K(###) ###-####K", "(555) 123-4567", "5551234567"},
      {"@K(###) ###-####K", "555 123 4567", nullptr},  // a blank is no digit
      {"@K(###) ###-####K", "5551234567", "5551234567"},
      {"@K###-@@@K", "12", "12"},
      {"@K###-@@@K", "", ""},
      {"@K@@@K", "éte", "éte"},
      {"@K###-@@@K", "12a-abc", nullptr},
      {"@K###-@@@K", "123-ab1", nullptr},
      {"@K###-@@@K", "123-abcd", nullptr},
      {"@K???K", "a b", "a b"},
  };
  for (const auto& c : reads) {
    auto v = Read(c.picture, c.typed);
    if (c.text == nullptr) {
      EXPECT_FALSE(v.has_value()) << c.picture << " \"" << c.typed << '"';
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.picture << " \"" << c.typed << '"';
    // A key-in read always gives text, whereas a pattern reads as a number.
    EXPECT_TRUE(v->is_text());
    EXPECT_EQ(v->text(), c.text) << c.picture << " \"" << c.typed << '"';
  }
}

// Scientific pictures show one digit before the point, the places after it, and a signed
// three-digit exponent, right-aligned in the size. Rounding 9.9996 to three places gives 10.000,
// which becomes 1.000e+001.
TEST(Picture, ScientificNumbers) {
  struct Case {
    const char* picture;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"@E12.3", "4550.75", "  4.551e+003"},
      {"@E9.0", "4550000", "   5e+006"},
      {"@E12.3", "-0.000123456", " -1.235e-004"},
      {"@E12.3", "9.9996", "  1.000e+001"},  // rounding carries into the exponent
      {"@E12.3", "0", "  0.000e+000"},
      {"@E12.3B", "0", ""},
      {"@E8.3", "4550.75", "########"},
  };
  for (const auto& c : cases) EXPECT_EQ(F(c.picture, D(c.value)), c.shown) << c.picture;

  struct ReadCase {
    const char* typed;
    const char* value;  // nullptr: refused
  };
  // Reads are not cut to the picture's three places: -1.235e-004 keeps every digit. A plain
  // decimal, a capital E, and an empty text all read; 1e40, a missing mantissa or exponent, and
  // trailing text are refused.
  const ReadCase reads[] = {
      {"4.551e+003", "4551"},
      {"-1.235e-004", "-0.0001235"},
      {"12.5", "12.5"},
      {"1E2", "100"},
      {"", "0"},
      {"1e-20", "0.000000000000000000"},
      {"1e40", nullptr},
      {"e5", nullptr},
      {"1.5e", nullptr},
      {"1.5e+3x", nullptr},
      {"abc", nullptr},
  };
  for (const auto& c : reads) {
    auto v = Read("@E12.3", c.typed);
    if (c.value == nullptr) {
      EXPECT_FALSE(v.has_value()) << '"' << c.typed << '"';
      continue;
    }
    ASSERT_TRUE(v.has_value()) << '"' << c.typed << '"';
    EXPECT_EQ(v->number(), D(c.value)) << '"' << c.typed << '"';
  }
}

// Text pictures cut to the size in bytes, but never inside a UTF-8 character. In "aé€x", 'a' is
// one byte, 'é' two and '€' three. So @s2 stops after 'a' because 'é' would need bytes 2 and 3,
// and @s6 holds exactly "aé€".
TEST(Picture, TextIsCutAtACharacterBoundary) {
  EXPECT_EQ(F("@s5", "abcdefg"), "abcde");
  EXPECT_EQ(F("@s5", "abc"), "abc");
  EXPECT_EQ(F("@s4", "aé€x"), "aé");  // € would need bytes 4 to 6
  EXPECT_EQ(F("@s3", "aé€x"), "aé");
  EXPECT_EQ(F("@s2", "aé€x"), "a");
  EXPECT_EQ(F("@s6", "aé€x"), "aé€");
  EXPECT_EQ(F("@s20", D("12.50")), "12.5");  // a number shows in its plain form
  EXPECT_EQ(F("@s20", -42), "-42");
  Value v;
  std::string error;
  // Reading through a text picture applies the same cut and keeps leading and inner blanks, so "
  // keep blanks " cut to 10 bytes is "  keep bla".
  ASSERT_TRUE(deformat(P("@s4"), "aé€x", v, error));
  EXPECT_EQ(v.text(), "aé");
  ASSERT_TRUE(deformat(P("@s10"), "  keep blanks ", v, error));
  EXPECT_EQ(v.text(), "  keep bla");
}

// A picture stored without '@' must show exactly like its '@' form. The quotation note and the
// file name go through format_picture, which parses the picture text on each call.
TEST(Picture, StoredPicturesWithoutAtShowTheSame) {
  const char* pairs[][2] = {{"n$10.2", "@n$10.2"},
                            {"D8", "@D8"},
                            {"N-10.2~%~", "@N-10.2~%~"},
                            {"N03", "@N03"},
                            {"P### %P", "@P### %P"}};
  Value values[] = {D("80"), Value(day_number(2026, 12, 31)), D("-12.5"), 7, 42};
  for (size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_EQ(F(pairs[i][0], values[i]), F(pairs[i][1], values[i])) << pairs[i][0];
  // The price note of a quotation line.
  std::string note = "Regular price " + format_picture("n$10.2", D("100.00")) +
                     " -- Special price " + format_picture("n$10.2", D("80.00")) + " Valid until " +
                     format_picture("D8", day_number(2026, 12, 31));
  EXPECT_EQ(note, "Regular price    $100.00 -- Special price     $80.00 Valid until 31 Dec 2026");
  // A file kept by the conversion: physical name, "$" and the layout number.
  EXPECT_EQ("Products$" + format_picture("N03", 1), "Products$001");
}

TEST(Picture, InvalidPictureTextShowsThePlainValue) {
  EXPECT_EQ(format_picture("@Q9", D("12.50")), "12.5");
  EXPECT_EQ(format_picture("", "abc"), "abc");
}

// A refused read returns false and quotes the typed text in the error. It leaves the output Value
// as it was, so the caller's previous value survives bad input.
TEST(Picture, RefusedInputLeavesTheValueAlone) {
  Value v("before");
  std::string error;
  EXPECT_FALSE(deformat(P("@n-14"), "12x", v, error));
  EXPECT_NE(error.find("12x"), std::string::npos);
  EXPECT_EQ(v, Value("before"));
  EXPECT_FALSE(deformat(P("@D6"), "31/02/2025", v, error));
  EXPECT_EQ(v, Value("before"));
}

// Text gives a number only when all of it, apart from surrounding blanks, is numeric; otherwise
// number() gives a default Dec. integer() truncates toward zero, so -7.9 gives -7. Numbers compare
// by value whatever their scale, but a text never equals a number, not even "0" and 0.
TEST(Picture, ValuesConvertBetweenTextAndNumber) {
  EXPECT_EQ(Value(" 12.50 ").number(), D("12.5"));
  EXPECT_EQ(Value("12 apples").number(), Dec());
  EXPECT_EQ(Value(D("12.50")).text(), "12.5");
  EXPECT_EQ(Value(-7).integer(), -7);
  EXPECT_EQ(Value(D("-7.9")).integer(), -7);
  EXPECT_EQ(Value(0), Value(D("0.00")));
  EXPECT_FALSE(Value("0") == Value(0));
}

}  // namespace
}  // namespace tarnuvo
