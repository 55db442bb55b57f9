// Exploring a plot window in place: the wheel zooms about the pointer, the
// middle button drags the view, the keys pan, zoom, go back and go home;
// the pointer's data coordinates are read out in a corner, and button 3
// marks the nearest point and reads it out.
#include "plot/explore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/calendar.h"
#include "core/data.h"
#include "core/display.h"
#include "core/lod.h"
#include "params/params.h"
#include "plot/events.h"
#include "plot/plot.h"
#include "plot/textfit.h"

ExploreHooks explore_hooks;

namespace {

// Views a window remembers to go back to; the oldest go first.
constexpr size_t kHistory = 1000;
// An arrow key moves the view by this part of it.
constexpr double kPanPart = 0.1;

// A point marked with button 3.
struct Mark {
  bool on = false;
  int set = 0;
  double x = 0, y = 0;
};

struct Explore {
  std::vector<View> back;
  bool user = false;           // the view is the user's, not the data's
  bool pointer_in = false;     // the pointer is over the plot area
  int px = 0, py = 0;          // where, in the window
  Mark mark;
  // What the overlay covers now, so that it can be taken away: left, top,
  // right, bottom (exclusive); right <= left for none.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Box readout, label;
};
std::unordered_map<Window, Explore> explored;

bool debug_on() { return param_bool("Debug"); }

// The data point under device position (px, py): the reverse transform.
double data_x(const PlotWin* wi, int px) {
  return wi->user_lo_x + wi->x_units_per_pixel * (px - wi->plot_left);
}
double data_y(const PlotWin* wi, int py) {
  return wi->user_hi_y - wi->y_units_per_pixel * (py - wi->plot_top);
}

// Whether a view can be drawn and labelled: finite, not inverted, and wider
// than the precision of its values (as the rubber band refuses).
bool drawable(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
  if (!std::isfinite(hi - lo)) return false;
  return hi - lo >= 1e-12 * std::fmax(std::fabs(lo), std::fabs(hi));
}
bool drawable(const View& v) { return drawable(v.lo_x, v.hi_x) && drawable(v.lo_y, v.hi_y); }

// Draws the whole window into a pixmap and copies it on: a view that moves
// at the frame rate must not flicker between background and picture.
GC copy_gc(Window win) {
  static GC gc = [&] {
    XGCValues values{};
    values.graphics_exposures = False;   // a pixmap has no hidden parts
    return XCreateGC(disp, win, GCGraphicsExposures, &values);
  }();
  return gc;
}

// A drawing of a window that goes on in the next frames, in its pixmap.
struct Unfinished {
  Window win = 0;
  PlotWin* wi = nullptr;
  Pixmap pm = 0;
  unsigned width = 0, height = 0;
  DataProgress progress;
  double started = 0;
  bool report = false;
};
Unfinished unfinished;

void copy_on(Window win, PlotWin* wi, Pixmap pm, unsigned width, unsigned height) {
  XCopyArea(disp, pm, win, copy_gc(win), 0, 0, width, height, 0, 0);
  // Whatever was drawn into the window itself is gone with the copy.
  Explore& e = explored[win];
  e.readout = e.label = {};
  DrawNote(win);
  DrawExploreOverlay(win, wi);
}

void finished(Window win, PlotWin* wi, Pixmap pm, double started, bool report) {
  XFreePixmap(disp, pm);
  if (loop_state.redraw_hook) loop_state.redraw_hook(win, wi);
  if (report && debug_on()) ReportRedraw(wi, started);
}

void drop_unfinished() {
  if (unfinished.pm) XFreePixmap(disp, unfinished.pm);
  unfinished = {};
}

// The data drawn on until a frame's time from `from` is up.
bool draw_data_part(Unfinished& u, double from) {
  const double until = from + frame_seconds();
  return DrawDataUntil(u.wi, &u.progress, [until] { return redraw_clock() >= until; });
}

bool go_on_drawing() {
  if (!unfinished.win) return false;
  Unfinished& u = unfinished;
  u.wi->device.start_picture(u.wi->device.state, u.pm);
  const bool done = draw_data_part(u, redraw_clock());
  u.wi->device.start_picture(u.wi->device.state, 0);
  copy_on(u.win, u.wi, u.pm, u.width, u.height);
  if (done) {
    const Unfinished f = u;
    unfinished = {};
    finished(f.win, f.wi, f.pm, f.started, f.report);
  }
  XFlush(disp);
  return true;
}

void draw_unseen(Window win, PlotWin* wi, double started, bool report) {
  // A new picture replaces the one under way.
  drop_unfinished();
  XWindowAttributes attr;
  if (!XGetWindowAttributes(disp, win, &attr) || attr.width <= 0 || attr.height <= 0) return;
  Unfinished u;
  u.win = win;
  u.wi = wi;
  u.width = unsigned(attr.width);
  u.height = unsigned(attr.height);
  u.started = started;
  u.report = report;
  u.pm = XCreatePixmap(disp, win, u.width, u.height, unsigned(attr.depth));
  XSetForeground(disp, copy_gc(win), param_pixel("Background"));
  XFillRectangle(disp, u.pm, copy_gc(win), 0, 0, u.width, u.height);
  wi->device.area_width = attr.width;
  wi->device.area_height = attr.height;
  wi->device.start_picture(wi->device.state, u.pm);
  bool done = true;
  if (DrawAroundData(wi)) {
    // Live data are drawn whole: the follower counts what a window shows.
    if (loop_state.redraw_hook)
      DrawData(wi);
    else
      done = draw_data_part(u, started);
  }
  // The window shows the pixmap's picture from here on; what the device
  // knew of the pixmap's markers goes with it.
  wi->device.start_picture(wi->device.state, 0);
  copy_on(win, wi, u.pm, u.width, u.height);
  if (!done) {
    unfinished = u;
    loop_state.idle_work = go_on_drawing;
    return;
  }
  finished(win, wi, u.pm, started, report);
}

// Moves the window to the view: drawn at once, told to the hook first.
void show_view(Window win, PlotWin* wi, const View& v, double started) {
  wi->limit_lo_x = v.lo_x;
  wi->limit_lo_y = v.lo_y;
  wi->limit_hi_x = v.hi_x;
  wi->limit_hi_y = v.hi_y;
  if (explore_hooks.view) explore_hooks.view(win, wi, v);
  draw_unseen(win, wi, started, true);
}

// A new view for the window, the one it had kept to go back to.
void step_to(Window win, PlotWin* wi, const View& v, double started) {
  if (!drawable(v)) {
    XBell(disp, 0);
    return;
  }
  Explore& e = explored[win];
  if (e.back.size() >= kHistory) e.back.erase(e.back.begin());
  e.back.push_back(view_of(wi));
  e.user = true;
  show_view(win, wi, v, started);
}

// Where the pointer is: in the plot area, over the x axis's numbers (below
// the area), over the y axis's (left of it), or elsewhere.
enum class Over { kPlot, kXAxis, kYAxis, kElsewhere };
Over over(const PlotWin* wi, int x, int y) {
  const bool in_x = x >= wi->plot_left && x <= wi->plot_right;
  const bool in_y = y >= wi->plot_top && y <= wi->plot_bottom;
  if (in_x && in_y) return Over::kPlot;
  if (in_x && y > wi->plot_bottom) return Over::kXAxis;
  if (in_y && x < wi->plot_left) return Over::kYAxis;
  return Over::kElsewhere;
}

void wheel(Window win, PlotWin* wi, const XButtonEvent* ev, double started) {
  const double f = ev->button == Button4 ? kWheelFactor : 1 / kWheelFactor;
  bool zoom_x = true, zoom_y = true;
  switch (over(wi, ev->x, ev->y)) {
    case Over::kXAxis: zoom_y = false; break;
    case Over::kYAxis: zoom_x = false; break;
    default: break;
  }
  if (ev->state & ShiftMask) zoom_y = false;
  if (ev->state & ControlMask) zoom_x = false;
  if (!zoom_x && !zoom_y) return;
  // About the data point under the pointer, kept inside the plot area.
  const int px = std::clamp(ev->x, wi->plot_left, wi->plot_right);
  const int py = std::clamp(ev->y, wi->plot_top, wi->plot_bottom);
  step_to(win, wi,
          zoom_about(view_of(wi), data_x(wi, px), data_y(wi, py), zoom_x ? f : 1, zoom_y ? f : 1),
          started);
}

View shifted(const View& v, double dx, double dy) {
  return {v.lo_x + dx, v.lo_y + dy, v.hi_x + dx, v.hi_y + dy};
}

// The middle-button drag: the view follows the pointer until the release.
// Modal, as the rubber band is; exposures and close requests that come
// meanwhile are served when it ends.
struct Pan {
  Window win = 0;
  PlotWin* wi = nullptr;
  int ax = 0, ay = 0;   // where the button went down
  View start{};
  double per_x = 0, per_y = 0;
  bool moved = false;
  bool released = false;
  std::vector<XEvent> later;
};
Pan pan;

void pan_motion(XEvent*) {
  const double started = redraw_clock();
  Window root = 0, child = 0;
  int rx = 0, ry = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // Also re-arms the motion hints: one event per redraw, not per pixel.
  XQueryPointer(disp, pan.win, &root, &child, &rx, &ry, &x, &y, &mask);
  Explore& e = explored[pan.win];
  e.px = x;
  e.py = y;
  e.pointer_in = over(pan.wi, x, y) == Over::kPlot;
  const View v = shifted(pan.start, -(x - pan.ax) * pan.per_x, (y - pan.ay) * pan.per_y);
  if (!drawable(v)) return;
  if (!pan.moved) {
    if (e.back.size() >= kHistory) e.back.erase(e.back.begin());
    e.back.push_back(pan.start);
    e.user = true;
    pan.moved = true;
  }
  show_view(pan.win, pan.wi, v, started);
}

void pan_release(XEvent* ev) {
  if (ev->xbutton.button != Button2) return;
  XUngrabPointer(disp, CurrentTime);
  pan.released = true;
}

void pan_other(XEvent* ev) {
  if (ev->type == Expose || ev->type == ClientMessage) pan.later.push_back(*ev);
}

const EventTable& pan_events() {
  static const EventTable table = [] {
    EventTable t;
    t.toolbox = false;
    for (EventHandler& h : t.on) h = pan_other;
    t.beyond = pan_other;
    t.on[MotionNotify] = pan_motion;
    t.on[ButtonRelease] = pan_release;
    return t;
  }();
  return table;
}

void drag_view(Window win, PlotWin* wi, const XButtonEvent* ev) {
  const unsigned int mask = ButtonReleaseMask | PointerMotionMask | PointerMotionHintMask;
  // The hand that holds the view, for as long as the drag lasts.
  static Cursor hand = [] {
    Cursor c = XCreateFontCursor(disp, XC_fleur);
    XColor fg = param_color("Foreground");
    XColor bg = param_color("Background");
    XRecolorCursor(disp, c, &fg, &bg);
    return c;
  }();
  if (XGrabPointer(disp, win, True, mask, GrabModeAsync, GrabModeAsync, win, hand,
                   CurrentTime) != GrabSuccess) {
    XBell(disp, 0);
    return;
  }
  pan = Pan{};
  pan.win = win;
  pan.wi = wi;
  pan.ax = ev->x;
  pan.ay = ev->y;
  pan.start = view_of(wi);
  pan.per_x = wi->x_units_per_pixel;
  pan.per_y = wi->y_units_per_pixel;
  // A release that came before the grab was taken went to no one.
  Window root = 0, child = 0;
  int rx = 0, ry = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  XQueryPointer(disp, win, &root, &child, &rx, &ry, &x, &y, &buttons);
  if (!(buttons & Button2Mask)) {
    XUngrabPointer(disp, CurrentTime);
    return;
  }
  loop_state.dragging = true;
  serve_until(pan_events(), [] { return pan.released; });
  loop_state.dragging = false;
  std::vector<XEvent> later;
  later.swap(pan.later);
  for (XEvent& later_ev : later) serve_event(every_loop_events(), &later_ev);
}

// The whole data, as the window was first shown; or following it again.
void go_home(Window win, PlotWin* wi, double started) {
  Explore& e = explored[win];
  if (e.back.size() >= kHistory) e.back.erase(e.back.begin());
  e.back.push_back(view_of(wi));
  e.user = false;
  if (explore_hooks.home) {
    explore_hooks.home(win, wi);
  } else {
    PlotLimits(wi, param_dbl("XLowLimit"), param_dbl("YLowLimit"), param_dbl("XHighLimit"),
               param_dbl("YHighLimit"));
  }
  show_view(win, wi, view_of(wi), started);
}

void go_back(Window win, PlotWin* wi, double started) {
  Explore& e = explored[win];
  if (e.back.empty()) {
    XBell(disp, 0);
    return;
  }
  const View v = e.back.back();
  e.back.pop_back();
  e.user = true;
  show_view(win, wi, v, started);
}

// ---- The read-out ------------------------------------------------------

// Enough significant digits to tell apart values a pixel apart.
std::string number_text(double v, double per_pixel, bool logarithmic) {
  char text[64];
  if (logarithmic) {
    // A pixel is per_pixel decades: a relative step of about 2.3 per_pixel.
    const int digits = std::clamp(int(std::ceil(-std::log10(per_pixel * 2.303))) + 1, 2, 17);
    std::snprintf(text, sizeof text, "%.*g", digits, std::pow(10.0, v));
    return text;
  }
  const double size = std::fmax(std::fabs(v), per_pixel);
  int digits = 3;
  if (per_pixel > 0 && std::isfinite(size / per_pixel))
    digits = std::clamp(int(std::ceil(std::log10(size / per_pixel))) + 1, 2, 17);
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

// A time in its calendar form, with as many decimals of the second as a
// pixel tells apart: "2026-12-24 09:30:15.25"; a clock time without its day.
std::string time_text(double t, double per_pixel, AxisShows shows) {
  if (!std::isfinite(t) || std::fabs(t) > 1e15) return number_text(t, per_pixel, false);
  const int decimals =
      per_pixel >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(per_pixel))), 0, 9);
  // Rounded once, so that 59.9996 shows as the next minute.
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(t * scale) / scale;
  const double whole = std::floor(rounded);
  const std::int64_t civil = utc_to_local(static_cast<std::int64_t>(whole));
  const std::int64_t days = floor_div(civil, 86400);
  const std::int64_t rest = civil - days * 86400;
  std::int64_t year = 0;
  int month = 0, day = 0;
  civil_from_days(days, &year, &month, &day);
  char frac[16] = "";
  if (decimals > 0) {
    const auto part = static_cast<long long>(std::llround((rounded - whole) * scale));
    std::snprintf(frac, sizeof frac, ".%0*lld", decimals, part);
  }
  char text[64];
  const int h = int(rest / 3600), m = int(rest / 60 % 60), s = int(rest % 60);
  if (shows == AxisShows::kClock)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%s", h, m, s, frac);
  else
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d%s",
                  static_cast<long long>(year), month, day, h, m, s, frac);
  return text;
}

std::string value_text(double v, double per_pixel, AxisShows shows, bool logarithmic) {
  if (shows != AxisShows::kNumbers) return time_text(v, per_pixel, shows);
  return number_text(v, per_pixel, logarithmic);
}

std::string x_text(const PlotWin* wi, double x) {
  return value_text(x, wi->x_units_per_pixel, XAxisShows, param_bool("LogX"));
}
std::string y_text(const PlotWin* wi, double y) {
  return value_text(y, wi->y_units_per_pixel, YAxisShows, param_bool("LogY"));
}

// Places where a read-out of these lines may stand without covering the
// title, the legend, the buttons or the axes' texts: the top right corner,
// beside the title, or the foot of the legend's column above the x unit
// text.  False when neither has room.
bool readout_place(const PlotWin* wi, const std::vector<std::string>& lines, int* x, int* y,
                   Explore::Box* box) {
  const OutDevice& dev = wi->device;
  const int W = dev.area_width, bdr = dev.border_pad, ah = dev.axis_char_height;
  int cells = 0;
  for (const std::string& l : lines) cells = std::max(cells, text_cells(l.c_str()));
  const int wide = cells * dev.axis_char_width + 2 * bdr;
  // In one row at the top right.
  {
    const int high = int(lines.size()) * ah;
    const TitlePlan title = title_plan(wi);
    const TextBox t = text_box(dev, title.x, title.y, text_cells(title.text.c_str()),
                               JUST_CENTER_UPPER, TEXT_TITLE);
    const TextBox r{W - wide - bdr, 1, W - bdr, 1 + high};
    const bool clear = !r.overlaps(t) && r.left > wi->button_right + bdr &&
                       r.bottom + bdr <= wi->plot_top - ah / 2;
    if (lines.size() == 1 && clear) {
      *x = r.left + bdr;
      *y = r.top;
      *box = {r.left, r.top, r.right, r.bottom};
      return true;
    }
  }
  // At the foot of the legend's column, below its last entry.
  const LegendPlan plan = legend_plan(wi);
  const int entries = plan.shown + (plan.hidden > 0 ? 1 : 0);
  const int legend_bottom = wi->plot_top + entries * (2 + ah + bdr) + bdr;
  const int floor = legend_floor(wi);
  const int high = int(lines.size()) * ah;
  const int left = wi->plot_right + bdr;
  if (W - bdr - left >= wide - 2 * bdr && floor - high >= legend_bottom) {
    *x = left;
    *y = floor - high;
    *box = {left, floor - high, W - bdr, floor};
    return true;
  }
  return false;
}

GC overlay_gc(Window win) {
  static GC gc = [&] {
    XGCValues values{};
    values.graphics_exposures = False;
    return XCreateGC(disp, win, GCGraphicsExposures, &values);
  }();
  return gc;
}

void fill_box(Window win, const Explore::Box& b) {
  if (b.right <= b.left || b.bottom <= b.top) return;
  GC gc = overlay_gc(win);
  XSetForeground(disp, gc, param_pixel("Background"));
  XFillRectangle(disp, win, gc, b.left, b.top, unsigned(b.right - b.left),
                 unsigned(b.bottom - b.top));
}

// Takes away what the box covered: the place was empty.
void clear_box(Window win, Explore::Box& b) {
  fill_box(win, b);
  b = {};
}

void draw_lines(PlotWin* wi, const std::vector<std::string>& lines, int x, int y) {
  OutDevice& dev = wi->device;
  for (const std::string& l : lines) {
    dev.draw_text(dev.state, x, y, l.c_str(), JUST_LEFT_UPPER, TEXT_AXIS);
    y += dev.axis_char_height;
  }
}

void draw_readout(Window win, PlotWin* wi, Explore& e) {
  clear_box(win, e.readout);
  if (!e.pointer_in) return;
  const std::string xs = x_text(wi, data_x(wi, e.px)), ys = y_text(wi, data_y(wi, e.py));
  int x = 0, y = 0;
  Explore::Box box;
  std::vector<std::string> lines{"x " + xs + "  y " + ys};
  if (!readout_place(wi, lines, &x, &y, &box)) {
    lines = {"x " + xs, "y " + ys};
    if (!readout_place(wi, lines, &x, &y, &box)) return;
  }
  fill_box(win, box);
  draw_lines(wi, lines, x, y);
  e.readout = box;
}

// The marked point: a ring around it in the foreground's colour, and its
// set's name, x and y beside it, inside the plot area.
void draw_mark(Window win, PlotWin* wi, Explore& e) {
  if (!e.mark.on) return;
  if (e.mark.x < wi->user_lo_x || e.mark.x > wi->user_hi_x || e.mark.y < wi->user_lo_y ||
      e.mark.y > wi->user_hi_y)
    return;
  const int mx = to_device_x(wi, e.mark.x), my = to_device_y(wi, e.mark.y);
  const OutDevice& dev = wi->device;
  const char* name = PlotData[e.mark.set].name ? PlotData[e.mark.set].name : "";
  const std::vector<std::string> lines{
      middle_ellipsis(name, 40), "x " + x_text(wi, e.mark.x), "y " + y_text(wi, e.mark.y)};
  int cells = 0;
  for (const std::string& l : lines) cells = std::max(cells, text_cells(l.c_str()));
  const int bdr = dev.border_pad;
  const int wide = cells * dev.axis_char_width + 2 * bdr;
  const int high = int(lines.size()) * dev.axis_char_height + 2 * bdr;
  // Right of and above the point, or where that leaves the area, on the
  // other side.
  int left = mx + 6, top = my - 6 - high;
  if (left + wide > wi->plot_right) left = mx - 6 - wide;
  if (top < wi->plot_top) top = my + 6;
  left = std::max(left, wi->plot_left);
  top = std::max(top, wi->plot_top);
  Explore::Box box{left, top, left + wide, top + high};
  fill_box(win, box);
  draw_lines(wi, lines, left + bdr, top + bdr);
  GC gc = overlay_gc(win);
  XSetForeground(disp, gc, param_pixel("Foreground"));
  XDrawArc(disp, win, gc, mx - 4, my - 4, 8, 8, 0, 360 * 64);
  e.label = box;
}

// The point nearest to (x, y) on the screen among those the view shows.
bool nearest_point(const PlotWin* wi, int x, int y, Mark* found) {
  double best = std::numeric_limits<double>::infinity();
  // In device units, from the pointer.
  const double ux = x - wi->plot_left, uy = wi->plot_bottom - y;
  const double per_x = wi->x_units_per_pixel, per_y = wi->y_units_per_pixel;
  auto dist2 = [&](double px, double py) {
    const double dx = (px - wi->user_lo_x) / per_x - ux, dy = (py - wi->user_lo_y) / per_y - uy;
    return dx * dx + dy * dy;
  };
  for (int s = 0; s < MAXSETS; s++) {
    for (const PointRun* run = PlotData[s].runs; run; run = run->next) {
      const size_t n = run->count;
      const double* xs = run->x;
      const double* ys = run->y;
      // Whole blocks farther than the best so far are passed over.
      const LodLevel* blocks = lod_finest(run);
      const size_t per = blocks ? blocks->points : n;
      const size_t whole = blocks ? blocks->blocks.size() : 0;
      for (size_t b = 0; b * per < n; b++) {
        const size_t from = b * per, to = std::min(n, from + per);
        if (b < whole) {
          const LodBlock& k = blocks->blocks[b];
          if (k.hi_x < wi->user_lo_x || k.lo_x > wi->user_hi_x || k.hi_y < wi->user_lo_y ||
              k.lo_y > wi->user_hi_y)
            continue;
          const double cx = std::clamp(uy * 0 + ux, (k.lo_x - wi->user_lo_x) / per_x,
                                       (k.hi_x - wi->user_lo_x) / per_x);
          const double cy =
              std::clamp(uy, (k.lo_y - wi->user_lo_y) / per_y, (k.hi_y - wi->user_lo_y) / per_y);
          const double dx = cx - ux, dy = cy - uy;
          if (dx * dx + dy * dy > best) continue;
        }
        for (size_t i = from; i < to; i++) {
          const double px = xs[i], py = ys[i];
          if (!(px >= wi->user_lo_x && px <= wi->user_hi_x && py >= wi->user_lo_y &&
                py <= wi->user_hi_y))
            continue;
          const double d = dist2(px, py);
          if (d < best) {
            best = d;
            *found = {true, s, px, py};
          }
        }
      }
    }
  }
  return std::isfinite(best);
}

// Button 3: the nearest point is marked and read out; the window is drawn
// anew, so that the mark it had and its label go.
void mark_nearest(Window win, PlotWin* wi, int x, int y, double started) {
  Explore& e = explored[win];
  Mark m;
  if (!nearest_point(wi, x, y, &m)) m = {};
  e.mark = m;
  if (debug_on() && m.on)
    std::fprintf(stderr, "mark: set %d x %.17g y %.17g\n", m.set, m.x, m.y);
  draw_unseen(win, wi, started, true);
}

}  // namespace

View view_of(const PlotWin* wi) {
  return {wi->limit_lo_x, wi->limit_lo_y, wi->limit_hi_x, wi->limit_hi_y};
}

View zoom_about(const View& v, double px, double py, double fx, double fy) {
  return {px - (px - v.lo_x) / fx, py - (py - v.lo_y) / fy, px + (v.hi_x - px) / fx,
          py + (v.hi_y - py) / fy};
}

bool ExplorePress(Window win, PlotWin* wi, const XButtonEvent* ev) {
  const double started = redraw_clock();
  switch (ev->button) {
    case Button2:
      drag_view(win, wi, ev);
      return true;
    case Button3:
      mark_nearest(win, wi, ev->x, ev->y, started);
      return true;
    case Button4:
    case Button5:
      wheel(win, wi, ev, started);
      return true;
    default:
      return false;
  }
}

bool ExploreKey(Window win, PlotWin* wi, KeySym sym) {
  const double started = redraw_clock();
  const View v = view_of(wi);
  const double dx = (v.hi_x - v.lo_x) * kPanPart, dy = (v.hi_y - v.lo_y) * kPanPart;
  const double cx = v.lo_x / 2 + v.hi_x / 2, cy = v.lo_y / 2 + v.hi_y / 2;
  switch (sym) {
    case XK_BackSpace: go_back(win, wi, started); return true;
    case XK_Home: case XK_KP_Home: go_home(win, wi, started); return true;
    case XK_Left: case XK_KP_Left: step_to(win, wi, shifted(v, -dx, 0), started); return true;
    case XK_Right: case XK_KP_Right: step_to(win, wi, shifted(v, dx, 0), started); return true;
    case XK_Up: case XK_KP_Up: step_to(win, wi, shifted(v, 0, dy), started); return true;
    case XK_Down: case XK_KP_Down: step_to(win, wi, shifted(v, 0, -dy), started); return true;
    case XK_plus: case XK_KP_Add: case XK_equal:
      step_to(win, wi, zoom_about(v, cx, cy, kWheelFactor, kWheelFactor), started);
      return true;
    case XK_minus: case XK_KP_Subtract:
      step_to(win, wi, zoom_about(v, cx, cy, 1 / kWheelFactor, 1 / kWheelFactor), started);
      return true;
    default:
      return false;
  }
}

void ExploreMotion(Window win, PlotWin* wi, int x, int y) {
  Explore& e = explored[win];
  e.pointer_in = over(wi, x, y) == Over::kPlot;
  e.px = x;
  e.py = y;
  draw_readout(win, wi, e);
}

void ExploreLeave(Window win, PlotWin* wi) {
  Explore& e = explored[win];
  e.pointer_in = false;
  draw_readout(win, wi, e);
}

bool UserView(Window win) {
  auto it = explored.find(win);
  return it != explored.end() && it->second.user;
}

void SetView(Window win, PlotWin* wi, const View& view) { step_to(win, wi, view, redraw_clock()); }

void ForgetExplore(Window win) {
  if (unfinished.win == win) drop_unfinished();
  explored.erase(win);
}

void RedrawWindowUnseen(Window win, PlotWin* wi) { draw_unseen(win, wi, redraw_clock(), true); }

double& frame_seconds() {
  static double seconds = 0.012;
  return seconds;
}

bool DrawingUnderWay(Window win) { return win != 0 && unfinished.win == win; }

void DrawExploreOverlay(Window win, PlotWin* wi) {
  auto it = explored.find(win);
  if (it == explored.end()) return;
  // What the last drawing covered is in the picture already.
  it->second.readout = it->second.label = {};
  draw_mark(win, wi, it->second);
  draw_readout(win, wi, it->second);
}

double redraw_clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ReportRedraw(const PlotWin* wi, double started) {
  XSync(disp, False);
  const double ms = (redraw_clock() - started) * 1000;
  std::fprintf(stderr, "redraw: x %.17g %.17g y %.17g %.17g in %.2f ms\n", wi->limit_lo_x,
               wi->limit_hi_x, wi->limit_lo_y, wi->limit_hi_y, ms);
  // The memory of the runs' summaries beside that of their points, when
  // it changed.
  static size_t told = 0;
  const size_t bytes = lod_bytes();
  if (bytes == told) return;
  told = bytes;
  size_t points = 0;
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next) points += run->count;
  std::fprintf(stderr, "summaries: %zu bytes for %zu points (%.2f%% of their %zu bytes)\n", bytes,
               points, 100.0 * double(bytes) / (16.0 * double(std::max<size_t>(points, 1))),
               16 * points);
}
