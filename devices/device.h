// The device-independent drawing interface: every picture, on the screen or
// on paper, is drawn through one OutDevice record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

// Four signed 16-bit coordinates, laid out exactly as Xlib's XSegment so the
// screen device can hand a batch to the server unchanged.
struct Segment {
  std::int16_t x1, y1, x2, y2;
};

constexpr int DEVICE_COLOR = 0x1;
// The picture is the window's own, scaled (a PNG): it keeps the window's
// button row in its own pixels, where paper has none.
constexpr int DEVICE_WINDOW_PICTURE = 0x2;

enum TextStyle { TEXT_AXIS = 0, TEXT_TITLE = 1 };

enum Justification {
  JUST_CENTER = 0,
  JUST_LEFT_CENTER = 1,
  JUST_LEFT_UPPER = 2,
  JUST_CENTER_UPPER = 3,
  JUST_RIGHT_UPPER = 4,
  JUST_RIGHT_CENTER = 5,
  JUST_RIGHT_LOWER = 6,
  JUST_CENTER_LOWER = 7,
  JUST_LEFT_LOWER = 8
};

// Moves the anchor (x, y) of a w by h box to the box's top-left corner, as
// the justification places the box; every device and the layout agree on it.
template <typename T>
constexpr void justify_box(int just, T w, T h, T& x, T& y) {
  switch (just) {
    case JUST_CENTER: x -= w / 2; y -= h / 2; break;
    case JUST_LEFT_CENTER: y -= h / 2; break;
    case JUST_LEFT_UPPER: break;
    case JUST_CENTER_UPPER: x -= w / 2; break;
    case JUST_RIGHT_UPPER: x -= w; break;
    case JUST_RIGHT_CENTER: x -= w; y -= h / 2; break;
    case JUST_RIGHT_LOWER: x -= w; y -= h; break;
    case JUST_CENTER_LOWER: x -= w / 2; y -= h; break;
    case JUST_LEFT_LOWER: y -= h; break;
    default: break;
  }
}

enum LineStyle { LINE_GRID = 0, LINE_ZERO = 1, LINE_DATA = 2 };

enum MarkStyle { MARK_PIXEL = 0, MARK_DOT = 1, MARK_SYMBOL = 2 };

using DrawTextFn = void (*)(void* state, int x, int y, const char* text, int just, int style);
using DrawSegmentsFn = void (*)(void* state, int count, Segment* segments, int width,
                                int style, int appearance, int color);
using DrawMarkFn = void (*)(void* state, int x, int y, int style, int type, int color);

// Draws a run's segments, however many, exactly as draw_segments called on
// consecutive batches of `batch` segments (the last one shorter) would; a
// batch below one counts as one.  A device that writes a long run faster
// as a whole does so here.
using DrawLinesFn = void (*)(void* state, std::size_t count, Segment* segments, int batch,
                             int width, int style, int appearance, int color);

// A marker's position, laid out as Xlib's XPoint.
struct MarkPoint {
  std::int16_t x, y;
};
// Draws the markers of one run in order, all of one style, type and colour.
using DrawMarksFn = void (*)(void* state, int count, const MarkPoint* points, int style,
                             int type, int color);
// Ends the drawing: writes what the device still holds and frees its state,
// which no one touches afterwards.  Returns true when everything was
// written.  On false, *error has the device's reason, or stays empty when
// only the output refused the bytes: the caller, who knows the output's
// name, says so.
using FinishFn = bool (*)(void* state, std::string* error);
// Rewrites, in place, a stretch of the segments of one run (as drawn with
// this width and appearance, in the data's colour) as fewer that give the
// same picture on the device, and returns how many are left; or the
// markers of one run (of this style and type, all of one colour).  They
// read nothing but their arguments and what the device fixed when it was
// made, so that the helper threads of a drawing run them on their
// stretches of a long run.  A device that draws everything as given keeps
// it: keep_segments, keep_marks.
using ThinSegmentsFn = size_t (*)(Segment* segments, size_t count, int width, int appearance);
using ThinMarksFn = size_t (*)(MarkPoint* points, size_t count, int style, int type);

inline size_t keep_segments(Segment*, size_t count, int, int) { return count; }
inline size_t keep_marks(MarkPoint*, size_t count, int, int) { return count; }
// Whether thin_segments, for lines of this width and appearance, is exactly
// merge_vertical_runs (devices/runs.h): the drawing may then merge a run's
// segments as it works them out, without writing each one first.
using MergesRunsFn = bool (*)(int width, int appearance);
inline bool merges_no_runs(int, int) { return false; }

// What a picture is drawn on.  For the screen, a drawable of its window's
// screen and depth (the window, or a pixmap that is then copied onto it);
// 0 is the device's own output (the window it was made for, a hardcopy's
// stream).
using PictureTarget = unsigned long;
// Starts a picture on target: what is drawn until the next start goes
// there, and nothing drawn before is taken to show on it.  Every drawing
// of a whole picture begins with it.  A hardcopy has one output, on which
// its initialisation started the picture: it keeps the no-op.
using StartPictureFn = void (*)(void* state, PictureTarget target);

struct OutDevice;
// The width, in device units, of a text as draw_text would lay it out in
// the style's font: the layout measures names and titles by what draws
// them.  A device that does not measure counts character cells.
using TextWidthFn = int (*)(const OutDevice& device, const char* text, int style);
int cell_text_width(const OutDevice& device, const char* text, int style);

// The no-op of every operation, which a record has until its device sets
// its own.
inline void start_nothing(void*, PictureTarget) {}
inline void draw_no_text(void*, int, int, const char*, int, int) {}
inline void draw_no_segments(void*, int, Segment*, int, int, int, int) {}
inline void draw_no_lines(void*, std::size_t, Segment*, int, int, int, int, int) {}
inline void draw_no_mark(void*, int, int, int, int, int) {}
inline void draw_no_marks(void*, int, const MarkPoint*, int, int, int) {}
// Fills the polygon through points[0..count) (closed, nonzero winding) in a
// light tint of data colour `color`, as the band under a set's line is
// drawn; on a device without colours, a light grey.
using FillPolygonFn = void (*)(void* state, int count, const MarkPoint* points, int color);
inline void fill_nothing(void*, int, const MarkPoint*, int) {}
// How much of the data colour a band's tint keeps; the rest is the
// background's (on paper, white's).
constexpr double kBandTint = 0.3;
inline bool finish_nothing(void*, std::string*) { return true; }

// A device is one record: its initialisation starts from OutDevice{} (no
// sizes, every operation a no-op, never null) and sets what it has.
struct OutDevice {
  int flags = 0;
  int area_width = 0;
  int area_height = 0;
  int border_pad = 0;
  int axis_pad = 0;
  int tick_length = 0;
  int legend_pad = 0;
  int axis_char_width = 0;
  int axis_char_height = 0;
  int title_char_width = 0;
  int title_char_height = 0;
  int max_segments = 0;
  DrawTextFn draw_text = draw_no_text;
  DrawSegmentsFn draw_segments = draw_no_segments;
  DrawLinesFn draw_lines = draw_no_lines;
  DrawMarkFn draw_mark = draw_no_mark;
  DrawMarksFn draw_marks = draw_no_marks;
  FinishFn finish = finish_nothing;
  void* state = nullptr;
  ThinSegmentsFn thin_segments = keep_segments;
  ThinMarksFn thin_marks = keep_marks;
  MergesRunsFn merges_runs = merges_no_runs;
  StartPictureFn start_picture = start_nothing;
  FillPolygonFn fill_polygon = fill_nothing;
  TextWidthFn text_width = cell_text_width;
};

inline int cell_text_width(const OutDevice& device, const char* text, int style) {
  int cells = 0;
  for (const char* p = text; p && *p; p++) cells += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return cells * (style == TEXT_TITLE ? device.title_char_width : device.axis_char_width);
}

struct HardcopyJob;

// Initialisation operation of a hardcopy device: takes the page (width and
// height in micrometres) and the job's fonts and document mode, fills the
// record and writes the prologue to the stream.  The record handed in is
// the window's, so a device may follow the window's size.  Returns false
// with the reason in *error, and then holds nothing.
using HardInitFn = bool (*)(FILE* stream, const HardcopyJob& job, int width, int height,
                            OutDevice* device, std::string* error);

// Everything a hardcopy needs besides the window: what the user chose in
// the dialog or on the command line.
struct HardcopyJob {
  HardInitFn init;
  const char* device_command;   // null: write the file
  const char* name;             // file name (used as it is) or device name
  double max_dimension;         // cm
  const char* title_family;
  double title_size;
  const char* axis_family;
  double axis_size;
  int document;                 // drawn for inclusion in a document
};

// Every device refuses a font size outside (0, 1000] points: beyond it the
// character cells overflow the layout's integer arithmetic (and a NaN or an
// infinity has no size at all).  Returns false with the message in *error.
inline bool font_sizes_possible(const HardcopyJob& job, const char* kind, std::string* error) {
  for (double size : {job.title_size, job.axis_size}) {
    if (!(size > 0 && size <= 1000)) {
      char text[160];
      std::snprintf(text, sizeof text, "A font size of %g points is not possible for %s output.\n",
                    size, kind);
      *error = text;
      return false;
    }
  }
  return true;
}

// draw_marks for a device that draws its markers one by one: every marker
// goes through its draw_mark, in order, exactly as single calls would.
template <DrawMarkFn mark>
void marks_one_by_one(void* state, int count, const MarkPoint* points, int style, int type,
                      int color) {
  for (int i = 0; i < count; i++) mark(state, points[i].x, points[i].y, style, type, color);
}

// draw_lines for a device that draws every batch through its draw_segments.
template <DrawSegmentsFn segments>
void lines_in_batches(void* state, std::size_t count, Segment* segs, int batch, int width,
                      int style, int appearance, int color) {
  // A limit below one would never let the loop move on.
  if (batch < 1) batch = 1;
  while (count > std::size_t(batch)) {
    segments(state, batch, segs, width, style, appearance, color);
    segs += batch;
    count -= std::size_t(batch);
  }
  if (count > 0) segments(state, int(count), segs, width, style, appearance, color);
}
