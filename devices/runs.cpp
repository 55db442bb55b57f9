#include "devices/runs.h"

// The batch at once, for the screen device's every batch: the same merge
// as RunMerger's, in a loop the compiler keeps in registers.
int merge_vertical_runs(const Segment* in, int count, Segment* out) {
  int n = 0;
  int i = 0;
  while (i < count) {
    const Segment& s = in[i];
    if (s.x1 != s.x2) {
      out[n++] = s;
      i++;
      continue;
    }
    // The run of connected segments on the line x = s.x1 that starts here;
    // each one starts where the one before ended, so only its end can
    // widen the run.
    const std::int16_t x = s.x1;
    std::int16_t lo = std::min(s.y1, s.y2), hi = std::max(s.y1, s.y2), at = s.y2;
    int j = i + 1;
    for (; j < count; j++) {
      const Segment& t = in[j];
      if (t.x1 != x || t.x2 != x || t.y1 != at) break;
      at = t.y2;
      lo = std::min(lo, at);
      hi = std::max(hi, at);
    }
    if (lo == hi) {
      // A point: a thin neighbour that ends or starts on it draws it already,
      // and a zero-length wide line draws nothing.
      const bool after = i > 0 && in[i - 1].x2 == s.x1 && in[i - 1].y2 == lo;
      const bool before = j < count && in[j].x1 == s.x1 && in[j].y1 == lo;
      if (after || before) {
        i = j;
        continue;
      }
    }
    out[n++] = j == i + 1 ? s : Segment{s.x1, lo, s.x1, hi};
    i = j;
  }
  return n;
}
