// The device-independent drawing interface: every picture, on the screen or
// on paper, is drawn through one OutDevice record.
#pragma once
#include <cstdint>

// Four signed 16-bit coordinates, laid out exactly as Xlib's XSegment so the
// screen device can hand a batch to the server unchanged.
struct Segment {
  std::int16_t x1, y1, x2, y2;
};

constexpr int DEVICE_COLOR = 0x1;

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

enum LineStyle { LINE_GRID = 0, LINE_ZERO = 1, LINE_DATA = 2 };

enum MarkStyle { MARK_PIXEL = 0, MARK_DOT = 1, MARK_SYMBOL = 2 };

using DrawTextFn = void (*)(void* state, int x, int y, const char* text, int just, int style);
using DrawSegmentsFn = void (*)(void* state, int count, Segment* segments, int width,
                                int style, int appearance, int color);
using DrawMarkFn = void (*)(void* state, int x, int y, int style, int type, int color);
using FinishFn = void (*)(void* state);

struct OutDevice {
  int flags;
  int area_width;
  int area_height;
  int border_pad;
  int axis_pad;
  int tick_length;
  int legend_pad;
  int axis_char_width;
  int axis_char_height;
  int title_char_width;
  int title_char_height;
  int max_segments;
  DrawTextFn draw_text;
  DrawSegmentsFn draw_segments;
  DrawMarkFn draw_mark;
  FinishFn finish;   // null when the device needs no ending
  void* state;
};

#include <cstdio>
// Initialisation operation of a hardcopy device: fills the record, writes the
// prologue; returns nonzero on success, else leaves a message in errmsg.  A
// device may also leave a message there by the end of its finish (the
// buffer lives until then), which reports the hardcopy as failed.
using HardInitFn = int (*)(FILE* stream, int width, int height, const char* title_family,
                           double title_size, const char* axis_family, double axis_size,
                           int flags, OutDevice* device, char errmsg[2048]);
