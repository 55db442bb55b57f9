// Time axes: calendar grid steps and the labels of their values, for an
// axis whose values are seconds since 1970 (core/data.h's AxisShows).
#pragma once
#include <string>
#include <vector>

#include "core/data.h"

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
  std::vector<std::string> labels;   // one per tick: "09:30", "Dec 24", "2026"
  std::string shared;                // what the labels leave out: "24 Dec 2026", "2026", ""
  int chars = 0;                     // characters of the widest label
};

// The grid values of step in [lo, hi): whole calendar units of the local
// time (midnight, month starts, year starts; weeks start on Mondays).
std::vector<double> time_ticks(double lo, double hi, const TimeStep& step);

// The labels for ticks of this step, formatted for the step and for what
// the ticks share (one day, one year).
void label_time_axis(TimeAxis* axis, AxisShows kind);

// Chooses the smallest calendar step whose labels stand apart: the distance
// of every two neighbouring ticks, in device units (per data units each),
// is at least per_char * chars + fixed for the widest label's chars.  Sub-
// second steps come before the calendar's (1, 2, 5, 10, 15, 30 s; 1, 2, 5,
// 10, 15, 30 min; 1, 2, 3, 6, 12 h; 1, 2 days, 1 week; 1, 3, 6 months; 1, 2,
// 5, 10, 20, 50, ... years).  An axis without room for even one label gets
// the largest step with ticks.
TimeAxis time_axis(double lo, double hi, double per, AxisShows kind, int per_char, int fixed);

// At most how many characters the shared text of an axis over [lo, hi)
// can take, whatever its step: the layout's room for it beside the unit text.
int time_shared_chars(double lo, double hi, AxisShows kind);

// The unit text with what the labels share after it: "Time, 24 Dec 2026".
std::string time_unit_text(const char* unit, const std::string& shared);
