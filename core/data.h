// The data model: the sets, their runs of points, and the box they fill.
#pragma once
#include <string>
#include <vector>
#include <cstddef>

constexpr int MAXSETS = 64;

struct PointRun {
  std::size_t count;
  std::size_t capacity;
  double* x;
  double* y;
  PointRun* next;
};

struct PlotSet {
  char* name;   // a heap copy that PlotData owns; set only with SetName
  PointRun* runs;
};

extern PlotSet PlotData[MAXSETS];

// Names a set with a heap copy of the text and frees the name it replaces,
// so that every name in PlotData has one owner, whatever gave it (the
// default, the file, a set-name line, the command line).
void SetName(int set, const char* text);

// Bounding box of all data points, in plotted (possibly logarithmic) units.
extern double llx, lly, urx, ury;

// What the values along an axis stand for.  kTime: seconds since 1970,
// labelled with calendar dates and times of day; kClock: clock times read
// without a date (counted on 1 January 1970), labelled with the times of day
// alone.  Set by the -tx and -ty options (a numeric column counts as seconds
// since 1970) and by the reader when a column was read as time stamps; the
// same for every window, zoomed or not, and every hardcopy.
enum class AxisShows { kNumbers, kTime, kClock };
extern AxisShows XAxisShows, YAxisShows;
// An x column of text read as categories: their names, the first at x 0,
// the next at 1, and so on; empty when x holds numbers.
std::vector<std::string>& x_categories();

// The box of the finite points among some points: the lowest and highest x
// and y of those whose coordinates are both finite, the earlier of two equal
// values kept, as a one-by-one loop keeps it (0 and -0 compare equal but
// print apart).  Empty, it is the infinities that any point beats.
struct PointBox {
  double lo_x, hi_x, lo_y, hi_y;
};
PointBox empty_box();
PointBox points_box(const double* xs, const double* ys, std::size_t n);
// Widens box by the box of points that come after the ones it holds.
void widen_box(PointBox& box, const PointBox& later);
