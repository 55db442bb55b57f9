// Title, unit texts, axis numbers, grid lines and the bounding box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "params/params.h"
#include "plot/grid_internal.h"
#include "plot/plot.h"
#include "plot/textfit.h"
#include "plot/timeaxis.h"

namespace {

constexpr int kJukeMax = sizeof GridWalk::juke / sizeof GridWalk::juke[0];

void add_juke(GridWalk* g, double mantissa) {
  if (g->juke_count < kJukeMax) g->juke[g->juke_count++] = std::log10(mantissa);
}

void drop_juke(GridWalk* g) {
  if (g->juke_count > 1) g->juke_count--;
}

// Power-of-ten exponent, a multiple of 3, shared by all numbers of an axis.
int axis_exponent(bool logarithmic, double lo, double hi) {
  if (logarithmic) return 0;
  double m = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
  if (m == 0 || !std::isfinite(m)) return 0;
  return 3 * static_cast<int>(std::floor((std::log10(m) + 1e-15) / 3));
}

// Calls fn(v, walk) for each grid value v below hi.  Ends at once when the
// step is not a positive finite number (a window without data has infinite
// limits) and as soon as a value fails to advance (a step below the values'
// precision), so the walk always ends.
template <class Fn>
void walk_grid(double lo, double hi, double step, int logarithmic, Fn fn) {
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  GridWalk walk;
  double prev = -std::numeric_limits<double>::infinity();
  for (double v = initGrid(&walk, lo, step, logarithmic); v < hi; v = stepGrid(&walk)) {
    if (!(v > prev)) break;
    fn(v, walk);
    prev = v;
  }
}

// Numbers keep two decimals unless the grid step needs more to tell
// neighbours apart; beyond this many a double has no digits left to show.
constexpr int kMaxDecimals = 20;

// The fewest decimals (at least min_decimals) that show a linear grid
// step, once divided by the axis's power of ten: neighbouring numbers then
// differ.
int step_decimals(double step, int exponent, int min_decimals = 2) {
  double scaled = step;
  if (exponent < 0) {
    for (int i = 0; i < -exponent; i++) scaled *= 10;
  } else {
    for (int i = 0; i < exponent; i++) scaled /= 10;
  }
  if (!(scaled > 0) || !std::isfinite(scaled)) return min_decimals;
  // The step is 1, 2 or 5 times a power of ten, up to rounding.
  int decimals = -static_cast<int>(std::floor(std::log10(scaled) + 1e-9));
  if (decimals < min_decimals) decimals = min_decimals;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  return decimals;
}

// How the numbers of one axis are written, and the room the widest needs.
struct AxisNumbers {
  double step;     // the smallest distance asked for between grid values
  int exponent;
  int logarithmic;
  int decimals;    // significant digits for numbers written in values
  int chars;       // of the widest number, at least seven
  int every;       // every how manieth grid value is numbered (from the first)
  int count;       // numbers that are drawn
  double min_gap;  // smallest distance between neighbouring values
  int widest;      // characters of the widest number
  bool in_values;  // a logarithmic axis numbered at round values, not exponents
};

// Calls fn(position, walk, text) for each grid value of an axis: its
// position in plotted units and its number as written.  A logarithmic axis
// zoomed in closer than its finest subdivisions (1, 1.1, 1.2 ...) is walked
// in values instead, at round values (100.5, 101, 101.5) placed at their
// logarithms, and numbered with `decimals` significant digits.
template <class Fn>
void walk_numbers(double lo, double hi, double step, int exponent, int logarithmic,
                  bool in_values, int decimals, Fn fn) {
  char buf[64];
  if (!in_values) {
    walk_grid(lo, hi, step, logarithmic, [&](double v, const GridWalk& walk) {
      WriteValue(buf, v, exponent, logarithmic, decimals);
      fn(v, walk, buf);
    });
    return;
  }
  walk_grid(std::pow(10.0, lo), std::pow(10.0, hi), step, 0, [&](double v, const GridWalk& walk) {
    if (!(v > 0)) return;
    std::snprintf(buf, sizeof buf, "%.*g", decimals, v);
    fn(std::log10(v), walk, buf);
  });
}

// Significant digits that tell values a step apart, up to the largest.
int step_digits(double step, double largest) {
  if (!(step > 0) || !(largest > 0)) return 6;
  const int d = static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step) + 1e-9)) + 1;
  return std::clamp(d, 1, 17);
}

// Walks the axis once as it will be drawn, to measure its numbers; fits
// (value, text) tells whether a number has room to be drawn.
template <class Fits>
AxisNumbers measure_axis(double lo, double hi, double step, int exponent, int logarithmic,
                         int min_decimals, Fits fits, int every = 1, bool in_values = false) {
  AxisNumbers a{step, exponent, logarithmic, min_decimals, 7, every, 0,
                std::numeric_limits<double>::infinity(), 0, in_values};
  // The digits follow the grid's own step, known once the walk has begun:
  // a first walk finds it.
  if (in_values) {
    walk_grid(std::pow(10.0, lo), std::pow(10.0, hi), step, 0, [&](double, const GridWalk& walk) {
      a.decimals = step_digits(walk.step, std::pow(10.0, hi));
    });
  } else if (!logarithmic) {
    walk_grid(lo, hi, step, 0, [&](double, const GridWalk& walk) {
      a.decimals = step_decimals(walk.step, exponent, min_decimals);
    });
  }
  int index = 0;
  double prev = 0;
  walk_numbers(lo, hi, step, exponent, logarithmic, in_values, a.decimals,
               [&](double v, const GridWalk&, const char* text) {
                 if (index > 0) a.min_gap = std::min(a.min_gap, v - prev);
                 prev = v;
                 const int n = static_cast<int>(std::strlen(text));
                 if (n > a.chars) a.chars = n;
                 if (n > a.widest) a.widest = n;
                 if (index++ % every == 0) a.count += fits(v, text);
               });
  return a;
}

bool always(double, const char*) { return true; }

// The numbers of one way of walking with the wanted step, or with every
// second, third ... of them numbered where neighbours stand closer than
// `room` (device units a number of that many characters needs); false when
// the values stand less than a device unit apart.
template <class Fits, class Room>
bool try_step(double lo, double hi, double want, const AxisNumbers& usual, bool in_values,
              double per, Fits fits, Room room, AxisNumbers* out) {
  AxisNumbers b = measure_axis(lo, hi, want, usual.exponent, usual.logarithmic, 0, fits, 1,
                               in_values);
  const double gap = b.min_gap / per;
  // Values less than a device unit apart cannot be told apart anyway.
  if (gap < 1) return false;
  if (b.count >= 2) {
    const int every = static_cast<int>(std::ceil(room(b.widest) / gap));
    if (every > 1)
      b = measure_axis(lo, hi, want, usual.exponent, usual.logarithmic, 0, fits, every,
                       in_values);
  }
  *out = b;
  return true;
}

// When the usual step leaves fewer than two numbers on an axis, smaller
// steps are tried, largest first, with numbers written with no more
// decimals than the step needs, and on a logarithmic axis then round values
// (walk_numbers); the first that numbers two or more values is taken.
template <class Fits, class Room>
AxisNumbers at_least_two(const AxisNumbers& usual, double lo, double hi, double per, Fits fits,
                         Room room) {
  if (usual.count >= 2 || !(per > 0)) return usual;
  AxisNumbers b = usual;
  double want = usual.step;
  for (int k = 0; k < 60; k++) {
    want *= 0.8;
    if (!try_step(lo, hi, want, usual, false, per, fits, room, &b)) break;
    if (b.count >= 2) return b;
  }
  const double vlo = std::pow(10.0, lo), vhi = std::pow(10.0, hi);
  if (!usual.logarithmic || !std::isfinite(vhi) || !(vhi > vlo)) return usual;
  // The usual spacing in decades, as values where they stand closest.
  want = usual.step * std::log(10.0) * vhi;
  for (int k = 0; k < 60; k++, want *= 0.8) {
    if (!try_step(lo, hi, want, usual, true, per, fits, room, &b)) break;
    if (b.count >= 2) return b;
  }
  return usual;
}

// A grid value is zero when it is zero next to the grid step: on an axis of
// tiny values every line would be within a fixed epsilon of zero.
bool is_zero(double v, const GridWalk& walk, int logarithmic) {
  return !logarithmic && std::fabs(v) < walk.step * 1e-6;
}

AxisNumbers y_numbers(const PlotWin* wi) {
  const OutDevice& dev = wi->device;
  const int log_y = param_bool("LogY");
  const double step = wi->y_units_per_pixel * (dev.axis_pad + dev.axis_char_height);
  const AxisNumbers usual =
      measure_axis(wi->user_lo_y, wi->user_hi_y, step,
                   axis_exponent(log_y, wi->user_lo_y, wi->user_hi_y), log_y, 2, always);
  // Numbers one above the other need a text line and a little.
  const int line = dev.axis_char_height + dev.border_pad;
  return at_least_two(usual, wi->user_lo_y, wi->user_hi_y, wi->y_units_per_pixel, always, [&](int) { return line; });
}

// X numbers stand side by side: a number wider than seven characters
// widens the step, which may in turn need fewer decimals.
template <class Fits>
AxisNumbers x_numbers(const PlotWin* wi, Fits fits) {
  const OutDevice& dev = wi->device;
  const int log_x = param_bool("LogX");
  const int exp_x = axis_exponent(log_x, wi->user_lo_x, wi->user_hi_x);
  const double per = wi->x_units_per_pixel;
  const int aw = dev.axis_char_width;
  AxisNumbers a = measure_axis(wi->user_lo_x, wi->user_hi_x, per * (7 * aw + dev.axis_pad),
                               exp_x, log_x, 2, fits);
  if (a.chars > 7) {
    const int chars = a.chars;
    a = measure_axis(wi->user_lo_x, wi->user_hi_x, per * (chars * aw + dev.axis_pad), exp_x,
                     log_x, 2, fits);
    if (a.chars < chars) a.chars = chars;
  }
  // Side by side, numbers need their width and a character between them.
  return at_least_two(a, wi->user_lo_x, wi->user_hi_x, per, fits, [&](int chars) { return (chars + 1) * aw; });
}

// The calendar grid of an axis that shows time: y labels a text line
// and axis_pad apart, x labels their width and a character and axis_pad;
// where that leaves fewer than two, as close as the numbers' fallback.
TimeAxis y_time(const PlotWin* wi, const TimeRoom::Fits& fits = {}) {
  const OutDevice& dev = wi->device;
  const int cells = dev.axis_char_width > 0 ? (dev.area_width - 2 * dev.border_pad) / dev.axis_char_width : 0;
  return time_axis(wi->user_lo_y, wi->user_hi_y, wi->y_units_per_pixel, YAxisShows, 0,
                   dev.axis_char_height + dev.axis_pad,
                   {fits, dev.axis_char_height + dev.border_pad, cells});
}

template <class Fits>
TimeAxis x_time(const PlotWin* wi, Fits fits) {
  const OutDevice& dev = wi->device;
  return time_axis(wi->user_lo_x, wi->user_hi_x, wi->x_units_per_pixel, XAxisShows,
                   dev.axis_char_width, dev.axis_char_width + dev.axis_pad,
                   {[&](double v, const std::string& text) { return fits(v, text.c_str()); },
                    dev.axis_char_width, legend_name_limit(dev)});
}

// A time axis's unit text shortened to cells: the unit's own words give way
// before what the labels leave out, which they cannot do without.
std::string time_unit_fit(const char* unit, const std::string& shared, int cells) {
  const std::string full = time_unit_text(unit, shared);
  if (shared.empty() || !*unit || text_cells(full.c_str()) <= cells) return middle_ellipsis(full.c_str(), cells);
  const int own = cells - text_cells(shared.c_str()) - 2;
  if (own >= 3) return middle_ellipsis(unit, own) + ", " + shared;
  return middle_ellipsis(shared.c_str(), cells);
}

void draw_one(PlotWin* wi, Segment seg, bool zero) {
  int width = zero ? param_int("ZeroWidth") : param_int("GridSize");
  wi->device.draw_segments(wi->device.state, 1, &seg, width, zero ? LINE_ZERO : LINE_GRID, 0, 0);
}

}  // namespace

double RoundUp(double value) {
  // Nothing rounds a negative or non-finite value; hand it back unchanged.
  if (!(value >= 0) || !std::isfinite(value)) return value;
  int e = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(value) + 1e-15));
  if (e < 0) {
    for (int i = 0; i < -e; i++) value *= 10;
  } else {
    for (int i = 0; i < e; i++) value /= 10;
  }
  double pick = value > 5 ? 10 : value > 2 ? 5 : value > 1 ? 2 : 1;
  if (e < 0) {
    for (int i = 0; i < -e; i++) pick /= 10;
  } else {
    for (int i = 0; i < e; i++) pick *= 10;
  }
  return pick;
}

double initGrid(GridWalk* g, double low, double step, int logarithmic) {
  g->current = 0;
  g->juke[0] = 0;
  g->juke_count = 1;
  if (!logarithmic) {
    g->step = RoundUp(step);
    const double k = std::floor(low / g->step);
    g->base = k * g->step;
    // A multiple below the lowest double does not exist: start from the
    // next one, which is then the first value.
    if (std::isinf(g->base)) {
      g->base = (k + 1) * g->step;
      return g->base;
    }
    return stepGrid(g);
  }

  const double ratio = std::pow(10.0, step);
  g->base = std::floor(low);
  g->step = std::ceil(step);   // kept as a double: a huge step must not overflow an int
  if (ratio > 3) {
    // decades only
  } else if (ratio > 2) {
    add_juke(g, 3);
  } else if (ratio > 1.333) {
    add_juke(g, 2);
    add_juke(g, 5);
  } else if (ratio > 1.25) {
    for (double m : {1.5, 2.0, 3.0, 5.0, 7.0}) add_juke(g, m);
  } else {
    // m moves in halves, so the comparisons with whole numbers are exact.
    double m = 1;
    while (m < 10 && (m + 0.5) / (m + 0.4) >= ratio) {
      for (double d : {0.1, 0.2, 0.3, 0.4, 0.5}) add_juke(g, m + d);
      m += 0.5;
    }
    if (m != std::floor(m)) {
      add_juke(g, m + 0.5);
      m += 0.5;
    }
    while (m < 10 && (m + 1) / (m + 0.5) >= ratio) {
      add_juke(g, m + 0.5);
      add_juke(g, m + 1);
      m += 1;
    }
    while (m < 10 && (m + 1) / m >= ratio) {
      add_juke(g, m + 1);
      m += 1;
    }
    if (m == 7) {
      drop_juke(g);
      m = 6;
    }
    if (m < 7) add_juke(g, m + 2);
    if (m == 10) drop_juke(g);
  }

  const double f = low - g->base;
  g->current = 0;
  for (int i = 1; i < g->juke_count; i++) {
    if (g->juke[i] <= f) g->current = i;
  }
  return stepGrid(g);
}

double stepGrid(GridWalk* g) {
  if (++g->current >= g->juke_count) {
    g->current = 0;
    g->base += g->step;
  }
  return g->base + g->juke[g->current];
}

// Callers pass a buffer of at least 64 characters; an axis number has at
// most a sign, three digits, the point and kMaxDecimals decimals, so the cap
// only matters for values no axis can produce.
void WriteValue(char* text, double value, int exponent, int logarithmic, int decimals) {
  char tmp[512];
  if (logarithmic) {
    if (value == std::floor(value)) {
      std::snprintf(tmp, sizeof tmp, "%.0e", std::pow(10.0, value));
    } else {
      std::snprintf(tmp, sizeof tmp, "%.2g", std::pow(10.0, value - std::floor(value)));
    }
  } else {
    if (exponent < 0) {
      for (int i = 0; i < -exponent; i++) value *= 10;
    } else {
      for (int i = 0; i < exponent; i++) value /= 10;
    }
    std::snprintf(tmp, sizeof tmp, "%.*f", decimals, value);
    // A grid value a rounding error below zero is still zero, not "-0.00".
    if (tmp[0] == '-' && std::strspn(tmp + 1, "0.") == std::strlen(tmp + 1))
      std::memmove(tmp, tmp + 1, std::strlen(tmp));
  }
  std::size_t len = std::strlen(tmp);
  if (len > 63) len = 63;
  std::memcpy(text, tmp, len);
  text[len] = '\0';
}

int YNumberChars(const PlotWin* wi) {
  if (YAxisShows != AxisShows::kNumbers) return std::max(y_time(wi).chars, 7);
  return y_numbers(wi).chars;
}

void DrawTitle(PlotWin* wi) {
  OutDevice& dev = wi->device;
  const TitlePlan title = title_plan(wi);
  dev.draw_text(dev.state, title.x, title.y, title.text.c_str(), JUST_CENTER_UPPER, TEXT_TITLE);
}

namespace {

// An x label is drawn where its box lies inside the window.  Its row
// starts a border pad below the plot area, where the ink of the unit text
// centred on the area's edge has ended (the font's box reaches lower: it
// holds the deepest descender); the raised exponent ends above.
TextBox x_label_box(const PlotWin* wi, double v, const char* text) {
  const OutDevice& dev = wi->device;
  return text_box(dev, to_device_x(wi, v), dev.area_height - dev.border_pad, text_cells(text),
                  JUST_CENTER_LOWER, TEXT_AXIS);
}

bool x_label_fits(const PlotWin* wi, double v, const char* text) {
  return x_label_box(wi, v, text).inside(wi->device.area_width, wi->device.area_height);
}

// What the axes of one drawing show: their scales, their time labels or
// numbers, and the powers of ten the numbers share.
struct AxisPlan {
  int log_x = 0, log_y = 0;
  // A time axis shares no power of ten: its unit text tells instead what
  // its labels leave out (the day, the year).
  bool time_x = false, time_y = false;
  TimeAxis tx, ty;
  int exp_x = 0, exp_y = 0;
  // Neighbouring y numbers at least a text line plus axis_pad apart; x
  // numbers room for their width (seven characters or more) plus axis_pad;
  // closer where that would leave fewer than two numbers.
  AxisNumbers nx, ny;
  // Where the y labels end, in characters.
  int y_chars = 0;
  // Where the y time labels were taken to end when they were chosen.
  int y_fit_right = 0;
  // The x labels that are drawn, which a y label must not reach into.
  std::vector<TextBox> x_boxes;

  // A y label is left out where it would reach into an x label in the
  // corner below (a tick at the very bottom and one at the very left).
  bool y_label_fits(const PlotWin* wi, int right, double v, const std::string& text) const {
    const TextBox box = text_box(wi->device, right, to_device_y(wi, v), text_cells(text.c_str()),
                                 JUST_RIGHT_CENTER, TEXT_AXIS);
    for (const TextBox& b : x_boxes)
      if (box.overlaps(b)) return false;
    return true;
  }
};

AxisPlan plan_axes(const PlotWin* wi) {
  const OutDevice& dev = wi->device;
  AxisPlan plan;
  plan.log_x = param_bool("LogX");
  plan.log_y = param_bool("LogY");
  plan.time_x = XAxisShows != AxisShows::kNumbers;
  plan.time_y = YAxisShows != AxisShows::kNumbers;
  auto x_fits = [wi](double v, const char* text) { return x_label_fits(wi, v, text); };
  if (plan.time_x) plan.tx = x_time(wi, x_fits);
  for (std::size_t i = 0; i < plan.tx.ticks.size(); i++)
    if (!plan.tx.labels[i].empty() && x_fits(plan.tx.ticks[i], plan.tx.labels[i].c_str()))
      plan.x_boxes.push_back(x_label_box(wi, plan.tx.ticks[i], plan.tx.labels[i].c_str()));
  if (plan.time_y) {
    plan.y_fit_right = std::max(y_time(wi).chars, 7) * dev.axis_char_width + dev.border_pad;
    plan.ty = y_time(wi, [&](double v, const std::string& text) {
      return plan.y_label_fits(wi, plan.y_fit_right, v, text);
    });
  }
  if (!plan.time_x) plan.exp_x = axis_exponent(plan.log_x, wi->user_lo_x, wi->user_hi_x);
  if (!plan.time_y) plan.exp_y = axis_exponent(plan.log_y, wi->user_lo_y, wi->user_hi_y);
  plan.ny = y_numbers(wi);
  plan.nx = x_numbers(wi, x_fits);
  plan.y_chars = plan.time_y ? std::max(plan.ty.chars, 7) : plan.ny.chars;
  return plan;
}

// Y unit text, with the shared power of ten raised after it; shortened to
// the window's width.
void draw_y_unit(PlotWin* wi, const AxisPlan& plan) {
  OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int drop = title_plan(wi).drop;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", plan.exp_y);
  const int y_room =
      aw > 0 ? (dev.area_width - 2 * bdr) / aw - (plan.exp_y != 0 ? 5 + text_cells(buf) : 0) : 0;
  const std::string y_unit = time_unit_fit(param_str("YUnitText"), plan.ty.shared, y_room);
  if (plan.exp_y == 0) {
    dev.draw_text(dev.state, bdr, dev.title_char_height + 2 * bdr + drop, y_unit.c_str(),
                  JUST_LEFT_UPPER, TEXT_AXIS);
    return;
  }
  const std::string label = y_unit + " x 10";
  const int L = text_cells(y_unit.c_str());
  const int x = (L + 5) * aw + bdr;
  const int y = dev.title_char_height + 2 * bdr + dev.axis_char_height / 2 + drop;
  dev.draw_text(dev.state, x, y, label.c_str(), JUST_RIGHT_CENTER, TEXT_AXIS);
  dev.draw_text(dev.state, x, y, buf, JUST_LEFT_LOWER, TEXT_AXIS);
}

// X unit text at the right end of the x axis, in the room the layout kept
// for it.
void draw_x_unit(PlotWin* wi, const AxisPlan& plan) {
  OutDevice& dev = wi->device;
  const std::string x_unit =
      time_unit_fit(param_str("XUnitText"), plan.tx.shared, legend_name_limit(dev));
  int x = dev.area_width - dev.border_pad;
  if (plan.exp_x == 0) {
    dev.draw_text(dev.state, x, wi->plot_bottom, x_unit.c_str(), JUST_RIGHT_CENTER, TEXT_AXIS);
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", plan.exp_x);
  x -= text_cells(buf) * dev.axis_char_width;
  dev.draw_text(dev.state, x, wi->plot_bottom, buf, JUST_LEFT_LOWER, TEXT_AXIS);
  const std::string label = x_unit + " x 10";
  dev.draw_text(dev.state, x, wi->plot_bottom, label.c_str(), JUST_RIGHT_CENTER, TEXT_AXIS);
}

// The numbers or time labels along both axes, y first.
void draw_axis_labels(PlotWin* wi, const AxisPlan& plan) {
  OutDevice& dev = wi->device;
  const int y_right = plan.y_chars * dev.axis_char_width + dev.border_pad;
  auto y_label = [&](double v, const char* text) {
    dev.draw_text(dev.state, y_right, to_device_y(wi, v), text, JUST_RIGHT_CENTER, TEXT_AXIS);
  };
  auto x_label = [&](double v, const char* text) {
    if (x_label_fits(wi, v, text))
      dev.draw_text(dev.state, to_device_x(wi, v), dev.area_height - dev.border_pad, text,
                    JUST_CENTER_LOWER, TEXT_AXIS);
  };
  const TimeAxis& ty = plan.ty;
  const TimeAxis& tx = plan.tx;
  if (plan.time_y) {
    for (std::size_t i = 0; i < ty.ticks.size(); i++)
      if (!ty.labels[i].empty() && plan.y_label_fits(wi, plan.y_fit_right, ty.ticks[i], ty.labels[i]))
        y_label(ty.ticks[i], ty.labels[i].c_str());
  } else {
    int index = 0;
    const AxisNumbers& ny = plan.ny;
    walk_numbers(wi->user_lo_y, wi->user_hi_y, ny.step, plan.exp_y, plan.log_y, ny.in_values,
                 ny.decimals, [&](double v, const GridWalk&, const char* text) {
                   if (index++ % ny.every == 0) y_label(v, text);
                 });
  }
  if (plan.time_x) {
    for (std::size_t i = 0; i < tx.ticks.size(); i++)
      if (!tx.labels[i].empty()) x_label(tx.ticks[i], tx.labels[i].c_str());
  } else {
    int index = 0;
    const AxisNumbers& nx = plan.nx;
    walk_numbers(wi->user_lo_x, wi->user_hi_x, nx.step, plan.exp_x, plan.log_x, nx.in_values,
                 nx.decimals, [&](double v, const GridWalk&, const char* text) {
                   if (index++ % nx.every == 0) x_label(v, text);
                 });
  }
}

// The grid lines (or tick marks) and the zero lines, y first.
void draw_grid_lines(PlotWin* wi, const AxisPlan& plan) {
  const int ticks = param_bool("Ticks");
  const int tick = wi->device.tick_length;
  const std::int16_t left = clamp16(wi->plot_left), right = clamp16(wi->plot_right);
  const std::int16_t top = clamp16(wi->plot_top), bottom = clamp16(wi->plot_bottom);

  auto y_line = [&](double v, bool zero) {
    const std::int16_t y = clamp16(to_device_y(wi, v));
    if (ticks) {
      draw_one(wi, {left, y, clamp16(wi->plot_left + tick), y}, zero);
      draw_one(wi, {clamp16(wi->plot_right - tick), y, right, y}, zero);
    } else {
      draw_one(wi, {left, y, right, y}, zero);
    }
  };
  auto x_line = [&](double v, bool zero) {
    const std::int16_t xd = clamp16(to_device_x(wi, v));
    if (ticks) {
      draw_one(wi, {xd, top, xd, clamp16(wi->plot_top + tick)}, zero);
      draw_one(wi, {xd, clamp16(wi->plot_bottom - tick), xd, bottom}, zero);
    } else {
      draw_one(wi, {xd, top, xd, bottom}, zero);
    }
  };
  // No time is zero: 1970 gets no zero line.
  if (plan.time_y) {
    for (double v : plan.ty.ticks) y_line(v, false);
  } else {
    const AxisNumbers& ny = plan.ny;
    walk_numbers(wi->user_lo_y, wi->user_hi_y, ny.step, plan.exp_y, plan.log_y, ny.in_values,
                 ny.decimals, [&](double v, const GridWalk& walk, const char*) {
                   y_line(v, is_zero(v, walk, plan.log_y));
                 });
  }
  if (plan.time_x) {
    for (double v : plan.tx.ticks) x_line(v, false);
  } else {
    const AxisNumbers& nx = plan.nx;
    walk_numbers(wi->user_lo_x, wi->user_hi_x, nx.step, plan.exp_x, plan.log_x, nx.in_values,
                 nx.decimals, [&](double v, const GridWalk& walk, const char*) {
                   x_line(v, is_zero(v, walk, plan.log_x));
                 });
  }
}

void draw_bound_box(PlotWin* wi) {
  const std::int16_t left = clamp16(wi->plot_left), right = clamp16(wi->plot_right);
  const std::int16_t top = clamp16(wi->plot_top), bottom = clamp16(wi->plot_bottom);
  Segment box[4] = {{left, top, left, bottom},
                    {left, bottom, right, bottom},
                    {right, bottom, right, top},
                    {right, top, left, top}};
  wi->device.draw_segments(wi->device.state, 4, box, param_int("GridSize"), LINE_GRID, 0, 0);
}

}  // namespace

void DrawGridAndAxis(PlotWin* wi) {
  const AxisPlan plan = plan_axes(wi);
  draw_y_unit(wi, plan);
  draw_x_unit(wi, plan);
  draw_axis_labels(wi, plan);
  draw_grid_lines(wi, plan);
  if (param_bool("BoundBox")) draw_bound_box(wi);
}
