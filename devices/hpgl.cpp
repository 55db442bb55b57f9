// The HP-GL/2 hardcopy device: the drawing calls become plotter commands in
// plotter units of 25 micrometres, the plot in the rectangle (80, 320) to
// (10080, 7520) with y flipped.  The file opens with the escape sequence that
// switches a page printer into HP-GL/2.
#include "devices/hpgl.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "devices/textout.h"

const OutDevice hpglInfo = {
    DEVICE_COLOR,  // sets differ by pen first, then by line type
    10000,         // area_width
    7200,          // area_height
    200,           // border_pad
    0,             // axis_pad, from the font size
    250,           // tick_length
    50,            // legend_pad
    0, 0, 0, 0,    // character sizes, from the font sizes
    1000000,       // max_segments
    hpglText, hpglSeg, hpglDot, hpglEnd,
    nullptr,
};

const int penselect[8] = {3, 4, 5, 6, 7, 8, 2, 1};
// Entry 0 is never used: appearance 0 is a solid line.
const int lineselect[8] = {2, 4, 5, 6, 2, 4, 5, 6};
const char* const markselect[8] = {"L", "K", "M", "O", "G", "F", "E", "A"};

namespace {

struct HpglState {
  double axis_width;    // character sizes in centimetres
  double axis_height;
  double title_width;
  double title_height;
  FILE* stream;         // owned by the caller
  int x_low, y_low, x_high, y_high;
  TextOut out;          // every byte goes through here, in order
};

HpglState* state_of(void* state) { return static_cast<HpglState*>(state); }

// A caller that breaks the drawing contract ends the program.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(1);
}

void put_point(HpglState* st, int x, int y) {
  TextOut* out = &st->out;
  text_int(out, static_cast<long>(x) + st->x_low + 80);
  text_char(out, ',');
  text_int(out, 7520L - y - st->y_low);
}

// "PA%d,%d;" with the mapped point.
void put_pa(HpglState* st, int x, int y) {
  text_lit(&st->out, "PA");
  put_point(st, x, y);
  text_char(&st->out, ';');
}

void put_pen(TextOut* out, int pen) {
  text_lit(out, "SP");
  text_int(out, pen);
  text_char(out, ';');
}

// The filled polygon P1 P2 P3 P4 that stands for a wide segment.
void put_polygon(HpglState* st, const long p[8]) {
  TextOut* out = &st->out;
  text_lit(out, "PU;");
  put_pa(st, static_cast<int>(p[0]), static_cast<int>(p[1]));
  text_lit(out, "PM0;PD,");
  put_pa(st, static_cast<int>(p[2]), static_cast<int>(p[3]));
  put_pa(st, static_cast<int>(p[4]), static_cast<int>(p[5]));
  put_pa(st, static_cast<int>(p[6]), static_cast<int>(p[7]));
  text_lit(out, "\nPM2;FP;EP;");
}

void wide_segment(HpglState* st, const Segment& s, int width) {
  const double h = width / 2;
  const long x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
  const double length = std::sqrt(static_cast<double>((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)));
  if (length == 0) {
    // No direction to be wide across: a square of the line width around the
    // point, instead of a division by zero.
    const long d = static_cast<long>(h);
    const long p[8] = {x1 - d, y1 - d, x1 + d, y1 - d, x1 + d, y1 + d, x1 - d, y1 + d};
    put_polygon(st, p);
    return;
  }
  const double f = h / length;
  const long px = static_cast<long>(f * static_cast<double>(y2 - y1));
  const long py = static_cast<long>(-f * static_cast<double>(x2 - x1));
  const long p[8] = {x1 - px, y1 - py, x1 + px, y1 + py, x2 + px, y2 + py, x2 - px, y2 - py};
  put_polygon(st, p);
}

}  // namespace

int hpglInit(FILE* stream, int width, int height, const char* title_family, double title_size,
             const char* axis_family, double axis_size, int flags, OutDevice* device,
             char errmsg[2048]) {
  (void)title_family;
  (void)axis_family;
  (void)flags;
  (void)errmsg;
  auto* st = static_cast<HpglState*>(std::malloc(sizeof(HpglState)));
  if (!st) return 0;
  *device = hpglInfo;
  device->area_width = width / 25 < 10000 ? width / 25 : 10000;
  device->area_height = height / 25 < 7200 ? height / 25 : 7200;

  st->axis_width = axis_size * 0.666 * 2.54 / 72;
  st->axis_height = axis_size * 2.54 / 72;
  st->title_width = title_size * 0.666 * 2.54 / 72;
  st->title_height = title_size * 2.54 / 72;
  st->stream = stream;
  st->x_low = 0;
  st->y_low = 0;
  st->x_high = 10000;
  st->y_high = 7200;
  st->out.stream = stream;
  st->out.length = 0;

  device->axis_char_width = static_cast<int>(axis_size * 1016 * 1.5 / 72);
  device->axis_pad = device->axis_char_width;
  device->axis_char_height = static_cast<int>(axis_size * 1016 * 0.666 / 72);
  device->title_char_width = static_cast<int>(title_size * 1016 * 1.5 / 72);
  device->title_char_height = static_cast<int>(title_size * 1016 * 0.666 / 72);
  device->state = st;

  TextOut* out = &st->out;
  text_char(out, 27);
  text_lit(out, "%0B\nPG;IN;\nDI1,0;\nIW");
  text_int(out, st->x_low + 80);
  text_char(out, ',');
  text_int(out, 7520 - st->y_high);
  text_char(out, ',');
  text_int(out, st->x_high + 80);
  text_char(out, ',');
  text_int(out, 7520 - st->y_low);
  text_lit(out, ";\n");
  return 1;
}

void hpglText(void* state, int x, int y, const char* text, int just, int style) {
  HpglState* st = state_of(state);
  TextOut* out = &st->out;
  text_lit(out, "PU;SP1;");
  put_pa(st, x, y);
  double w = 0, h = 0;
  if (style == TEXT_AXIS) {
    w = st->axis_width;
    h = st->axis_height;
  } else if (style == TEXT_TITLE) {
    w = st->title_width;
    h = st->title_height;
  } else {
    fatal("bad text style %d in hpglText\n", style);
  }
  text_lit(out, "SI");
  text_f(out, w);
  text_char(out, ',');
  text_f(out, h);
  text_char(out, ';');
  // Label origin for each justification code.
  static const char* const origin[9] = {"LO5;\n", "LO2;\n", "LO3;\n", "LO6;\n", "LO9;\n",
                                        "LO8;\n", "LO7;\n", "LO4;\n", "LO1;\n"};
  if (just < 0 || just > 8) fatal("bad justification type %d in hpglText\n", just);
  text_str(out, origin[just]);
  text_lit(out, "LB");
  // The terminator inside a label would end it early.
  for (const char* p = text; *p; p++)
    if (*p != 3) text_char(out, *p);
  text_char(out, 3);
  text_char(out, ';');
}

void hpglSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
             int color) {
  HpglState* st = state_of(state);
  TextOut* out = &st->out;
  switch (style) {
    case LINE_GRID:
      text_lit(out, "SP1;LT;");
      break;
    case LINE_ZERO:
      text_lit(out, "SP2;LT;");
      break;
    case LINE_DATA:
      if (color < 0 || color > 7) fatal("out of range line color %d in hpglLine\n", color);
      put_pen(out, penselect[color]);
      if (appearance < 0 || appearance > 7)
        fatal("out of range line style %d in hpglLine\n", appearance);
      if (appearance == 0) {
        text_lit(out, "LT;");
      } else {
        text_lit(out, "LT");
        text_int(out, lineselect[appearance]);
        text_char(out, ';');
      }
      break;
    default:
      fatal("unknown style %d in hpglLine\n", style);
  }
  const long dx = st->x_low + 80L, dy = 7520L - st->y_low;
  for (int i = 0; i < count; i++) {
    const Segment& s = segments[i];
    // Two lines of at most 6 + 24 + 1 + 24 + 2 bytes.
    text_room(out, 128);
    char* p = text_at(out);
    if (i == 0 || s.x1 != segments[i - 1].x2 || s.y1 != segments[i - 1].y2) {
      p = raw_point(p, "PU;PA", s.x1 + dx, ',', dy - s.y1, ";\n");
    }
    if (width <= 1) {
      p = raw_point(p, "PD;PA", s.x2 + dx, ',', dy - s.y2, ";\n");
      text_end(out, p);
    } else {
      text_end(out, p);
      wide_segment(st, s, width);
    }
  }
  text_lit(out, "PU;");
}

void hpglDot(void* state, int x, int y, int style, int type, int color) {
  HpglState* st = state_of(state);
  TextOut* out = &st->out;
  text_lit(out, "PU;");
  put_pa(st, x, y);
  text_char(out, '\n');
  if (color < 0 || color > 7) fatal("unknown color %d in hpglDot\n", color);
  put_pen(out, penselect[color]);
  switch (style) {
    case MARK_PIXEL:
      text_lit(out, "PD;PU;\n");
      break;
    case MARK_DOT:
      text_lit(out, "LT;PM0;CI40;PM2;FP;EP;\n");
      break;
    case MARK_SYMBOL:
      if (type < 0 || type > 7) fatal("unknown marker type %d in hpglDot\n", type);
      text_lit(out, "LT;CS5;LO4;SI0.15;SM");
      text_str(out, markselect[type]);
      text_lit(out, ";PR0,0;SM;CS;\n");
      break;
    default:
      fatal("unknown marker style %d in hpglDot\n", style);
  }
}

void hpglEnd(void* state) {
  HpglState* st = state_of(state);
  text_lit(&st->out, "SP;PG;IN;\n");
  text_flush(&st->out);
  std::fflush(st->stream);
}
