// Time stamps in data fields: ISO dates, dates with a time of day, and
// clock times, read into seconds since 1970 without the C library's
// formatted scanners (a reader meets one per line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/calendar.h"

enum class TimeForm {
  kNone,   // not a time at all: the field is something else (a number, a word)
  kTime,   // a time stamp; seconds and length are set
  kBad,    // shaped like a time stamp but wrong (2026-13-01, 24:61): a line error
};

struct TimeField {
  TimeForm form;
  bool clock_only;     // a time of day without a date (see scan_time)
  double seconds;      // since 1970-01-01 00:00 UTC
  std::size_t length;  // characters that make the time stamp
  const char* error;   // for kBad: the message of the line error
};

// Reads the time stamp at the start of s[0, n), taking as much as belongs
// to it and nothing after it:
//   2026-12-24                       a date: midnight
//   2026-12-24T09:30  2026-12-24 09:30:15.250
//                                    a date and a time (T or one space)
//   09:30  9:30:15  09:30:15.250     a clock time alone
// A time of day may be followed by Z (UTC) or an offset +01, +0100, +01:00,
// -05:30.  Without one it is local time, as TZ says.  A clock time alone
// counts on 1 January 1970: its value is the time of day in seconds (in
// local time), so that the same file always gives the same plot whatever the
// day it is drawn, and an axis of clock times is labelled with exactly the
// times of day the file holds; clock_only tells the caller so.
// A field is a time stamp once it starts with four digits and a minus and a
// digit, or one or two digits and a colon; from there on anything wrong
// (2026-13-01, 2026-02-30, 24:61, 09:3) is kBad with a message.  After a date
// a space followed by something that is not a clock time ends the stamp
// there (a whitespace-separated file's next field).  zone may be null.
//
// Besides these, the forms people and programs write (English month and
// day names, any case):
//   24.12.2026 09:30                 d.m.Y, with or without a time of day
//   12/24/2026 9:30 PM  24/12/2026   m/d/Y or d/m/Y, as style says
//   2026/12/24 09:30                 Y/m/d
//   19-Sep-03  19-Sep-2003 10:15     d-Mon-y (two-digit years: 69 to 99
//                                    are 19xx, the rest 20xx)
//   Mon Jan  4 03:44:51 UTC 2027     the output of date (and asctime's,
//                                    without the zone)
//   Mon, 04 Jan 2027 03:44:51 +0000  RFC 2822, with or without the day
//   Jan  4 03:44:51                  syslog: no year, so the year that
//                                    puts the stamp at most a month ahead
//                                    of now
// A time of day there may be followed by AM or PM, and by a zone: an
// offset, or a name (UTC, GMT, Z and the American zones of RFC 2822 are
// known; any other name is taken as the local zone's).
// zone may be null; so may style, which is the default TimeStyle.
struct TimeStyle;
TimeField scan_time(const char* s, std::size_t n, LocalZone* zone = nullptr,
                    const TimeStyle* style = nullptr);

// One whole field (a CSV or TSV cell): as scan_time, and kBad when
// characters follow the time stamp.
TimeField parse_time_field(const char* s, std::size_t n, LocalZone* zone = nullptr,
                           const TimeStyle* style = nullptr);

// Which of day and month a slash date a/b/Y puts first.
enum class DayMonth : unsigned char { kMonthFirst, kDayFirst };

// How the fields of one column are read where a field alone cannot say.
struct TimeStyle {
  DayMonth order = DayMonth::kMonthFirst;
  // A form named outright (-timefmt): only it is read, by strftime's
  // letters.  Null for the forms above.
  const char* format = nullptr;
};

// What a slash date a/b/Y at s says of its order by itself: kDayFirst
// when a is over 12, kMonthFirst when b is; *decided is false for any
// other field (a date that both orders read, or no slash date at all).
DayMonth slash_order(const char* s, std::size_t n, bool* decided);

// The order the user's locale (LC_TIME, LC_ALL, LANG) writes dates in:
// day first unless its short date starts with the month, as the C
// locale's does.
DayMonth locale_day_month();

// Checks a -timefmt format: false with the reason for a conversion that
// is not known (the letters are strftime's: %Y %y %m %d %e %j %H %k %I %l
// %M %S %f %p %b %h %B %a %A %z %Z %s %T %D %F %R %n %t %%).
bool check_time_format(const char* format, std::string* why);
