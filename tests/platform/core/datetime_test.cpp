/*
 * Tests the calendar and clock helpers. Day numbers count days from 1800-12-28, where 0 means no
 * date, up to 9999-12-31. Time numbers count hundredths of a second after midnight plus one, where
 * 0 means no time. Both kinds pack into four-byte record fields. Each test converts both ways, so
 * ymd_of and hms_of are checked as inverses of day_number and time_number, and out-of-range input
 * must give 0 or all-zero fields. The clock test fixes today() and clock_time() through set_clock
 * and releases it before comparing with the system's local date.
 */
#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tarnuvo {
namespace {

TEST(DateTime, DayNumbersCountFromTheFixedEpoch) {
  struct Case {
    int y, m, d;
    int32_t n;
  };
  // Each number is the count of days after 1800-12-28: 1800-12-29 is 1, and three more days reach
  // 1801-01-01 at 4. The 1900 and 2000 rows cross a non-leap and a leap century.
  const Case cases[] = {
      {1800, 12, 28, 0},  // the epoch itself means "no date"
      {1800, 12, 29, 1},    {1801, 1, 1, 4},       {1900, 3, 1, 36222},   {2000, 1, 1, 72687},
      {2024, 2, 29, 81512}, {2025, 12, 31, 82183}, {2026, 12, 31, 82548}, {9999, 12, 31, 2994626},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day_number(c.y, c.m, c.d), c.n) << c.y << '-' << c.m << '-' << c.d;
    // Day 0 is the no-date value, so it has no calendar date to round-trip back to.
    if (c.n > 0) {
      Ymd back = ymd_of(c.n);
      EXPECT_EQ(back.year, c.y);
      EXPECT_EQ(back.month, c.m);
      EXPECT_EQ(back.day, c.d);
    }
  }
  // The last listed case, 9999-12-31, is the highest valid number. last_day_number() + 1 is used
  // below as the first number past the range.
  EXPECT_EQ(last_day_number(), 2994626);
}

TEST(DateTime, ImpossibleDatesGiveZero) {
  struct Case {
    int y, m, d;
  };
  const Case cases[] = {
      {2023, 2, 29},  {1900, 2, 29}, {2100, 2, 29}, {2023, 4, 31}, {2023, 13, 1},
      {2023, 0, 1},   {2023, 1, 0},  {2023, 1, 32}, {2023, -1, 5}, {1799, 12, 31},
      {1800, 12, 27}, {10000, 1, 1}, {0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(day_number(c.y, c.m, c.d), 0) << c.y << '-' << c.m << '-' << c.d;
  // Leap days that exist.
  EXPECT_NE(day_number(2000, 2, 29), 0);
  EXPECT_NE(day_number(2024, 2, 29), 0);
  // Zero, negative numbers and numbers past the last day all decode to no date, checked as all
  // three fields summing to zero.
  for (int32_t n : {0, -1, -100000, last_day_number() + 1}) {
    Ymd d = ymd_of(n);
    EXPECT_EQ(d.year + d.month + d.day, 0) << n;
  }
}

TEST(DateTime, ConsecutiveDayNumbersAreConsecutiveDates) {
  // Every day from 1801 to 2101: the next number is the next calendar day.
  const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Day 4 is 1801-01-01. Each later number is checked against a date stepped by hand from the
  // previous one, using the Gregorian leap rule, so 1900 gets no 29 February and 2000 does.
  Ymd prev = ymd_of(4);
  for (int32_t n = 5; n <= day_number(2101, 1, 1); ++n) {
    Ymd d = ymd_of(n);
    bool leap = (prev.year % 4 == 0 && prev.year % 100 != 0) || prev.year % 400 == 0;
    int last = prev.month == 2 && leap ? 29 : days_in[prev.month - 1];
    Ymd expect = prev;
    if (++expect.day > last) {
      expect.day = 1;
      if (++expect.month > 12) {
        expect.month = 1;
        ++expect.year;
      }
    }
    ASSERT_TRUE(d.year == expect.year && d.month == expect.month && d.day == expect.day) << n;
    // The reverse conversion is checked on the same walk, so both directions agree for every day
    // in the range.
    ASSERT_EQ(day_number(d.year, d.month, d.day), n);
    prev = d;
  }
}

TEST(DateTime, WeekdaysFollowTheCalendar) {
  // Sunday is 0 here: 1801-01-01 (day 4) is a Thursday and comes out as 4.
  EXPECT_EQ(weekday_of(day_number(1801, 1, 1)), 4);    // Thursday
  EXPECT_EQ(weekday_of(day_number(2000, 1, 1)), 6);    // Saturday
  EXPECT_EQ(weekday_of(day_number(2024, 1, 1)), 1);    // Monday
  EXPECT_EQ(weekday_of(day_number(2025, 12, 28)), 0);  // Sunday
}

TEST(DateTime, PackedDateFieldRoundTrips) {
  DateField f;
  // Covers the first and last valid day and dates between, including a leap day.
  for (int32_t n : {1, 4, 72687, 81512, 82183, 2994626}) {
    store_date(f, n);
    EXPECT_EQ(load_date(f), n);
  }
  store_date(f, day_number(2025, 12, 31));
  // Little-endian: day, month, year in two bytes.
  EXPECT_EQ(f.bytes[0], 31);
  EXPECT_EQ(f.bytes[1], 12);
  EXPECT_EQ(f.bytes[2], 2025 & 0xFF);
  EXPECT_EQ(f.bytes[3], 2025 >> 8);
  // No date is all zero, and so is a number that is no date.
  for (int32_t none : {0, -7, last_day_number() + 1}) {
    store_date(f, 82183);
    store_date(f, none);
    EXPECT_TRUE(f.empty()) << none;
    EXPECT_EQ(load_date(f), 0);
  }
}

TEST(DateTime, PackedFieldWithAnImpossibleDateReadsAsZero) {
  DateField f;
  // set_ymd writes the bytes without checking them, so load_date itself must turn an impossible
  // date into 0.
  f.set_ymd(2023, 2, 29);
  EXPECT_EQ(load_date(f), 0);
  f.set_ymd(2023, 0, 10);
  EXPECT_EQ(load_date(f), 0);
  f.set_ymd(1700, 1, 1);
  EXPECT_EQ(load_date(f), 0);
}

TEST(DateTime, TimeNumbersCountHundredthsFromOne) {
  struct Case {
    int h, m, s, c;
    int32_t t;
  };
  // The expected number is hundredths since midnight plus one. For example 17:30:15.50 is
  // 17×360000 + 30×6000 + 15×100 + 50 + 1 = 6301551.
  const Case cases[] = {
      {0, 0, 0, 0, 1},
      {0, 0, 0, 1, 2},
      {0, 0, 1, 0, 101},
      {0, 1, 0, 0, 6001},
      {1, 0, 0, 0, 360001},
      {12, 0, 0, 0, 4320001},
      {17, 30, 15, 50, 6301551},
      {23, 59, 59, 99, 8640000},
      // Out of range: no time.
      {24, 0, 0, 0, 0},
      {-1, 0, 0, 0, 0},
      {10, 60, 0, 0, 0},
      {10, 0, 60, 0, 0},
      {10, 0, 0, 100, 0},
      {10, -5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(time_number(c.h, c.m, c.s, c.c), c.t) << c.h << ':' << c.m << ':' << c.s;
    if (c.t != 0) {
      Hms back = hms_of(c.t);
      EXPECT_EQ(back.hour, c.h);
      EXPECT_EQ(back.minute, c.m);
      EXPECT_EQ(back.second, c.s);
      EXPECT_EQ(back.hundredths, c.c);
    }
  }
  // 8640001 is one past 23:59:59.99.
  for (int32_t none : {0, -1, 8640001}) {
    Hms h = hms_of(none);
    EXPECT_EQ(h.hour + h.minute + h.second + h.hundredths, 0) << none;
  }
}

TEST(DateTime, PackedTimeFieldRoundTrips) {
  TimeField f;
  // Time 1, midnight, is left out: it packs as all zero bytes and reads back as 0, as the next
  // lines show.
  for (int32_t t : {2, 101, 6301551, 8640000}) {
    store_time(f, t);
    EXPECT_EQ(load_time(f), t);
  }
  // Midnight packs as all zeros, which is "no time" in the record layout.
  store_time(f, time_number(0, 0, 0));
  EXPECT_EQ(load_time(f), 0);
  store_time(f, time_number(17, 30, 15, 50));
  EXPECT_EQ(f.bytes[0], 50);  // hundredths, seconds, minutes, hours
  EXPECT_EQ(f.bytes[1], 15);
  EXPECT_EQ(f.bytes[2], 30);
  EXPECT_EQ(f.bytes[3], 17);
  store_time(f, 0);
  EXPECT_EQ(load_time(f), 0);
  // As with dates, set_hmsc writes the bytes without checking them and load_time rejects the
  // minute.
  f.set_hmsc(10, 75, 0, 0);  // minute 75 is no time
  EXPECT_EQ(load_time(f), 0);
}

// Restores the system clock after a test that fixed it.
struct FixedClock {
  // The constructor fixes the clock. set_clock(0, 0) in the destructor puts the system clock back,
  // which the test after the inner scope depends on.
  FixedClock(int32_t day, int32_t time) { set_clock(day, time); }
  ~FixedClock() { set_clock(0, 0); }
};

TEST(DateTime, FixedClockGivesTodayAndTimeUntilReleased) {
  {
    FixedClock clock(day_number(2025, 3, 14), time_number(9, 26, 53));
    EXPECT_EQ(today(), 81891);
    EXPECT_EQ(clock_time(), time_number(9, 26, 53));
    // set_clock may be called again while the clock is fixed, and the new values replace the old
    // ones.
    set_clock(day_number(2026, 1, 1), 1);
    EXPECT_EQ(today(), day_number(2026, 1, 1));
    EXPECT_EQ(clock_time(), 1);
  }
  // Back on the system clock: today in local time (either side of a midnight passing now).
  auto local_today = [] {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return day_number(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  };
  // Reading the local date before and after today() accepts either day if midnight passes between
  // the calls.
  int32_t before = local_today();
  int32_t got = today();
  int32_t after = local_today();
  EXPECT_TRUE(got == before || got == after);
  EXPECT_GT(clock_time(), 0);
}

}  // namespace
}  // namespace tarnuvo
