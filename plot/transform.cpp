// Layout of the plot area and the data-to-device transform.
#include <cmath>
#include <cstring>
#include <string>

#include "app/data.h"
#include "dialogs/dialog.h"
#include "params/params.h"
#include "plot/plot.h"

// The layout and transform without any message, so that it can be checked
// on its own; returns 0 when the plot area would be empty.
int LayoutPlotArea(PlotWin* wi) {
  const OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int ah = dev.axis_char_height;
  const int th = dev.title_char_height;

  // Room for seven-character axis numbers on the left, the title and the
  // y unit text above.
  wi->plot_left = 2 * bdr + 7 * aw;
  wi->plot_top = 3 * bdr + th + ah + ah / 2;

  int names = 0;
  for (const PlotSet& set : PlotData) {
    if (set.runs && set.name) {
      int len = static_cast<int>(std::strlen(set.name));
      if (len > names) names = len;
    }
  }
  const int unit_len = static_cast<int>(std::strlen(param_str("XUnitText")));
  int right = unit_len * aw;
  if (names * aw + bdr > right) right = names * aw + bdr;

  wi->plot_right = dev.area_width - bdr - right;
  wi->plot_bottom = dev.area_height - 2 * bdr - ah;
  if (wi->plot_left >= wi->plot_right || wi->plot_top >= wi->plot_bottom) return 0;

  const int wide = wi->plot_right - wi->plot_left;
  const int high = wi->plot_bottom - wi->plot_top;
  wi->x_units_per_pixel = (wi->limit_hi_x - wi->limit_lo_x) / wide;
  wi->y_units_per_pixel = (wi->limit_hi_y - wi->limit_lo_y) / high;

  // From the centre outward, so both edges round alike.
  const double mid_x = (wi->limit_lo_x + wi->limit_hi_x) / 2;
  const double half_x = wi->x_units_per_pixel * (wide / 2.0);
  wi->user_lo_x = mid_x - half_x;
  wi->user_hi_x = mid_x + half_x;
  const double mid_y = (wi->limit_lo_y + wi->limit_hi_y) / 2;
  const double half_y = wi->y_units_per_pixel * (high / 2.0);
  wi->user_lo_y = mid_y - half_y;
  wi->user_hi_y = mid_y + half_y;
  return 1;
}

int TransformCompute(PlotWin* wi) {
  if (!LayoutPlotArea(wi)) {
    do_error("Drawing area is too small\n");
    return 0;
  }
  return 1;
}

void DrawWindow(PlotWin* wi) {
  if (!TransformCompute(wi)) return;
  DrawTitle(wi);
  DrawLegend(wi);
  DrawGridAndAxis(wi);
  DrawData(wi);
}
