// The screen device's internals, for its tests.
#pragma once
#include <X11/Xlib.h>

#include "devices/device.h"
#include "devices/runs.h"
#include "devices/vorlinX.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// State of a screen OutDevice: the window it was made for, what it draws
// on now (that window or a pixmap of a picture that is copied onto it), and
// the first row below the window's child windows (the buttons).  Made by
// set_X; the record's finish (finish_X) deletes it when the window goes
// away.  Child windows split the window's visible region into several
// boxes, and the server takes a slow path per box; segments wholly below
// them are drawn with one clip rectangle there, which keeps it on its fast
// single-box path.
struct XDeviceState {
  Window own;
  Drawable win;
  int below_children = 0;
  // Markers the target certainly shows: those of one pixel value, style
  // and type drawn since anything was drawn in another pixel value (which
  // may have covered them), one bit per position of a kShownSide square;
  // rows shown_lo to shown_hi may hold bits.  shown_style -1: none known.
  // Taken from calloc: only the pages of rows markers reach are ever
  // mapped, where zeroing the whole square would cost more than the drawing.
  struct FreeWords {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t[], FreeWords> shown;
  unsigned long shown_pixel = 0;
  int shown_style = -1, shown_type = 0;
  int shown_lo = 0, shown_hi = -1;
};

// The record's finish: frees its state; the window stays.
bool finish_X(void* state, std::string* error);
// The record's start_picture: draws on target from now on (0: the window
// the device was made for) and forgets which markers it shows; the first
// one also creates the device's X resources.
void start_picture_X(void* state, PictureTarget target);

constexpr int MAX_DASHES = 52;

struct SetAttrs {
  char dashes[MAX_DASHES];
  int dash_count;
  unsigned long pixel;
  Pixmap mark_bitmap;
};

extern SetAttrs AllAttrs[8];

void init_once();
GC textGC(Window win, XFontStruct* font);
GC segGC(Window win, unsigned long pixel, int line_style, int line_width, const char* dashes,
         int dash_count);
GC dotGC(Window win, unsigned long pixel, Pixmap clip, int clip_x, int clip_y);
void text_X(void* state, int x, int y, const char* text, int just, int style);
// The width of a text's ink box, as text_X draws it.
int text_width_X(const OutDevice& device, const char* text, int style);
void seg_X(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color);
void dot_X(void* state, int x, int y, int style, int type, int color);
void fill_X(void* state, int count, const MarkPoint* points, int color);
void marks_X(void* state, int count, const MarkPoint* points, int style, int type, int color);

// The fast paths of seg_X (the clip rectangle and the merging of vertical
// runs) and of marks_X (markers already shown left out, their shapes joined
// into the rectangles of their union, one request per batch) follow fast_paths (core/machine.h); tests and the benchmarks
// switch it to compare pixels and times.

// The segments seg_X sends for a batch of solid lines of width 0 or 1:
// merge_vertical_runs (devices/runs.h).

// The device's thin_segments: the merge of seg_X where seg_X merges (on
// fast paths, solid lines of width 0 or 1).  Its thin_marks: a marker at
// the position of one before it in the list is left out (on fast paths).
size_t thin_segments_X(Segment* segments, size_t count, int width, int appearance);
bool merges_runs_X(int width, int appearance);
size_t thin_marks_X(MarkPoint* points, size_t count, int style, int type);
