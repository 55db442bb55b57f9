// Time stamps in data fields: ISO dates, dates with a time of day, and
// clock times, read into seconds since 1970 without the C library's
// formatted scanners (a reader meets one per line).
#pragma once
#include <cstddef>
#include <cstdint>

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
TimeField scan_time(const char* s, std::size_t n, LocalZone* zone = nullptr);

// One whole field (a CSV or TSV cell): as scan_time, and kBad when
// characters follow the time stamp.
TimeField parse_time_field(const char* s, std::size_t n, LocalZone* zone = nullptr);
