// Calendar arithmetic, and the local time zone asked through mktime and
// localtime_r.
#include "core/calendar.h"

#include <ctime>

namespace {

// Seconds east of UTC of local time at the civil moment c (seconds since
// 1970 as if the clock showed UTC), by mktime, which knows TZ and summer time.
std::int64_t mktime_offset(std::int64_t c) {
  const std::int64_t days = floor_div(c, 86400);
  const std::int64_t rest = c - days * 86400;
  std::int64_t year;
  int month, day;
  civil_from_days(days, &year, &month, &day);
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = static_cast<int>(rest / 3600);
  tm.tm_min = static_cast<int>(rest / 60 % 60);
  tm.tm_sec = static_cast<int>(rest % 60);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return c - static_cast<std::int64_t>(t);
}

}  // namespace

// UTC seconds of the local civil moment c.  An hour whose start and end
// have the same offset is remembered; the hour of a change of offset asks
// mktime for every value, so both sides come out right.
std::int64_t local_to_utc_slow(std::int64_t c, LocalZone* zone) {
  if (!zone) return c - mktime_offset(c);
  const std::int64_t hour = floor_div(c, 3600);
  const std::int64_t first = mktime_offset(hour * 3600);
  const std::int64_t last = mktime_offset(hour * 3600 + 3599);
  if (first != last) return c - mktime_offset(c);
  zone->hour = hour;
  zone->offset = first;
  return c - first;
}

std::int64_t utc_to_local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return t;
  return t + tm.tm_gmtoff;
}

void civil_from_days(std::int64_t days, std::int64_t* year, int* month, int* day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

