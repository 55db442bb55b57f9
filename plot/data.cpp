// The data sets, clipped to the visible rectangle, and the legend.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/data.h"
#include "app/vorlin.h"
#include "params/params.h"
#include "plot/plot.h"

namespace {

enum : int { OUT_LEFT = 1, OUT_RIGHT = 2, OUT_BELOW = 4, OUT_ABOVE = 8 };

// More clip steps than this only come from rounding ping-pong at a corner;
// the segment is then dropped rather than looped over.
constexpr int kMaxClipSteps = 16;

// A rectangle to clip against: the user box in data units, or the plot
// area in device units.
struct ClipBox {
  double lo_x, lo_y, hi_x, hi_y;
};

int outcode(const ClipBox& b, double x, double y) {
  int code = 0;
  if (x < b.lo_x) code |= OUT_LEFT;
  else if (x > b.hi_x) code |= OUT_RIGHT;
  if (y < b.lo_y) code |= OUT_BELOW;
  else if (y > b.hi_y) code |= OUT_ABOVE;
  return code;
}

ClipBox user_box(const PlotWin* wi) {
  return {wi->user_lo_x, wi->user_lo_y, wi->user_hi_x, wi->user_hi_y};
}

// A point with a coordinate that is not finite has no place: it is neither
// drawn nor marked, and breaks the line on both sides.
bool placeless(double a, double b) { return !std::isfinite(a) || !std::isfinite(b); }

// Clips the segment to the box in place; false when nothing is left.
bool clip(const ClipBox& b, double& x1, double& y1, double& x2, double& y2) {
  int code1 = outcode(b, x1, y1);
  int code2 = outcode(b, x2, y2);
  for (int steps = 0; code1 || code2; steps++) {
    if ((code1 & code2) || steps >= kMaxClipSteps) return false;
    const int c = code1 ? code1 : code2;
    double x, y;
    if (c & OUT_LEFT) {
      x = b.lo_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_RIGHT) {
      x = b.hi_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_BELOW) {
      y = b.lo_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    } else {
      y = b.hi_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    }
    // Infinite ends can give an undefined intersection.
    if (std::isnan(x) || std::isnan(y)) return false;
    if (c == code1) {
      x1 = x;
      y1 = y;
      code1 = outcode(b, x1, y1);
    } else {
      x2 = x;
      y2 = y;
      code2 = outcode(b, x2, y2);
    }
  }
  return true;
}

// Positions inside the plot area, as offsets from its lower-left corner in
// device units (y upward).  The data box and the plot area can disagree by
// many pixels once a zoom reaches the precision of the values, so what is
// drawn is clipped once more here, in floating point, before it is rounded:
// nothing ever lands outside the plot area.
struct DeviceArea {
  const PlotWin* wi;
  int wide, high;
  ClipBox box;

  explicit DeviceArea(const PlotWin* w)
      : wi(w),
        wide(w->plot_right - w->plot_left),
        high(w->plot_bottom - w->plot_top),
        box{0, 0, double(wide), double(high)} {}

  double ux(double v) const { return device_units_x(wi, v); }
  double uy(double v) const { return device_units_y(wi, v); }
  bool inside(int ix, int iy) const { return ix >= 0 && ix <= wide && iy >= 0 && iy <= high; }
  std::int16_t dx(int ix) const { return clamp16(wi->plot_left + ix); }
  std::int16_t dy(int iy) const { return clamp16(wi->plot_bottom - iy); }
  static int round(double u) { return device_offset(u); }
  double clamp_x(double u) const { return u < 0 ? 0 : u > wide ? wide : u; }
  double clamp_y(double u) const { return u < 0 ? 0 : u > high ? high : u; }

  // The device segment of a segment that lies in the user box; false when
  // none of it is inside the plot area.
  bool segment(double x1, double y1, double x2, double y2, Segment& out) const {
    double a = ux(x1), b = uy(y1), c = ux(x2), d = uy(y2);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) return false;
    int ia = round(a), ib = round(b), ic = round(c), id = round(d);
    if (!inside(ia, ib) || !inside(ic, id)) {
      if (!clip(box, a, b, c, d)) return false;
      ia = round(clamp_x(a));
      ib = round(clamp_y(b));
      ic = round(clamp_x(c));
      id = round(clamp_y(d));
    }
    out = {dx(ia), dy(ib), dx(ic), dy(id)};
    return true;
  }
};

struct SetLook {
  int color, appearance, mark_style, mark_type;
};

SetLook set_look(const PlotWin* wi, int s, int pixel_marks, int large_pixels, int style_marks) {
  SetLook look;
  look.color = s % 8;
  look.appearance = (wi->device.flags & DEVICE_COLOR) ? s / 8 : s % 8;
  if (!pixel_marks) {
    look.mark_style = MARK_SYMBOL;
    look.mark_type = style_marks ? s / 8 : s % 8;
  } else {
    look.mark_style = large_pixels ? MARK_DOT : MARK_PIXEL;
    look.mark_type = 0;
  }
  return look;
}

void send_lines(OutDevice& dev, int count, int width, const SetLook& look) {
  // A device limit below one would never let the loop move on.
  const int batch = dev.max_segments > 0 ? dev.max_segments : 1;
  Segment* segs = Xsegs;
  while (count > batch) {
    dev.draw_segments(dev.state, batch, segs, width, LINE_DATA, look.appearance, look.color);
    segs += batch;
    count -= batch;
  }
  if (count > 0)
    dev.draw_segments(dev.state, count, segs, width, LINE_DATA, look.appearance, look.color);
}

}  // namespace

void set_mark_flags(int* markers, int* pixel_marks, int* large_pixels, int* style_marks) {
  *markers = *pixel_marks = *large_pixels = *style_marks = 0;
  if (param_bool("Markers")) {
    *markers = 1;
    *pixel_marks = 0;
    *style_marks = 0;
  }
  if (param_bool("PixelMarkers")) {
    *markers = 1;
    *pixel_marks = 1;
    *large_pixels = 0;
  }
  if (param_bool("LargePixels")) {
    *markers = 1;
    *pixel_marks = 1;
    *large_pixels = 1;
  }
  if (param_bool("StyleMarkers")) {
    *markers = 1;
    *pixel_marks = 0;
    *style_marks = 1;
  }
}

namespace {

// One drawing of the data: the settings read once, and the steps that
// every run goes through.
struct DataPass {
  PlotWin* wi;
  OutDevice& dev;
  DeviceArea area;
  ClipBox ubox;
  int no_lines, line_width;
  int markers, pixel_marks, large_pixels, style_marks;
  int bar_graph;
  int bar_width = 1;
  double bar_base = 0;   // device units
  int count = 0;         // segments of the current run in Xsegs

  explicit DataPass(PlotWin* w) : wi(w), dev(w->device), area(w), ubox(user_box(w)) {
    no_lines = param_bool("NoLines");
    line_width = param_int("LineWidth");
    set_mark_flags(&markers, &pixel_marks, &large_pixels, &style_marks);
    bar_graph = param_bool("BarGraph");
    if (bar_graph) {
      double bw = std::trunc(param_dbl("BarWidth") / wi->x_units_per_pixel + 0.5);
      if (!(bw >= 1)) bw = 1;
      if (bw > INT16_MAX) bw = INT16_MAX;
      bar_width = static_cast<int>(bw);
      bar_base = area.uy(param_dbl("BarBase"));
    }
  }

  void append(const Segment& seg, const SetLook& look) {
    if (count == Xsegs_size) {
      // Only when the buffer was sized for shorter runs: send what there
      // is rather than write past its end.
      if (!no_lines) send_lines(dev, count, line_width, look);
      count = 0;
    }
    if (count < Xsegs_size) Xsegs[count++] = seg;
  }

  // One point of a run: its outcode, and its device position once needed,
  // so that a point shared by two segments is transformed once.
  struct Point {
    double x, y;
    int ok;    // both coordinates finite
    int code;  // outcode in the user box
    int dev;   // ix, iy and in are known
    int ix, iy;
    int in;    // rounds into the plot area
  };

  void load(Point& p, const PointRun* run, int i) const {
    p.x = run->x[i];
    p.y = run->y[i];
    p.ok = !placeless(p.x, p.y);
    p.code = p.ok ? outcode(ubox, p.x, p.y) : OUT_LEFT;
    p.dev = 0;
  }

  void place(Point& p) const {
    if (p.dev) return;
    p.ix = DeviceArea::round(area.ux(p.x));
    p.iy = DeviceArea::round(area.uy(p.y));
    p.in = area.inside(p.ix, p.iy);
    p.dev = 1;
  }

  bool visible(Point& p) const {
    if (!p.ok || p.code != 0) return false;
    place(p);
    return p.in;
  }

  void mark(const SetLook& look, Point& p) {
    if (!markers || !visible(p)) return;
    dev.draw_mark(dev.state, area.dx(p.ix), area.dy(p.iy), look.mark_style, look.mark_type,
                  look.color);
  }

  // The bar of a point stands at the point's own x, from the base to the
  // point, and shows as much of it as lies inside the plot area.
  void bar(const SetLook& look, Point& p) {
    if (!bar_graph || !p.ok || (p.code & (OUT_LEFT | OUT_RIGHT))) return;
    place(p);
    if (p.ix < 0 || p.ix > area.wide || std::isnan(bar_base)) return;
    const double top = area.uy(p.y);
    const double lo = std::fmin(top, bar_base), hi = std::fmax(top, bar_base);
    if (hi < 0 || lo > area.high) return;
    Segment seg = {area.dx(p.ix), area.dy(DeviceArea::round(area.clamp_y(bar_base))),
                   area.dx(p.ix), area.dy(DeviceArea::round(area.clamp_y(top)))};
    dev.draw_segments(dev.state, 1, &seg, bar_width, LINE_DATA, look.appearance, look.color);
  }

  // A segment that needs clipping: rare, so kept out of the loop.
  [[gnu::noinline]] void clipped(double x1, double y1, double x2, double y2, const SetLook& look) {
    Segment seg;
    if (clip(ubox, x1, y1, x2, y2) && area.segment(x1, y1, x2, y2, seg)) append(seg, look);
  }

  void segment(Point& p, Point& q, const SetLook& look) {
    if (!p.ok || !q.ok) return;
    if ((p.code | q.code) == 0) {
      place(p);
      place(q);
      if (p.in && q.in) {
        // Wholly visible: no clipping to do.
        append({area.dx(p.ix), area.dy(p.iy), area.dx(q.ix), area.dy(q.iy)}, look);
        return;
      }
    }
    // Both ends beyond the same edge: nothing to clip.
    if (p.code & q.code) return;
    clipped(p.x, p.y, q.x, q.y, look);
  }

  void run(const PointRun* run, const SetLook& look) {
    const int n = run->count;
    count = 0;
    if (n <= 0) return;
    const bool per_point = markers || bar_graph;
    // Two points take turns as the segment's ends, so that neither is
    // copied and both can stay in registers.
    Point a, b;
    load(a, run, 0);
    auto step = [&](Point& p, Point& q, int i) {
      load(q, run, i);
      segment(p, q, look);
      if (per_point) {
        mark(look, p);
        bar(look, p);
      }
    };
    int i = 1;
    for (; i + 1 < n; i += 2) {
      step(a, b, i);
      step(b, a, i + 1);
    }
    Point* last = &a;
    if (i < n) {
      step(a, b, i);
      last = &b;
    }
    mark(look, *last);
    bar(look, *last);
    if (!no_lines && count > 0) send_lines(dev, count, line_width, look);
  }
};

}  // namespace

void DrawData(PlotWin* wi) {
  DataPass pass(wi);
  for (int s = 0; s < MAXSETS; s++) {
    const SetLook look = set_look(wi, s, pass.pixel_marks, pass.large_pixels, pass.style_marks);
    for (const PointRun* run = PlotData[s].runs; run; run = run->next) pass.run(run, look);
  }
}

void DrawLegend(PlotWin* wi) {
  OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int ah = dev.axis_char_height;
  int markers, pixel_marks, large_pixels, style_marks;
  set_mark_flags(&markers, &pixel_marks, &large_pixels, &style_marks);

  int y = wi->plot_top;
  int widest = 0;
  for (int s = 0; s < MAXSETS; s++) {
    const PlotSet& set = PlotData[s];
    if (!set.runs || !(y + ah + 2 < wi->plot_bottom)) continue;
    const char* name = set.name ? set.name : "";
    const int len = static_cast<int>(std::strlen(name));
    if (len > widest) widest = len;
    dev.draw_text(dev.state, wi->plot_right + bdr, y + 2, name, JUST_LEFT_UPPER, TEXT_AXIS);
    y += 2 + ah + bdr;
  }

  const int x1 = wi->plot_right + bdr;
  const int x2 = x1 + widest * aw;
  y = wi->plot_top;
  for (int s = 0; s < MAXSETS; s++) {
    if (!PlotData[s].runs || !(y + ah + 2 < wi->plot_bottom)) continue;
    const SetLook look = set_look(wi, s, pixel_marks, large_pixels, style_marks);
    const std::int16_t ys = clamp16(y - dev.legend_pad);
    Segment seg = {clamp16(x1), ys, clamp16(x2), ys};
    dev.draw_segments(dev.state, 1, &seg, 1, LINE_DATA, look.appearance, look.color);
    if (markers && !pixel_marks) dev.draw_mark(dev.state, x1, ys, MARK_SYMBOL, look.mark_type, look.color);
    y += 2 + ah + bdr;
  }
}
