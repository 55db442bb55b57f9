// Time stamps in fields: the seconds each form gives, the forms that are
// wrong (line errors) and those that are no time at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "input/timeparse.h"

namespace {

// Central European time with its summer rule, written out so that the test
// needs no time zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class TimeParse : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", kBerlin, 1);
    tzset();
  }
};

struct Case {
  const char* field;
  double seconds;
  bool clock_only;
};

TEST_F(TimeParse, FieldsGiveTheirSeconds) {
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, false},
      {"1969-12-31T23:59:59Z", -1, false},
      {"2026-12-24T09:30:00Z", 1798104600, false},
      {"2026-12-24t09:30:00z", 1798104600, false},
      {"2026-12-24T09:30Z", 1798104600, false},
      {"2026-12-24T09:30:00.250Z", 1798104600.25, false},
      {"2026-12-24T09:30:00.000Z", 1798104600, false},
      {"2026-12-24T09:30:15.5Z", 1798104615.5, false},
      {"2026-12-24T09:30:15.123456789012345678Z", 1798104615.123456789, false},
      {"2026-12-24T09:30:00+01:00", 1798101000, false},
      {"2026-12-24T09:30:00+0100", 1798101000, false},
      {"2026-12-24T09:30+01", 1798101000, false},
      {"2026-12-24T09:30:00-0530", 1798124400, false},
      {"2026-12-24T09:30:00-05:30", 1798124400, false},
      // Local time: winter and summer offsets of the fixed zone.
      {"2026-12-24 09:30:00", 1798101000, false},
      {"2026-12-24T09:30:00", 1798101000, false},
      {"2026-07-01T12:00", 1782900000, false},
      {"2026-12-24", 1798066800, false},
      {"2024-02-29", 1709161200, false},
      {"2000-02-29T00:00:00Z", 951782400, false},
      // Clock times: that time of day (local) on 1 January 1970.
      {"09:30", 9.5 * 3600 - 3600, true},
      {"9:30:15.250", 9 * 3600 + 30 * 60 + 15.25 - 3600, true},
      {"00:00:00", -3600, true},
      {"23:59:59Z", 86399, true},
  };
  LocalZone zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string f = c.field;
    for (LocalZone* z : {static_cast<LocalZone*>(nullptr), &zone}) {
      const TimeField t = parse_time_field(f.data(), f.size(), z);
      ASSERT_EQ(t.form, TimeForm::kTime) << (t.error ? t.error : "");
      EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
      EXPECT_EQ(t.clock_only, c.clock_only);
      EXPECT_EQ(t.length, f.size());
    }
  }
}

TEST_F(TimeParse, BadFormsAreErrorsWithTheirReason) {
  const struct {
    const char* field;
    const char* error;
  } cases[] = {
      {"2026-13-01", "Bad date: month out of range"},
      {"2026-00-10", "Bad date: month out of range"},
      {"2026-02-30", "Bad date: day out of range for its month"},
      {"2025-02-29", "Bad date: day out of range for its month"},
      {"1900-02-29", "Bad date: day out of range for its month"},
      {"2026-04-31", "Bad date: day out of range for its month"},
      {"2026-12-00", "Bad date: day out of range for its month"},
      {"24:61", "Bad time: hour out of range"},
      {"23:61", "Bad time: minute out of range"},
      {"23:59:60", "Bad time: second out of range"},
      {"2026-12-24T25:00", "Bad time: hour out of range"},
      {"2026-12-24T09:30+01:60", "Bad time zone offset"},
      {"2026-12-24T09:30+1", "Bad time zone offset"},
      {"2026-12-24T09:30+01000", "Bad time zone offset"},
      {"2026-12-24T09", "Unreadable date or time"},
      {"2026-12-24T09:3", "Unreadable date or time"},
      {"2026-12-24T", "Unreadable date or time"},
      {"2026-12-24x", "Unreadable date or time"},
      {"2026-12-24Z", "Unreadable date or time"},
      {"2026-1-5", "Unreadable date or time"},
      {"2026-12-245", "Unreadable date or time"},
      {"09:30:15.", "Unreadable date or time"},
      {"09:30:1", "Unreadable date or time"},
      {"09:305", "Unreadable date or time"},
      {"09:30 x", "Unreadable date or time"},
      // The full form, read at its fixed places, gives the same reasons.
      {"2026-13-01T09:30:00", "Bad date: month out of range"},
      {"2026-02-29 09:30:00", "Bad date: day out of range for its month"},
      {"2026-12-24T24:00:00", "Bad time: hour out of range"},
      {"2026-12-24T23:60:00", "Bad time: minute out of range"},
      {"2026-12-24T23:59:60", "Bad time: second out of range"},
      {"2026-12-24T09:30:001", "Unreadable date or time"},
      {"2026-12-24T09:30:00.", "Unreadable date or time"},
      {"2026-12-24T09:30:00.5+1", "Bad time zone offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string f = c.field;
    const TimeField t = parse_time_field(f.data(), f.size());
    EXPECT_EQ(t.form, TimeForm::kBad);
    EXPECT_STREQ(t.error ? t.error : "", c.error);
  }
}

TEST_F(TimeParse, OtherFieldsAreNoTime) {
  for (const char* f : {"", "1.25", "2026", "-5", "1e5", "abc", "2026-", "2026-x", "12.5:3",
                        "123:45", ":30", "T09:30", " 09:30"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(parse_time_field(f, std::string(f).size()).form, TimeForm::kNone);
  }
}

// The field's own length bounds what is read: a time stamp cut short by it
// is read as what is left.
TEST_F(TimeParse, ReadsNothingPastTheLengthGiven) {
  const char text[] = "2026-12-24T09:30:00Z";
  EXPECT_EQ(scan_time(text, 10).length, 10u);
  EXPECT_EQ(scan_time(text, 16).seconds, 1798101000);
  EXPECT_EQ(scan_time(text, 13).form, TimeForm::kBad);
}

// In a whitespace-separated line the stamp takes the time of day after one
// space, and stops before the next field otherwise.
TEST_F(TimeParse, ScanTakesTheSpaceFormAndStopsBeforeTheNextField) {
  const struct {
    const char* line;
    std::size_t length;
    double seconds;
  } cases[] = {
      {"2026-12-24 09:30:00 1.25", 19, 1798101000},
      {"2026-12-24T09:30:00Z,1.25", 20, 1798104600},
      {"2026-12-24 1.25", 10, 1798066800},
      {"2026-12-24  09:30", 10, 1798066800},
      {"2026-12-24\t09:30", 10, 1798066800},
      {"09:30 5", 5, 8.5 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TimeField t = scan_time(c.line, std::string(c.line).size());
    ASSERT_EQ(t.form, TimeForm::kTime);
    EXPECT_EQ(t.length, c.length);
    EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
  }
}

// Around both changes of the summer rule, a second of local time later is a
// second later, whether the zone's hour is remembered or not.
TEST_F(TimeParse, LocalTimeCrossesTheSummerTimeChanges) {
  const struct {
    const char* before;
    const char* after;
    double utc_before;
    double gap;
  } cases[] = {
      {"2026-03-29T01:59:59", "2026-03-29T03:00:00", 1774745999, 1},
      {"2026-10-25T01:59:59", "2026-10-25T03:00:00", 1792886399, 2 * 3600 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    LocalZone zone;
    for (LocalZone* z : {static_cast<LocalZone*>(nullptr), &zone}) {
      const TimeField a = parse_time_field(c.before, 19, z);
      const TimeField b = parse_time_field(c.after, 19, z);
      EXPECT_EQ(a.seconds, c.utc_before);
      EXPECT_EQ(b.seconds - a.seconds, c.gap);
    }
  }
}

// Fractions of a second come out as the whole second plus what strtod
// reads of the fraction, for every millisecond and a spread of microseconds
// and nanoseconds.
TEST_F(TimeParse, FractionsAgreeWithStrtod) {
  LocalZone zone;
  for (int digits : {3, 6, 9}) {
    int limit = 1;
    for (int i = 0; i < digits; i++) limit *= 10;
    const int stride = digits == 3 ? 1 : limit / 9973;
    for (int k = 0; k < limit; k += stride) {
      char frac[16], field[48];
      std::snprintf(frac, sizeof frac, "0.%0*d", digits, k);
      std::snprintf(field, sizeof field, "2026-12-24T09:30:00%sZ", frac + 1);
      const TimeField t = parse_time_field(field, std::strlen(field), &zone);
      ASSERT_EQ(t.form, TimeForm::kTime) << field;
      ASSERT_EQ(t.seconds, 1798104600 + std::strtod(frac, nullptr)) << field;
    }
  }
}

// The calendar arithmetic against the C library for every day of 1890 to
// 2110, in UTC and in the local zone (at noon and at a quarter past two,
// each hour once through the remembered zone).
TEST_F(TimeParse, EveryDayAgreesWithTheCLibrary) {
  LocalZone zone;
  for (std::int64_t d = days_from_civil(1890, 1, 1); d < days_from_civil(2111, 1, 1); d++) {
    std::int64_t y;
    int m, day;
    civil_from_days(d, &y, &m, &day);
    ASSERT_EQ(days_from_civil(y, m, day), d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT02:15:00", static_cast<long long>(y), m, day);
    std::tm tm{};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = m - 1;
    tm.tm_mday = day;
    tm.tm_hour = 2;
    tm.tm_min = 15;
    tm.tm_isdst = -1;
    const double local = static_cast<double>(std::mktime(&tm));
    const TimeField t = parse_time_field(buf, 19, &zone);
    ASSERT_EQ(t.form, TimeForm::kTime) << buf;
    // A quarter past two does not exist on the spring change: mktime and
    // the parser may place it on either side.
    if (!(m == 3 && day >= 25)) {
      ASSERT_EQ(t.seconds, local) << buf;
    }
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT12:00:00Z", static_cast<long long>(y), m,
                  day);
    ASSERT_EQ(parse_time_field(buf, 20).seconds, static_cast<double>(d * 86400 + 43200)) << buf;
  }
}

}  // namespace

namespace {

// The forms people and programs write besides ISO's, each with the
// seconds it stands for (UTC, or local time in the fixed zone above).
TEST_F(TimeParse, CommonFormsGiveTheirSeconds) {
  const double eve = 1798104600;   // 2026-12-24 09:30 UTC
  const double local = eve - 3600;
  const struct {
    const char* field;
    double seconds;
    DayMonth order;
  } cases[] = {
      {"24.12.2026 09:30", local, DayMonth::kMonthFirst},
      {"24.12.2026", 1798066800, DayMonth::kMonthFirst},
      {"1.2.2027", 1801436400, DayMonth::kMonthFirst},
      {"12/24/2026 09:30", local, DayMonth::kMonthFirst},
      {"12/24/2026 9:30 AM", local, DayMonth::kMonthFirst},
      {"12/24/2026 09:30:00 PM", local + 12 * 3600, DayMonth::kMonthFirst},
      {"12/24/2026 12:30 AM", local - 9 * 3600, DayMonth::kMonthFirst},
      {"24/12/2026 09:30", local, DayMonth::kDayFirst},
      {"12/24/26 09:30", local, DayMonth::kMonthFirst},
      {"2026/12/24 09:30", local, DayMonth::kDayFirst},
      {"24-Dec-26", 1798066800, DayMonth::kMonthFirst},
      {"19-Sep-03", 1063922400, DayMonth::kMonthFirst},
      {"19-sep-2003", 1063922400, DayMonth::kMonthFirst},
      {"24-Dec-2026 09:30", local, DayMonth::kMonthFirst},
      {"Thu Dec 24 09:30:00 UTC 2026", eve, DayMonth::kMonthFirst},
      {"Thu Dec 24 09:30:00 CET 2026", local, DayMonth::kMonthFirst},
      {"Thu Dec 24 09:30:00 AM UTC 2026", eve, DayMonth::kMonthFirst},
      {"Thu Dec 24 09:30:00 2026", local, DayMonth::kMonthFirst},
      {"Thu, 24 Dec 2026 09:30:00 +0000", eve, DayMonth::kMonthFirst},
      {"Thu, 24 Dec 2026 04:30:00 -0500", eve, DayMonth::kMonthFirst},
      {"Thu, 24 Dec 2026 04:30:00 EST", eve, DayMonth::kMonthFirst},
      {"24 Dec 2026 09:30:00 GMT", eve, DayMonth::kMonthFirst},
      {"Thursday, December 24, 2026 9:30 AM", local, DayMonth::kMonthFirst},
      {"Dec 24 2026 09:30", local, DayMonth::kMonthFirst},
  };
  LocalZone zone;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string f = c.field;
    TimeStyle style;
    style.order = c.order;
    const TimeField t = parse_time_field(f.data(), f.size(), &zone, &style);
    ASSERT_EQ(t.form, TimeForm::kTime) << (t.error ? t.error : "");
    EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
    EXPECT_FALSE(t.clock_only);
  }
  // Syslog has no year: this year's, or last year's when that would be
  // more than a month ahead.
  const std::time_t now = std::time(nullptr);
  char field[32];
  std::strftime(field, sizeof field, "%b %e %H:%M:%S", std::gmtime(&now));
  const TimeField t = parse_time_field(field, std::strlen(field));
  ASSERT_EQ(t.form, TimeForm::kTime) << field;
  EXPECT_NEAR(t.seconds, double(now), 2 * 3600 + 1) << field;
}

TEST_F(TimeParse, CommonFormsThatAreWrongOrNoDate) {
  const struct {
    const char* field;
    TimeForm form;
  } cases[] = {
      {"24/12/2026", TimeForm::kBad},      // month first: no month 24
      {"31.02.2026", TimeForm::kBad},
      {"12/24/2026 13:00 PM", TimeForm::kBad},
      {"Thu, 24 Dec 2026 09:30 +01:99", TimeForm::kBad},
      {"1.2.3", TimeForm::kNone},
      {"10.10.10", TimeForm::kNone},
      {"1/2", TimeForm::kNone},
      {"3/4/5", TimeForm::kNone},
      {"May", TimeForm::kNone},
      {"May 5", TimeForm::kNone},
      {"Mon", TimeForm::kNone},
      {"Mark", TimeForm::kNone},
      {"Sunshine", TimeForm::kNone},
      {"12345.6", TimeForm::kNone},
      {"2026/12", TimeForm::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(parse_time_field(c.field, std::strlen(c.field)).form, c.form);
  }
}

TEST_F(TimeParse, SlashDatesSayTheirOrderWhenTheyCan) {
  bool decided = false;
  EXPECT_EQ(slash_order("24/12/2026", 10, &decided), DayMonth::kDayFirst);
  EXPECT_TRUE(decided);
  EXPECT_EQ(slash_order("12/24/2026", 10, &decided), DayMonth::kMonthFirst);
  EXPECT_TRUE(decided);
  slash_order("4/5/2026", 8, &decided);
  EXPECT_FALSE(decided);
  slash_order("2026-12-24", 10, &decided);
  EXPECT_FALSE(decided);
}

// A format named outright reads only its own form.
TEST_F(TimeParse, AFormatGivenOutright) {
  const double eve = 1798104600;
  const struct {
    const char* format;
    const char* field;
    double seconds;
  } cases[] = {
      {"%Y%m%d-%H%M", "20261224-0930", eve - 3600},
      {"%d/%m/%Y %H:%M:%S", "24/12/2026 09:30:00", eve - 3600},
      {"%s", "1798104600", eve},
      {"%s", "1798104600.25", eve + 0.25},
      {"%s", "-1.5", -1.5},
      {"%Y-%j %T%z", "2026-358 09:30:00+0000", eve},
      {"%b %d %Y %I:%M %p", "Dec 24 2026 09:30 PM", eve - 3600 + 12 * 3600},
      {"%H:%M:%S.%f", "09:30:00.125", 9.5 * 3600 - 3600 + 0.125},
      {"%D %R", "12/24/26 09:30", eve - 3600},
      {"[%F %T %Z]", "[2026-12-24 09:30:00 UTC]", eve},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string why;
    ASSERT_TRUE(check_time_format(c.format, &why)) << why;
    TimeStyle style;
    style.format = c.format;
    const TimeField t = parse_time_field(c.field, std::strlen(c.field), nullptr, &style);
    ASSERT_EQ(t.form, TimeForm::kTime) << (t.error ? t.error : "");
    EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
  }
  TimeStyle style;
  style.format = "%Y%m%d";
  EXPECT_EQ(parse_time_field("2026-12-24", 10, nullptr, &style).form, TimeForm::kBad);
  EXPECT_EQ(parse_time_field("20261324", 8, nullptr, &style).form, TimeForm::kBad);
  std::string why;
  EXPECT_FALSE(check_time_format("%Y %Q", &why));
  EXPECT_EQ(why, "unknown conversion %Q");
  EXPECT_FALSE(check_time_format("day", &why));
  EXPECT_FALSE(check_time_format("%Y%", &why));
}

}  // namespace
