// The calendar by arithmetic, and local time through the C library's time
// zone code (which knows TZ and summer time), for reading time stamps and
// for labelling time axes alike.
#pragma once
#include <cstdint>

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
// The reverse: the date of a day number.
void civil_from_days(std::int64_t days, std::int64_t* year, int* month, int* day);
bool is_leap_year(std::int64_t year);
int days_in_month(std::int64_t year, int month);
// Floor division, for days and hours of times before 1970.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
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
std::int64_t local_to_utc(std::int64_t c, LocalZone* zone = nullptr);
// The local civil seconds of the UTC moment t.
std::int64_t utc_to_local(std::int64_t t);
