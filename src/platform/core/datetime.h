// Dates and times as numbers, and the program's clock.
//
// A day number counts days from 28 December 1800 (day 0 means "no date"; 1 January 1801 is 4),
// so a date plus n is n days later. A time number is hundredths of a second since midnight
// plus 1 (0 means "no time"; 00:00:00.00 is 1, 12:00 is 4320001).
// The clock is the process's; tests set it to a fixed instant.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/fields.h"

namespace tarnuvo {

struct Ymd {
  int year = 0, month = 0, day = 0;
};

// Day number of a calendar date; 0 when the date does not exist, lies before the epoch or after
// 31 December 9999.
int32_t day_number(int year, int month, int day);
// Calendar date of a day number; {0,0,0} for 0, a negative number or one past 31 December 9999.
Ymd ymd_of(int32_t day_number);
// 0 = Sunday ... 6 = Saturday, for day numbers > 0.
int weekday_of(int32_t day_number);
// The day number of 31 December 9999, the last date there is.
int32_t last_day_number();
// `days` days after (or before, when negative) day number `day`, without overflow; 0 (no date)
// when `day` is no date or the result lies outside the dates there are.
int32_t days_after(int32_t day, int64_t days);

// Time number of a time of day; 0 when a part is out of range (hour 0..23, minute and second
// 0..59, hundredths 0..99).
int32_t time_number(int hour, int minute, int second, int hundredths = 0);
struct Hms {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
// Parts of a time number; {0,0,0,0} for 0, a negative number or one past the end of the day.
Hms hms_of(int32_t time_number);

// Packed record fields to and from numbers. A field holding an impossible date or time reads as
// 0. An all-zero field is "none", so a time of exactly midnight (00:00:00.00, time number 1)
// stored in a TimeField reads back as 0; times kept as time numbers do not have that limit.
int32_t load_date(const DateField& f);
void store_date(DateField& f, int32_t day_number);
int32_t load_time(const TimeField& f);
void store_time(TimeField& f, int32_t time_number);

// The clock: today's day number and the current time number, from the system clock in local
// time unless a test has fixed it.
int32_t today();
int32_t clock_time();
// Fixes the clock at this day and time (time number); day 0 returns to the system clock.
void set_clock(int32_t day_number, int32_t time_number);

}  // namespace tarnuvo
