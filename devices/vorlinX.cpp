// The X11 screen device: draws a plot into its window through the OutDevice
// operations, with three graphics contexts made once and changed in place.
#include "devices/vorlinX.h"
#include "devices/vorlinX_internal.h"
#include "devices/screen_text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/display.h"
#include "core/machine.h"
#include "core/settings.h"
#include "params/params.h"

// A picture's target is an X drawable.
static_assert(std::is_same_v<PictureTarget, Drawable>);
// Batches go to XDrawSegments as they are, so the layouts must agree.
static_assert(sizeof(Segment) == sizeof(XSegment));
static_assert(offsetof(Segment, x1) == offsetof(XSegment, x1));
static_assert(offsetof(Segment, y1) == offsetof(XSegment, y1));
static_assert(offsetof(Segment, x2) == offsetof(XSegment, x2));
static_assert(offsetof(Segment, y2) == offsetof(XSegment, y2));

SetAttrs AllAttrs[8];

namespace {

// Marker bitmaps, 8 rows of one byte each, bit 0 leftmost.
constexpr int dot_w = 8, dot_h = 8;
constexpr int mark_w = 8, mark_h = 8;
constexpr int mark_cx = 3, mark_cy = 3;

const unsigned char dot_bits[] = {0x00, 0x3C, 0x7E, 0x7E, 0x7E, 0x7E, 0x3C, 0x00};
const unsigned char mark1_bits[] = {0x00, 0x00, 0x1C, 0x1C, 0x1C, 0x00, 0x00, 0x00};
const unsigned char mark2_bits[] = {0x00, 0x3E, 0x22, 0x22, 0x22, 0x3E, 0x00, 0x00};
const unsigned char mark3_bits[] = {0x00, 0x1C, 0x36, 0x22, 0x36, 0x1C, 0x00, 0x00};
const unsigned char mark4_bits[] = {0x00, 0x22, 0x14, 0x08, 0x14, 0x22, 0x00, 0x00};
const unsigned char mark5_bits[] = {0x00, 0x08, 0x14, 0x22, 0x14, 0x08, 0x00, 0x00};
const unsigned char mark6_bits[] = {0x00, 0x1C, 0x14, 0x1C, 0x14, 0x1C, 0x00, 0x00};
const unsigned char mark7_bits[] = {0x00, 0x1C, 0x2A, 0x36, 0x2A, 0x1C, 0x00, 0x00};
const unsigned char mark8_bits[] = {0x00, 0x3E, 0x1C, 0x08, 0x1C, 0x3E, 0x00, 0x00};

const unsigned char* const mark_bits[8] = {mark1_bits, mark2_bits, mark3_bits, mark4_bits,
                                           mark5_bits, mark6_bits, mark7_bits, mark8_bits};

Pixmap dotMap = None;
int initialized = 0;
GC text_gc = nullptr;
GC segment_gc = nullptr;
GC dot_gc = nullptr;
// Top of the clip rectangle now set on segment_gc, or -1 for no clipping.
int segment_clip = -1;
// The same for dot_gc, while only marks_X has set its clip; kClipOther
// once a bitmap clips it.
constexpr int kClipOther = -2;
int dot_clip = kClipOther;

// Copies a dash list into a fixed buffer of MAX_DASHES entries.  Longer lists
// keep their first MAX_DASHES runs; every length is forced into 1..255 since
// the server rejects a zero dash and a byte cannot hold more.
int copy_dashes(const ParamStyle& style, char* out) {
  int n = style.length;
  if (n > MAX_DASHES) n = MAX_DASHES;
  if (n < 0 || style.dashes == nullptr) n = 0;
  for (int i = 0; i < n; i++) {
    unsigned char v = static_cast<unsigned char>(style.dashes[i]);
    if (v == 0) v = 1;
    out[i] = static_cast<char>(v);
  }
  return n;
}

Window window_of(void* state) { return static_cast<XDeviceState*>(state)->win; }

constexpr int kShownSide = 4096;              // positions 0 .. 4095 each way
constexpr int kShownWords = kShownSide / 64;  // words per row

void forget_marks(XDeviceState* st) { st->shown_style = -1; }

// Drawing in another pixel value may cover markers shown so far.
void drawn_in(XDeviceState* st, unsigned long pixel) {
  if (st->shown_style >= 0 && pixel != st->shown_pixel) forget_marks(st);
}

// Starts remembering markers of this kind, unless it is the kind known.
void remember_kind(XDeviceState* st, unsigned long pixel, int style, int type) {
  if (st->shown_style == style && st->shown_type == type && st->shown_pixel == pixel) return;
  if (!st->shown) {
    void* words = std::calloc(size_t(kShownSide) * kShownWords, sizeof(std::uint64_t));
    if (!words) out_of_memory();
    st->shown.reset(static_cast<std::uint64_t*>(words));
  }
  if (st->shown_lo <= st->shown_hi)
    std::fill(st->shown.get() + size_t(st->shown_lo) * kShownWords,
              st->shown.get() + size_t(st->shown_hi + 1) * kShownWords, 0);
  st->shown_lo = kShownSide;
  st->shown_hi = -1;
  st->shown_pixel = pixel;
  st->shown_style = style;
  st->shown_type = type;
}

// Whether a marker of the known kind is already shown at (x, y); marks it
// as shown.  Positions off the square are never known.
bool already_shown(XDeviceState* st, int x, int y) {
  if (x < 0 || y < 0 || x >= kShownSide || y >= kShownSide) return false;
  std::uint64_t& word = st->shown[size_t(y) * kShownWords + size_t(x >> 6)];
  const std::uint64_t bit = std::uint64_t(1) << (x & 63);
  if (word & bit) return true;
  word |= bit;
  st->shown_lo = std::min(st->shown_lo, y);
  st->shown_hi = std::max(st->shown_hi, y);
  return false;
}

// Clips the segment context to the part of the window below its children
// when every pixel of the batch lies there (a line of width w reaches at
// most w/2 + 1 beyond its end points' box), so the clip takes nothing away;
// otherwise it draws unclipped as before.
void choose_segment_clip(XDeviceState* st, const Segment* segs, int count, int width) {
  int want = -1;
  if (fast_paths) {
    int top = INT_MAX;
    for (int i = 0; i < count; i++) top = std::min({top, int(segs[i].y1), int(segs[i].y2)});
    if (top - (std::max(width, 0) / 2 + 1) >= st->below_children) want = st->below_children;
  }
  if (want == segment_clip) return;
  if (want < 0) {
    XSetClipMask(disp, segment_gc, None);
  } else {
    // Anything left of x = 0 or past 32767 is off the window anyway.
    XRectangle r{0, static_cast<short>(want), 32767, static_cast<unsigned short>(32767 - want)};
    XSetClipRectangles(disp, segment_gc, 0, 0, &r, 1, YXBanded);
  }
  segment_clip = want;
}

}  // namespace

void set_X(Window win, int below_children, OutDevice* device) {
  *device = OutDevice{};
  device->flags = screen_look.depth > 3 ? DEVICE_COLOR : 0;
  device->area_width = 0;
  device->area_height = 0;
  device->border_pad = 2;
  device->axis_pad = 10;
  device->tick_length = 5;
  device->legend_pad = 0;

  // A font that could not be loaded at all leaves the sizes at 0 rather than
  // crashing; text_X then draws nothing.
  // The cells of the Xft fonts, or of the core fonts when those draw.
  XFontStruct* font = param_font("LabelFont");
  if (!xft_cell(TEXT_AXIS, &device->axis_char_width, &device->axis_char_height)) {
    device->axis_char_width = font ? XTextWidth(font, "8", 1) : 0;
    device->axis_char_height = font ? font->max_bounds.ascent + font->max_bounds.descent : 0;
  }
  font = param_font("TitleFont");
  if (!xft_cell(TEXT_TITLE, &device->title_char_width, &device->title_char_height)) {
    device->title_char_width = font ? XTextWidth(font, "8", 1) : 0;
    device->title_char_height = font ? font->max_bounds.ascent + font->max_bounds.descent : 0;
  }

  device->max_segments = 1000;
  device->draw_text = text_X;
  device->draw_segments = seg_X;
  device->draw_lines = lines_in_batches<seg_X>;
  device->draw_mark = dot_X;
  device->draw_marks = marks_X;
  device->finish = finish_X;
  device->thin_segments = thin_segments_X;
  device->thin_marks = thin_marks_X;
  device->merges_runs = merges_runs_X;
  device->text_width = text_width_X;
  device->start_picture = start_picture_X;
  device->fill_polygon = fill_X;
  auto* st = new XDeviceState();
  st->own = win;
  st->win = win;
  st->below_children = std::max(below_children, 0);
  device->state = st;
}

bool finish_X(void* state, std::string*) {
  // Everything drawn is already with the server; the graphics contexts are
  // shared by every window and stay.
  delete static_cast<XDeviceState*>(state);
  return true;
}

void start_picture_X(void* state, PictureTarget target) {
  auto* st = static_cast<XDeviceState*>(state);
  st->win = target ? target : st->own;
  forget_marks(st);
  if (!initialized) {
    init_once();
    initialized = 1;
  }
}

void init_once() {
  for (int n = 0; n < ATTR_SLOTS; n++) {
    SlotParams p = slot_params(n);
    ParamStyle style = param_style(p.style);
    AllAttrs[n].dash_count = copy_dashes(style, AllAttrs[n].dashes);
    AllAttrs[n].pixel = param_pixel(p.color);
  }

  // Bitmaps need a drawable on the right screen; a throw-away window serves.
  Window tmp = XCreateWindow(disp, RootWindow(disp, screen), 0, 0, 10, 10, 0, screen_look.depth,
                             InputOutput, screen_look.vis, 0, nullptr);
  dotMap = XCreateBitmapFromData(disp, tmp, reinterpret_cast<const char*>(dot_bits), dot_w,
                                 dot_h);
  for (int n = 0; n < 8; n++) {
    AllAttrs[n].mark_bitmap = XCreateBitmapFromData(
        disp, tmp, reinterpret_cast<const char*>(mark_bits[n]), mark_w, mark_h);
  }
  XDestroyWindow(disp, tmp);
}

GC textGC(Window win, XFontStruct* font) {
  XGCValues values;
  values.font = font->fid;
  if (text_gc == nullptr) {
    values.foreground = param_pixel("Foreground");
    text_gc = XCreateGC(disp, win, GCFont | GCForeground, &values);
  } else {
    XChangeGC(disp, text_gc, GCFont, &values);
  }
  return text_gc;
}

GC segGC(Window win, unsigned long pixel, int line_style, int line_width, const char* dashes,
         int dash_count) {
  XGCValues values;
  values.foreground = pixel;
  values.line_width = line_width;
  values.line_style = line_style;
  const unsigned long mask = GCForeground | GCLineWidth | GCLineStyle;
  if (segment_gc == nullptr) {
    segment_gc = XCreateGC(disp, win, mask, &values);
  } else {
    XChangeGC(disp, segment_gc, mask, &values);
  }
  if (dash_count > 0) XSetDashes(disp, segment_gc, 0, dashes, dash_count);
  return segment_gc;
}

GC dotGC(Window win, unsigned long pixel, Pixmap clip, int clip_x, int clip_y) {
  XGCValues values;
  values.foreground = pixel;
  values.clip_x_origin = clip_x;
  values.clip_y_origin = clip_y;
  values.clip_mask = clip;
  const unsigned long mask = GCForeground | GCClipXOrigin | GCClipYOrigin | GCClipMask;
  if (dot_gc == nullptr) {
    dot_gc = XCreateGC(disp, win, mask, &values);
  } else {
    XChangeGC(disp, dot_gc, mask, &values);
  }
  dot_clip = clip == None ? -1 : kClipOther;
  return dot_gc;
}

int text_width_X(const OutDevice&, const char* text, int style) {
  int w = 0;
  if (xft_width(text, style, &w)) return w;
  XFontStruct* font = param_font(style == TEXT_TITLE ? "TitleFont" : "LabelFont");
  if (font == nullptr) return 0;
  int direction, ascent, descent;
  XCharStruct overall;
  XTextExtents(font, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent,
               &overall);
  return overall.rbearing - overall.lbearing;
}

void text_X(void* state, int x, int y, const char* text, int just, int style) {
  // Text in any colour may cover markers the window shows.
  forget_marks(static_cast<XDeviceState*>(state));
  if (xft_text(window_of(state), x, y, text, just, style)) return;
  XFontStruct* font = param_font(style == TEXT_TITLE ? "TitleFont" : "LabelFont");
  if (font == nullptr) return;
  const int len = static_cast<int>(std::strlen(text));
  int direction, ascent, descent;
  XCharStruct overall;
  XTextExtents(font, text, len, &direction, &ascent, &descent, &overall);
  // The ink extents of this string, so descenders shift the centre.
  const int w = overall.rbearing - overall.lbearing;
  const int h = overall.ascent + overall.descent;

  int tx = x, ty = y;
  switch (just) {
    case JUST_CENTER: tx = x - w / 2; ty = y - h / 2; break;
    case JUST_LEFT_CENTER: tx = x; ty = y - h / 2; break;
    case JUST_LEFT_UPPER: tx = x; ty = y; break;
    case JUST_CENTER_UPPER: tx = x - w / 2; ty = y; break;
    case JUST_RIGHT_UPPER: tx = x - w; ty = y; break;
    case JUST_RIGHT_CENTER: tx = x - w; ty = y - h / 2; break;
    case JUST_RIGHT_LOWER: tx = x - w; ty = y - h; break;
    case JUST_CENTER_LOWER: tx = x - w / 2; ty = y - h; break;
    case JUST_LEFT_LOWER: tx = x; ty = y - h; break;
    default: break;
  }
  const Window win = window_of(state);
  XDrawString(disp, win, textGC(win, font), tx, ty + overall.ascent, text, len);
}

void seg_X(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color) {
  const Window win = window_of(state);
  char dashes[MAX_DASHES];
  int dash_count = 0;
  unsigned long pixel;
  int line_width;

  if (style == LINE_GRID || style == LINE_ZERO) {
    const bool grid = style == LINE_GRID;
    // Copied into a buffer of our own, each run forced into 1..255.
    ParamStyle ps = param_style(grid ? "GridStyle" : "ZeroStyle");
    dash_count = copy_dashes(ps, dashes);
    // A one-run list means a solid line for grid and zero lines.
    if (dash_count <= 1) dash_count = 0;
    line_width = param_int(grid ? "GridSize" : "ZeroWidth");
    pixel = param_pixel(grid ? "Foreground" : "ZeroColor");
    // Zero lines in the background's colour (white on white under -rv)
    // would vanish: they take the foreground's then.
    if (!grid && pixel == param_pixel("Background")) pixel = param_pixel("Foreground");
  } else {
    line_width = width;
    pixel = AllAttrs[color].pixel;
    if (appearance > 0) {
      // A data slot dashes even with one run; an empty list can only be solid.
      dash_count = AllAttrs[appearance].dash_count;
      std::memcpy(dashes, AllAttrs[appearance].dashes, sizeof dashes);
    }
  }

  drawn_in(static_cast<XDeviceState*>(state), pixel);
  GC gc = segGC(win, pixel, dash_count > 0 ? LineOnOffDash : LineSolid, line_width, dashes,
                dash_count);
  Segment* send = segments;
  int n = count;
  if (fast_paths && dash_count == 0 && (line_width == 0 || line_width == 1) && count > 1) {
    // Kept across calls: a batch is at most max_segments long.
    static std::vector<Segment> merged;
    if (merged.size() < static_cast<size_t>(count)) merged.resize(static_cast<size_t>(count));
    n = merge_vertical_runs(segments, count, merged.data());
    send = merged.data();
  }
  choose_segment_clip(static_cast<XDeviceState*>(state), send, n, line_width);
  if (n > 0) XDrawSegments(disp, win, gc, reinterpret_cast<XSegment*>(send), n);
}

bool merges_runs_X(int width, int appearance) {
  // What seg_X would merge: solid data lines of width 0 or 1.
  if (!fast_paths || (width != 0 && width != 1)) return false;
  return appearance <= 0 || AllAttrs[appearance].dash_count == 0;
}

size_t thin_segments_X(Segment* segments, size_t count, int width, int appearance) {
  if (!merges_runs_X(width, appearance) || count < 2 || count > size_t(INT_MAX)) return count;
  return size_t(merge_vertical_runs(segments, int(count), segments));
}

size_t thin_marks_X(MarkPoint* points, size_t count, int, int) {
  if (!fast_paths || count < 2) return count;
  // A marker where the same list already put one changes no pixel: all are
  // of one colour, style and type, and nothing is drawn between them.
  int lo_x = INT_MAX, lo_y = INT_MAX, hi_x = INT_MIN, hi_y = INT_MIN;
  for (size_t i = 0; i < count; i++) {
    lo_x = std::min(lo_x, int(points[i].x));
    hi_x = std::max(hi_x, int(points[i].x));
    lo_y = std::min(lo_y, int(points[i].y));
    hi_y = std::max(hi_y, int(points[i].y));
  }
  const size_t wide = size_t(hi_x - lo_x) + 1, words = (wide + 63) / 64;
  const size_t high = size_t(hi_y - lo_y) + 1;
  // Far apart markers are few; a map of their box is not worth its memory.
  if (words * high > (size_t(1) << 18)) return count;
  thread_local std::vector<std::uint64_t> seen;
  seen.assign(words * high, 0);
  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    const size_t x = size_t(points[i].x - lo_x), y = size_t(points[i].y - lo_y);
    std::uint64_t& word = seen[y * words + x / 64];
    const std::uint64_t bit = std::uint64_t(1) << (x % 64);
    if (word & bit) continue;
    word |= bit;
    points[n++] = points[i];
  }
  return n;
}

namespace {

// One marker as the plain path draws it: the bitmap as the clip mask of a
// filled rectangle.
void one_mark(Window win, int x, int y, int style, int type, unsigned long pixel) {
  switch (style) {
    case MARK_PIXEL:
      XDrawPoint(disp, win, dotGC(win, pixel, None, 0, 0), x, y);
      break;
    case MARK_DOT: {
      const int cx = x - dot_w / 2, cy = y - dot_h / 2;
      XFillRectangle(disp, win, dotGC(win, pixel, dotMap, cx, cy), cx, cy, dot_w, dot_h);
      break;
    }
    case MARK_SYMBOL: {
      const int cx = x - mark_cx, cy = y - mark_cy;
      XFillRectangle(disp, win, dotGC(win, pixel, AllAttrs[type].mark_bitmap, cx, cy), cx, cy,
                     mark_w, mark_h);
      break;
    }
    default:
      break;
  }
}

// A marker bitmap as the fewest rectangles found greedily: the runs of set
// bits of each row, a run that repeats the one above it extending it.  Their
// union is exactly the bitmap's set pixels.
struct Shape {
  XRectangle rects[16];
  int count = 0;
};

Shape shape_of(const unsigned char* bits, int rows) {
  Shape sh;
  int open[8] = {};   // for each column where a run starts: its rect + 1, if it is open
  for (int r = 0; r < rows; r++) {
    int still[8] = {};
    for (int c = 0; c < 8;) {
      if (!(bits[r] >> c & 1)) {
        c++;
        continue;
      }
      int e = c;
      while (e < 8 && (bits[r] >> e & 1)) e++;
      const int k = open[c] - 1;
      if (k >= 0 && sh.rects[k].width == e - c) {
        sh.rects[k].height++;
        still[c] = k + 1;
      } else {
        sh.rects[sh.count] = {short(c), short(r), static_cast<unsigned short>(e - c), 1};
        still[c] = ++sh.count;
      }
      c = e;
    }
    std::copy(std::begin(still), std::end(still), std::begin(open));
  }
  return sh;
}

// The rectangles of the dot (entry 8) and of the eight symbols, and the
// corner of each bitmap relative to the point.
const Shape& shape(int style, int type, int* dx, int* dy) {
  static const Shape shapes[9] = {
      shape_of(mark_bits[0], mark_h), shape_of(mark_bits[1], mark_h),
      shape_of(mark_bits[2], mark_h), shape_of(mark_bits[3], mark_h),
      shape_of(mark_bits[4], mark_h), shape_of(mark_bits[5], mark_h),
      shape_of(mark_bits[6], mark_h), shape_of(mark_bits[7], mark_h),
      shape_of(dot_bits, dot_h)};
  if (style == MARK_DOT) {
    *dx = -dot_w / 2;
    *dy = -dot_h / 2;
    return shapes[8];
  }
  *dx = -mark_cx;
  *dy = -mark_cy;
  return shapes[type & 7];
}

// Whether a marker at (x, y) can be drawn with 16-bit rectangles.
bool fits16(int x, int y) { return x > -32000 && x < 32000 && y > -32000 && y < 32000; }

// The pixels of many markers of one shape as the fewest rectangles found
// row by row: the markers' bitmaps are laid into one map of their box, each
// row's runs of set pixels become rectangles, and a run that repeats one of
// the row above extends it.  Their union is exactly the markers' pixels,
// and dense clouds of overlapping markers need far fewer rectangles than
// their shapes.
class MarkMap {
 public:
  // Room for markers whose bitmaps' corners lie in [lo_x, hi_x] x [lo_y,
  // hi_y]; false when that box is too large to map.
  bool start(int lo_x, int lo_y, int hi_x, int hi_y) {
    left_ = lo_x;
    top_ = lo_y;
    // A bitmap is 8 wide and 8 high; one spare word ends each row.
    words_ = size_t(hi_x - lo_x + 8 + 63) / 64 + 1;
    rows_ = size_t(hi_y - lo_y + 8);
    if (words_ * rows_ > (size_t(1) << 20)) return false;
    bits_.assign(words_ * rows_, 0);
    return true;
  }

  // A bitmap of 8 rows of one byte each, bit 0 leftmost, with its corner at
  // (x, y).
  void add(const unsigned char* rows, int x, int y) {
    const size_t col = size_t(x - left_), shift = col % 64;
    std::uint64_t* at = bits_.data() + size_t(y - top_) * words_ + col / 64;
    for (int r = 0; r < 8; r++, at += words_) {
      const std::uint64_t v = rows[r];
      at[0] |= v << shift;
      if (shift > 56) at[1] |= v >> (64 - shift);
    }
  }

  // The rectangles of the map, added to out.
  void rectangles(std::vector<XRectangle>& out) {
    open_.clear();
    for (size_t row = 0; row < rows_; row++) {
      next_.clear();
      size_t o = 0;   // the first open rectangle not yet passed
      const std::uint64_t* line = bits_.data() + row * words_;
      for (size_t at = 0; (at = next_set(line, at)) < words_ * 64;) {
        const size_t end = next_clear(line, at);
        const int x = left_ + int(at), w = int(end - at);
        while (o < open_.size() && out[open_[o]].x < x) o++;
        if (o < open_.size() && out[open_[o]].x == x && out[open_[o]].width == w) {
          out[open_[o]].height++;
          next_.push_back(open_[o]);
        } else {
          next_.push_back(out.size());
          out.push_back({short(x), short(top_ + int(row)), static_cast<unsigned short>(w), 1});
        }
        at = end;
      }
      open_.swap(next_);
    }
  }

 private:
  size_t next_set(const std::uint64_t* line, size_t from) const {
    for (size_t w = from / 64; w < words_; w++) {
      std::uint64_t v = line[w];
      if (w == from / 64) v &= ~std::uint64_t(0) << (from % 64);
      if (v) return w * 64 + size_t(__builtin_ctzll(v));
    }
    return words_ * 64;
  }
  // The spare word at the end of a row is always clear.
  size_t next_clear(const std::uint64_t* line, size_t from) const {
    for (size_t w = from / 64;; w++) {
      std::uint64_t v = ~line[w];
      if (w == from / 64) v &= ~std::uint64_t(0) << (from % 64);
      if (v) return w * 64 + size_t(__builtin_ctzll(v));
    }
  }

  int left_ = 0, top_ = 0;
  size_t words_ = 0, rows_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<size_t> open_, next_;
};

// The bitmap rows of a marker style and type (a single pixel for
// MARK_PIXEL), and the corner of the bitmap relative to the point.
const unsigned char* bitmap_of(int style, int type, int* dx, int* dy) {
  static const unsigned char pixel_bits[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  if (style == MARK_PIXEL) {
    *dx = *dy = 0;
    return pixel_bits;
  }
  if (style == MARK_DOT) {
    *dx = -dot_w / 2;
    *dy = -dot_h / 2;
    return dot_bits;
  }
  *dx = -mark_cx;
  *dy = -mark_cy;
  return mark_bits[type & 7];
}

// Below this many markers in one call, their shapes' own rectangles serve.
constexpr int kMapFrom = 64;

}  // namespace

static_assert(sizeof(MarkPoint) == sizeof(XPoint));
static_assert(offsetof(MarkPoint, x) == offsetof(XPoint, x));
static_assert(offsetof(MarkPoint, y) == offsetof(XPoint, y));

void marks_X(void* state, int count, const MarkPoint* points, int style, int type, int color) {
  auto* st = static_cast<XDeviceState*>(state);
  const Window win = st->win;
  const unsigned long pixel = AllAttrs[color].pixel;
  if (!fast_paths) {
    forget_marks(st);
    for (int i = 0; i < count; i++) one_mark(win, points[i].x, points[i].y, style, type, pixel);
    return;
  }
  if (style != MARK_PIXEL && style != MARK_DOT && style != MARK_SYMBOL) return;
  // A marker drawn again where it is shown changes no pixel: everything
  // drawn since it was is of its pixel value.  The rest go out as one
  // request (Xlib splits it where the server needs) with solid shapes, so
  // the context is set once rather than its clip mask per marker.
  remember_kind(st, pixel, style, type);
  static std::vector<XPoint> dots;
  static std::vector<XRectangle> rects;
  static std::vector<XPoint> fresh;
  dots.clear();
  rects.clear();
  fresh.clear();
  int dx = 0, dy = 0;
  const Shape& sh = shape(style, type, &dx, &dy);
  int lo_x = INT_MAX, lo_y = INT_MAX, hi_x = INT_MIN, hi_y = INT_MIN;
  for (int i = 0; i < count; i++) {
    const int x = points[i].x, y = points[i].y;
    if (already_shown(st, x, y)) continue;
    if (style != MARK_PIXEL && !fits16(x, y)) {
      one_mark(win, x, y, style, type, pixel);
      continue;
    }
    fresh.push_back({short(x), short(y)});
    lo_x = std::min(lo_x, x);
    hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y);
    hi_y = std::max(hi_y, y);
  }
  static MarkMap map;
  int bx = 0, by = 0;
  const unsigned char* bits = bitmap_of(style, type, &bx, &by);
  if (fast_paths && fresh.size() >= size_t(kMapFrom) &&
      map.start(lo_x + bx, lo_y + by, hi_x + bx, hi_y + by)) {
    for (const XPoint& p : fresh) map.add(bits, p.x + bx, p.y + by);
    map.rectangles(rects);
  } else if (style == MARK_PIXEL) {
    dots.swap(fresh);
  } else {
    for (const XPoint& p : fresh) {
      for (int k = 0; k < sh.count; k++) {
        XRectangle r = sh.rects[k];
        r.x = short(r.x + p.x + dx);
        r.y = short(r.y + p.y + dy);
        rects.push_back(r);
      }
    }
  }
  if (dots.empty() && rects.empty()) return;
  // Wholly below the buttons: one clip rectangle there keeps the server on
  // its fast path, as for segments (measured on Xvfb: 200,000 hollow squares
  // as rectangles took 0.055 s unclipped, 0.034 s so, 0.2 to 0.27 s with a
  // clip mask per marker; single pixels as points cost the same as
  // rectangles).
  int top = INT_MAX;
  for (const XPoint& d : dots) top = std::min(top, int(d.y));
  for (const XRectangle& r : rects) top = std::min(top, int(r.y));
  const int want = top >= st->below_children ? st->below_children : -1;
  GC gc;
  if (dot_gc == nullptr || dot_clip == kClipOther) {
    gc = dotGC(win, pixel, None, 0, 0);
  } else {
    gc = dot_gc;
    XSetForeground(disp, gc, pixel);
  }
  if (want != dot_clip) {
    if (want < 0) {
      XSetClipMask(disp, gc, None);
    } else {
      XRectangle r{0, static_cast<short>(want), 32767, static_cast<unsigned short>(32767 - want)};
      XSetClipRectangles(disp, gc, 0, 0, &r, 1, YXBanded);
    }
    dot_clip = want;
  }
  if (!dots.empty()) XDrawPoints(disp, win, gc, dots.data(), int(dots.size()), CoordModeOrigin);
  if (!rects.empty()) XFillRectangles(disp, win, gc, rects.data(), int(rects.size()));
}

namespace {

// The band tint of a data colour over the background, allocated once for
// each pair (a read-only colour cell on a colour-mapped display).
unsigned long band_pixel(unsigned long pixel, unsigned long background) {
  struct Tint {
    unsigned long pixel, background, tint;
  };
  static std::vector<Tint> tints;
  for (const Tint& t : tints)
    if (t.pixel == pixel && t.background == background) return t.tint;
  XColor c{}, bg{};
  c.pixel = pixel;
  bg.pixel = background;
  XQueryColor(disp, screen_look.cmap, &c);
  XQueryColor(disp, screen_look.cmap, &bg);
  auto mix = [](unsigned short a, unsigned short b) {
    return static_cast<unsigned short>(kBandTint * a + (1 - kBandTint) * b);
  };
  XColor want{};
  want.red = mix(c.red, bg.red);
  want.green = mix(c.green, bg.green);
  want.blue = mix(c.blue, bg.blue);
  want.flags = DoRed | DoGreen | DoBlue;
  // Where no cell is left, the background: the band is left out, never
  // drawn over the lines in their own colour.
  const unsigned long tint = XAllocColor(disp, screen_look.cmap, &want) ? want.pixel : background;
  tints.push_back({pixel, background, tint});
  return tint;
}

}  // namespace

void fill_X(void* state, int count, const MarkPoint* points, int color) {
  const Window win = window_of(state);
  const unsigned long pixel = band_pixel(AllAttrs[color & 7].pixel, param_pixel("Background"));
  drawn_in(static_cast<XDeviceState*>(state), pixel);
  static_assert(sizeof(MarkPoint) == sizeof(XPoint));
  XFillPolygon(disp, win, dotGC(win, pixel, None, 0, 0),
               reinterpret_cast<XPoint*>(const_cast<MarkPoint*>(points)), count, Complex,
               CoordModeOrigin);
}

void dot_X(void* state, int x, int y, int style, int type, int color) {
  if (fast_paths && fits16(x, y)) {
    const MarkPoint p{std::int16_t(x), std::int16_t(y)};
    marks_X(state, 1, &p, style, type, color);
    return;
  }
  auto* st = static_cast<XDeviceState*>(state);
  forget_marks(st);
  one_mark(st->win, x, y, style, type, AllAttrs[color].pixel);
}
