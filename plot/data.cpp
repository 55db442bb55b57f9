// The data sets, clipped to the visible rectangle, and the legend.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/crew.h"
#include "core/data.h"
#include "core/lod.h"
#include "core/display.h"
#include "core/machine.h"
#include "devices/runs.h"
#include "params/params.h"
#include "plot/data_internal.h"
#include "plot/kinds.h"
#include "plot/plot.h"
#include "plot/textfit.h"

namespace {

enum : int { OUT_LEFT = 1, OUT_RIGHT = 2, OUT_BELOW = 4, OUT_ABOVE = 8 };
constexpr int kUserBits = OUT_LEFT | OUT_RIGHT | OUT_BELOW | OUT_ABOVE;

// More clip steps than this only come from rounding ping-pong at a corner;
// the segment is then dropped rather than looped over.
constexpr int kMaxClipSteps = 16;

// A rectangle to clip against: the user box in data units, or the plot
// area in device units.
struct ClipBox {
  double lo_x, lo_y, hi_x, hi_y;
};

int outcode(const ClipBox& b, double x, double y) {
  int code = 0;
  if (x < b.lo_x) code |= OUT_LEFT;
  else if (x > b.hi_x) code |= OUT_RIGHT;
  if (y < b.lo_y) code |= OUT_BELOW;
  else if (y > b.hi_y) code |= OUT_ABOVE;
  return code;
}

ClipBox user_box(const PlotWin* wi) {
  return {wi->user_lo_x, wi->user_lo_y, wi->user_hi_x, wi->user_hi_y};
}

// Clips the segment to the box in place; false when nothing is left.
bool clip(const ClipBox& b, double& x1, double& y1, double& x2, double& y2) {
  int code1 = outcode(b, x1, y1);
  int code2 = outcode(b, x2, y2);
  for (int steps = 0; code1 || code2; steps++) {
    if ((code1 & code2) || steps >= kMaxClipSteps) return false;
    const int c = code1 ? code1 : code2;
    double x, y;
    if (c & OUT_LEFT) {
      x = b.lo_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_RIGHT) {
      x = b.hi_x;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else if (c & OUT_BELOW) {
      y = b.lo_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    } else {
      y = b.hi_y;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    }
    // Infinite ends can give an undefined intersection.
    if (std::isnan(x) || std::isnan(y)) return false;
    if (c == code1) {
      x1 = x;
      y1 = y;
      code1 = outcode(b, x1, y1);
    } else {
      x2 = x;
      y2 = y;
      code2 = outcode(b, x2, y2);
    }
  }
  return true;
}

// Positions inside the plot area, as offsets from its lower-left corner in
// device units (y upward).  The data box and the plot area can disagree by
// many pixels once a zoom reaches the precision of the values, so what is
// drawn is clipped once more here, in floating point, before it is rounded:
// nothing ever lands outside the plot area.
// Every number is copied from the window, so that what works with an area
// never reaches the window or its device.
struct DeviceArea {
  double lo_x, lo_y;       // the user box's lower-left corner
  double per_x, per_y;     // user units per pixel
  int left, bottom;        // the plot area's lower-left corner on the device
  int wide, high;
  ClipBox box;

  explicit DeviceArea(const PlotWin* w)
      : lo_x(w->user_lo_x),
        lo_y(w->user_lo_y),
        per_x(w->x_units_per_pixel),
        per_y(w->y_units_per_pixel),
        left(w->plot_left),
        bottom(w->plot_bottom),
        wide(w->plot_right - w->plot_left),
        high(w->plot_bottom - w->plot_top),
        box{0, 0, double(wide), double(high)} {}

  double ux(double v) const { return device_units(lo_x, per_x, v); }
  double uy(double v) const { return device_units(lo_y, per_y, v); }
  bool inside(int ix, int iy) const { return ix >= 0 && ix <= wide && iy >= 0 && iy <= high; }
  std::int16_t dx(int ix) const { return clamp16(left + ix); }
  std::int16_t dy(int iy) const { return clamp16(bottom - iy); }
  static int round(double u) { return device_offset(u); }
  double clamp_x(double u) const { return u < 0 ? 0 : u > wide ? wide : u; }
  double clamp_y(double u) const { return u < 0 ? 0 : u > high ? high : u; }

  // The device segment of a segment that lies in the user box; false when
  // none of it is inside the plot area.
  bool segment(double x1, double y1, double x2, double y2, Segment& out) const {
    double a = ux(x1), b = uy(y1), c = ux(x2), d = uy(y2);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) return false;
    int ia = round(a), ib = round(b), ic = round(c), id = round(d);
    if (!inside(ia, ib) || !inside(ic, id)) {
      if (!clip(box, a, b, c, d)) return false;
      ia = round(clamp_x(a));
      ib = round(clamp_y(b));
      ic = round(clamp_x(c));
      id = round(clamp_y(d));
    }
    out = {dx(ia), dy(ib), dx(ic), dy(id)};
    return true;
  }
};

struct SetLook {
  int color, appearance, mark_style, mark_type;
};

SetLook set_look(const PlotWin* wi, int s, int pixel_marks, int large_pixels, int style_marks) {
  SetLook look;
  look.color = s % 8;
  look.appearance = (wi->device.flags & DEVICE_COLOR) ? s / 8 : s % 8;
  if (!pixel_marks) {
    look.mark_style = MARK_SYMBOL;
    look.mark_type = style_marks ? s / 8 : s % 8;
  } else {
    look.mark_style = large_pixels ? MARK_DOT : MARK_PIXEL;
    look.mark_type = 0;
  }
  return look;
}

// Segments as plain numbers, for whoever fills them: the drawing pass, or
// the workers of a long run, which have nothing else to write to.
struct SegmentBuffer {
  Segment* data;
  size_t capacity;
  size_t count;

  size_t room() const { return capacity - count; }
  void push(const Segment& seg) {
    if (count < capacity) data[count++] = seg;
  }
};

// Markers as plain numbers, for the workers of a long run; the writer makes
// sure of the room.
struct MarkBuffer {
  MarkPoint* data;
  size_t count;
};

void send_lines(OutDevice& dev, Segment* segs, size_t count, int width,
                const SetLook& look) {
  dev.draw_lines(dev.state, count, segs, dev.max_segments, width, LINE_DATA, look.appearance,
                 look.color);
}

}  // namespace

void set_mark_flags(int* markers, int* pixel_marks, int* large_pixels, int* style_marks) {
  *markers = *pixel_marks = *large_pixels = *style_marks = 0;
  if (param_bool("Markers")) {
    *markers = 1;
    *pixel_marks = 0;
    *style_marks = 0;
  }
  if (param_bool("PixelMarkers")) {
    *markers = 1;
    *pixel_marks = 1;
    *large_pixels = 0;
  }
  if (param_bool("LargePixels")) {
    *markers = 1;
    *pixel_marks = 1;
    *large_pixels = 1;
  }
  if (param_bool("StyleMarkers")) {
    *markers = 1;
    *pixel_marks = 0;
    *style_marks = 1;
  }
}

namespace {

// Where the points of a run land and which segments they make: the pure
// arithmetic of a drawing, on values copied from the window.  It holds no
// device, window or display, so the workers that draw the stretches of a
// long run with it can only fill segment buffers.
struct Tracer {
  DeviceArea area;
  ClipBox ubox;
  bool bar_graph;

  Tracer(const PlotWin* w, bool bars) : area(w), ubox(user_box(w)), bar_graph(bars) {}

  // Every point of a block of a run, worked out before the segments are
  // decided, two points at a time where the processor can: its device
  // position (offsets from the plot area's lower-left corner, and as a
  // Segment's end), and its code: the outcode in the user box, PLACELESS for
  // a point that is not finite (it has no place: it is neither drawn nor
  // marked, and breaks the line on both sides), OFF_AREA when it is in the
  // user box but rounds outside the plot area.  A code of 0 is a visible
  // point.  Entry 0 is the last point of the block before.
  static constexpr int kBlock = 256;
  enum : std::uint8_t { PLACELESS = 16, OFF_AREA = 32 };
  struct End {
    std::int16_t x, y;
  };
  struct Block {
    int ix[kBlock + 1], iy[kBlock + 1];
    End end[kBlock + 1];
    std::uint8_t code[kBlock + 1];

    void move(int from, int to) {
      ix[to] = ix[from];
      iy[to] = iy[from];
      end[to] = end[from];
      code[to] = code[from];
    }
  };

  // Entry k of the block from the point (x, y), one point at a time: the
  // reference for what the packed loop below computes.
  void fill_one(Block& b, int k, double x, double y) const {
    const int ix = DeviceArea::round(area.ux(x)), iy = DeviceArea::round(area.uy(y));
    b.ix[k] = ix;
    b.iy[k] = iy;
    b.end[k] = {area.dx(ix), area.dy(iy)};
    if (!std::isfinite(x) || !std::isfinite(y)) {
      b.code[k] = PLACELESS;
      return;
    }
    const int user = outcode(ubox, x, y);
    const int off = !area.inside(ix, iy);
    b.code[k] = static_cast<std::uint8_t>(user | off * OFF_AREA);
  }

  // Entries 1 to m of the block from the points xs[0..m), ys[0..m).
  void fill(Block& b, const double* xs, const double* ys, int m) const {
    int k = 0;
#if defined(__SSE2__)
    // The same operations on two points at once: IEEE division and
    // comparisons give the same results packed as one by one; the rounding
    // is device_offset's (clamp, NaN to 0, then truncate); the pack to 16
    // bits saturates as clamp16 does.
    const __m128d lo_x = _mm_set1_pd(ubox.lo_x), hi_x = _mm_set1_pd(ubox.hi_x);
    const __m128d lo_y = _mm_set1_pd(ubox.lo_y), hi_y = _mm_set1_pd(ubox.hi_y);
    const __m128d upx = _mm_set1_pd(area.per_x), upy = _mm_set1_pd(area.per_y);
    const __m128d half = _mm_set1_pd(0.5), big = _mm_set1_pd(DBL_MAX);
    const __m128d limit = _mm_set1_pd(1 << 28), low_limit = _mm_set1_pd(-(1 << 28));
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128i wide = _mm_set1_epi32(area.wide), high = _mm_set1_epi32(area.high);
    const __m128i left = _mm_set1_epi32(area.left), bottom = _mm_set1_epi32(area.bottom);
    const __m128i zero = _mm_setzero_si128();
    auto offsets = [&](__m128d u) {
      __m128d t = _mm_add_pd(u, half);
      t = _mm_min_pd(limit, t);     // limit < t ? limit : t; NaN stays
      t = _mm_max_pd(low_limit, t);
      t = _mm_and_pd(t, _mm_cmpord_pd(t, t));
      return _mm_cvttpd_epi32(t);   // in the low two lanes
    };
    int infinite = 0;
    for (; draw_knobs.packed_points && fast_paths && k + 2 <= m; k += 2) {
      const __m128d x = _mm_loadu_pd(xs + k), y = _mm_loadu_pd(ys + k);
      const int l = _mm_movemask_pd(_mm_cmplt_pd(x, lo_x));
      const int r = ~l & _mm_movemask_pd(_mm_cmpgt_pd(x, hi_x));
      const int d = _mm_movemask_pd(_mm_cmplt_pd(y, lo_y));
      const int a = ~d & _mm_movemask_pd(_mm_cmpgt_pd(y, hi_y));
      const int finite = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, x), big),
                                                    _mm_cmple_pd(_mm_andnot_pd(sign, y), big)));
      // Only a finite point within the box's x range is ever placed (drawn,
      // marked or given its bar); a zoomed view has few.
      int off = 0;
      if (finite & ~(l | r) & 3) {
        const __m128d u = _mm_div_pd(_mm_sub_pd(x, lo_x), upx);
        const __m128d v = _mm_div_pd(_mm_sub_pd(y, lo_y), upy);
        infinite |= _mm_movemask_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, u), big)) |
                    _mm_movemask_pd(_mm_cmpgt_pd(_mm_andnot_pd(sign, v), big));
        const __m128i ix = offsets(u), iy = offsets(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.ix + 1 + k), ix);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.iy + 1 + k), iy);
        const __m128i ends =
            _mm_unpacklo_epi32(_mm_add_epi32(left, ix), _mm_sub_epi32(bottom, iy));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.end + 1 + k), _mm_packs_epi32(ends, ends));
        off = _mm_movemask_ps(_mm_castsi128_ps(
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, zero), _mm_cmpgt_epi32(ix, wide)),
                         _mm_or_si128(_mm_cmplt_epi32(iy, zero), _mm_cmpgt_epi32(iy, high)))));
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.ix + 1 + k), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.iy + 1 + k), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.end + 1 + k), zero);
      }
      for (int j = 0; j < 2; j++) {
        const int user = ((l >> j) & 1) * OUT_LEFT | ((r >> j) & 1) * OUT_RIGHT |
                         ((d >> j) & 1) * OUT_BELOW | ((a >> j) & 1) * OUT_ABOVE;
        b.code[1 + k + j] = static_cast<std::uint8_t>(
            (finite >> j) & 1 ? user | ((off >> j) & 1) * OFF_AREA : PLACELESS);
      }
    }
    if (infinite) k = 0;  // a quotient overflowed: device_units_x's way
#endif
    for (; k < m; k++) fill_one(b, 1 + k, xs[k], ys[k]);
  }

  // The segment of two points of which one at least needs clipping; false
  // when nothing of it shows.
  bool clip_segment(double x1, double y1, double x2, double y2, Segment& seg) const {
    return clip(ubox, x1, y1, x2, y2) && area.segment(x1, y1, x2, y2, seg);
  }

  // The segments of a block when nothing is drawn per point, added to out,
  // which must have room for m more (a point ends one segment at most).
  // Two entries that follow each other are a Segment's two ends as it lays
  // them out.
  void lines_only(const Block& b, int m, const double* xs, const double* ys,
                  SegmentBuffer& out) const {
    static_assert(sizeof(Segment) == 2 * sizeof(End));
    assert(out.room() >= size_t(m));
    Segment* data = out.data;
    size_t n = out.count;
    for (int k = 1; k <= m; k++) {
      const int p = b.code[k - 1], q = b.code[k];
      if ((p | q) == 0) {
        std::memcpy(&data[n++], &b.end[k - 1], sizeof(Segment));
      } else if (!((p | q) & PLACELESS) && !(p & q & kUserBits)) {
        clipped(xs[k - 2], ys[k - 2], xs[k - 1], ys[k - 1], data, n);
      }
    }
    out.count = n;
  }

  // A segment that needs clipping: rare, so kept out of the loop.
  [[gnu::noinline]] void clipped(double x1, double y1, double x2, double y2, Segment* data,
                                 size_t& n) const {
    Segment seg;
    if (clip_segment(x1, y1, x2, y2, seg)) data[n++] = seg;
  }

  // Whether every point of the block and the one before lies beyond the
  // same edge: then no segment, mark or bar of the block shows (a bar only
  // needs its x inside), which is most of the data of a zoomed window.
  bool beyond_one_edge(const Block& b, int m) const {
    int common = 0xff;
    for (int k = 0; k <= m; k++) common &= b.code[k];
    const int sides = bar_graph ? OUT_LEFT | OUT_RIGHT : kUserBits;
    return (common & sides) != 0;
  }

  // The markers of entries 0 to m - 1 of a block, added to out: one at each
  // visible point, in order.
  static void visible_marks(const Block& b, int m, MarkBuffer& out) {
    MarkPoint* data = out.data;
    size_t n = out.count;
    for (int k = 0; k < m; k++) {
      if (b.code[k] == 0) data[n++] = {b.end[k].x, b.end[k].y};
    }
    out.count = n;
  }

  // The device positions of the points xs[0..m), ys[0..m) in ends[0..m)
  // when every one of them is visible (code 0 in fill's terms: in the user
  // box, finite, rounding inside the plot area), which most blocks are;
  // false otherwise, and ends is then of no use.  The arithmetic is fill's:
  // a visible point's quotients are finite and small, so that its rounding
  // needs no clamp, and one that is not finite or too large converts to
  // INT_MIN, which is no offset inside the area.
  bool visible_ends(const double* xs, const double* ys, int m, RunPoint* ends) const {
#if defined(__SSE2__)
    static_assert(sizeof(RunPoint) == 4);
    const __m128d lo_x = _mm_set1_pd(ubox.lo_x), hi_x = _mm_set1_pd(ubox.hi_x);
    const __m128d lo_y = _mm_set1_pd(ubox.lo_y), hi_y = _mm_set1_pd(ubox.hi_y);
    const __m128d upx = _mm_set1_pd(area.per_x), upy = _mm_set1_pd(area.per_y);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i limits = _mm_setr_epi32(area.wide, area.high, area.wide, area.high);
    const __m128i base = _mm_setr_epi32(area.left, area.bottom, area.left, area.bottom);
    const __m128i negate_y = _mm_setr_epi32(0, -1, 0, -1);
    const __m128i zero = _mm_setzero_si128();
    __m128d in = _mm_castsi128_pd(_mm_set1_epi32(-1));
    __m128i off = zero;
    // Two points: their ends, as four 16-bit numbers in the low half.
    auto two = [&](__m128d x, __m128d y) {
      in = _mm_and_pd(in, _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(x, lo_x), _mm_cmple_pd(x, hi_x)),
                                     _mm_and_pd(_mm_cmpge_pd(y, lo_y), _mm_cmple_pd(y, hi_y))));
      const __m128d u = _mm_div_pd(_mm_sub_pd(x, lo_x), upx);
      const __m128d v = _mm_div_pd(_mm_sub_pd(y, lo_y), upy);
      const __m128i at = _mm_unpacklo_epi32(_mm_cvttpd_epi32(_mm_add_pd(u, half)),
                                            _mm_cvttpd_epi32(_mm_add_pd(v, half)));
      off = _mm_or_si128(off, _mm_or_si128(_mm_cmplt_epi32(at, zero), _mm_cmpgt_epi32(at, limits)));
      // left + ix, bottom - iy; the pack saturates as clamp16 does.
      const __m128i e =
          _mm_add_epi32(base, _mm_sub_epi32(_mm_xor_si128(at, negate_y), negate_y));
      return _mm_packs_epi32(e, e);
    };
    int k = 0;
    for (; k + 2 <= m; k += 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(ends + k),
                       two(_mm_loadu_pd(xs + k), _mm_loadu_pd(ys + k)));
    }
    if (k < m) {
      const int e = _mm_cvtsi128_si32(two(_mm_set1_pd(xs[k]), _mm_set1_pd(ys[k])));
      std::memcpy(ends + k, &e, sizeof e);
    }
    return _mm_movemask_pd(in) == 3 && _mm_movemask_epi8(off) == 0;
#else
    (void)xs, (void)ys, (void)m, (void)ends;
    return false;
#endif
  }

  // What stretch gives with lines only, each piece of kPiece points from
  // `from` on merged by merge_vertical_runs, added to out (room for one
  // per point): but a block whose points are all visible goes from their
  // positions straight into the merge, and its segments are never written.
  static constexpr size_t kPiece = 64 * kBlock;
  void merged_stretch(const double* xs, const double* ys, size_t from, size_t to,
                      SegmentBuffer& out) const {
    Block b;
    Segment segs[kBlock];
    RunPoint ends[kBlock + 1];
    fill(b, xs + from - 1, ys + from - 1, 1);
    bool before_visible = b.code[1] == 0;
    ends[0] = {b.end[1].x, b.end[1].y};
    for (size_t piece = from; piece < to; piece += kPiece) {
      RunMerger merger(out.data + out.count);
      const size_t piece_end = std::min(to, piece + kPiece);
      for (size_t start = piece; start < piece_end; start += kBlock) {
        const int m = int(std::min(size_t(kBlock), piece_end - start));
        if (before_visible && visible_ends(xs + start, ys + start, m, ends + 1)) {
          merger.polyline(ends, m);
          ends[0] = ends[m];
          continue;
        }
        fill(b, xs + start - 1, ys + start - 1, 1);
        b.move(1, 0);
        fill(b, xs + start, ys + start, m);
        if (!beyond_one_edge(b, m)) {
          SegmentBuffer lines{segs, size_t(kBlock), 0};
          lines_only(b, m, xs + start, ys + start, lines);
          for (size_t i = 0; i < lines.count; i++) merger.push(segs[i]);
        }
        before_visible = b.code[m] == 0;
        ends[0] = {b.end[m].x, b.end[m].y};
      }
      out.count += merger.finish();
    }
  }

  // The segments ending at points [from, to) of a run, added to lines when
  // it is given (it must have room for one per point), and the markers of
  // points [from - 1, to - 1), added to marks when it is given (room for one
  // per point too).  What a worker of a long run does: it reads the points
  // and writes the buffers, and nothing else.
  void stretch(const double* xs, const double* ys, size_t from, size_t to,
               SegmentBuffer* lines, MarkBuffer* marks) const {
    Block b;
    fill(b, xs + from - 1, ys + from - 1, 1);
    for (size_t start = from; start < to; start += kBlock) {
      const int m = int(std::min(size_t(kBlock), to - start));
      b.move(start == from ? 1 : kBlock, 0);
      fill(b, xs + start, ys + start, m);
      if (!beyond_one_edge(b, m)) {
        if (lines) lines_only(b, m, xs + start, ys + start, *lines);
        if (marks) visible_marks(b, m, *marks);
      }
      if (m < kBlock) b.move(m, kBlock);
    }
  }
};

// A long run of lines alone, on a device that merges vertical runs, drawn
// from its summary (core/lod.h) by the pixels of the view: a block beyond
// one edge of the view adds nothing but the segment that enters it; a block
// whose points all fall into one column of pixels, within the view's x
// range, adds one vertical run from its lowest to its highest point, cut at
// the view's y edges; any other block is looked at in its smaller blocks,
// and the finest in its points, as a full drawing takes them.  The merger
// then sees the same vertical runs as from every segment of the run, so
// that the pixels are those of a full drawing.
//
// Why a column block is exact: its points' segments, clipped to the user
// box, are vertical at that column (an end cut at a y edge keeps an x
// between its segment's ends, up to a few roundings, which the column test
// allows for), join end to end, and together cover exactly the rows from
// the lowest to the highest point, each held within the box; both y edges
// round to rows inside the plot area, which the walk checks once.
struct DetailWalk {
  const Tracer& t;
  const DeviceArea& area;
  const double* xs;
  const double* ys;
  size_t n;
  RunMerger merger;
  bool columns;   // the user box's y edges round to rows inside the area

  using Block = Tracer::Block;
  static constexpr int kBlock = Tracer::kBlock;

  DetailWalk(const Tracer& tracer, const PointRun* run, Segment* out)
      : t(tracer), area(tracer.area), xs(run->x), ys(run->y), n(run->count), merger(out) {
    const int lo = DeviceArea::round(area.uy(t.ubox.lo_y));
    const int hi = DeviceArea::round(area.uy(t.ubox.hi_y));
    columns = lo >= 0 && lo <= area.high && hi >= 0 && hi <= area.high;
  }

  // The segment from point i - 1 to point i, as a full drawing makes it.
  void segment_to(size_t i) {
    Block b;
    t.fill(b, xs + i - 1, ys + i - 1, 2);
    const int p = b.code[1], q = b.code[2];
    if ((p | q) == 0) {
      merger.push({b.end[1].x, b.end[1].y, b.end[2].x, b.end[2].y});
    } else if (!((p | q) & Tracer::PLACELESS) && !(p & q & kUserBits)) {
      Segment seg;
      if (t.clip_segment(xs[i - 1], ys[i - 1], xs[i], ys[i], seg)) merger.push(seg);
    }
  }

  // The segments ending at points [from, to), point by point.
  void points(size_t from, size_t to) {
    if (from == 0) from = 1;
    if (from >= to) return;
    Block b;
    Segment buf[kBlock];
    t.fill(b, xs + from - 1, ys + from - 1, 1);
    for (size_t start = from; start < to; start += kBlock) {
      const int m = int(std::min(size_t(kBlock), to - start));
      b.move(start == from ? 1 : kBlock, 0);
      t.fill(b, xs + start, ys + start, m);
      if (!t.beyond_one_edge(b, m)) {
        SegmentBuffer lines{buf, size_t(kBlock), 0};
        t.lines_only(b, m, xs + start, ys + start, lines);
        for (size_t k = 0; k < lines.count; k++) merger.push(buf[k]);
      }
    }
  }

  // The column of pixels all points of the block fall into, or -1.
  int column(const LodBlock& k) const {
    if (!columns) return -1;
    // Far more than the few roundings by which a cut end's x may stray
    // from between its segment's ends.
    const double slack = 1e-14 * std::fmax(std::fabs(k.lo_x), std::fabs(k.hi_x));
    const double a = k.lo_x - slack, b = k.hi_x + slack;
    if (!(a >= t.ubox.lo_x && b <= t.ubox.hi_x)) return -1;   // NaN too
    const int ia = DeviceArea::round(area.ux(a)), ib = DeviceArea::round(area.ux(b));
    return ia == ib && ia >= 0 && ia <= area.wide ? ia : -1;
  }

  std::int16_t row(double y) const {
    y = y < t.ubox.lo_y ? t.ubox.lo_y : y > t.ubox.hi_y ? t.ubox.hi_y : y;
    return area.dy(DeviceArea::round(area.uy(y)));
  }

  // The segments ending at the points of block k of level l.
  void block(const RunLod& lod, size_t l, size_t k) {
    const LodLevel& level = lod.levels[l];
    const LodBlock& box = level.blocks[k];
    const size_t from = k * level.points, to = from + level.points;
    if (box.hi_x < t.ubox.lo_x || box.lo_x > t.ubox.hi_x || box.hi_y < t.ubox.lo_y ||
        box.lo_y > t.ubox.hi_y) {
      if (from > 0) segment_to(from);
      return;
    }
    const int col = column(box);
    if (col >= 0) {
      if (from > 0) segment_to(from);
      const std::int16_t x = area.dx(col);
      const RunPoint p[4] = {{x, row(ys[from])}, {x, row(box.lo_y)}, {x, row(box.hi_y)},
                             {x, row(ys[to - 1])}};
      merger.polyline(p, 3);
      return;
    }
    if (l == 0) {
      points(from, to);
      return;
    }
    for (size_t c = k * kLodFan; c < (k + 1) * kLodFan; c++) block(lod, l - 1, c);
  }

  // Every segment of the run; returns how many merged ones were written.
  size_t all(const RunLod& lod) {
    size_t done = 0;
    for (size_t l = lod.levels.size(); l-- > 0;) {
      const LodLevel& level = lod.levels[l];
      for (size_t k = done / level.points; k < level.blocks.size(); k++) block(lod, l, k);
      done = std::max(done, level.blocks.size() * level.points);
    }
    points(done, n);
    return merger.finish();
  }
};

// One drawing of the data: the settings read once, and the steps that
// every run goes through.  Only this, on the drawing thread, sends anything
// to the device.
struct DataPass {
  PlotWin* wi;
  OutDevice& dev;
  Tracer tracer;
  const DeviceArea& area = tracer.area;
  int no_lines, line_width;
  int markers, pixel_marks, large_pixels, style_marks;
  int bar_graph;
  int bar_width = 1;
  double bar_base = 0;   // device units
  SegmentBuffer segs;    // the segments of the current run, in segment_space.data
  // Markers of the current run not yet sent: they go out in one call, and
  // before any segment, so the device sees them in the order they were made.
  static constexpr int kMarks = 1024;
  MarkPoint marks[kMarks];
  int marks_count = 0;

  Crew* crew;

  using Block = Tracer::Block;

  DataPass(PlotWin* w, Crew* c)
      : wi(w),
        dev(w->device),
        tracer(w, param_bool("BarGraph")),
        segs{segment_space.data, segment_space.size, 0},
        crew(c) {
    no_lines = param_bool("NoLines");
    line_width = param_int("LineWidth");
    set_mark_flags(&markers, &pixel_marks, &large_pixels, &style_marks);
    bar_graph = tracer.bar_graph;
    if (bar_graph) {
      double bw = std::trunc(param_dbl("BarWidth") / wi->x_units_per_pixel + 0.5);
      if (!(bw >= 1)) bw = 1;
      if (bw > INT16_MAX) bw = INT16_MAX;
      bar_width = static_cast<int>(bw);
      bar_base = area.uy(param_dbl("BarBase"));
    }
  }
  DataPass(const DataPass&) = delete;
  DataPass& operator=(const DataPass&) = delete;

  void send_marks(const SetLook& look) {
    if (marks_count == 0) return;
    dev.draw_marks(dev.state, marks_count, marks, look.mark_style, look.mark_type, look.color);
    marks_count = 0;
  }

  void send_segments(const SetLook& look) {
    if (segs.count > 0) send_lines(dev, segs.data, segs.count, line_width, look);
    segs.count = 0;
  }

  void append(const Segment& seg, const SetLook& look) {
    if (segs.room() == 0) {
      // Only when the buffer was sized for shorter runs: send what there
      // is rather than write past its end.
      send_marks(look);
      if (no_lines) segs.count = 0;
      send_segments(look);
    }
    segs.push(seg);
  }

  void mark(const SetLook& look, const Block& b, int k) {
    if (!markers || b.code[k] != 0) return;
    if (marks_count == kMarks) send_marks(look);
    marks[marks_count++] = {b.end[k].x, b.end[k].y};
  }

  // The bar of a point stands at the point's own x, from the base to the
  // point, and shows as much of it as lies inside the plot area.
  void bar(const SetLook& look, const Block& b, int k, double y) {
    if (!bar_graph || (b.code[k] & (int(Tracer::PLACELESS) | OUT_LEFT | OUT_RIGHT))) return;
    const int ix = b.ix[k];
    if (ix < 0 || ix > area.wide || std::isnan(bar_base)) return;
    const double top = area.uy(y);
    const double lo = std::fmin(top, bar_base), hi = std::fmax(top, bar_base);
    if (hi < 0 || lo > area.high) return;
    Segment seg = {area.dx(ix), area.dy(DeviceArea::round(area.clamp_y(bar_base))), area.dx(ix),
                   area.dy(DeviceArea::round(area.clamp_y(top)))};
    send_marks(look);
    dev.draw_segments(dev.state, 1, &seg, bar_width, LINE_DATA, look.appearance, look.color);
  }

  // The segment from point k - 1 to point k of the block.  Both visible: it
  // needs no clipping.  A point that is not finite breaks the line; both
  // ends beyond the same edge leave nothing to clip.
  void segment(const Block& b, int k, const double* xs, const double* ys, const SetLook& look) {
    const int p = b.code[k - 1], q = b.code[k];
    if ((p | q) == 0) {
      append({b.end[k - 1].x, b.end[k - 1].y, b.end[k].x, b.end[k].y}, look);
      return;
    }
    if (((p | q) & Tracer::PLACELESS) || (p & q & kUserBits)) return;
    Segment seg;
    if (tracer.clip_segment(xs[-1], ys[-1], xs[0], ys[0], seg)) append(seg, look);
  }

  // A long run drawn without bars, in stretches on several threads.  A
  // point gives at most one segment and one marker, so the segments and
  // markers of a stretch fit where the run's own from its first point on
  // would go; each worker gets those parts of the buffers and the tracer,
  // which reach no device, and the device's thinning (which reaches nothing
  // else), which leaves out of each piece of a stretch what the device
  // would not draw anyway; the stretches are then closed up.  Only this thread sends them, in the
  // order one pass makes: the markers, then the segments.
  // Points a worker draws at a time when the device thins what it draws.
  static constexpr size_t kPiece = Tracer::kPiece;

  bool in_stretches(const PointRun* run, const SetLook& look) {
    const size_t n = run->count;
    if (!fast_paths || bar_graph || n - 1 > segs.capacity ||
        n / 2 < size_t(draw_knobs.stretch_points))
      return false;
    // Neither lines nor markers: nothing is drawn.
    if (no_lines && !markers) return true;
    // Stretches of whole blocks, cut where one pass would cut them.
    const size_t blocks = (n - 1 + Tracer::kBlock - 1) / Tracer::kBlock;
    // One usable core means no helper threads.
    const int cores = std::min(16, usable_cores());
    const int parts =
        int(std::min({size_t(cores), n / size_t(draw_knobs.stretch_points), blocks}));
    // Lines alone on a device that merges their vertical runs: merged as
    // they are worked out, on this thread too when it is the only one.
    const bool merged = draw_knobs.packed_points && !no_lines && !markers &&
                        dev.merges_runs(line_width, look.appearance);
    if (parts < 2 && !merged) return false;
    const size_t per_part = (blocks + size_t(parts) - 1) / size_t(parts) * Tracer::kBlock;
    // Point from which stretch t starts; its segments go from one before,
    // and so do its markers.
    auto first = [&](int t) { return std::min(n, 1 + size_t(t) * per_part); };
    std::unique_ptr<MarkPoint[]> mark_space(markers ? new MarkPoint[n] : nullptr);
    std::vector<SegmentBuffer> lines_out;
    std::vector<MarkBuffer> marks_out;
    for (int t = 0; t < parts; t++) {
      const size_t from = first(t) - 1;
      lines_out.push_back({segs.data + from, first(t + 1) - first(t), 0});
      marks_out.push_back({mark_space.get() + from, 0});
    }
    const Tracer& shared = tracer;
    const double* xs = run->x;
    const double* ys = run->y;
    const bool want_lines = !no_lines, want_marks = markers != 0;
    const ThinSegmentsFn thin_segments = dev.thin_segments;
    const ThinMarksFn thin_marks = dev.thin_marks;
    const bool thinned = thin_segments != keep_segments || thin_marks != keep_marks;
    const int width = line_width;
    crew->run(parts, [&](int t) {
      SegmentBuffer& lines_part = lines_out[size_t(t)];
      MarkBuffer& marks_part = marks_out[size_t(t)];
      const size_t from = first(t), to = first(t + 1);
      if (!thinned) {
        shared.stretch(xs, ys, from, to, want_lines ? &lines_part : nullptr,
                       want_marks ? &marks_part : nullptr);
        return;
      }
      if (merged) {
        shared.merged_stretch(xs, ys, from, to, lines_part);
        return;
      }
      thinned_stretch(shared, xs, ys, from, to, want_lines ? &lines_part : nullptr,
                      want_marks ? &marks_part : nullptr, thin_segments, thin_marks, width, look);
    });
    if (want_marks) send_stretched_marks(marks_out, mark_space.get(), xs + n - 1, ys + n - 1, look);
    segs.count = 0;
    if (!want_lines) return true;
    send_stretched_lines(lines_out, look);
    return true;
  }

  // A worker's stretch [from, to), a piece at a time in buffers of the
  // worker's own, thinned by the device while it is at hand: only what is
  // left reaches the run's buffers and their memory.  lines_part or
  // marks_part is null when the run draws no lines or no markers.
  static void thinned_stretch(const Tracer& tracer, const double* xs, const double* ys,
                              size_t from, size_t to, SegmentBuffer* lines_part,
                              MarkBuffer* marks_part, ThinSegmentsFn thin_segments,
                              ThinMarksFn thin_marks, int width, const SetLook& look) {
    thread_local std::vector<Segment> seg_piece;
    thread_local std::vector<MarkPoint> mark_piece;
    seg_piece.resize(kPiece);
    mark_piece.resize(kPiece);
    for (size_t at = from; at < to; at += kPiece) {
      SegmentBuffer lines{seg_piece.data(), kPiece, 0};
      MarkBuffer marks_of{mark_piece.data(), 0};
      tracer.stretch(xs, ys, at, std::min(to, at + kPiece), lines_part ? &lines : nullptr,
                     marks_part ? &marks_of : nullptr);
      if (lines_part) {
        const size_t kept = thin_segments(lines.data, lines.count, width, look.appearance);
        std::memcpy(lines_part->data + lines_part->count, lines.data, kept * sizeof(Segment));
        lines_part->count += kept;
      }
      if (marks_part) {
        const size_t kept =
            thin_marks(marks_of.data, marks_of.count, look.mark_style, look.mark_type);
        std::memcpy(marks_part->data + marks_part->count, marks_of.data, kept * sizeof(MarkPoint));
        marks_part->count += kept;
      }
    }
  }

  // The stretches' markers closed up in mark_space, with the marker of the
  // run's last point (at last_x, last_y), which no stretch made, and sent.
  void send_stretched_marks(const std::vector<MarkBuffer>& marks_out, MarkPoint* mark_space,
                            const double* last_x, const double* last_y, const SetLook& look) {
    size_t count = 0;
    for (const MarkBuffer& part : marks_out) {
      if (part.count > 0 && part.data != mark_space + count)
        std::memmove(mark_space + count, part.data, part.count * sizeof(MarkPoint));
      count += part.count;
    }
    Block b;
    tracer.fill(b, last_x, last_y, 1);
    if (b.code[1] == 0) mark_space[count++] = {b.end[1].x, b.end[1].y};
    // All in one call, which lets the device batch them as it can.
    for (size_t at = 0; at < count; at += size_t(INT_MAX)) {
      const int batch = int(std::min(count - at, size_t(INT_MAX)));
      dev.draw_marks(dev.state, batch, mark_space + at, look.mark_style, look.mark_type,
                     look.color);
    }
  }

  // The stretches' segments closed up in the run's buffer, and sent.
  void send_stretched_lines(const std::vector<SegmentBuffer>& lines_out, const SetLook& look) {
    for (const SegmentBuffer& part : lines_out) {
      if (part.count > 0 && part.data != segs.data + segs.count)
        std::memmove(segs.data + segs.count, part.data, part.count * sizeof(Segment));
      segs.count += part.count;
    }
    send_segments(look);
  }

  // A long run of lines alone, drawn from its summary where the device
  // merges its vertical runs; false when it is not drawn so.
  // Whether the run of the data is drawn from its summary.
  bool by_summary(const PointRun* run, const SetLook& look) const {
    if (!fast_paths || !draw_knobs.packed_points || !draw_knobs.draw_by_summaries || bar_graph ||
        markers || no_lines)
      return false;
    if (run->count < kLodMinPoints || run->count - 1 > segs.capacity) return false;
    if (!dev.merges_runs(line_width, look.appearance)) return false;
    // Derived sets (steps, histograms) are made anew when their data change:
    // only the runs read keep their summaries.
    return !kinds_active();
  }

  bool by_detail(const PointRun* run, const SetLook& look) {
    if (!by_summary(run, look)) return false;
    const RunLod* lod = lod_of(run);
    if (!lod) return false;
    DetailWalk walk(tracer, run, segs.data);
    segs.count = walk.all(*lod);
    send_segments(look);
    return true;
  }

  // own: the run is one of the data's, not a stretch of one copied for a
  // drawing in parts, and may be drawn from its summary (which is kept by
  // the run's address).
  void run(const PointRun* run, const SetLook& look, bool own = true) {
    const size_t n = run->count;
    segs.count = 0;
    if (n == 0) return;
    if (own && by_detail(run, look)) return;
    if (in_stretches(run, look)) return;
    const bool per_point = markers || bar_graph;
    const double* xs = run->x;
    const double* ys = run->y;
    constexpr int kBlock = Tracer::kBlock;
    Block b;
    tracer.fill(b, xs, ys, 1);
    // Point i of the run is entry i - start + 1 of the block.
    for (size_t start = 1; start < n; start += kBlock) {
      const int m = int(std::min(size_t(kBlock), n - start));
      b.move(start == 1 ? 1 : kBlock, 0);
      tracer.fill(b, xs + start, ys + start, m);
      const bool hidden = tracer.beyond_one_edge(b, m);
      if (!hidden && !per_point && segs.room() >= size_t(m)) {
        tracer.lines_only(b, m, xs + start, ys + start, segs);
      } else {
        for (int k = 1; !hidden && k <= m; k++) {
          const size_t i = start + size_t(k) - 1;
          segment(b, k, xs + i, ys + i, look);
          if (per_point) {
            mark(look, b, k - 1);
            bar(look, b, k - 1, ys[i - 1]);
          }
        }
      }
      if (m < kBlock) {
        // The last point, moved to where the next block would look.
        b.move(m, kBlock);
      }
    }
    // The last point is entry kBlock of the block now (or entry 1, for a run
    // of one point).
    const int last = n == 1 ? 1 : kBlock;
    mark(look, b, last);
    bar(look, b, last, ys[n - 1]);
    send_marks(look);
    if (no_lines) segs.count = 0;
    send_segments(look);
  }
};

}  // namespace

SegmentSpace segment_space;
DrawKnobs draw_knobs;

void DrawData(PlotWin* wi) {
  DrawBands(wi);
  DrawErrorBars(wi);
  const PlotSet* const sets = drawn_sets();
  DataPass pass(wi, &crew());
  // Steps are marked at the points read, not at their corners: the
  // staircase is drawn without marks, and the marks over it.
  const bool marked_steps = plot_kinds.steps && pass.markers;
  std::unique_ptr<DataPass> marks;
  if (marked_steps) {
    pass.markers = 0;
    marks = std::make_unique<DataPass>(wi, &crew());
    marks->no_lines = 1;
  }
  for (int s = 0; s < MAXSETS; s++) {
    const SetLook look = set_look(wi, s, pass.pixel_marks, pass.large_pixels, pass.style_marks);
    for (const PointRun* run = sets[s].runs; run; run = run->next) pass.run(run, look);
    if (!marked_steps || !sets[s].runs) continue;
    for (const PointRun* run = PlotData[s].runs; run; run = run->next) marks->run(run, look);
  }
}

void DrawDataFrom(PlotWin* wi, const std::function<size_t(const PointRun*)>& from) {
  const PlotSet* const sets = drawn_sets();
  DataPass pass(wi, &crew());
  for (int s = 0; s < MAXSETS; s++) {
    const SetLook look = set_look(wi, s, pass.pixel_marks, pass.large_pixels, pass.style_marks);
    for (const PointRun* run = sets[s].runs; run; run = run->next) {
      const size_t first = from(run);
      if (first >= run->count) continue;
      if (first == 0) {
        pass.run(run, look);
        continue;
      }
      // The new points and the last one drawn before them: the segment that
      // joins them is the first new one, and that point's mark is drawn
      // again on itself.
      PointRun tail = *run;
      tail.count = run->count - (first - 1);
      tail.x = run->x + (first - 1);
      tail.y = run->y + (first - 1);
      tail.next = nullptr;
      pass.run(&tail, look, false);
    }
  }
}

// Points [from, to) of a run, joined to the point before from, as a run of
// their own for a drawing in parts.
static PointRun stretch_of(const PointRun* run, size_t from, size_t to) {
  PointRun part = *run;
  const size_t first = from > 0 ? from - 1 : 0;
  part.count = to - first;
  part.capacity = part.count;
  part.x = run->x + first;
  part.y = run->y + first;
  part.next = nullptr;
  return part;
}

bool DrawDataUntil(PlotWin* wi, DataProgress* at, const std::function<bool()>& time_up) {
  // Derived sets (steps, histograms, error bars) are drawn whole.
  if (kinds_active()) {
    DrawData(wi);
    at->done = true;
    return true;
  }
  DataPass pass(wi, &crew());
  for (; at->set < MAXSETS; at->set++, at->run = 0, at->point = 0) {
    const SetLook look =
        set_look(wi, at->set, pass.pixel_marks, pass.large_pixels, pass.style_marks);
    const PointRun* run = PlotData[at->set].runs;
    for (size_t k = 0; run && k < at->run; k++) run = run->next;
    for (; run; run = run->next, at->run++, at->point = 0) {
      // A run drawn from its summary, or a short one, is drawn whole.
      if (at->point == 0 &&
          (run->count <= draw_knobs.piece_points || pass.by_summary(run, look))) {
        pass.run(run, look);
        continue;
      }
      while (at->point < run->count) {
        const size_t to = std::min(run->count, at->point + draw_knobs.piece_points);
        const PointRun part = stretch_of(run, at->point, to);
        pass.run(&part, look, false);
        at->point = to;
        if (to < run->count && time_up()) return false;
      }
    }
    if (at->set + 1 < MAXSETS && time_up()) {
      at->set++;
      at->run = 0;
      at->point = 0;
      return false;
    }
  }
  at->done = true;
  return true;
}

void DrawLegend(PlotWin* wi) {
  OutDevice& dev = wi->device;
  const int bdr = dev.border_pad;
  const int ah = dev.axis_char_height;
  int markers, pixel_marks, large_pixels, style_marks;
  set_mark_flags(&markers, &pixel_marks, &large_pixels, &style_marks);

  // The first plan.shown sets with runs get their entry; the line after
  // them counts the rest.
  const LegendPlan plan = legend_plan(wi);
  const int room = legend_name_room(dev);
  const int x1 = wi->plot_right + bdr + right_axis_room(dev);
  int y = wi->plot_top;
  int widest = 0;
  int shown = 0;
  const PlotSet* const sets = drawn_sets();
  for (int s = 0; s < MAXSETS && shown < plan.shown; s++) {
    const PlotSet& set = sets[s];
    if (!set.runs) continue;
    const std::string name = legend_name(dev, set.name);
    widest = std::max(widest, text_width(dev, name, TEXT_AXIS));
    dev.draw_text(dev.state, x1, y + 2, name.c_str(), JUST_LEFT_UPPER, TEXT_AXIS);
    y += 2 + ah + bdr;
    shown++;
  }
  if (plan.hidden > 0) {
    const std::string more = legend_more_text(dev, plan.hidden, room);
    dev.draw_text(dev.state, x1, y + 2, more.c_str(), JUST_LEFT_UPPER, TEXT_AXIS);
  }

  const int x2 = x1 + widest;
  y = wi->plot_top;
  shown = 0;
  for (int s = 0; s < MAXSETS && shown < plan.shown; s++) {
    if (!sets[s].runs) continue;
    const SetLook look = set_look(wi, s, pixel_marks, large_pixels, style_marks);
    const std::int16_t ys = clamp16(y - dev.legend_pad);
    if (kinds_active()) {
      DrawKindSample(wi, s, x1, x2, ys, look.color, look.appearance);
    } else {
      Segment seg = {clamp16(x1), ys, clamp16(x2), ys};
      dev.draw_segments(dev.state, 1, &seg, 1, LINE_DATA, look.appearance, look.color);
    }
    if (markers && !pixel_marks) dev.draw_mark(dev.state, x1, ys, MARK_SYMBOL, look.mark_type, look.color);
    y += 2 + ah + bdr;
    shown++;
  }
}
