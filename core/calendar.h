// The calendar by arithmetic, and local time through the C library's time
// zone code (which knows TZ and summer time), for reading time stamps and
// for labelling time axes alike.
#pragma once
#include <cstdint>

// Floor division, for days and hours of times before 1970.
[[gnu::always_inline]] inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar, by the usual era arithmetic: 400-year eras of 146097 days,
// March-based years so that the leap day ends a year.  Inline: a reader
// meets one per line.
[[gnu::always_inline]] inline std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// The reverse: the date of a day number.
void civil_from_days(std::int64_t days, std::int64_t* year, int* month, int* day);
inline bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
inline int days_in_month(std::int64_t year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// "Civil" seconds count the local clock's reading as if it were UTC:
// days_from_civil(...) * 86400 + seconds of the day.

// Remembers the local time zone's offset from UTC for the hour last asked
// for, so that a file of time stamps calls the C library's time zone code
// once an hour of data instead of once a line.  One per read: a change of
// TZ between reads is then seen.
struct LocalZone {
  std::int64_t hour = INT64_MIN;   // civil hour the offset is known for
  std::int64_t offset = 0;         // seconds east of UTC in that hour
};

// UTC seconds of the local civil moment c; zone may be null.
std::int64_t local_to_utc_slow(std::int64_t c, LocalZone* zone);
[[gnu::always_inline]] inline std::int64_t local_to_utc(std::int64_t c,
                                                      LocalZone* zone = nullptr) {
  if (zone && floor_div(c, 3600) == zone->hour) [[likely]]
    return c - zone->offset;
  return local_to_utc_slow(c, zone);
}
// The local civil seconds of the UTC moment t.
std::int64_t utc_to_local(std::int64_t t);
