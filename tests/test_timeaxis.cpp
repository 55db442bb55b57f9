// Time axes: calendar steps, their ticks in local time, the labels and the
// unit text an axis of each span shows, a zoom from days into minutes, and
// the logarithmic options refused.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/plot_fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/data.h"
#include "plot/timeaxis.h"

namespace {

using vt::CallKind;
using vt::DeviceGeometry;
using vt::DrawCall;

// Central European time with its summer rule, written out so that the test
// needs no time zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// 2026-12-24 09:30:00 in that zone.
constexpr double kStart = 1798101000;

void use_zone() {
  setenv("TZ", kBerlin, 1);
  tzset();
}

// Local civil time of a UTC moment, written out.
std::string local(double t) {
  const std::int64_t c = utc_to_local(static_cast<std::int64_t>(t));
  std::int64_t y;
  int m, d;
  civil_from_days(floor_div(c, 86400), &y, &m, &d);
  const std::int64_t s = c - floor_div(c, 86400) * 86400;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                static_cast<long long>(y), m, d, static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return buf;
}

TEST(TimeTicks, FallOnTheLocalClocksRoundValues) {
  use_zone();
  const struct {
    const char* what;
    TimeStep step;
    double lo, hi;
    std::vector<std::string> want;
  } cases[] = {
      // Through the change to summer time the hours stay round local hours.
      {"hours over the spring change", {TimeStep::kHour, 1}, 1774738800, 1774738800 + 5 * 3600,
       {"2026-03-29 00:00:00", "2026-03-29 01:00:00", "2026-03-29 03:00:00",
        "2026-03-29 04:00:00", "2026-03-29 05:00:00"}},
      {"six hours from local midnight", {TimeStep::kHour, 6}, kStart, kStart + 86400,
       {"2026-12-24 12:00:00", "2026-12-24 18:00:00", "2026-12-25 00:00:00",
        "2026-12-25 06:00:00"}},
      {"weeks start on Mondays", {TimeStep::kWeek, 1}, kStart, kStart + 20 * 86400,
       {"2026-12-28 00:00:00", "2027-01-04 00:00:00", "2027-01-11 00:00:00"}},
      {"quarters on month starts", {TimeStep::kMonth, 3}, kStart, kStart + 300 * 86400,
       {"2027-01-01 00:00:00", "2027-04-01 00:00:00", "2027-07-01 00:00:00",
        "2027-10-01 00:00:00"}},
      {"decades on year starts", {TimeStep::kYear, 10}, kStart, kStart + 40 * 365.25 * 86400,
       {"2030-01-01 00:00:00", "2040-01-01 00:00:00", "2050-01-01 00:00:00",
        "2060-01-01 00:00:00"}},
      {"a leap day", {TimeStep::kDay, 1}, 1709074800, 1709074800 + 3.5 * 86400,
       {"2024-02-28 00:00:00", "2024-02-29 00:00:00", "2024-03-01 00:00:00",
        "2024-03-02 00:00:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (double t : time_ticks(c.lo, c.hi, c.step)) got.push_back(local(t));
    EXPECT_EQ(got, c.want);
  }
}

TEST(TimeTicks, EndOnRangesWithoutTime) {
  use_zone();
  const double inf = std::numeric_limits<double>::infinity();
  for (double lo : {-inf, 0.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    EXPECT_TRUE(time_ticks(lo, inf, {TimeStep::kSecond, 1}).empty());
    EXPECT_TRUE(time_axis(lo, inf, 1, AxisShows::kTime, 6, 6).ticks.empty());
  }
  // A millisecond step over a year: far too many to walk.
  EXPECT_TRUE(time_ticks(0, 3e7, {TimeStep::kFraction, 0.001}).empty());
}

// One moment alone on a time axis gets a minute around it (and the 5
// percent margin), not half its seconds since 1970 on each side.
TEST(TimeLimits, OneMomentGetsAMinute) {
  XAxisShows = AxisShows::kTime;
  llx = urx = kStart;
  lly = ury = 5;
  PlotWin wi{};
  PlotLimits(&wi, 1, 1, 0, 0);
  EXPECT_EQ(wi.limit_lo_x, kStart - 33);
  EXPECT_EQ(wi.limit_hi_x, kStart + 33);
  EXPECT_EQ(wi.limit_lo_y, 2.25);
  EXPECT_EQ(wi.limit_hi_y, 7.75);
}

class TimeAxisDrawing : public vt::PlotFixture {
 protected:
  void SetUp() override {
    vt::PlotFixture::SetUp();
    use_zone();
  }
  void TearDown() override {
    XAxisShows = YAxisShows = AxisShows::kNumbers;
    vt::PlotFixture::TearDown();
  }
  // The x labels: the texts on the window's bottom line, left to right.
  std::vector<std::string> x_labels() {
    std::vector<std::string> out;
    for (const DrawCall* c : rec().texts())
      if (c->just == JUST_CENTER_LOWER && c->y == wi.device.area_height - wi.device.border_pad)
        out.push_back(c->text);
    return out;
  }
  std::vector<std::string> y_labels() {
    std::vector<std::string> out;
    for (const DrawCall* c : rec().texts())
      if (c->just == JUST_RIGHT_CENTER && c->x < wi.device.area_width / 2)
        out.push_back(c->text);
    return out;
  }
};

struct Span {
  const char* what;
  double seconds;
  std::vector<std::string> labels;
  const char* unit;
  // In windows 240 and 160 wide (their right margins as the layout gives
  // them): two labels wherever two fit, every second or brief ones where
  // need be, what they leave out in the unit text.
  std::vector<std::string> in240, in160;
  const char* unit160;
};

// On a 522-unit wide axis with characters 6 units wide, each span gets the
// smallest calendar step whose labels stand half a character and axis_pad
// apart.
const Span kSpans[] = {
    {"10 seconds", 10, {"09:30:00", "09:30:02", "09:30:04", "09:30:06", "09:30:08"},
     "Time, 24 Dec 2026",
     {"09:30:00", "09:30:05"}, {"09:30:00"}, "24 \u20262026"},
    {"10 minutes", 600,
     {"09:30", "09:31", "09:32", "09:33", "09:34", "09:35", "09:36", "09:37", "09:38", "09:39"},
     "Time, 24 Dec 2026",
     {"09:30", "09:35"}, {"09:30", "09:38"}, "24 \u20262026"},
    {"6 hours", 6 * 3600,
     {"09:30", "10:00", "10:30", "11:00", "11:30", "12:00", "12:30", "13:00", "13:30", "14:00",
      "14:30", "15:00"},
     "Time, 24 Dec 2026",
     {"12:00", "15:00"}, {"10:00", "14:00"}, "24 \u20262026"},
    // Concise: each label the field that changes, a new day named at its
    // midnight, the day the axis starts in the unit text.
    {"3 days", 3 * 86400, {"12:00", "Dec 25", "12:00", "Dec 26", "12:00", "Dec 27"},
     "Time, 24 Dec 2026", {"25", "27"}, {"25", "27"}, "Dec 2026"},
    {"2 months", 61 * 86400,
     {"Dec 28", "Jan 4", "11", "18", "25", "Feb", "8", "15", "22"},
     "Time, 2026-2027",
     {"2027", "Feb"}, {"Jan", "Feb"}, "2027"},
    {"3 years", 3 * 365 * 86400,
     {"2027", "Apr", "Jul", "Oct", "2028", "Apr", "Jul", "Oct", "2029", "Apr", "Jul", "Oct"},
     "Time",
     {"2027", "2028", "2029"}, {"2027", "2029"}, "Time"},
    {"40 years", 40 * 365.25 * 86400,
     {"2030", "2035", "2040", "2045", "2050", "2055", "2060", "2065"}, "Time",
     {"2040", "2060"}, {"2030", "2060"}, "Time"},
};

TEST_F(TimeAxisDrawing, EachSpanShowsItsLabelsAndWhatTheyLeaveOut) {
  XAxisShows = AxisShows::kTime;
  set("XUnitText", "Time");
  for (const Span& s : kSpans) {
    SCOPED_TRACE(s.what);
    rec().clear();
    box(46, 45, 568, 583, kStart, 0, kStart + s.seconds, 1);
    DrawGridAndAxis(&wi);
    EXPECT_EQ(x_labels(), s.labels);
    EXPECT_NE(rec().find_text(s.unit), nullptr);
    // A grid line for every label, and none of them a zero line: 1970 is
    // no zero.
    int vertical = 0;
    for (const DrawCall* c : rec().of(CallKind::Segments)) {
      EXPECT_NE(c->style, LINE_ZERO);
      vertical += c->segs.size() == 1 && c->segs[0].x1 == c->segs[0].x2;
    }
    EXPECT_EQ(vertical, static_cast<int>(s.labels.size()));
  }
  for (const auto& [width, right] : {std::pair{240, 162}, std::pair{160, 112}}) {
    DeviceGeometry g{};
    g.area_width = width;
    use_device(g);
    for (const Span& s : kSpans) {
      SCOPED_TRACE(std::string(s.what) + " in " + std::to_string(width));
      rec().clear();
      box(54, 45, right, 583, kStart, 0, kStart + s.seconds, 1);
      DrawGridAndAxis(&wi);
      EXPECT_EQ(x_labels(), width == 240 ? s.in240 : s.in160);
      if (width == 160) {
        EXPECT_NE(rec().find_text(s.unit160), nullptr);
      }
    }
  }
}

// Upright, labels need only a text line between them: the same spans get
// finer steps, and the left margin grows for the widest label.
TEST_F(TimeAxisDrawing, UprightSpansTakeFinerSteps) {
  YAxisShows = AxisShows::kTime;
  set("YUnitText", "When");
  const struct {
    const char* what;
    double seconds;
    std::size_t count;
    const char* first;
    const char* last;
    const char* unit;
    int chars;
  } cases[] = {
      {"10 seconds", 10, 20, "09:30:00.0", "09:30:09.5", "When, 24 Dec 2026", 10},
      {"10 minutes", 600, 20, "09:30:00", "09:39:30", "When, 24 Dec 2026", 8},
      {"6 hours", 6 * 3600, 12, "09:30", "15:00", "When, 24 Dec 2026", 7},
      {"3 days", 3 * 86400, 12, "12:00", "06:00", "When, 24 Dec 2026", 7},
      {"2 months", 61 * 86400, 9, "Dec 28", "22", "When, 2026-2027", 7},
      {"3 years", 3 * 365 * 86400, 12, "2027", "Oct", "When", 7},
      {"40 years", 40 * 365.25 * 86400, 20, "2028", "2066", "When", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec().clear();
    box(80, 45, 568, 583, 0, kStart, 1, kStart + c.seconds);
    DrawGridAndAxis(&wi);
    const std::vector<std::string> got = y_labels();
    ASSERT_EQ(got.size(), c.count);
    EXPECT_EQ(got.front(), c.first);
    EXPECT_EQ(got.back(), c.last);
    EXPECT_NE(rec().find_text(c.unit), nullptr);
    EXPECT_EQ(YNumberChars(&wi), c.chars);
  }
}

// One day of minutes at the default size: at least five labels, at least
// four of them plain clock times, and the day once.
TEST_F(TimeAxisDrawing, ADayOfMinutesReadsAsClockTimes) {
  XAxisShows = AxisShows::kTime;
  set("XUnitText", "X");
  // 00:00 on 24 December to 00:00 on the 25th, local time, in minutes.
  const double midnight = kStart - (9 * 3600 + 30 * 60);
  box(46, 45, 568, 583, midnight - 60, 0, midnight + 86400 + 60, 1);
  DrawGridAndAxis(&wi);
  const std::vector<std::string> got = x_labels();
  ASSERT_GE(got.size(), 5u);
  int clock = 0;
  for (const std::string& t : got) clock += t.size() == 5 && t[2] == ':';
  EXPECT_GE(clock, 4);
  EXPECT_EQ(got.front(), "Dec 24");
  EXPECT_EQ(got.back(), "Dec 25");
  EXPECT_NE(rec().find_text("X, 24 Dec 2026"), nullptr);
}

// A clock time alone has no date: its labels and unit text show none.
TEST_F(TimeAxisDrawing, ClockTimesShowNoDate) {
  XAxisShows = AxisShows::kClock;
  set("XUnitText", "Clock");
  // 08:00 to 14:00 local on 1 January 1970.
  box(46, 45, 568, 583, 7 * 3600, 0, 13 * 3600, 1);
  DrawGridAndAxis(&wi);
  const std::vector<std::string> want = {"08:00", "08:30", "09:00", "09:30", "10:00", "10:30",
                                         "11:00", "11:30", "12:00", "12:30", "13:00", "13:30"};
  EXPECT_EQ(x_labels(), want);
  EXPECT_NE(rec().find_text("Clock"), nullptr);
}

// Labels of neighbouring ticks never overlap, whatever the span and width.
TEST_F(TimeAxisDrawing, LabelsNeverOverlap) {
  XAxisShows = AxisShows::kTime;
  for (double span = 0.004; span < 2e9; span *= 1.7) {
    for (int right : {150, 568, 1500}) {
      SCOPED_TRACE(std::to_string(span) + " s over " + std::to_string(right - 46));
      rec().clear();
      box(46, 45, right, 583, kStart, 0, kStart + span, 1);
      DrawGridAndAxis(&wi);
      int prev_right = -1000000;
      for (const DrawCall* c : rec().texts()) {
        if (c->just != JUST_CENTER_LOWER || c->y != 598) continue;
        const int half = static_cast<int>(c->text.size()) * 6 / 2;
        EXPECT_GT(c->x - half, prev_right) << c->text;
        prev_right = c->x + half;
      }
    }
  }
}

// -tx makes seconds since 1970 a time axis in every hardcopy; a logarithm
// of it is refused before anything is drawn.
TEST(TimeOptions, SecondsBecomeATimeAxisAndLogarithmsAreRefused) {
  const std::string data = "1798101000 1\n1798101600 2\n";
  const std::vector<std::string> zone = {std::string("TZ=") + kBerlin};
  vt::TempDir tmp;
  for (const char* suffix : {".ps", ".hpgl"}) {
    SCOPED_TRACE(suffix);
    const std::string out = tmp.path() + "/plot" + suffix;
    const vt::RunResult r = vt::run_vorlin({"-tx", "-x", "Time", "-o", out}, {data, zone});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Time, 24 Dec 2026"), std::string::npos);
    EXPECT_NE(text.find("09:30"), std::string::npos);
    EXPECT_NE(text.find("09:40"), std::string::npos);
  }
  const struct {
    std::vector<std::string> args;
    const char* err;
  } refused[] = {
      {{"-tx", "-lnx"}, "The X axis shows time: it cannot be logarithmic (-lnx).\n"},
      {{"-lny", "-ty"}, "The Y axis shows time: it cannot be logarithmic (-lny).\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", tmp.path() + "/refused.ps"});
    const vt::RunResult r = vt::run_vorlin(args, {data, zone});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
