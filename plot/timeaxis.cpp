// Calendar steps walked in local civil time (so that grid lines fall on
// the local clock's round values through summer time changes), converted
// back to seconds since 1970 for the transform.
#include "plot/timeaxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/calendar.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// More ticks than this on one axis can never stand apart on any device; a
// step that would give them is passed over without walking it.
constexpr std::size_t kMaxTicks = 2000;

std::vector<TimeStep> all_steps() {
  std::vector<TimeStep> s;
  for (double f : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5})
    s.push_back({TimeStep::kFraction, f});
  for (double n : {1, 2, 5, 10, 15, 30}) s.push_back({TimeStep::kSecond, n});
  for (double n : {1, 2, 5, 10, 15, 30}) s.push_back({TimeStep::kMinute, n});
  for (double n : {1, 2, 3, 6, 12}) s.push_back({TimeStep::kHour, n});
  for (double n : {1, 2}) s.push_back({TimeStep::kDay, n});
  s.push_back({TimeStep::kWeek, 1});
  for (double n : {1, 3, 6}) s.push_back({TimeStep::kMonth, n});
  // Years up to well past any double's range of seconds.
  for (double decade = 1; decade < 1e15; decade *= 10)
    for (double m : {1, 2, 5}) s.push_back({TimeStep::kYear, m * decade});
  return s;
}

// A civil moment: whole local seconds and a fraction in [0, 1).
struct Civil {
  std::int64_t secs;
  double frac;
};

Civil to_civil(double t) {
  const double whole = std::floor(t);
  return {utc_to_local(static_cast<std::int64_t>(whole)), t - whole};
}

double to_utc(std::int64_t civil, double frac) {
  return static_cast<double>(local_to_utc(civil)) + frac;
}

struct Date {
  std::int64_t year;
  int month, day;
  int hour, minute, second;
  double frac;
};

Date date_of(double t) {
  const Civil c = to_civil(t);
  const std::int64_t days = floor_div(c.secs, 86400);
  const std::int64_t rest = c.secs - days * 86400;
  Date d{};
  civil_from_days(days, &d.year, &d.month, &d.day);
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  d.frac = c.frac;
  return d;
}

// Ticks beyond what a double can count in seconds, or more than can show.
bool walkable(double lo, double hi, const TimeStep& step) {
  const double limit = kTimeAxisLimit;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return false;
  if (std::fabs(lo) > limit || std::fabs(hi) > limit) return false;
  return (hi - lo) / step.seconds() < static_cast<double>(kMaxTicks);
}

// Adds the tick t when it lies in [lo, hi) and after the previous one (a
// summer-time change can map two civil ticks to one moment).
void keep(std::vector<double>* ticks, double t, double lo, double hi) {
  if (t < lo || t >= hi) return;
  if (!ticks->empty() && !(t > ticks->back())) return;
  ticks->push_back(t);
}

void clock_ticks(std::vector<double>* ticks, double lo, double hi, double step) {
  // A day's margin on both sides covers any zone offset.
  const Civil a = to_civil(lo);
  const Civil b = to_civil(hi);
  if (step < 1) {
    // Fractions within each civil second, multiples of the step.
    const int per = static_cast<int>(std::lround(1 / step));
    for (std::int64_t s = a.secs; s <= b.secs && ticks->size() < kMaxTicks; s++) {
      const double base = static_cast<double>(local_to_utc(s));
      for (int k = 0; k < per; k++) keep(ticks, base + k / static_cast<double>(per), lo, hi);
    }
    return;
  }
  const std::int64_t n = static_cast<std::int64_t>(step);
  std::int64_t c = floor_div(a.secs, n) * n;
  for (; c <= b.secs + n && ticks->size() < kMaxTicks; c += n) keep(ticks, to_utc(c, 0), lo, hi);
}

void day_ticks(std::vector<double>* ticks, double lo, double hi, int days, int phase) {
  const std::int64_t first = floor_div(to_civil(lo).secs, 86400) - 1;
  const std::int64_t last = floor_div(to_civil(hi).secs, 86400) + 1;
  std::int64_t d = floor_div(first + phase, days) * days - phase;
  for (; d <= last && ticks->size() < kMaxTicks; d += days) keep(ticks, to_utc(d * 86400, 0), lo, hi);
}

void month_ticks(std::vector<double>* ticks, double lo, double hi, std::int64_t months) {
  const Date a = date_of(lo);
  const Date b = date_of(hi);
  const std::int64_t first = a.year * 12 + (a.month - 1);
  const std::int64_t last = b.year * 12 + (b.month - 1) + 1;
  std::int64_t m = floor_div(first, months) * months;
  for (; m <= last && ticks->size() < kMaxTicks; m += months) {
    const std::int64_t year = floor_div(m, 12);
    const int month = static_cast<int>(m - year * 12) + 1;
    keep(ticks, to_utc(days_from_civil(year, month, 1) * 86400, 0), lo, hi);
  }
}

int fraction_decimals(double step) {
  return step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
}

std::string clock_text(const Date& d, const TimeStep& step) {
  char buf[48];
  if (step.unit == TimeStep::kFraction) {
    // The fraction rounded to the step's decimals; a tick is a multiple of
    // the step, so rounding never carries into the seconds.
    const int decimals = fraction_decimals(step.count);
    const double scale = std::pow(10.0, decimals);
    const long digits = std::lround(d.frac * scale);
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%0*ld", d.hour, d.minute, d.second, decimals,
                  digits);
  } else if (step.unit == TimeStep::kSecond) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d", d.hour, d.minute);
  }
  return buf;
}

std::string year_text(std::int64_t year) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(year));
  return buf;
}

std::string month_day(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %d", kMonths[d.month - 1], d.day);
  return buf;
}

std::string years_text(std::int64_t first, std::int64_t last) {
  return first == last ? year_text(first) : year_text(first) + "-" + year_text(last);
}

}  // namespace

double TimeStep::seconds() const {
  switch (unit) {
    case kFraction:
    case kSecond: return count;
    case kMinute: return count * 60;
    case kHour: return count * 3600;
    case kDay: return count * 86400;
    case kWeek: return count * 7 * 86400;
    case kMonth: return count * 30.436875 * 86400;
    case kYear: return count * 365.2425 * 86400;
  }
  return count;
}

std::vector<double> time_ticks(double lo, double hi, const TimeStep& step) {
  std::vector<double> ticks;
  if (!walkable(lo, hi, step)) return ticks;
  switch (step.unit) {
    case TimeStep::kFraction:
    case TimeStep::kSecond:
    case TimeStep::kMinute:
    case TimeStep::kHour: clock_ticks(&ticks, lo, hi, step.seconds()); break;
    case TimeStep::kDay: day_ticks(&ticks, lo, hi, static_cast<int>(step.count), 0); break;
    // Day 0 was a Thursday: Mondays are the days d with (d + 3) % 7 == 0.
    case TimeStep::kWeek: day_ticks(&ticks, lo, hi, 7, 3); break;
    case TimeStep::kMonth:
      month_ticks(&ticks, lo, hi, static_cast<std::int64_t>(step.count));
      break;
    case TimeStep::kYear:
      month_ticks(&ticks, lo, hi, static_cast<std::int64_t>(step.count) * 12);
      break;
  }
  return ticks;
}

bool label_time_axis(TimeAxis* axis, AxisShows kind, bool brief) {
  const TimeStep& step = axis->step;
  axis->labels.clear();
  axis->shared.clear();
  axis->chars = 0;
  if (axis->ticks.empty()) return !brief;
  std::vector<Date> dates;
  for (double t : axis->ticks) dates.push_back(date_of(t));
  const Date& first = dates.front();
  const Date& last = dates.back();
  const bool one_year = first.year == last.year;
  const bool clock = kind == AxisShows::kClock;
  const bool time_of_day = step.unit <= TimeStep::kHour;
  const bool one_month = one_year && first.month == last.month;

  if (brief) {
    // Days of one month, or months of at most two years (the room the
    // layout keeps for the shared text): the rest goes to the unit text.
    const double span = axis->ticks.back() - axis->ticks.front();
    const bool days = step.unit == TimeStep::kDay || step.unit == TimeStep::kWeek;
    const bool months = step.unit == TimeStep::kMonth && span <= 2 * 365.2425 * 86400;
    if (clock || !((days && one_month) || months)) return false;
    for (const Date& d : dates)
      axis->labels.push_back(days ? std::to_string(d.day) : std::string(kMonths[d.month - 1]));
    for (const std::string& t : axis->labels)
      axis->chars = std::max(axis->chars, static_cast<int>(t.size()));
    axis->shared = days ? std::string(kMonths[first.month - 1]) + " " + year_text(first.year)
                        : years_text(first.year, last.year);
    return true;
  }

  // Concise labels: each carries the field that changes from tick to
  // tick, and a tick where a larger field begins names that field instead
  // (the first tick of a day says "Dec 25", of a month "Jan", of a year
  // "2027"); the unit text names what all of them share.
  bool larger_named = false;
  int month_before = 0;
  for (const Date& d : dates) {
    const bool midnight = d.hour == 0 && d.minute == 0 && d.second == 0 && d.frac == 0;
    const bool month_start = midnight && d.day == 1;
    const bool year_start = month_start && d.month == 1;
    std::string text;
    if (time_of_day) {
      text = clock_text(d, step);
      if (midnight && !clock) text = month_day(d);
    } else if (step.unit <= TimeStep::kWeek) {
      // Weeks seldom start a month: the first tick in a month names it.
      const bool new_month = d.month != month_before && !one_month;
      text = year_start    ? year_text(d.year)
             : month_start ? kMonths[d.month - 1]
             : new_month   ? month_day(d)
                           : std::to_string(d.day);
    } else if (step.unit == TimeStep::kMonth) {
      text = year_start ? year_text(d.year) : kMonths[d.month - 1];
    } else {
      text = year_text(d.year);
    }
    larger_named = larger_named || (midnight && !clock && (time_of_day ? true : year_start));
    month_before = d.month;
    if (static_cast<int>(text.size()) > axis->chars) axis->chars = static_cast<int>(text.size());
    axis->labels.push_back(std::move(text));
  }
  // A clock axis has no date to share, year labels theirs.
  if (clock || step.unit == TimeStep::kYear) return true;
  if (time_of_day) {
    // The day of the first tick; later days are named at their midnights.
    axis->shared = std::to_string(first.day) + " " + kMonths[first.month - 1] + " " +
                   year_text(first.year);
  } else if (step.unit <= TimeStep::kWeek && one_month) {
    axis->shared = std::string(kMonths[first.month - 1]) + " " + year_text(first.year);
  } else if (!(step.unit == TimeStep::kMonth && larger_named)) {
    axis->shared = years_text(first.year, last.year);
  }
  return true;
}

namespace {

double least_gap(const std::vector<double>& ticks, double per) {
  double gap = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < ticks.size(); i++) gap = std::min(gap, (ticks[i] - ticks[i - 1]) / per);
  return gap;
}

int fitting(const TimeAxis& a, const TimeRoom::Fits& fits) {
  int n = 0;
  for (std::size_t i = 0; i < a.ticks.size(); i++)
    n += !a.labels[i].empty() && (!fits || fits(a.ticks[i], a.labels[i]));
  return n;
}

// Keeps the labels of every k-th tick, from the phase that lets the most of
// them fit; the widest kept label then sets chars.
void label_every(TimeAxis* a, std::size_t k, const TimeRoom::Fits& fits) {
  if (k <= 1) return;
  const std::vector<std::string> all = a->labels;
  TimeAxis best = *a;
  int most = -1;
  for (std::size_t phase = 0; phase < k && phase < all.size(); phase++) {
    TimeAxis b = *a;
    b.chars = 0;
    for (std::size_t i = 0; i < all.size(); i++) {
      if ((i + k - phase) % k != 0) b.labels[i].clear();
      b.chars = std::max(b.chars, static_cast<int>(b.labels[i].size()));
    }
    const int n = fitting(b, fits);
    if (n > most) {
      most = n;
      best = std::move(b);
    }
  }
  *a = std::move(best);
}

// The room the widest label of a takes: its width as the device measures
// it, else its characters' cells.
double label_room(const TimeAxis& a, int per_char, const TimeRoom& room) {
  if (!room.width) return per_char * a.chars;
  int widest = 0;
  for (const std::string& t : a.labels)
    if (!t.empty()) widest = std::max(widest, room.width(t));
  return widest;
}

// The labelled ticks of a stand apart by their widest label's room.
bool apart(const TimeAxis& a, double per, double label, int fixed) {
  double prev = 0;
  bool have = false;
  for (std::size_t i = 0; i < a.ticks.size(); i++) {
    if (a.labels[i].empty()) continue;
    if (have && (a.ticks[i] - prev) / per < label + fixed) return false;
    prev = a.ticks[i];
    have = true;
  }
  return true;
}

}  // namespace

TimeAxis time_axis(double lo, double hi, double per, AxisShows kind, int per_char, int fixed,
                   const TimeRoom& room) {
  const TimeRoom::Fits& fits = room.fits;
  TimeAxis best;
  best.step = {TimeStep::kYear, 1};
  if (!(per > 0) || !std::isfinite(per)) return best;
  // Labels are at least five characters ("09:30", "Dec 2"... "2026" with
  // year steps): steps shorter than that room are passed over unwalked.
  const double least = per * (per_char * 4 + fixed);
  const std::vector<TimeStep> steps = all_steps();
  std::size_t chosen = 0;
  bool have = false;
  for (std::size_t s = 0; s < steps.size(); s++) {
    const TimeStep& step = steps[s];
    if (step.seconds() < least) continue;
    TimeAxis a;
    a.step = step;
    a.ticks = time_ticks(lo, hi, step);
    chosen = s;
    if (a.ticks.empty()) {
      // Steps only grow from here: keep the last one that had ticks.
      if (have || step.seconds() > hi - lo) break;
      continue;
    }
    label_time_axis(&a, kind);
    best = a;
    have = true;
    if (least_gap(a.ticks, per) >= label_room(a, per_char, room) + fixed) break;
  }
  if (chosen == 0 || fitting(best, fits) >= 2) return best;

  // Too few labels: finer steps, brief labels, every k-th tick labelled,
  // standing only `close` apart.  Grid lines stay a quarter of the usual
  // spacing apart.
  const int close = room.close < 0 ? fixed : room.close;
  const double finest = per * std::max(1.0, fixed / 4.0);
  // Failing two, one label rather than none (an axis shorter than a label
  // and its step, the usual choice having found no tick at all).
  TimeAxis one = best;
  bool have_one = fitting(best, fits) >= 1;
  for (std::size_t s = chosen + 1; s-- > 0;) {
    if (steps[s].seconds() < finest) break;
    TimeAxis a;
    a.step = steps[s];
    a.ticks = time_ticks(lo, hi, a.step);
    if (a.ticks.size() < 2 || least_gap(a.ticks, per) < std::max(1.0, fixed / 4.0)) continue;
    for (bool brief : {false, true}) {
      if (!label_time_axis(&a, kind, brief)) continue;
      // Brief labels only where the unit text can say the rest.
      if (brief && static_cast<int>(a.shared.size()) > room.shared) continue;
      const double apart_by = label_room(a, per_char, room) + close;
      const double gap = least_gap(a.ticks, per);
      std::size_t k = static_cast<std::size_t>(std::max(1.0, std::ceil(apart_by / gap)));
      // Uneven steps (months) may want one more.
      for (; k <= a.ticks.size(); k++) {
        TimeAxis b = a;
        label_every(&b, k, fits);
        if (!apart(b, per, label_room(b, per_char, room), close)) continue;
        const int n = fitting(b, fits);
        if (n >= 2) return b;
        if (n == 1 && !have_one) {
          one = b;
          have_one = true;
        }
        break;
      }
    }
  }
  return one;
}

int time_shared_chars(double lo, double hi, AxisShows kind) {
  if (kind != AxisShows::kTime) return 0;
  const double span = hi - lo;
  if (!(span <= 2 * 365.2425 * 86400)) return 0;
  return span <= 14 * 86400 ? 11 : 9;   // "24 Dec 2026", "2026-2027"
}

std::string time_unit_text(const char* unit, const std::string& shared) {
  if (shared.empty()) return unit;
  if (!*unit) return shared;
  return std::string(unit) + ", " + shared;
}
