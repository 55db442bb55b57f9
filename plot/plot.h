// Plot windows: layout, transform, drawing and window commands.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/data.h"
#include "devices/device.h"
#include "xtb/xtb.h"

// Scratch segment buffer for one run of points, sized at start-up and
// grown when longer runs arrive.
struct SegmentSpace {
  Segment* data = nullptr;
  size_t size = 0;
};
extern SegmentSpace segment_space;

struct PlotWin {
  double limit_lo_x, limit_lo_y, limit_hi_x, limit_hi_y;
  int plot_left, plot_top, plot_right, plot_bottom;
  double user_lo_x, user_lo_y, user_hi_x, user_hi_y;
  double x_units_per_pixel, y_units_per_pixel;
  OutDevice device;
  Window close_button;
  Window hardcopy_button;
  Window about_button;
  // The area size last reported as too small to draw, so that redrawing a
  // window of that size (as every Dismiss of the report does) says it in
  // the window only; 0 by 0 after a drawing that fitted.
  int small_width, small_height;
  // The button row's right and bottom edge in the window, which the title
  // keeps clear of; 0 where there are no buttons (a hardcopy).
  int button_right, button_bottom;
};

// The plot windows that are open.
struct PlotWindows {
  int count = 0;             // the event loop runs while > 0
  std::vector<Window> all;   // oldest first
  XContext context = 0;      // a window's PlotWin
};
extern PlotWindows plot_windows;

// What the plot windows ask of the layers above them (the message boxes and
// the hardcopy dialog), installed by those layers so that plot/ never
// includes them.  Until then errors go to standard error and a hardcopy
// request rings the bell.
struct PlotHooks {
  void (*error)(const char* text);
  void (*message)(const char* title, const char* text);
  void (*hardcopy)(Window win, PlotWin* wi);
  // Takes down the error boxes that are up with this text.
  void (*dismiss)(const char* text);
};
extern PlotHooks plot_hooks;

// The data-to-device transform; inline, since drawing calls it for every
// point.  Device positions are far smaller than the bound, which only keeps
// a huge, infinite or NaN offset from turning into undefined behaviour.
// That is trunc(units + 0.5), NaN as 0, clamped to the bound; clamping
// before the conversion gives the same (trunc only moves toward zero, and the
// bound is a whole number) and lets the conversion do the truncation, in a
// form the compiler can do for several points at once.
inline int device_offset(double units) {
  constexpr double kDeviceLimit = 1 << 28;
  double d = units + 0.5;
  d = d >= kDeviceLimit ? kDeviceLimit : d;
  d = d <= -kDeviceLimit ? -kDeviceLimit : d;
  d = d == d ? d : 0.0;
  return static_cast<int>(d);
}

// Device positions as the 16-bit fields of a Segment or an X rectangle
// hold them: clamped, never wrapped.
inline std::int16_t clamp16(int v) {
  return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}
inline std::uint16_t clampu16(int v) {
  return static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
}

// Device units from the plot area's left (bottom) edge, unrounded.  Across
// a range near the largest doubles the difference overflows; the quotients
// taken one by one do not.  lo is the user box's edge, per_pixel the user
// units per pixel.
inline double device_units(double lo, double per_pixel, double v) {
  double u = (v - lo) / per_pixel;
  if (std::isinf(u)) u = v / per_pixel - lo / per_pixel;
  return u;
}

inline double device_units_x(const PlotWin* wi, double v) {
  return device_units(wi->user_lo_x, wi->x_units_per_pixel, v);
}

inline double device_units_y(const PlotWin* wi, double v) {
  return device_units(wi->user_lo_y, wi->y_units_per_pixel, v);
}

inline int to_device_x(const PlotWin* wi, double v) {
  return wi->plot_left + device_offset(device_units_x(wi, v));
}

inline int to_device_y(const PlotWin* wi, double v) {
  return wi->plot_bottom - device_offset(device_units_y(wi, v));
}

// What only the first window of a run is given: it takes its size and place
// from the "Geometry" setting, and carries the command line (WM_COMMAND) so
// that a session manager can start the program again.  Zoomed windows pass
// none.
struct FirstWindow {
  int argc;
  char** argv;
};

Window NewWindow(const char* name, double lo_x, double lo_y, double hi_x, double hi_y,
                 double aspect, const FirstWindow* first = nullptr);
void DelWindow(Window win, PlotWin* wi);
// What NewWindow computes without the server: the record's limits (the
// given range, else the data's, padded), and the size the first window gets
// (600 by 600, or the sides that "Geometry" gives).
void PlotLimits(PlotWin* wi, double lo_x, double lo_y, double hi_x, double hi_y);
void FirstWindowSize(int* width, int* height);
int TransformCompute(PlotWin* wi);
// The layout and transform alone, without the error box; 0 when the plot
// area would be empty.
int LayoutPlotArea(PlotWin* wi);
void DrawWindow(PlotWin* wi);
// What DrawWindow draws before the data: the layout, title, legend, axes
// and grid; false when the area is too small for a plot.
bool DrawAroundData(PlotWin* wi);
// Labels the window's buttons to fit its width: short labels ("X", "Copy",
// "?") where the full ones would not.
void FitButtons(Window win, PlotWin* wi, int width);
// Called by DrawAroundData once the window is laid out, before anything is
// drawn: data fetched for the view (database queries) go into the sets
// here.  True when the sets changed, which may change the legend and so the
// layout: the window is then laid out and asked again.  Null when unused.
extern bool (*view_data_hook)(PlotWin* wi);

// Grid, axes and labels.
void DrawTitle(PlotWin* wi);
void DrawGridAndAxis(PlotWin* wi);
double RoundUp(double value);
// Writes one axis number: a linear one divided by 10^exponent, with the
// given decimals less its trailing zeros ("0.5", "2"); a logarithmic one
// (value a decade's logarithm) at its full value ("0.05", "100"), or with
// powers in powers of ten ("10⁻²", "5×10⁻⁷").
void WriteValue(char* text, double value, int exponent, int logarithmic, int decimals = 2,
                bool powers = false);
// n in superscript digits ("⁻⁷"), and the factor a unit text carries for
// numbers that share 10^exponent (" ×10⁻⁷", nothing for 0).
std::string superscript(int n);
std::string power_factor(int exponent);
// The characters the widest y axis number takes, at least seven: the room
// the layout keeps left of the plot area.  Needs the y transform.
int YNumberChars(const PlotWin* wi);

// Data and legend.
void DrawData(PlotWin* wi);
// The data from point from(run) of each run on (0: the whole run), joined
// to the point before: what a run gained since it was last drawn.
void DrawDataFrom(PlotWin* wi, const std::function<size_t(const PointRun*)>& from);
// A drawing of the data that stops when its time is up and goes on at a
// later call, for views that take longer than a frame: set by set, run by
// run, a long run in parts.  Done, it has drawn the pixels of DrawData.
struct DataProgress {
  int set = 0;
  size_t run = 0;     // the run's place in its set's list
  size_t point = 0;   // the first point of the run not drawn yet
  bool done = false;
};
// Draws on from *at, asking time_up after each part; true once all is drawn.
bool DrawDataUntil(PlotWin* wi, DataProgress* at, const std::function<bool()>& time_up);
void DrawLegend(PlotWin* wi);
void set_mark_flags(int* markers, int* pixel_marks, int* large_pixels, int* style_marks);

// Zoom and window commands.
int HandleZoom(const char* name, XButtonPressedEvent* event, PlotWin* wi, Cursor cursor);
void PrintWindow(Window win, PlotWin* wi);
xtb_hret close_pressed(Window win, int on, void* info);
xtb_hret hardcopy_pressed(Window win, int on, void* info);
xtb_hret about_pressed(Window win, int on, void* info);

// A plot window's part of the events (plot/events.cpp; the dispatch itself is
// in plot/events.h).
PlotWin* plot_record(Window win);   // null for any window but a plot window

// A line shown beside a plot window's buttons for some seconds, over the
// picture (plot/note.cpp); one at a time.  The event loops end it when its
// time is up (NoteMillisecondsLeft, -1 when there is none), and the redraw
// of its window brings the picture back.
void ShowNote(Window win, const char* text, double seconds);
void DrawNote(Window win);
// The right end of the note the window shows, 0 when it shows none: the
// title keeps clear of it as of the buttons.
int NoteRight(Window win);
int NoteMillisecondsLeft();
void ExpireNote();
void ForgetNote(Window win);   // the window is going
void RedrawWindow(Window win, PlotWin* wi);
// The one way a plot window closes (its Close button, control-D, the window
// manager's request): refused, with a box, while its hardcopy dialog is up.
// Returns whether it closed.
bool ClosePlotWindow(Window win, PlotWin* wi);
