#include "plot/kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/crew.h"
#include "core/machine.h"
#include "params/params.h"
#include "plot/plot.h"

PlotKindOptions plot_kinds;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// More bins than this are more than any device has columns for, and a
// heavy tail would otherwise ask the rule for millions.
constexpr int kMostBins = 100000;
// Below this many values the quartiles say little: Sturges' rule.
constexpr std::size_t kTinySample = 30;

// A run of derived points, owned here.
struct OwnedRun {
  PointRun run{};
  std::unique_ptr<double[]> x, y;
};

struct Derived {
  bool stale = true;
  PlotSet sets[MAXSETS] = {};
  std::vector<std::unique_ptr<OwnedRun>> owned;
  ErrorBars bars[MAXSETS];
  bool has_bars[MAXSETS] = {};
  std::string names[MAXSETS];
  // The right axis: left y = offset + scale * right y, in plotted units.
  bool right = false;
  double scale = 1, offset = 0;
};
Derived derived;

bool any_on_right() {
  for (bool r : plot_kinds.right_axis)
    if (r) return true;
  return false;
}

// The set whose axis set s follows: an error set its y set's.
int axis_leader(int s) {
  const int k = plot_kinds.error_bars ? plot_kinds.error_columns : 0;
  return k > 0 ? s - s % (k + 1) : s;
}

PointRun* own_run(std::size_t n) {
  auto r = std::make_unique<OwnedRun>();
  r->x.reset(new double[std::max<std::size_t>(n, 1)]);
  r->y.reset(new double[std::max<std::size_t>(n, 1)]);
  r->run.count = n;
  r->run.capacity = n;
  r->run.x = r->x.get();
  r->run.y = r->y.get();
  derived.owned.push_back(std::move(r));
  return &derived.owned.back()->run;
}

int error_columns() {
  return plot_kinds.error_bars || plot_kinds.band ? plot_kinds.error_columns : 0;
}

// Whether set s is drawn under its own name: a set of error values belongs
// to the set before it.
bool is_companion(int s) {
  const int k = error_columns();
  return k > 0 && s % (k + 1) != 0;
}

// The finite y values of every set that is drawn, in set order.
std::vector<double> histogram_values() {
  std::vector<double> values;
  std::size_t n = 0;
  for (int s = 0; s < MAXSETS; s++)
    for (const PointRun* r = PlotData[s].runs; r; r = r->next) n += r->count;
  values.reserve(n);
  for (int s = 0; s < MAXSETS; s++) {
    if (is_companion(s)) continue;
    for (const PointRun* r = PlotData[s].runs; r; r = r->next)
      for (std::size_t i = 0; i < r->count; i++)
        if (std::isfinite(r->y[i])) values.push_back(r->y[i]);
  }
  return values;
}

// The value at rank q (0 to 1) of the values, interpolated between the two
// ranks around it, as numpy's percentile does.  Reorders values.
double quantile(std::vector<double>& v, double q) {
  const double pos = q * double(v.size() - 1);
  const std::size_t lo = std::size_t(pos);
  std::nth_element(v.begin(), v.begin() + long(lo), v.end());
  const double a = v[lo];
  if (lo + 1 >= v.size()) return a;
  const double b = *std::min_element(v.begin() + long(lo) + 1, v.end());
  return a + (b - a) * (pos - double(lo));
}

struct Spread {
  double lo = kInf, hi = -kInf;
};

// The lowest and highest value, on the crew for many values.
Spread spread_of(const double* v, std::size_t n) {
  const int parts = n < (1u << 18) ? 1 : std::min(usable_cores(), 16);
  std::vector<Spread> part(static_cast<std::size_t>(parts));
  crew().run(parts, [&](int k) {
    const std::size_t from = n * std::size_t(k) / std::size_t(parts);
    const std::size_t to = n * std::size_t(k + 1) / std::size_t(parts);
    Spread s;
    for (std::size_t i = from; i < to; i++) {
      s.lo = std::min(s.lo, v[i]);
      s.hi = std::max(s.hi, v[i]);
    }
    part[std::size_t(k)] = s;
  });
  Spread all;
  for (const Spread& s : part) {
    all.lo = std::min(all.lo, s.lo);
    all.hi = std::max(all.hi, s.hi);
  }
  return all;
}

// The bin count of the rules, for the values v (reordered) of this spread.
int rule_bins(std::vector<double>& v, const Spread& sp) {
  const std::size_t n = v.size();
  if (n == 0) return 1;
  const int sturges = int(std::ceil(std::log2(double(n)))) + 1;
  if (n < kTinySample) return sturges;
  const double q1 = quantile(v, 0.25), q3 = quantile(v, 0.75);
  const double iqr = q3 - q1;
  if (!(iqr > 0) || !(sp.hi > sp.lo)) return sturges;
  const double h = 2 * iqr / std::cbrt(double(n));
  const double k = std::ceil((sp.hi - sp.lo) / h);
  return int(std::clamp(k, 1.0, double(kMostBins)));
}

// k equal bins over the spread; one value, or all alike, gets bins a unit
// wide in all around it.
Histogram frame_of(const Spread& sp, int k) {
  Histogram h;
  k = std::clamp(k, 1, kMostBins);
  double lo = sp.lo, hi = sp.hi;
  if (!(lo <= hi)) lo = hi = 0;
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  h.lo = lo;
  h.width = (hi - lo) / k;
  h.counts.assign(std::size_t(k), 0);
  return h;
}

// Staircase of a run: the value holds until the next point.
PointRun* staircase(const PointRun* r) {
  const std::size_t n = r->count;
  PointRun* out = own_run(n == 0 ? 0 : 2 * n - 1);
  for (std::size_t i = 0; i < n; i++) {
    out->x[2 * i] = r->x[i];
    out->y[2 * i] = r->y[i];
    if (i + 1 < n) {
      out->x[2 * i + 1] = r->x[i + 1];
      out->y[2 * i + 1] = r->y[i];
    }
  }
  return out;
}

// Counts the finite y values of set s into h's bins, on the crew for many.
void count_set(int s, Histogram& h) {
  const std::size_t k = h.counts.size();
  std::vector<const PointRun*> runs;
  std::size_t n = 0;
  for (const PointRun* r = PlotData[s].runs; r; r = r->next) {
    runs.push_back(r);
    n += r->count;
  }
  std::fill(h.counts.begin(), h.counts.end(), 0);
  const int parts = n < (1u << 18) ? 1 : std::min(usable_cores(), 16);
  std::vector<std::vector<std::size_t>> part(static_cast<std::size_t>(parts));
  crew().run(parts, [&](int p) {
    std::vector<std::size_t>& c = part[std::size_t(p)];
    c.assign(k, 0);
    for (const PointRun* r : runs) {
      const std::size_t from = r->count * std::size_t(p) / std::size_t(parts);
      const std::size_t to = r->count * std::size_t(p + 1) / std::size_t(parts);
      for (std::size_t i = from; i < to; i++) {
        const double v = r->y[i];
        if (!std::isfinite(v)) continue;
        c[histogram_bin(h, v)]++;
      }
    }
  });
  for (const auto& c : part)
    for (std::size_t b = 0; b < k; b++) h.counts[b] += c[b];
}

void derive_histograms() {
  std::vector<double> values = histogram_values();
  // The same bins for every set, so that their bars stand on one scale.
  const Spread sp = spread_of(values.data(), values.size());
  Histogram h = frame_of(sp, plot_kinds.bins > 0 ? plot_kinds.bins : rule_bins(values, sp));
  values = std::vector<double>();
  const bool log_y = param_bool("LogY");
  for (int s = 0; s < MAXSETS; s++) {
    if (is_companion(s) || !PlotData[s].runs) continue;
    count_set(s, h);
    std::size_t shown = 0;
    for (std::size_t c : h.counts) shown += c > 0;
    PointRun* run = own_run(shown);
    std::size_t at = 0;
    for (std::size_t b = 0; b < h.counts.size(); b++) {
      if (h.counts[b] == 0) continue;
      run->x[at] = h.lo + (double(b) + 0.5) * h.width;
      run->y[at] = log_y ? std::log10(double(h.counts[b])) : double(h.counts[b]);
      at++;
    }
    derived.sets[s].runs = shown ? run : nullptr;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", h.width);
  param_reset("BarWidth", text);
  param_reset("BarGraph", "on");
  param_reset("NoLines", "on");
  // On a logarithmic axis a count of one must still show: the bars stand on
  // half a count.
  param_reset("BarBase", log_y ? "-0.30102999566398119" : "0");
}

// y on the raw scale, from a plotted value.
double raw_y(double v, bool log_y) { return log_y ? std::pow(10.0, v) : v; }
double plotted_y(double v, bool log_y) {
  if (!log_y) return v;
  return v > 0 ? std::log10(v) : -kInf;
}

// The bars of leader set s from its companions' values, matched point by
// point on x (they come from the same records, in order).
void derive_error_bars(int s, int k) {
  // In the scale the set's values were read onto.
  const bool log_y = param_bool("LogY") && kinds_log_raw_y(s);
  ErrorBars& bars = derived.bars[s];
  struct Cursor {
    const PointRun* run;
    std::size_t i;
    bool next(double x, double* y) {
      // A companion may lack a record (a missing value): look ahead a little.
      const PointRun* r = run;
      std::size_t j = i;
      for (int tries = 0; r && tries < 8; tries++) {
        if (j >= r->count) {
          r = r->next;
          j = 0;
          tries--;
          continue;
        }
        if (r->x[j] == x) {
          *y = r->y[j];
          run = r;
          i = j + 1;
          return true;
        }
        j++;
      }
      return false;
    }
  };
  Cursor c1{PlotData[s + 1].runs, 0};
  Cursor c2{k > 1 && s + 2 < MAXSETS ? PlotData[s + 2].runs : nullptr, 0};
  for (const PointRun* r = PlotData[s].runs; r; r = r->next) {
    bool joins = false;
    for (std::size_t i = 0; i < r->count; i++) {
      const double x = r->x[i], y = r->y[i];
      double a = 0, b = 0;
      if (!c1.next(x, &a) || (k > 1 && !c2.next(x, &b))) {
        joins = false;
        continue;
      }
      double lo, hi;
      if (k > 1) {
        lo = std::min(a, b);
        hi = std::max(a, b);
      } else {
        const double e = std::fabs(raw_y(a, log_y));
        const double yr = raw_y(y, log_y);
        lo = plotted_y(yr - e, log_y);
        hi = plotted_y(yr + e, log_y);
      }
      if (std::isnan(lo) || std::isnan(hi) || !std::isfinite(x)) {
        joins = false;
        continue;
      }
      bars.x.push_back(x);
      bars.lo.push_back(lo);
      bars.hi.push_back(hi);
      bars.joined.push_back(joins);
      joins = true;
    }
  }
  derived.has_bars[s] = !bars.x.empty();
}

struct Span {
  double lo = kInf, hi = -kInf;
  void take(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// The sets of the right axis onto the left axis's scale: their values (and
// bars) on their own plotted scale, then the box of them all mapped
// linearly onto the box of the left axis's sets.
void map_right_axis() {
  derived.right = false;
  if (!any_on_right()) return;
  const bool log_right = plot_kinds.log_right;
  auto plotted = [&](double v) {
    if (!log_right) return v;
    return v > 0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN();
  };
  Span left, right;
  for (int s = 0; s < MAXSETS; s++) {
    PlotSet& set = derived.sets[s];
    const bool on_right = on_right_axis(s);
    if (on_right && set.runs) {
      PointRun** link = &set.runs;
      for (const PointRun* r = *link; r; r = r->next) {
        PointRun* copy = own_run(r->count);
        for (std::size_t i = 0; i < r->count; i++) {
          copy->x[i] = r->x[i];
          copy->y[i] = plotted(r->y[i]);
        }
        *link = copy;
        link = &copy->next;
      }
      *link = nullptr;
      derived.names[s] = std::string(set.name ? set.name : "") + " (right)";
      set.name = derived.names[s].data();
    }
    if (on_right && derived.has_bars[s])
      for (std::size_t i = 0; i < derived.bars[s].x.size(); i++) {
        derived.bars[s].lo[i] = plotted(derived.bars[s].lo[i]);
        derived.bars[s].hi[i] = plotted(derived.bars[s].hi[i]);
      }
    Span& span = on_right ? right : left;
    for (const PointRun* r = set.runs; r; r = r->next)
      for (std::size_t i = 0; i < r->count; i++) span.take(r->y[i]);
    if (!derived.has_bars[s]) continue;
    for (double v : derived.bars[s].lo) span.take(v);
    for (double v : derived.bars[s].hi) span.take(v);
  }
  if (!(right.lo <= right.hi)) return;
  if (!(left.lo <= left.hi)) left = right;
  double scale = 1;
  if (right.hi > right.lo && left.hi > left.lo) scale = (left.hi - left.lo) / (right.hi - right.lo);
  const double offset = (left.lo + left.hi) / 2 - scale * (right.lo + right.hi) / 2;
  derived.right = true;
  derived.scale = scale;
  derived.offset = offset;
  for (int s = 0; s < MAXSETS; s++) {
    if (!on_right_axis(s)) continue;
    for (const PointRun* r = derived.sets[s].runs; r; r = r->next)
      for (std::size_t i = 0; i < r->count; i++) r->y[i] = offset + scale * r->y[i];
    if (!derived.has_bars[s]) continue;
    for (double& v : derived.bars[s].lo) v = offset + scale * v;
    for (double& v : derived.bars[s].hi) v = offset + scale * v;
  }
}

void derive() {
  derived.owned.clear();
  for (int s = 0; s < MAXSETS; s++) {
    derived.sets[s] = PlotData[s];
    derived.bars[s] = ErrorBars{};
    derived.has_bars[s] = false;
  }
  const int k = error_columns();
  for (int s = 0; s < MAXSETS; s++) {
    if (!is_companion(s)) continue;
    derived.sets[s].runs = nullptr;
  }
  if (plot_kinds.histogram) {
    derive_histograms();
  } else if (plot_kinds.steps) {
    for (int s = 0; s < MAXSETS; s++) {
      if (is_companion(s)) continue;
      PointRun** link = &derived.sets[s].runs;
      *link = nullptr;
      for (const PointRun* r = PlotData[s].runs; r; r = r->next) {
        *link = staircase(r);
        link = &(*link)->next;
      }
    }
  }
  if (k > 0 && !plot_kinds.histogram)
    for (int s = 0; s + k < MAXSETS; s += k + 1) derive_error_bars(s, k);
  map_right_axis();
  // The drawing's segment buffer holds the longest run drawn.
  std::size_t longest = 0;
  for (const PlotSet& set : derived.sets)
    for (const PointRun* r = set.runs; r; r = r->next) longest = std::max(longest, r->count);
  if (longest > segment_space.size) {
    delete[] segment_space.data;
    segment_space.data = new Segment[longest];
    segment_space.size = longest;
  }
  derived.stale = false;
}

}  // namespace

bool kinds_active() {
  return plot_kinds.histogram || plot_kinds.steps || error_columns() > 0 || any_on_right();
}

bool kinds_log_raw_y(int set) { return !plot_kinds.histogram && !on_right_axis(set); }

bool on_right_axis(int set) {
  return set >= 0 && set < MAXSETS && plot_kinds.right_axis[axis_leader(set)];
}

bool right_axis_shown() {
  if (!any_on_right()) return false;
  drawn_sets();
  return derived.right;
}

int right_axis_room(const OutDevice& dev) {
  // Seven characters of numbers, as on the left, and their distance from
  // the ticks.
  return right_axis_shown() ? 7 * dev.axis_char_width + 2 * dev.border_pad : 0;
}

double right_axis_value(double left_y) { return (left_y - derived.offset) / derived.scale; }

void kinds_changed() { derived.stale = true; }

const PlotSet* drawn_sets() {
  if (!kinds_active()) return PlotData;
  if (derived.stale) derive();
  return derived.sets;
}

const ErrorBars* set_error_bars(int s) {
  if (!kinds_active()) return nullptr;
  drawn_sets();
  return derived.has_bars[s] ? &derived.bars[s] : nullptr;
}

void kinds_take_box() {
  if (!kinds_active()) return;
  derive();
  llx = lly = kInf;
  urx = ury = -kInf;
  for (int s = 0; s < MAXSETS; s++) {
    for (const PointRun* r = derived.sets[s].runs; r; r = r->next) {
      const PointBox b = points_box(r->x, r->y, r->count);
      llx = std::min(llx, b.lo_x);
      urx = std::max(urx, b.hi_x);
      lly = std::min(lly, b.lo_y);
      ury = std::max(ury, b.hi_y);
    }
    if (!derived.has_bars[s]) continue;
    const ErrorBars& e = derived.bars[s];
    for (std::size_t i = 0; i < e.x.size(); i++) {
      if (std::isfinite(e.lo[i])) lly = std::min(lly, e.lo[i]);
      if (std::isfinite(e.hi[i])) ury = std::max(ury, e.hi[i]);
    }
  }
}

int histogram_bins(const double* values, std::size_t n) {
  std::vector<double> v(values, values + n);
  return rule_bins(v, spread_of(values, n));
}

Histogram make_histogram(const double* values, std::size_t n, int bins) {
  Histogram h = histogram_frame(values, n, bins);
  for (std::size_t i = 0; i < n; i++)
    if (std::isfinite(values[i])) h.counts[histogram_bin(h, values[i])]++;
  return h;
}

Histogram histogram_frame(const double* values, std::size_t n, int bins) {
  const Spread sp = spread_of(values, n);
  if (bins > 0) return frame_of(sp, bins);
  std::vector<double> v(values, values + n);
  return frame_of(sp, rule_bins(v, sp));
}

namespace {

// Vertical segments on one column that overlap become one, and so do
// horizontal ones on one row: the same strokes, far fewer of them where
// bars are denser than the device's units (a dense set's bars and caps
// pile up in every column).
void merge_collinear(std::vector<Segment>& segs) {
  auto lo = [](std::int16_t a, std::int16_t b) { return std::min(a, b); };
  auto hi = [](std::int16_t a, std::int16_t b) { return std::max(a, b); };
  std::vector<Segment> upright, level;
  for (const Segment& t : segs) {
    if (t.x1 == t.x2)
      upright.push_back({t.x1, lo(t.y1, t.y2), t.x2, hi(t.y1, t.y2)});
    else
      level.push_back({lo(t.x1, t.x2), t.y1, hi(t.x1, t.x2), t.y2});
  }
  std::sort(upright.begin(), upright.end(), [](const Segment& a, const Segment& b) {
    return a.x1 != b.x1 ? a.x1 < b.x1 : a.y1 < b.y1;
  });
  std::sort(level.begin(), level.end(), [](const Segment& a, const Segment& b) {
    return a.y1 != b.y1 ? a.y1 < b.y1 : a.x1 < b.x1;
  });
  segs.clear();
  for (const Segment& t : upright) {
    if (!segs.empty() && segs.back().x1 == t.x1 && t.y1 <= segs.back().y2) {
      segs.back().y2 = std::max(segs.back().y2, t.y2);
      continue;
    }
    segs.push_back(t);
  }
  const std::size_t uprights = segs.size();
  for (const Segment& t : level) {
    if (segs.size() > uprights && segs.back().y1 == t.y1 && segs.back().y2 == t.y2 &&
        t.x1 <= segs.back().x2) {
      segs.back().x2 = std::max(segs.back().x2, t.x2);
      continue;
    }
    segs.push_back(t);
  }
}

}  // namespace

void DrawErrorBars(PlotWin* wi) {
  if (!plot_kinds.error_bars || error_columns() == 0 || plot_kinds.histogram) return;
  OutDevice& dev = wi->device;
  const int cap = std::max(1, dev.tick_length / 2);
  const double wide = wi->plot_right - wi->plot_left;
  const double high = wi->plot_bottom - wi->plot_top;
  std::vector<Segment> segs;
  for (int s = 0; s < MAXSETS; s++) {
    const ErrorBars* e = set_error_bars(s);
    if (!e) continue;
    segs.clear();
    const std::size_t n = e->x.size();
    // A bar is capped where its neighbours leave room for the caps: where
    // bars stand denser, caps would only smear them into a band.
    auto room = [&](std::size_t i, std::size_t j) {
      return std::fabs(device_units_x(wi, e->x[i]) - device_units_x(wi, e->x[j])) > 2 * cap + 1;
    };
    for (std::size_t i = 0; i < n; i++) {
      const double ux = device_units_x(wi, e->x[i]);
      if (!(ux >= 0 && ux <= wide)) continue;
      double u1 = device_units_y(wi, e->lo[i]), u2 = device_units_y(wi, e->hi[i]);
      if (std::isnan(u1) || std::isnan(u2) || u2 < 0 || u1 > high) continue;
      const bool capped = (i == 0 || room(i, i - 1)) && (i + 1 == n || room(i, i + 1));
      const bool cap_lo = capped && u1 >= 0, cap_hi = capped && u2 <= high;
      u1 = std::clamp(u1, 0.0, high);
      u2 = std::clamp(u2, 0.0, high);
      const std::int16_t x = clamp16(wi->plot_left + device_offset(ux));
      const std::int16_t a = clamp16(wi->plot_bottom - device_offset(u1));
      const std::int16_t b = clamp16(wi->plot_bottom - device_offset(u2));
      // The bar before, on the same column and overlapping, takes this one.
      if (!segs.empty() && segs.back().x1 == x && segs.back().x2 == x &&
          std::max(b, segs.back().y2) <= std::min(a, segs.back().y1)) {
        segs.back().y1 = std::max(segs.back().y1, a);
        segs.back().y2 = std::min(segs.back().y2, b);
      } else {
        segs.push_back({x, a, x, b});
      }
      if (cap_lo) segs.push_back({clamp16(x - cap), a, clamp16(x + cap), a});
      if (cap_hi) segs.push_back({clamp16(x - cap), b, clamp16(x + cap), b});
    }
    if (segs.empty()) continue;
    merge_collinear(segs);
    // Solid whatever the set's dashes, in its colour.
    dev.draw_lines(dev.state, segs.size(), segs.data(), dev.max_segments, 1, LINE_DATA, 0,
                   s % 8);
  }
}

namespace {

struct Vertex {
  double x, y;
};

// The part of a polygon on the inner side of one edge of the plot area
// (Sutherland-Hodgman, one edge at a time).
template <typename Inside, typename Cross>
void clip_edge(std::vector<Vertex>& poly, Inside inside, Cross cross) {
  std::vector<Vertex> out;
  out.reserve(poly.size() + 4);
  for (std::size_t i = 0; i < poly.size(); i++) {
    const Vertex& a = poly[i];
    const Vertex& b = poly[(i + 1) % poly.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) out.push_back(cross(a, b));
  }
  poly.swap(out);
}

void clip_to_area(std::vector<Vertex>& poly, double left, double top, double right,
                  double bottom) {
  auto at_x = [](double edge) {
    return [edge](const Vertex& a, const Vertex& b) {
      const double t = (edge - a.x) / (b.x - a.x);
      return Vertex{edge, a.y + t * (b.y - a.y)};
    };
  };
  auto at_y = [](double edge) {
    return [edge](const Vertex& a, const Vertex& b) {
      const double t = (edge - a.y) / (b.y - a.y);
      return Vertex{a.x + t * (b.x - a.x), edge};
    };
  };
  clip_edge(poly, [&](const Vertex& v) { return v.x >= left; }, at_x(left));
  clip_edge(poly, [&](const Vertex& v) { return v.x <= right; }, at_x(right));
  clip_edge(poly, [&](const Vertex& v) { return v.y >= top; }, at_y(top));
  clip_edge(poly, [&](const Vertex& v) { return v.y <= bottom; }, at_y(bottom));
}

// One band, bars [from, to) of e: along the high ends and back along the
// low ones, clipped to the plot area, filled.
void fill_band(PlotWin* wi, const ErrorBars& e, std::size_t from, std::size_t to, int color) {
  if (to - from < 2) return;
  auto vx = [&](double x) { return wi->plot_left + device_units_x(wi, x); };
  auto vy = [&](double y) {
    // An end a logarithm cannot show lies far below the area.
    const double u = std::isfinite(y) ? device_units_y(wi, y) : -1e9;
    return wi->plot_bottom - std::clamp(u, -1e9, 1e9);
  };
  std::vector<Vertex> poly;
  poly.reserve(2 * (to - from));
  for (std::size_t i = from; i < to; i++) poly.push_back({vx(e.x[i]), vy(e.hi[i])});
  for (std::size_t i = to; i-- > from;) poly.push_back({vx(e.x[i]), vy(e.lo[i])});
  clip_to_area(poly, wi->plot_left, wi->plot_top, wi->plot_right, wi->plot_bottom);
  if (poly.size() < 3) return;
  std::vector<MarkPoint> points;
  points.reserve(poly.size());
  for (const Vertex& v : poly) {
    const MarkPoint p = {clamp16(device_offset(v.x)), clamp16(device_offset(v.y))};
    if (!points.empty() && points.back().x == p.x && points.back().y == p.y) continue;
    points.push_back(p);
  }
  if (points.size() < 3) return;
  OutDevice& dev = wi->device;
  dev.fill_polygon(dev.state, int(points.size()), points.data(), color);
}

}  // namespace

void DrawBands(PlotWin* wi) {
  if (!plot_kinds.band || error_columns() == 0) return;
  for (int s = 0; s < MAXSETS; s++) {
    const ErrorBars* e = set_error_bars(s);
    if (!e) continue;
    std::size_t from = 0;
    for (std::size_t i = 1; i <= e->x.size(); i++) {
      if (i < e->x.size() && e->joined[i]) continue;
      fill_band(wi, *e, from, i, s % 8);
      from = i;
    }
  }
}

void DrawKindSample(PlotWin* wi, int s, int x1, int x2, int y, int color, int appearance) {
  OutDevice& dev = wi->device;
  const int h = std::max(2, dev.axis_char_height / 3);
  if (plot_kinds.histogram) {
    // A bar: the line drawn thick.
    Segment seg = {clamp16(x1), clamp16(y), clamp16(x2), clamp16(y)};
    dev.draw_segments(dev.state, 1, &seg, h, LINE_DATA, appearance, color);
    return;
  }
  if (plot_kinds.steps) {
    const int m = (x1 + x2) / 2;
    Segment segs[3] = {{clamp16(x1), clamp16(y), clamp16(m), clamp16(y)},
                       {clamp16(m), clamp16(y), clamp16(m), clamp16(y - h)},
                       {clamp16(m), clamp16(y - h), clamp16(x2), clamp16(y - h)}};
    dev.draw_segments(dev.state, 3, segs, 1, LINE_DATA, appearance, color);
  } else {
    Segment seg = {clamp16(x1), clamp16(y), clamp16(x2), clamp16(y)};
    dev.draw_segments(dev.state, 1, &seg, 1, LINE_DATA, appearance, color);
  }
  if (plot_kinds.band && set_error_bars(s)) {
    // The band's tint around the line, under it on paper as in the plot.
    const MarkPoint box[4] = {{clamp16(x1), clamp16(y - h)}, {clamp16(x2), clamp16(y - h)},
                              {clamp16(x2), clamp16(y + h)}, {clamp16(x1), clamp16(y + h)}};
    dev.fill_polygon(dev.state, 4, box, color);
    Segment seg = {clamp16(x1), clamp16(y), clamp16(x2), clamp16(y)};
    dev.draw_segments(dev.state, 1, &seg, 1, LINE_DATA, appearance, color);
  }
  if (plot_kinds.error_bars && set_error_bars(s)) {
    const int m = (x1 + x2) / 2, c = std::max(1, dev.tick_length / 2);
    Segment bar[3] = {{clamp16(m), clamp16(y - h), clamp16(m), clamp16(y + h)},
                      {clamp16(m - c), clamp16(y - h), clamp16(m + c), clamp16(y - h)},
                      {clamp16(m - c), clamp16(y + h), clamp16(m + c), clamp16(y + h)}};
    dev.draw_segments(dev.state, 3, bar, 1, LINE_DATA, 0, color);
  }
}
