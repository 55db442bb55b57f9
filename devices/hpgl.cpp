// The HP-GL/2 hardcopy device: the drawing calls become plotter commands in
// plotter units of 25 micrometres, the plot in the rectangle (80, 320) to
// (10080, 7520) with y flipped.  The file opens with the escape sequence that
// switches a page printer into HP-GL/2.
#include "devices/hpgl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/machine.h"
#include "devices/encodings.h"
#include "devices/outline.h"
#include "devices/textout.h"

namespace {

// Pen for each colour index, line type for each appearance, symbol for each
// mark type.
const int penselect[8] = {3, 4, 5, 6, 7, 8, 2, 1};
// Entry 0 is never used: appearance 0 is a solid line.
const int lineselect[8] = {2, 4, 5, 6, 2, 4, 5, 6};
const char* const markselect[8] = {"L", "K", "M", "O", "G", "F", "E", "A"};

struct HpglState {
  double axis_size, title_size;   // font sizes in points
  double axis_width;    // character sizes in centimetres
  double axis_height;
  double title_width;
  double title_height;
  FILE* stream;         // owned by the caller
  int x_low, y_low, x_high, y_high;
  std::string fault;    // the first call that broke the drawing contract
  TextOut out;          // every byte goes through here, in order
  TextPieces pieces;    // the text of long calls, formatted on helper threads
};

HpglState* state_of(void* state) { return static_cast<HpglState*>(state); }

// The record's operations, after hpglInit.
void hpglText(void* state, int x, int y, const char* text, int just, int style);
void hpglSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
             int color);
void hpglDot(void* state, int x, int y, int style, int type, int color);
void hpglFill(void* state, int count, const MarkPoint* points, int color);
bool hpglEnd(void* state, std::string* error);

// A call that breaks the drawing contract (a style, colour or type out of
// range) draws nothing; the first such call fails the hardcopy at finish.
void refuse(HpglState* st, const char* what, int value, const char* where) {
  if (st->fault.empty())
    st->fault = std::string(what) + " " + std::to_string(value) + " in " + where + "\n";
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

// Segment i of a call: the pen goes up to its start where it does not go
// on from the segment before, and down to its end.  Two lines of at most
// 6 + 24 + 1 + 24 + 2 bytes.
constexpr std::size_t kSegmentRoom = 128;
char* put_thin(char* p, const Segment* segments, int i, long dx, long dy) {
  const Segment& s = segments[i];
  if (i == 0 || s.x1 != segments[i - 1].x2 || s.y1 != segments[i - 1].y2)
    p = raw_point(p, "PU;PA", s.x1 + dx, ',', dy - s.y1, ";\n");
  return raw_point(p, "PD;PA", s.x2 + dx, ',', dy - s.y2, ";\n");
}

// Segments of a long call that one helper formats at a time.
constexpr std::size_t kPieceSegments = 16000;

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

// A text as a label in ISO 8859-1: a power of ten as "x 10^-7", the
// ellipsis as three dots, typographic quotes and dashes as their plain
// forms, the label terminator left out.  Empty when some character has no
// place in ISO 8859-1: then the text is drawn as outlines.
std::string plotter_label(const char* text) {
  const std::vector<char32_t> cps = code_points(text);
  std::string out;
  for (std::size_t i = 0; i < cps.size(); i++) {
    const char32_t c = cps[i];
    if (superscript_plain(c)) {
      out += '^';
      for (; i < cps.size() && superscript_plain(cps[i]); i++) out += superscript_plain(cps[i]);
      i--;
      continue;
    }
    switch (c) {
      case 3: continue;
      case 0xD7:
        if (out.empty() || out.back() != ' ') out += ' ';
        out += "x ";
        continue;
      case 0x2026: out += "..."; continue;
      case 0x2018: case 0x2019: case 0x201A: out += '\''; continue;
      case 0x201C: case 0x201D: case 0x201E: out += '"'; continue;
      case 0x2013: case 0x2014: case 0x2212: out += '-'; continue;
      default: break;
    }
    const int b = latin1_byte(c);
    if (b < 0) return {};
    out += static_cast<char>(b);
  }
  return out;
}

// The text as filled glyph outlines (HP-GL has no Unicode text), placed by
// the justification as a label would be: one polygon of every glyph's
// contours, filled.
void put_outline_text(HpglState* st, int x, int y, const char* text, int just, double size_pt) {
  TextOut* out = &st->out;
  const Outline o = text_outline(text, "Sans", size_pt / 72 * 1016, true);
  double left = x, top = y;
  justify_box(just, o.advance, o.ascent + o.descent, left, top);
  const double baseline = top + o.ascent;
  auto at = [&](const OutlinePoint& p) {
    put_point(st, static_cast<int>(std::lround(left + p.x)),
              static_cast<int>(std::lround(baseline - p.y)));
  };
  bool open = false;
  for (const OutlineOp& op : o.ops) {
    if (op.kind == OutlineOp::kMove) {
      text_str(out, open ? "PM1;PU;PA" : "PU;PA");
      at(op.p[0]);
      text_str(out, open ? ";" : ";PM0;");
      open = true;
    } else if (op.kind == OutlineOp::kLine && open) {
      text_lit(out, "PD;PA");
      at(op.p[0]);
      text_lit(out, ";\n");
    }
  }
  if (open) text_lit(out, "PM2;FP;");
  text_lit(out, "PU;");
}

}  // namespace

bool hpglInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
              std::string* error) {
  if (!font_sizes_possible(job, "HP-GL/2", error)) return false;
  auto* st = new (std::nothrow) HpglState;
  if (!st) {
    *error = "Out of memory for the HP-GL/2 output\n";
    return false;
  }
  *device = OutDevice{};
  device->flags = DEVICE_COLOR;   // sets differ by pen first, then by line type
  device->area_width = width / 25 < 10000 ? width / 25 : 10000;
  device->area_height = height / 25 < 7200 ? height / 25 : 7200;
  device->border_pad = 200;
  device->tick_length = 250;
  device->legend_pad = 50;
  device->max_segments = 1000000;
  device->draw_text = hpglText;
  device->draw_segments = hpglSeg;
  device->draw_lines = lines_in_batches<hpglSeg>;
  device->draw_mark = hpglDot;
  device->draw_marks = marks_one_by_one<hpglDot>;
  device->fill_polygon = hpglFill;
  device->finish = hpglEnd;

  const double axis_size = job.axis_size, title_size = job.title_size;
  st->axis_size = axis_size;
  st->title_size = title_size;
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
  // No page advance before the first drawing: plotters skip it on an empty
  // page, and some readers take it for the end of the plot.
  text_lit(out, "%0B\nIN;\nDI1,0;\nIW");
  text_int(out, st->x_low + 80);
  text_char(out, ',');
  text_int(out, 7520 - st->y_high);
  text_char(out, ',');
  text_int(out, st->x_high + 80);
  text_char(out, ',');
  text_int(out, 7520 - st->y_low);
  text_lit(out, ";\n");
  return true;
}

namespace {

void hpglText(void* state, int x, int y, const char* text, int just, int style) {
  HpglState* st = state_of(state);
  if (style != TEXT_AXIS && style != TEXT_TITLE) {
    refuse(st, "bad text style", style, "hpglText");
    return;
  }
  if (just < 0 || just > 8) {
    refuse(st, "bad justification type", just, "hpglText");
    return;
  }
  TextOut* out = &st->out;
  text_lit(out, "PU;SP1;");
  put_pa(st, x, y);
  const bool axis = style == TEXT_AXIS;
  const double w = axis ? st->axis_width : st->title_width;
  const double h = axis ? st->axis_height : st->title_height;
  text_lit(out, "SI");
  text_f(out, w);
  text_char(out, ',');
  text_f(out, h);
  text_char(out, ';');
  // Label origin for each justification code.
  static const char* const origin[9] = {"LO5;\n", "LO2;\n", "LO3;\n", "LO6;\n", "LO9;\n",
                                        "LO8;\n", "LO7;\n", "LO4;\n", "LO1;\n"};
  text_str(out, origin[just]);
  const std::string label = plotter_label(text);
  if (label.empty() && *text) {
    put_outline_text(st, x, y, text, just, axis ? st->axis_size : st->title_size);
    return;
  }
  // Beyond ASCII the label is in ISO 8859-1.
  for (char c : label) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      text_lit(out, "SD1,14;SS;");
      break;
    }
  }
  text_lit(out, "LB");
  text_str(out, label.c_str());
  text_char(out, 3);
  text_char(out, ';');
}

void hpglSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
             int color) {
  HpglState* st = state_of(state);
  if (style != LINE_GRID && style != LINE_ZERO && style != LINE_DATA) {
    refuse(st, "unknown style", style, "hpglLine");
    return;
  }
  if (style == LINE_DATA && (color < 0 || color > 7)) {
    refuse(st, "out of range line color", color, "hpglLine");
    return;
  }
  if (style == LINE_DATA && (appearance < 0 || appearance > 7)) {
    refuse(st, "out of range line style", appearance, "hpglLine");
    return;
  }
  TextOut* out = &st->out;
  switch (style) {
    case LINE_GRID:
      text_lit(out, "SP1;LT;");
      break;
    case LINE_ZERO:
      text_lit(out, "SP2;LT;");
      break;
    default:
      put_pen(out, penselect[color]);
      if (appearance == 0) {
        text_lit(out, "LT;");
      } else {
        text_lit(out, "LT");
        text_int(out, lineselect[appearance]);
        text_char(out, ';');
      }
      break;
  }
  const long dx = st->x_low + 80L, dy = 7520L - st->y_low;
  if (width <= 1 && fast_paths && count > 0 && std::size_t(count) >= 2 * kPieceSegments) {
    const std::size_t n = std::size_t(count);
    auto format = [&](std::size_t k, char* p) {
      const std::size_t last = std::min(n, (k + 1) * kPieceSegments);
      for (std::size_t i = k * kPieceSegments; i < last; i++)
        p = put_thin(p, segments, int(i), dx, dy);
      return p;
    };
    const std::size_t pieces = (n + kPieceSegments - 1) / kPieceSegments;
    if (text_in_pieces(out, &st->pieces, pieces, kPieceSegments * kSegmentRoom, format)) {
      text_lit(out, "PU;");
      return;
    }
  }
  for (int i = 0; i < count; i++) {
    const Segment& s = segments[i];
    text_room(out, kSegmentRoom);
    if (width <= 1) {
      text_end(out, put_thin(text_at(out), segments, i, dx, dy));
      continue;
    }
    char* p = text_at(out);
    if (i == 0 || s.x1 != segments[i - 1].x2 || s.y1 != segments[i - 1].y2) {
      p = raw_point(p, "PU;PA", s.x1 + dx, ',', dy - s.y1, ";\n");
    }
    text_end(out, p);
    wide_segment(st, s, width);
  }
  text_lit(out, "PU;");
}

void hpglDot(void* state, int x, int y, int style, int type, int color) {
  HpglState* st = state_of(state);
  if (color < 0 || color > 7) {
    refuse(st, "unknown color", color, "hpglDot");
    return;
  }
  if (style != MARK_PIXEL && style != MARK_DOT && style != MARK_SYMBOL) {
    refuse(st, "unknown marker style", style, "hpglDot");
    return;
  }
  if (style == MARK_SYMBOL && (type < 0 || type > 7)) {
    refuse(st, "unknown marker type", type, "hpglDot");
    return;
  }
  TextOut* out = &st->out;
  text_lit(out, "PU;");
  put_pa(st, x, y);
  text_char(out, '\n');
  put_pen(out, penselect[color]);
  switch (style) {
    case MARK_PIXEL:
      text_lit(out, "PD;PU;\n");
      break;
    case MARK_DOT:
      text_lit(out, "LT;PM0;CI40;PM2;FP;EP;\n");
      break;
    default:
      text_lit(out, "LT;CS5;LO4;SI0.15,0.15;SM");   // width and height
      text_str(out, markselect[type]);
      text_lit(out, ";PR0,0;SM;CS;\n");
      break;
  }
}

// A polygon hatched in the pen's colour (fill type 3: lines 2 mm apart at
// 45 degrees), which a plotter draws as a light band and keeps the lines
// over it visible; then the solid fill again.
void hpglFill(void* state, int count, const MarkPoint* points, int color) {
  HpglState* st = state_of(state);
  if (color < 0 || color > 7) {
    refuse(st, "unknown color", color, "hpglFill");
    return;
  }
  TextOut* out = &st->out;
  put_pen(out, penselect[color]);
  text_lit(out, "FT3,80,45;PU;");
  put_pa(st, points[0].x, points[0].y);
  text_lit(out, "PM0;PD;");
  for (int i = 1; i < count; i++) {
    put_pa(st, points[i].x, points[i].y);
    if (i % 8 == 0) text_char(out, '\n');
  }
  text_lit(out, "PM2;PU;FP;FT;\n");
}

bool hpglEnd(void* state, std::string* error) {
  HpglState* st = state_of(state);
  text_lit(&st->out, "SP;PG;IN;\n");
  text_flush(&st->out);
  const bool written = std::fflush(st->stream) == 0 && !std::ferror(st->stream);
  const bool sound = st->fault.empty();
  if (!sound) *error = st->fault;
  delete st;
  return written && sound;
}

}  // namespace
