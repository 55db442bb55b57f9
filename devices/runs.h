// The merge of vertical runs that a device of thin solid lines may make of
// a batch of segments: each run of consecutive connected segments that all
// lie on one vertical line becomes one segment from its lowest to its
// highest y, and a zero-length segment that touches a neighbour is left
// out; every pixel stays as it was.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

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
    for (int k = 2; k <= count; k++) {
      const RunPoint a = p[k - 1], e = p[k];
      if (open_) {
        if (e.x == x_) {
          extend(e.y);
          continue;
        }
        close(true, a.x, a.y);
      }
      if (a.x != e.x) {
        out_[n_++] = {a.x, a.y, e.x, e.y};
      } else {
        open({a.x, a.y, e.x, e.y}, true);
      }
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
