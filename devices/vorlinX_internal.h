// The screen device's internals, for its tests.
#pragma once
#include <X11/Xlib.h>

#include "devices/device.h"
#include "devices/runs.h"
#include "devices/vorlinX.h"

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
void seg_X(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color);
void dot_X(void* state, int x, int y, int style, int type, int color);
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
