// Time axes: calendar grid steps and the labels of their values, for an
// axis whose values are seconds since 1970 (core/data.h's AxisShows).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/data.h"

// The seconds from 1970 a time axis can label, either way: exact in a
// double, far inside the calendar's 64-bit arithmetic.
constexpr double kTimeAxisLimit = 9e15;

// One grid step: a count of a calendar unit.  Fractions of a second count
// in seconds (0.001 to 0.5); the others in whole units.
struct TimeStep {
  enum Unit { kFraction, kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear };
  Unit unit;
  double count;
  double seconds() const;   // the step's length, a month taken as 30.44 days
};

// The grid values and labels of one time axis.
struct TimeAxis {
  TimeStep step;
  std::vector<double> ticks;         // values from lo up to below hi, in order
  std::vector<std::string> labels;   // one per tick: "09:30", "Dec 24", "2026"; "" unlabelled
  std::string shared;                // what the labels leave out: "24 Dec 2026", "2026", ""
  int chars = 0;                     // characters of the widest label
};

// The grid values of step in [lo, hi): whole calendar units of the local
// time (midnight, month starts, year starts; weeks start on Mondays).
std::vector<double> time_ticks(double lo, double hi, const TimeStep& step);

// The labels for ticks of this step, formatted for the step and for what
// the ticks share (one day, one year).  Brief labels leave out what the
// unit text can say instead: "24" with "Dec 2026", "Dec" with "2026";
// false when the ticks allow no brief form.
bool label_time_axis(TimeAxis* axis, AxisShows kind, bool brief = false);

// What the fallback for too few labels needs to know: whether a label of
// this text at this value can be drawn (inside the window), how close
// labels may stand (close < 0: as usual), and how many characters of the
// unit text can show what brief labels leave out.
struct TimeRoom {
  using Fits = std::function<bool(double, const std::string&)>;
  Fits fits;
  int close = -1;
  int shared = 1 << 20;
  // A label's width in device units, as the device draws it; none: its
  // characters' cells.
  std::function<int(const std::string&)> width;
};

// Chooses the smallest calendar step whose labels stand apart: the distance
// of every two neighbouring ticks, in device units (per data units each),
// is at least per_char * chars + fixed for the widest label's chars.  Sub-
// second steps come before the calendar's (1, 2, 5, 10, 15, 30 s; 1, 2, 5,
// 10, 15, 30 min; 1, 2, 3, 6, 12 h; 1, 2 days, 1 week; 1, 3, 6 months; 1, 2,
// 5, 10, 20, 50, ... years).  An axis without room for even one label gets
// the largest step with ticks.
//
// Where that leaves fewer than two labels that fit, the steps are tried
// again from that one down, each with its labels and then its brief labels,
// numbering every tick, or every second, third ... where neighbours would
// stand closer than per_char * chars + close; the first giving two labels
// that fit is taken.
TimeAxis time_axis(double lo, double hi, double per, AxisShows kind, int per_char, int fixed,
                   const TimeRoom& room = {});

// At most how many characters the shared text of an axis over [lo, hi)
// can take, whatever its step: the layout's room for it beside the unit text.
int time_shared_chars(double lo, double hi, AxisShows kind);

// The unit text with what the labels share after it: "Time, 24 Dec 2026".
std::string time_unit_text(const char* unit, const std::string& shared);
