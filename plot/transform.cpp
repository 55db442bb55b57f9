// Layout of the plot area and the data-to-device transform.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/data.h"
#include "params/params.h"
#include "plot/kinds.h"
#include "plot/plot.h"
#include "plot/textfit.h"
#include "plot/timeaxis.h"

namespace {

// Units per device unit and the user range of one axis.  A range wider than
// the largest double (from near -1.7e308 to near 1.7e308) is taken in
// halves, so that every value stays finite.
void user_range(double lo, double hi, int span, double& per_unit, double& user_lo,
                double& user_hi) {
  per_unit = (hi - lo) / span;
  double mid = (lo + hi) / 2;
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  if (finite && std::isinf(per_unit)) per_unit = hi / span - lo / span;
  if (finite && std::isinf(mid)) mid = lo / 2 + hi / 2;
  const double half = per_unit * (span / 2.0);
  user_lo = mid - half;
  user_hi = mid + half;
  if (finite) {
    user_lo = std::fmax(user_lo, -std::numeric_limits<double>::max());
    user_hi = std::fmin(user_hi, std::numeric_limits<double>::max());
  }
}

}  // namespace

// The layout and transform without any message, so that it can be checked
// on its own; returns 0 when the plot area would be empty.
int LayoutPlotArea(PlotWin* wi) {
  const OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int ah = dev.axis_char_height;
  const int th = dev.title_char_height;

  // Room for the title and the y unit text above (lower when the title had
  // to move below the buttons); on the left for seven-character axis
  // numbers, or more (below).
  wi->plot_left = 2 * bdr + 7 * aw;
  wi->plot_top = 3 * bdr + th + ah + ah / 2 + title_plan(wi).drop;
  wi->plot_bottom = dev.area_height - 2 * bdr - ah;

  // Room on the right for the legend and the x unit text, each at most a
  // third of the width: longer texts are shortened there.
  const int room = legend_name_room(dev);
  const int names = legend_plan(wi).name_width;
  // On a time axis the unit text also shows what the labels leave out, as
  // long as a date at most.
  const std::string widest_shared(
      time_shared_chars(wi->limit_lo_x, wi->limit_hi_x, XAxisShows), '0');
  int right = std::min(
      text_width(dev, time_unit_text(param_str("XUnitText"), widest_shared), TEXT_AXIS), room);
  if (names + bdr > right) right = names + bdr;

  wi->plot_right = dev.area_width - bdr - right - right_axis_room(dev);
  if (wi->plot_top >= wi->plot_bottom) return 0;

  // From the centre outward, so both edges round alike.
  const int high = wi->plot_bottom - wi->plot_top;
  user_range(wi->limit_lo_y, wi->limit_hi_y, high, wi->y_units_per_pixel, wi->user_lo_y,
             wi->user_hi_y);

  // Room on the left for the y axis numbers: seven characters, or more when
  // a tiny spread needs more digits.
  wi->plot_left = 2 * bdr + YNumberChars(wi) * aw;
  if (wi->plot_left >= wi->plot_right) return 0;
  const int wide = wi->plot_right - wi->plot_left;
  user_range(wi->limit_lo_x, wi->limit_hi_x, wide, wi->x_units_per_pixel, wi->user_lo_x,
             wi->user_hi_x);
  return 1;
}

namespace {

constexpr const char* kTooSmall = "Drawing area is too small\n";
// The window whose report is up, while it is: the box's loop redraws the
// windows, and a window resized meanwhile through many small sizes would
// otherwise stack a box for each.  Only compared, never followed.
const PlotWin* too_small_up = nullptr;

}  // namespace

int TransformCompute(PlotWin* wi) {
  OutDevice& dev = wi->device;
  if (LayoutPlotArea(wi)) {
    wi->small_width = wi->small_height = 0;
    // Large enough again: its report has nothing more to say.
    if (too_small_up == wi) plot_hooks.dismiss(kTooSmall);
    return 1;
  }
  // Said where the plot would be at every redraw, and in a box once per
  // size: a box over the window would otherwise expose it again on its
  // Dismiss, and report again, without end.
  dev.draw_text(dev.state, dev.area_width / 2, dev.area_height / 2, "Too small", JUST_CENTER,
                TEXT_AXIS);
  if (dev.area_width == wi->small_width && dev.area_height == wi->small_height) return 0;
  wi->small_width = dev.area_width;
  wi->small_height = dev.area_height;
  if (too_small_up) return 0;
  too_small_up = wi;
  plot_hooks.error(kTooSmall);
  too_small_up = nullptr;
  return 0;
}

bool (*view_data_hook)(PlotWin* wi) = nullptr;

bool DrawAroundData(PlotWin* wi) {
  if (!TransformCompute(wi)) return false;
  // A legend that the fetched sets change moves the plot area; the view
  // then asked for is the last that changes them, or one asked before.
  for (int round = 0; view_data_hook && round < 3 && view_data_hook(wi); round++)
    if (!TransformCompute(wi)) return false;
  DrawTitle(wi);
  DrawLegend(wi);
  DrawGridAndAxis(wi);
  return true;
}

void DrawWindow(PlotWin* wi) {
  if (DrawAroundData(wi)) DrawData(wi);
}
