/*
 * Converts between calendar dates, times of day and the program's day and time numbers, and reads
 * the clock. Day numbers are days_from_civil's count from 1970 shifted by kEpoch, and
 * civil_from_days turns them back. A fixed day and time held in two atomics override the system
 * clock in today and clock_time.
 */
#include "platform/core/datetime.h"

#include <atomic>
#include <ctime>

namespace tarnuvo {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, so a leap day always falls
  // at the end of the shifted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Ymd civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp + (mp < 10 ? 3 : -9);
  return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Day number n is kEpoch + n in days since 1970, so 28 December 1800 is 0 and 1 January 1801 is 4.
constexpr int64_t kEpoch = days_from_civil(1800, 12, 28);
constexpr int32_t kLastDay = static_cast<int32_t>(days_from_civil(9999, 12, 31) - kEpoch);
// Hundredths in a day, 8640000, which is also the time number of 23:59:59.99, the largest valid
// one.
constexpr int32_t kTicksPerDay = 24 * 360000;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

std::atomic<int32_t> g_fixed_day{0};
std::atomic<int32_t> g_fixed_time{0};

}  // namespace

int32_t day_number(int year, int month, int day) {
  // The year bounds are checked before days_in_month, which indexes its table only for months 1 to
  // 12.
  if (month < 1 || month > 12 || day < 1 || year < 1800 || year > 9999) return 0;
  if (day > days_in_month(year, month)) return 0;
  int64_t n =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
  // Dates from 1 January 1800 up to the epoch itself come out 0 or below and read as no date.
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

Ymd ymd_of(int32_t n) {
  if (n <= 0 || n > kLastDay) return Ymd{};
  return civil_from_days(kEpoch + n);
}

// Day 7 gives 0, a Sunday; day 4 (1 January 1801) gives 4, a Thursday.
int weekday_of(int32_t n) {
  // 28 December 1800 was a Sunday.
  return n > 0 ? n % 7 : 0;
}

int32_t last_day_number() { return kLastDay; }

int32_t days_after(int32_t day, int64_t days) {
  if (day <= 0 || day > kLastDay) return 0;
  // |days| beyond the whole calendar cannot land in it; clamp before adding.
  if (days > kLastDay || days < -int64_t{kLastDay}) return 0;
  const int64_t result = int64_t{day} + days;
  return result >= 1 && result <= kLastDay ? static_cast<int32_t>(result) : 0;
}

int32_t time_number(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99)
    return 0;
  // The +1 keeps 0 free for no time: 12:00 gives 12 × 360000 + 1 = 4320001.
  return hour * 360000 + minute * 6000 + second * 100 + hundredths + 1;
}

Hms hms_of(int32_t t) {
  if (t <= 0 || t > kTicksPerDay) return Hms{};
  int32_t v = t - 1;
  return Hms{v / 360000, (v / 6000) % 60, (v / 100) % 60, v % 100};
}

int32_t load_date(const DateField& f) {
  if (f.empty()) return 0;
  return day_number(f.year(), f.month(), f.day());
}

void store_date(DateField& f, int32_t n) {
  if (n <= 0) {
    f.clear();
    return;
  }
  Ymd d = ymd_of(n);
  f.set_ymd(d.year, d.month, d.day);
}

int32_t load_time(const TimeField& f) {
  if (f.bytes[0] == 0 && f.bytes[1] == 0 && f.bytes[2] == 0 && f.bytes[3] == 0) return 0;
  return time_number(f.hour(), f.minute(), f.second(), f.hundredths());
}

void store_time(TimeField& f, int32_t t) {
  if (t <= 0) {
    f.clear();
    return;
  }
  Hms h = hms_of(t);
  f.set_hmsc(h.hour, h.minute, h.second, h.hundredths);
}

int32_t today() {
  if (int32_t d = g_fixed_day.load()) return d;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return day_number(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t clock_time() {
  // Once a day is fixed, the fixed time is returned as it is; the system time always has
  // hundredths 0.
  if (g_fixed_day.load()) return g_fixed_time.load();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return time_number(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void set_clock(int32_t day, int32_t time) {
  // The time is stored before the day, so with these sequentially consistent atomics a reader that
  // sees the new day also sees its time.
  g_fixed_time.store(time);
  g_fixed_day.store(day);
}

}  // namespace tarnuvo
