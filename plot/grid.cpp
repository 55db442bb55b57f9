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
#include "plot/kinds.h"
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

// The power of ten of the largest magnitude on a linear axis: the factor
// its numbers share when written plainly they would be too wide.
int magnitude_exponent(double lo, double hi) {
  double m = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
  if (m == 0 || !std::isfinite(m)) return 0;
  return static_cast<int>(std::floor(std::log10(m) + 1e-15));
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

// Numbers have the decimals the grid step needs to tell neighbours apart;
// beyond this many a double has no digits left to show.
constexpr int kMaxDecimals = 20;

// The fewest decimals (at least min_decimals) that show a linear grid
// step, once divided by the axis's power of ten: neighbouring numbers then
// differ.
int step_decimals(double step, int exponent, int min_decimals = 0) {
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
  int exponent;    // the power of ten a linear axis's numbers share
  int logarithmic;
  int decimals;    // of a linear number; significant digits of one in values
  int chars;       // of the widest number, at least seven
  int every;       // every how manieth grid value is numbered (from the first)
  int count;       // numbers that are drawn
  double min_gap;  // smallest distance between neighbouring values
  int widest;      // characters of the widest number
  bool in_values;  // a logarithmic axis numbered at round values, not exponents
  bool powers = false;   // a logarithmic axis numbered 10², 5×10⁻⁷, not plainly
};

// Numbers written plainly as long as every one of an axis fits in this
// many characters ("1970", "0.001", "150000").
constexpr int kPlainChars = 6;

// Calls fn(position, walk, text) for each grid value of an axis: its
// position in plotted units and its number as written.  A logarithmic axis
// zoomed in closer than its finest subdivisions (1, 1.1, 1.2 ...) is walked
// in values instead, at round values (100.5, 101, 101.5) placed at their
// logarithms, and numbered with `decimals` significant digits.
template <class Fn>
void walk_numbers(double lo, double hi, const AxisNumbers& a, Fn fn) {
  char buf[64];
  if (!a.in_values) {
    walk_grid(lo, hi, a.step, a.logarithmic, [&](double v, const GridWalk& walk) {
      WriteValue(buf, v, a.exponent, a.logarithmic, a.decimals, a.powers);
      fn(v, walk, buf);
    });
    return;
  }
  walk_grid(std::pow(10.0, lo), std::pow(10.0, hi), a.step, 0, [&](double v, const GridWalk& walk) {
    if (!(v > 0)) return;
    std::snprintf(buf, sizeof buf, "%.*g", a.decimals, v);
    fn(std::log10(v), walk, buf);
  });
}

// The widest number of an axis written in this form.
int widest_number(double lo, double hi, const AxisNumbers& a) {
  int widest = 0;
  walk_numbers(lo, hi, a, [&](double, const GridWalk&, const char* text) {
    widest = std::max(widest, text_cells(text));
  });
  return widest;
}

// How the axis writes its numbers for grid values a grid step apart:
// plainly with the decimals the step needs, unless some number would be
// wider than kPlainChars.  Then a linear axis shares the power of ten of
// its largest magnitude, when that makes its numbers narrower (1e-7 is
// "1" with "×10⁻⁷"; 2000.25 stays as it is), and a logarithmic one is
// numbered in powers (10⁻⁹, 5×10⁻⁹).
void choose_form(double lo, double hi, double grid_step, AxisNumbers* a) {
  a->exponent = 0;
  a->powers = false;
  if (a->in_values) return;
  if (a->logarithmic) {
    a->powers = widest_number(lo, hi, *a) > kPlainChars;
    return;
  }
  a->decimals = step_decimals(grid_step, 0);
  // A step finer than the most decimals has no plain form that tells its
  // numbers apart.
  const bool too_fine = grid_step > 0 && -std::floor(std::log10(grid_step) + 1e-9) > kMaxDecimals;
  const int plain = too_fine ? std::numeric_limits<int>::max() : widest_number(lo, hi, *a);
  const int e = magnitude_exponent(lo, hi);
  if (plain <= kPlainChars || e == 0) return;
  AxisNumbers shared = *a;
  shared.exponent = e;
  shared.decimals = step_decimals(grid_step, e);
  if (widest_number(lo, hi, shared) < plain) *a = shared;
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
AxisNumbers measure_axis(double lo, double hi, double step, int logarithmic, Fits fits,
                         int every = 1, bool in_values = false) {
  AxisNumbers a{step, 0, logarithmic, 0, 7, every, 0,
                std::numeric_limits<double>::infinity(), 0, in_values};
  // The digits follow the grid's own step, known once the walk has begun:
  // a first walk finds it.
  double grid_step = 0;
  if (in_values) {
    walk_grid(std::pow(10.0, lo), std::pow(10.0, hi), step, 0, [&](double, const GridWalk& walk) {
      a.decimals = step_digits(walk.step, std::pow(10.0, hi));
    });
  } else if (!logarithmic) {
    walk_grid(lo, hi, step, 0, [&](double, const GridWalk& walk) { grid_step = walk.step; });
  }
  choose_form(lo, hi, grid_step, &a);
  int index = 0;
  double prev = 0;
  walk_numbers(lo, hi, a, [&](double v, const GridWalk&, const char* text) {
    if (index > 0) a.min_gap = std::min(a.min_gap, v - prev);
    prev = v;
    const int n = text_cells(text);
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
  AxisNumbers b = measure_axis(lo, hi, want, usual.logarithmic, fits, 1, in_values);
  const double gap = b.min_gap / per;
  // Values less than a device unit apart cannot be told apart anyway.
  if (gap < 1) return false;
  if (b.count >= 2) {
    const int every = static_cast<int>(std::ceil(room(b.widest) / gap));
    if (every > 1)
      b = measure_axis(lo, hi, want, usual.logarithmic, fits, every, in_values);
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

AxisNumbers y_numbers(const PlotWin* wi, int log_y) {
  const OutDevice& dev = wi->device;
  const double step = wi->y_units_per_pixel * (dev.axis_pad + dev.axis_char_height);
  const AxisNumbers usual = measure_axis(wi->user_lo_y, wi->user_hi_y, step, log_y, always);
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
  const double per = wi->x_units_per_pixel;
  const int aw = dev.axis_char_width;
  AxisNumbers a =
      measure_axis(wi->user_lo_x, wi->user_hi_x, per * (7 * aw + dev.axis_pad), log_x, fits);
  if (a.chars > 7) {
    const int chars = a.chars;
    a = measure_axis(wi->user_lo_x, wi->user_hi_x, per * (chars * aw + dev.axis_pad), log_x,
                     fits);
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
                   {fits, dev.axis_char_height + dev.border_pad, cells, {}});
}

template <class Fits>
TimeAxis x_time(const PlotWin* wi, Fits fits) {
  const OutDevice& dev = wi->device;
  return time_axis(wi->user_lo_x, wi->user_hi_x, wi->x_units_per_pixel, XAxisShows,
                   dev.axis_char_width, dev.axis_char_width / 2 + dev.axis_pad,
                   {[&](double v, const std::string& text) { return fits(v, text.c_str()); },
                    dev.axis_char_width, legend_name_limit(dev),
                    [&](const std::string& text) { return text_width(dev, text, TEXT_AXIS); }});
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

namespace {

// Drops the trailing zeros of a number's decimals, and the point with
// them; a zero a rounding error below zero is "0", not "-0".
void trim_number(char* text) {
  if (std::strchr(text, '.')) {
    char* end = text + std::strlen(text);
    while (end[-1] == '0') *--end = '\0';
    if (end[-1] == '.') *--end = '\0';
  }
  if (std::strcmp(text, "-0") == 0) std::memmove(text, text + 1, 2);
}

// A value 10^v of a logarithmic axis, whose mantissa has at most two
// significant digits (1, 2, 5, 1.5), written plainly: 0.05, 200, 1000.
void write_plain_power(char* text, std::size_t size, double v) {
  const double e = std::floor(v + 1e-9);
  const double m = std::round(std::pow(10.0, v - e) * 10) / 10;
  const int decimals = static_cast<int>(std::max(0.0, -e + (m != std::floor(m) ? 1 : 0)));
  std::snprintf(text, size, "%.*f", std::min(decimals, 330), std::pow(10.0, v));
  trim_number(text);
}

}  // namespace

std::string superscript(int n) {
  static const char* const digits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                       "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  const std::string plain = std::to_string(n);
  std::string out;
  for (char c : plain) out += c == '-' ? "\u207B" : digits[c - '0'];
  return out;
}

std::string power_factor(int exponent) {
  return exponent == 0 ? std::string() : " \u00D710" + superscript(exponent);
}

// Callers pass a buffer of at least 64 characters; an axis number has at
// most a sign, three digits, the point and kMaxDecimals decimals, so the cap
// only matters for values no axis can produce.
void WriteValue(char* text, double value, int exponent, int logarithmic, int decimals,
                bool powers) {
  char tmp[512];
  if (logarithmic && !powers) {
    write_plain_power(tmp, sizeof tmp, value);
  } else if (logarithmic) {
    const double e = std::floor(value + 1e-9);
    const double m = std::pow(10.0, value - e);
    const std::string power = "10" + superscript(static_cast<int>(e));
    write_plain_power(tmp, sizeof tmp, value);
    if (std::fabs(m - 1) < 1e-9)
      std::snprintf(tmp, sizeof tmp, "%s", power.c_str());
    else if (std::strlen(tmp) > kPlainChars)
      std::snprintf(tmp, sizeof tmp, "%.2g\u00D7%s", m, power.c_str());
  } else {
    if (exponent < 0) {
      for (int i = 0; i < -exponent; i++) value *= 10;
    } else {
      for (int i = 0; i < exponent; i++) value /= 10;
    }
    std::snprintf(tmp, sizeof tmp, "%.*f", decimals, value);
    trim_number(tmp);
  }
  std::size_t len = std::strlen(tmp);
  if (len > 63) len = 63;
  std::memcpy(text, tmp, len);
  text[len] = '\0';
}

int YNumberChars(const PlotWin* wi) {
  if (YAxisShows != AxisShows::kNumbers) return std::max(y_time(wi).chars, 7);
  return y_numbers(wi, param_bool("LogY")).chars;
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
  return text_box(dev, to_device_x(wi, v), dev.area_height - dev.border_pad, std::string(text),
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
    const TextBox box =
        text_box(wi->device, right, to_device_y(wi, v), text, JUST_RIGHT_CENTER, TEXT_AXIS);
    for (const TextBox& b : x_boxes)
      if (box.overlaps(b)) return false;
    return true;
  }
};

// An x axis of categories: a grid line and the name at each whole number
// that stands for one, every k-th where the names would crowd each other.
TimeAxis category_axis(const PlotWin* wi) {
  TimeAxis axis;
  const double last = double(x_categories().size()) - 1;
  const double lo = std::max(0.0, std::ceil(wi->user_lo_x));
  const double hi = std::min(last, std::floor(wi->user_hi_x));
  if (!(lo <= hi)) return axis;
  for (long k = 1;; k = k < 5 ? k + 1 : k * 2) {
    axis.ticks.clear();
    axis.labels.clear();
    const double first = std::ceil(lo / double(k)) * double(k);
    if ((hi - first) / double(k) > 2000) continue;
    bool crowded = false;
    TextBox before{0, 0, 0, 0};
    bool any = false;
    for (double v = first; v <= hi; v += double(k)) {
      const std::string& name = x_categories()[size_t(v)];
      axis.ticks.push_back(v);
      axis.labels.push_back(name);
      axis.chars = std::max(axis.chars, text_cells(name.c_str()));
      if (!x_label_fits(wi, v, name.c_str())) continue;
      TextBox box = x_label_box(wi, v, name.c_str());
      box.right += wi->device.axis_char_width;   // a blank's room between names
      if (any && box.overlaps(before)) crowded = true;
      before = box;
      any = true;
    }
    if (!crowded || first + double(k) > hi) return axis;
  }
}

AxisPlan plan_axes(const PlotWin* wi) {
  const OutDevice& dev = wi->device;
  AxisPlan plan;
  plan.log_x = param_bool("LogX");
  plan.log_y = param_bool("LogY");
  plan.time_x = XAxisShows != AxisShows::kNumbers;
  plan.time_y = YAxisShows != AxisShows::kNumbers;
  auto x_fits = [wi](double v, const char* text) { return x_label_fits(wi, v, text); };
  if (plan.time_x) plan.tx = x_time(wi, x_fits);
  if (!plan.time_x && !plan.log_x && !x_categories().empty()) {
    // Labelled as a time axis is: ticks with their texts, no power of ten.
    plan.time_x = true;
    plan.tx = category_axis(wi);
  }
  for (std::size_t i = 0; i < plan.tx.ticks.size(); i++)
    if (!plan.tx.labels[i].empty() && x_fits(plan.tx.ticks[i], plan.tx.labels[i].c_str()))
      plan.x_boxes.push_back(x_label_box(wi, plan.tx.ticks[i], plan.tx.labels[i].c_str()));
  if (plan.time_y) {
    plan.y_fit_right = std::max(y_time(wi).chars, 7) * dev.axis_char_width + dev.border_pad;
    plan.ty = y_time(wi, [&](double v, const std::string& text) {
      return plan.y_label_fits(wi, plan.y_fit_right, v, text);
    });
  }
  plan.ny = y_numbers(wi, plan.log_y);
  plan.nx = x_numbers(wi, x_fits);
  if (!plan.time_x) plan.exp_x = plan.nx.exponent;
  if (!plan.time_y) plan.exp_y = plan.ny.exponent;
  plan.y_chars = plan.time_y ? std::max(plan.ty.chars, 7) : plan.ny.chars;
  return plan;
}

// Y unit text, with the power of ten its numbers share ("Y ×10⁻⁷");
// shortened to the window's width.
void draw_y_unit(PlotWin* wi, const AxisPlan& plan) {
  OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int aw = dev.axis_char_width;
  const int drop = title_plan(wi).drop;
  const std::string factor = power_factor(plan.exp_y);
  const int y_room = aw > 0 ? (dev.area_width - 2 * bdr) / aw - text_cells(factor.c_str()) : 0;
  const std::string y_unit =
      fit_cells(dev, std::max(y_room, 0), dev.area_width - 2 * bdr, TEXT_AXIS, [&](int n) {
        return time_unit_fit(param_str("YUnitText"), plan.ty.shared, n) + factor;
      });
  dev.draw_text(dev.state, bdr, dev.title_char_height + 2 * bdr + drop, y_unit.c_str(),
                JUST_LEFT_UPPER, TEXT_AXIS);
}

// X unit text at the right end of the x axis, in the room the layout kept
// for it.
void draw_x_unit(PlotWin* wi, const AxisPlan& plan) {
  OutDevice& dev = wi->device;
  const std::string factor = power_factor(plan.exp_x);
  const int cells = legend_name_limit(dev) - text_cells(factor.c_str());
  const std::string x_unit =
      fit_cells(dev, std::max(cells, 0), legend_name_room(dev), TEXT_AXIS, [&](int n) {
        return time_unit_fit(param_str("XUnitText"), plan.tx.shared, n) + factor;
      });
  dev.draw_text(dev.state, dev.area_width - dev.border_pad, wi->plot_bottom, x_unit.c_str(),
                JUST_RIGHT_CENTER, TEXT_AXIS);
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
    walk_numbers(wi->user_lo_y, wi->user_hi_y, ny, [&](double v, const GridWalk&, const char* text) {
                   if (index++ % ny.every == 0) y_label(v, text);
                 });
  }
  if (plan.time_x) {
    for (std::size_t i = 0; i < tx.ticks.size(); i++)
      if (!tx.labels[i].empty()) x_label(tx.ticks[i], tx.labels[i].c_str());
  } else {
    int index = 0;
    const AxisNumbers& nx = plan.nx;
    walk_numbers(wi->user_lo_x, wi->user_hi_x, nx, [&](double v, const GridWalk&, const char* text) {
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
    walk_numbers(wi->user_lo_y, wi->user_hi_y, ny, [&](double v, const GridWalk& walk, const char*) {
                   y_line(v, is_zero(v, walk, plan.log_y));
                 });
  }
  if (plan.time_x) {
    for (double v : plan.tx.ticks) x_line(v, false);
  } else {
    const AxisNumbers& nx = plan.nx;
    walk_numbers(wi->user_lo_x, wi->user_hi_x, nx, [&](double v, const GridWalk& walk, const char*) {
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

// The right axis of the sets of -y2: the left axis's view mapped onto
// theirs, numbered as the left one is, with a tick at each number and its
// unit text above them.
void draw_right_axis(PlotWin* wi) {
  if (!right_axis_shown()) return;
  OutDevice& dev = wi->device;
  PlotWin right = *wi;
  right.user_lo_y = right_axis_value(wi->user_lo_y);
  right.user_hi_y = right_axis_value(wi->user_hi_y);
  const int high = wi->plot_bottom - wi->plot_top;
  right.y_units_per_pixel = high > 0 ? (right.user_hi_y - right.user_lo_y) / high : 0;
  if (!(right.y_units_per_pixel > 0) || !std::isfinite(right.y_units_per_pixel)) return;
  const AxisNumbers numbers = y_numbers(&right, plot_kinds.log_right);
  const int x = wi->plot_right;
  const int tick = dev.tick_length;
  std::vector<Segment> ticks;
  int index = 0;
  walk_numbers(right.user_lo_y, right.user_hi_y, numbers,
               [&](double v, const GridWalk&, const char* text) {
                 if (index++ % numbers.every != 0) return;
                 const int y = to_device_y(&right, v);
                 dev.draw_text(dev.state, x + tick + dev.border_pad, y, text, JUST_LEFT_CENTER,
                               TEXT_AXIS);
                 ticks.push_back({clamp16(x - tick), clamp16(y), clamp16(x + tick), clamp16(y)});
               });
  if (!ticks.empty())
    dev.draw_segments(dev.state, int(ticks.size()), ticks.data(), 0, LINE_GRID, 0, 0);
  // The unit text at the level of the left one, ending where the numbers'
  // room ends.
  const std::string unit = std::string(plot_kinds.right_text ? plot_kinds.right_text : "Y2") +
                           power_factor(numbers.exponent);
  dev.draw_text(dev.state, x + right_axis_room(dev),
                dev.title_char_height + 2 * dev.border_pad + title_plan(wi).drop, unit.c_str(),
                JUST_RIGHT_UPPER, TEXT_AXIS);
}

void DrawGridAndAxis(PlotWin* wi) {
  const AxisPlan plan = plan_axes(wi);
  draw_y_unit(wi, plan);
  draw_x_unit(wi, plan);
  draw_axis_labels(wi, plan);
  draw_grid_lines(wi, plan);
  draw_right_axis(wi);
  if (param_bool("BoundBox")) draw_bound_box(wi);
}
