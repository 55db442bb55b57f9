#include "core/data.h"

#include "core/display.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PlotSet PlotData[MAXSETS];
double llx, lly, urx, ury;
AxisShows XAxisShows = AxisShows::kNumbers;
std::vector<std::string>& x_categories() {
  static std::vector<std::string> names;
  return names;
}
AxisShows YAxisShows = AxisShows::kNumbers;

void SetName(int set, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) out_of_memory();
  std::memcpy(copy, text, n);
  std::free(PlotData[set].name);
  PlotData[set].name = copy;
}

namespace {

void widen(PointBox& b, double x, double y) {
  // A point without a place is not drawn and must not stretch the box.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (x < b.lo_x) b.lo_x = x;
  if (x > b.hi_x) b.hi_x = x;
  if (y < b.lo_y) b.lo_y = y;
  if (y > b.hi_y) b.hi_y = y;
}

#if defined(__SSE2__)
// Of the two lanes' results, the one the one-by-one loop would keep; false
// when the lanes hold equal values with different bits, whose order the
// lanes no longer know.
bool first_of_lanes(__m128d lanes, bool low, double& out) {
  double v[2];
  _mm_storeu_pd(v, lanes);
  if (v[0] == v[1]) {
    out = v[0];
    return std::signbit(v[0]) == std::signbit(v[1]);
  }
  out = (low ? v[1] < v[0] : v[1] > v[0]) ? v[1] : v[0];
  return true;
}
#endif

}  // namespace

PointBox empty_box() {
  const double inf = std::numeric_limits<double>::infinity();
  return {inf, -inf, inf, -inf};
}

// Two points at a time where the processor can.
PointBox points_box(const double* xs, const double* ys, size_t n) {
  const double inf = std::numeric_limits<double>::infinity();
  PointBox b = empty_box();
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 2) {
    const __m128d sign = _mm_set1_pd(-0.0), big = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128d up = _mm_set1_pd(inf), down = _mm_set1_pd(-inf);
    __m128d lo_x = up, hi_x = down, lo_y = up, hi_y = down;
    for (; i + 2 <= n; i += 2) {
      const __m128d x = _mm_loadu_pd(xs + i), y = _mm_loadu_pd(ys + i);
      const __m128d ok = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, x), big),
                                    _mm_cmple_pd(_mm_andnot_pd(sign, y), big));
      // A point that is not finite offers infinities, which never win.
      auto pick = [&](__m128d v, __m128d none) {
        return _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, none));
      };
      // min_pd(a, b) is a < b ? a : b: a new value wins only when lower.
      lo_x = _mm_min_pd(pick(x, up), lo_x);
      hi_x = _mm_max_pd(pick(x, down), hi_x);
      lo_y = _mm_min_pd(pick(y, up), lo_y);
      hi_y = _mm_max_pd(pick(y, down), hi_y);
    }
    if (!first_of_lanes(lo_x, true, b.lo_x) || !first_of_lanes(hi_x, false, b.hi_x) ||
        !first_of_lanes(lo_y, true, b.lo_y) || !first_of_lanes(hi_y, false, b.hi_y)) {
      b = empty_box();
      i = 0;
    }
  }
#endif
  for (; i < n; i++) widen(b, xs[i], ys[i]);
  return b;
}

void widen_box(PointBox& box, const PointBox& later) {
  if (later.lo_x < box.lo_x) box.lo_x = later.lo_x;
  if (later.hi_x > box.hi_x) box.hi_x = later.hi_x;
  if (later.lo_y < box.lo_y) box.lo_y = later.lo_y;
  if (later.hi_y > box.hi_y) box.hi_y = later.hi_y;
}
