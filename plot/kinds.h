// Plot kinds worked out from the data as read: histograms of the y values,
// staircases, and error bars.  The sets of core/data.h keep what was read
// (a followed input goes on growing them); what is drawn is derived from
// them, anew whenever they change, so every window and every hardcopy draws
// the same derived sets.
#pragma once
#include <cstddef>
#include <vector>

#include "core/data.h"
#include "devices/device.h"

struct PlotWin;

struct PlotKindOptions {
  bool histogram = false;   // -hist
  int bins = 0;             // -bins N; 0: the Freedman-Diaconis rule
  bool steps = false;       // -steps
  bool error_bars = false;  // -eb: bars from the error columns
  bool band = false;        // -band: a filled band between them
  // Error columns after each y column (1: its error, 2: its low and high),
  // read as sets of their own right after it.
  int error_columns = 0;
  // -y2 N,M...: sets drawn against a right-hand axis of their own, with
  // its own logarithm (-lny2) and unit text (-y2t).
  bool right_axis[MAXSETS] = {};
  bool log_right = false;
  const char* right_text = nullptr;
};
extern PlotKindOptions plot_kinds;

// Whether anything is derived: when not, the sets drawn are PlotData itself.
bool kinds_active();

// The sets to draw and to list in the legend: PlotData, or the derived sets
// (a histogram's bins, a staircase, a set whose error columns are its bars
// and no sets of their own).  Derived when first asked for after
// kinds_changed.
const PlotSet* drawn_sets();
void kinds_changed();

// Derives the sets now and makes the data box (llx, lly, urx, ury) theirs,
// the error bars' ends included.  For a histogram it also sets the bar
// parameters that draw it (BarGraph, NoLines, BarWidth, BarBase), so that
// it draws exactly as -bar -nl -brw W draws the bins' (centre, count).
void kinds_take_box();

// Whether set s's y values go onto the left axis's logarithmic scale as
// read: not a histogram's, whose counts take the scale, nor those of a set
// on the right axis, which takes its own.
bool kinds_log_raw_y(int set);

// Whether any set is on the right axis, and the right axis's value at a
// left-axis (plotted) y; the right axis is the left one mapped linearly,
// the box of its sets onto the box of the others, so that every view of
// the left axis (a zoom, a pan) is a view of the right one too.
bool right_axis_shown();
double right_axis_value(double left_y);
// The room the right axis's numbers take right of the plot area, 0 when
// there is none.
int right_axis_room(const OutDevice& dev);
// Whether set s (a set read, or a drawn one) belongs to the right axis.
bool on_right_axis(int set);

// One histogram of values: `bins` equal bins over [lo, hi], the last one
// closed.  The bin count follows the Freedman-Diaconis rule (Sturges' for
// tiny samples or no spread) unless bins > 0.
struct Histogram {
  double lo = 0, width = 1;
  std::vector<std::size_t> counts;
};
Histogram make_histogram(const double* values, std::size_t n, int bins);
// The same bins with every count 0.
Histogram histogram_frame(const double* values, std::size_t n, int bins);
// The bin of a finite value: below lo the first, at hi and above the last.
inline std::size_t histogram_bin(const Histogram& h, double v) {
  const double b = (v - h.lo) / h.width;
  const std::size_t last = h.counts.size() - 1;
  if (!(b > 0)) return 0;
  return b >= double(last) ? std::min(last, std::size_t(b)) : std::size_t(b);
}
// The bin count the rules give for these values (sorted or not).
int histogram_bins(const double* values, std::size_t n);

// The error bars of the drawn set s, in plotted units: at x[i], from lo[i]
// to hi[i].
struct ErrorBars {
  std::vector<double> x, lo, hi;
  // Whether bar i joins bar i - 1 in a band: both of one run, none left
  // out between them.
  std::vector<char> joined;
};
const ErrorBars* set_error_bars(int s);

// Draws the error bars of every set, clipped to the plot area, before the
// data are drawn over them.
void DrawErrorBars(PlotWin* wi);
// Draws the bands of every set with -band, under everything the data draw.
void DrawBands(PlotWin* wi);
// The legend's sample of set s's kind beside its line, from x1 to x2 at y.
void DrawKindSample(PlotWin* wi, int s, int x1, int x2, int y, int color, int appearance);
