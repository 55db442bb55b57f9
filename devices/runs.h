// The merge of vertical runs that a device of thin solid lines may make of
// a batch of segments: each run of consecutive connected segments that all
// lie on one vertical line becomes one segment from its lowest to its
// highest y, and a zero-length segment that touches a neighbour is left
// out; every pixel stays as it was.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "devices/device.h"

// Writes the merge of in[0..count) to out (at most count segments; out may
// be in itself) and returns how many.
int merge_vertical_runs(const Segment* in, int count, Segment* out);

// A device position, laid out as one end of a Segment.
struct RunPoint {
  std::int16_t x, y;
};

// The same merge, made one segment at a time as a drawing makes them, or
// straight from the points of a polyline without its segments ever being
// written: the output is exactly merge_vertical_runs's of the segments
// pushed since the start.  Writes to out, which must have room for as many
// segments as are pushed; out may be where the pushed segments come from.
class RunMerger {
 public:
  explicit RunMerger(Segment* out) : out_(out) {}

  void push(Segment t) {
    if (open_) {
      if (t.x1 == x_ && t.x2 == x_ && t.y1 == at_) {
        extend(t.y2);
        last_ = {t.x2, t.y2};
        return;
      }
      close(true, t.x1, t.y1);
    }
    if (t.x1 != t.x2) {
      out_[n_++] = t;
    } else {
      open(t, has_last_ && last_.x == t.x1 && last_.y == t.y1);
    }
    last_ = {t.x2, t.y2};
    has_last_ = true;
  }

  // Pushes the segments from each of p[0..count] to the next.
  void polyline(const RunPoint* p, int count) {
    if (count < 1) return;
    push({p[0].x, p[0].y, p[1].x, p[1].y});
    // From here on each segment starts where the one pushed before ended:
    // a run goes on while the x stays, and a new one touches the last.
    int k = 2;
    while (k <= count) {
      if (open_) {
        k = column_end(p, k, count);
        if (k > count) break;
        close(true, p[k - 1].x, p[k - 1].y);
      }
      const RunPoint a = p[k - 1], e = p[k];
      if (a.x != e.x) {
        out_[n_++] = {a.x, a.y, e.x, e.y};
      } else {
        open({a.x, a.y, e.x, e.y}, true);
      }
      k++;
    }
    last_ = p[count];
  }

  // Ends the merge; returns how many segments were written.
  size_t finish() {
    if (open_) close(false, 0, 0);
    return n_;
  }

 private:
  void open(const Segment& t, bool after) {
    open_ = true;
    single_ = true;
    first_ = t;
    x_ = t.x1;
    lo_ = std::min(t.y1, t.y2);
    hi_ = std::max(t.y1, t.y2);
    at_ = t.y2;
    after_ = after;
  }
  // Extends the open run with p[k], p[k + 1], ... up to p[count] while
  // they stay on its line; returns the index of the first that does not,
  // or count + 1.  Columns of many points are the usual shape of dense
  // data: they go four points at a time where the processor can.
  int column_end(const RunPoint* p, int k, int count) {
    int j = k;
    std::int16_t lo = lo_, hi = hi_;
#if defined(__SSE2__)
    static_assert(sizeof(RunPoint) == 4);
    const __m128i xs = _mm_set1_epi32(0xffff);
    const __m128i column = _mm_set1_epi32(std::uint16_t(x_));
    // Each 32-bit lane is one point, its x in the low half: the x lanes of
    // the minimum and maximum are x_ and go unread.
    __m128i low = _mm_set1_epi16(lo), high = _mm_set1_epi16(hi);
    for (; j + 3 <= count; j += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, xs), column)) != 0xffff) break;
      low = _mm_min_epi16(low, v);
      high = _mm_max_epi16(high, v);
    }
    if (j > k) {
      lo = std::min(lo, lane_y<false>(low));
      hi = std::max(hi, lane_y<true>(high));
    }
#endif
    for (; j <= count && p[j].x == x_; j++) {
      lo = std::min(lo, p[j].y);
      hi = std::max(hi, p[j].y);
    }
    if (j > k) {
      lo_ = lo;
      hi_ = hi;
      at_ = p[j - 1].y;
      single_ = false;
    }
    return j;
  }
#if defined(__SSE2__)
  // The least (or greatest) y of four points' lanes: the low halves of the
  // 32-bit lanes, which the 16-bit operation never mixes with the high.
  template <bool greatest>
  static std::int16_t lane_y(__m128i v) {
    auto pick = [](__m128i a, __m128i b) {
      return greatest ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
    };
    v = _mm_srli_epi32(v, 16);
    v = pick(v, _mm_shuffle_epi32(v, 0x4e));
    v = pick(v, _mm_shuffle_epi32(v, 0xb1));
    return std::int16_t(_mm_cvtsi128_si32(v));
  }
#endif
  void extend(std::int16_t y) {
    at_ = y;
    lo_ = std::min(lo_, y);
    hi_ = std::max(hi_, y);
    single_ = false;
  }
  // The run ends; the segment that ends it, if any, starts at (nx, ny).
  void close(bool next, std::int16_t nx, std::int16_t ny) {
    open_ = false;
    // A point: a thin neighbour that ends or starts on it draws it already.
    if (lo_ == hi_ && (after_ || (next && nx == x_ && ny == lo_))) return;
    out_[n_++] = single_ ? first_ : Segment{x_, lo_, x_, hi_};
  }

  Segment* out_;
  size_t n_ = 0;
  bool open_ = false, single_ = false, after_ = false, has_last_ = false;
  Segment first_{};
  std::int16_t x_ = 0, lo_ = 0, hi_ = 0, at_ = 0;
  RunPoint last_{};
};
