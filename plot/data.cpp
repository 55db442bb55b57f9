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

int outcode(const PlotWin* wi, double x, double y) {
  int code = 0;
  if (x < wi->user_lo_x) code |= OUT_LEFT;
  else if (x > wi->user_hi_x) code |= OUT_RIGHT;
  if (y < wi->user_lo_y) code |= OUT_BELOW;
  else if (y > wi->user_hi_y) code |= OUT_ABOVE;
  return code;
}

bool has_nan(double a, double b) { return std::isnan(a) || std::isnan(b); }

// Clips the segment to the user box in place; false when nothing is left.
bool clip(const PlotWin* wi, double& x1, double& y1, double& x2, double& y2) {
  int code1 = outcode(wi, x1, y1);
  int code2 = outcode(wi, x2, y2);
  for (int steps = 0; code1 || code2; steps++) {
    if ((code1 & code2) || steps >= kMaxClipSteps) return false;
    const int c = code1 ? code1 : code2;
    double x, y;
    if (c & OUT_LEFT) {
      x = wi->user_lo_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_RIGHT) {
      x = wi->user_hi_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_BELOW) {
      y = wi->user_lo_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    } else {
      y = wi->user_hi_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    }
    // Infinite ends can give an undefined intersection.
    if (has_nan(x, y)) return false;
    if (c == code1) {
      x1 = x;
      y1 = y;
      code1 = outcode(wi, x1, y1);
    } else {
      x2 = x;
      y2 = y;
      code2 = outcode(wi, x2, y2);
    }
  }
  return true;
}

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

void DrawData(PlotWin* wi) {
  OutDevice& dev = wi->device;
  const int no_lines = param_bool("NoLines");
  const int line_width = param_int("LineWidth");
  int markers, pixel_marks, large_pixels, style_marks;
  set_mark_flags(&markers, &pixel_marks, &large_pixels, &style_marks);
  const int bar_graph = param_bool("BarGraph");
  int bar_width = 1;
  std::int16_t bar_base = 0;
  if (bar_graph) {
    double w = std::trunc(param_dbl("BarWidth") / wi->x_units_per_pixel + 0.5);
    if (!(w >= 1)) w = 1;
    if (w > INT16_MAX) w = INT16_MAX;
    bar_width = static_cast<int>(w);
    bar_base = clamp16(to_device_y(wi, param_dbl("BarBase")));
  }

  auto bar = [&](const SetLook& look, std::int16_t bx, std::int16_t by) {
    Segment seg = {bx, bar_base, bx, by};
    dev.draw_segments(dev.state, 1, &seg, bar_width, LINE_DATA, look.appearance, look.color);
  };
  auto mark = [&](const SetLook& look, double x, double y) {
    dev.draw_mark(dev.state, clamp16(to_device_x(wi, x)), clamp16(to_device_y(wi, y)),
                  look.mark_style, look.mark_type, look.color);
  };

  for (int s = 0; s < MAXSETS; s++) {
    const SetLook look = set_look(wi, s, pixel_marks, large_pixels, style_marks);
    for (const PointRun* run = PlotData[s].runs; run; run = run->next) {
      const int n = run->count;
      int count = 0;
      auto append = [&](const Segment& seg) {
        if (count == Xsegs_size) {
          // Only when the buffer was sized for shorter runs: send what
          // there is rather than write past its end.
          if (!no_lines) send_lines(dev, count, line_width, look);
          count = 0;
        }
        if (count < Xsegs_size) Xsegs[count++] = seg;
      };
      // Point i of the loop below, with its outcode and, once known, its
      // device position: a point shared by two visible segments is
      // transformed once.
      double px = n > 0 ? run->x[0] : 0, py = n > 0 ? run->y[0] : 0;
      // A point with a NaN coordinate has no place: it is neither drawn
      // nor marked, and breaks the line on both sides.
      bool pnan = has_nan(px, py);
      int pcode = pnan ? 0 : outcode(wi, px, py);
      bool pdev = false;
      std::int16_t pdx = 0, pdy = 0;
      for (int i = 0; i + 1 < n; i++) {
        const double qx = run->x[i + 1], qy = run->y[i + 1];
        const bool qnan = has_nan(qx, qy);
        const int qcode = qnan ? 0 : outcode(wi, qx, qy);
        const bool inside = !pnan && pcode == 0;
        bool qdev = false;
        std::int16_t qdx = 0, qdy = 0;
        if (!pnan && !qnan) {
          if ((pcode | qcode) == 0) {
            // Wholly visible: no clipping to do.
            if (!pdev) {
              pdx = clamp16(to_device_x(wi, px));
              pdy = clamp16(to_device_y(wi, py));
            }
            qdx = clamp16(to_device_x(wi, qx));
            qdy = clamp16(to_device_y(wi, qy));
            qdev = true;
            append({pdx, pdy, qdx, qdy});
          } else {
            double x1 = px, y1 = py, x2 = qx, y2 = qy;
            if (clip(wi, x1, y1, x2, y2))
              append({clamp16(to_device_x(wi, x1)), clamp16(to_device_y(wi, y1)),
                      clamp16(to_device_x(wi, x2)), clamp16(to_device_y(wi, y2))});
          }
        }
        // An inside point is never clipped, so it is the segment's first end.
        if (markers && inside) mark(look, px, py);
        if (bar_graph && count > 0) bar(look, Xsegs[count - 1].x1, Xsegs[count - 1].y1);
        px = qx;
        py = qy;
        pnan = qnan;
        pcode = qcode;
        pdev = qdev;
        pdx = qdx;
        pdy = qdy;
      }
      if (n <= 0) continue;

      const double xl = run->x[n - 1], yl = run->y[n - 1];
      const bool last_ok = !has_nan(xl, yl);
      if (markers && last_ok && outcode(wi, xl, yl) == 0) mark(look, xl, yl);
      if (bar_graph) {
        if (count > 0) {
          bar(look, Xsegs[count - 1].x2, Xsegs[count - 1].y2);
        } else if (last_ok) {
          bar(look, clamp16(to_device_x(wi, xl)), clamp16(to_device_y(wi, yl)));
        }
      }
      if (!no_lines && count > 0) send_lines(dev, count, line_width, look);
    }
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
