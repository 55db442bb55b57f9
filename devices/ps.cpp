// The PostScript hardcopy device: the drawing calls become a PostScript
// program in units of 1/1200 inch, y flipped, with a prologue of font,
// justification and marker procedures.  Either a printer page (turned to fit
// and centred) or a drawing with a bounding box for inclusion in a document.
#include "devices/ps.h"
#include "devices/ps_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/machine.h"
#include "devices/encodings.h"
#include "devices/outline.h"
#include "devices/textout.h"

namespace {

// What the lines drawn so far have set.
struct LineState {
  int dash;            // appearance whose dash was last written; -1 none or forgotten
  int width;           // line width last written; -1 none yet
  int line_style;      // line style last written; -1 none yet
  int base_width;      // unit of every line width and mark size
};

struct PsState {
  FILE* stream;        // owned by the caller
  int text_style;      // font last selected; -1 none yet
  LineState line;
  int height;          // area height, to flip y
  const char* title_family;
  double title_size;
  const char* axis_family;
  double axis_size;
  int in_document;
  TextMeasure* measure[2];   // of the axis and title fonts, made when first asked
  TextOut out;         // every byte goes through here, in order
  TextPieces pieces;   // the text of long runs, formatted on helper threads
  bool short_names;    // M and L, the short moveto and lineto, are defined
};

PsState* state_of(void* state) { return static_cast<PsState*>(state); }

const char* const font_procs[] = {
    "% Font Handling Functions\n",
    "%\n",
    "% Function giving y-offset to center of font\n",
    "% Assumes font is set and uses numbers to gauge center\n",
    "%\n",
    "/choose-font\t% stack: fontsize fontname => ---\n",
    "{\n",
    "   findfont \n",
    "   exch scalefont \n",
    "   setfont\n",
    "   newpath\n",
    "   0 0 moveto (0) true charpath flattenpath pathbbox\n",
    "   /top exch def pop\n",
    "   /bottom exch def pop\n",
    "   bottom top bottom top add 2 div\n",
    "   /center-font-val exch def \n",
    "   /upper-font-val exch def \n",
    "   /lower-font-val exch def\n",
    "} def\n",
    "%\n",
    "% Justfication offset routines\n",
    "%\n",
    "/center-x-just\t% stack: (string) x y => (string) newx y\n",
    "{\n",
    "   exch 2 index stringwidth pop 2 div sub exch\n",
    "} def\n",
    "%\n",
    "/left-x-just\t% stack: (string) x y => (string) newx y\n",
    "{ \n",
    "} def\n",
    "%\n",
    "/right-x-just\t% stack: (string) x y => (string) newx y\n",
    "{\n",
    "   exch 2 index stringwidth pop sub exch\n",
    "} def\n",
    "%\n",
    "/center-y-just\t% stack: (string) x y => (string) x newy\n",
    "{\n",
    "   center-font-val sub\n",
    "} def\n",
    "%\n",
    "/lower-y-just\t% stack: (string) x y => (string) x newy\n",
    "{\n",
    "   lower-font-val sub\n",
    "} def\n",
    "%\n",
    "/upper-y-just\t% stack: (string) x y => (string) x newy\n",
    "{\n",
    "   upper-font-val sub\n",
    "} def\n",
    "%\n",
    "% Shows a string on the page subject to justification\n",
    "%   \n",
    "/just-string\t% stack: (string) x y just => ---\n",
    "{\n",
    "   dup 0 eq { pop center-x-just center-y-just \t\t} if\n",
    "   dup 1 eq { pop left-x-just center-y-just\t\t} if\n",
    "   dup 2 eq { pop left-x-just upper-y-just\t \t} if\n",
    "   dup 3 eq { pop center-x-just upper-y-just \t\t} if\n",
    "   dup 4 eq { pop right-x-just upper-y-just\t \t} if\n",
    "   dup 5 eq { pop right-x-just center-y-just \t\t} if\n",
    "   dup 6 eq { pop right-x-just lower-y-just\t \t} if\n",
    "   dup 7 eq { pop center-x-just lower-y-just  \t\t} if\n",
    "   dup 8 eq { pop left-x-just lower-y-just\t \t} if\n",
    "   moveto show\n",
    "} def\n",
    "%\n",
};

const char* const mark_procs[] = {
    "% Marker definitions\n",
    "/mark0 {/size exch def /y exch def /x exch def\n",
    "newpath x size sub y size sub moveto\n",
    "size size add 0 rlineto 0 size size add rlineto\n",
    "0 size size add sub 0 rlineto closepath fill} def\n",
    "/mark1 {/size exch def /y exch def /x exch def\n",
    "newpath x size sub y size sub moveto\n",
    "size size add 0 rlineto 0 size size add rlineto\n",
    "0 size size add sub 0 rlineto closepath stroke} def\n",
    "/mark2 {/size exch def /y exch def /x exch def\n",
    "newpath x y moveto x y size 0 360 arc stroke} def\n",
    "/mark3 {/size exch def /y exch def /x exch def\n",
    "newpath x size sub y size sub moveto x size add y size add lineto\n",
    "x size sub y size add moveto x size add y size sub lineto stroke} def\n",
    "/mark4 {/size exch def /y exch def /x exch def\n",
    "newpath x size sub y moveto x y size add lineto\n",
    "x size add y lineto x y size sub lineto\n",
    "closepath stroke} def\n",
    "/mark5 {/size exch def /y exch def /x exch def\n",
    "x y size mark1\n",
    "newpath x size sub y moveto size size add 0 rlineto stroke} def\n",
    "/mark6 {/size exch def /y exch def /x exch def\n",
    "newpath x y moveto x y size 0 360 arc fill} def\n",
    "/mark7 {/size exch def /y exch def /x exch def\n",
    "newpath x y moveto x size sub y size sub lineto\n",
    "x size add y size sub lineto closepath fill\n",
    "newpath x y moveto x size add y size add lineto\n",
    "x size sub y size add lineto closepath fill} def\n",
};

void put_lines(TextOut* out, const char* const* lines, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) text_str(out, lines[i]);
}

void psHeader(TextOut* out, int in_document) {
  text_lit(out, "%%EndComments\n");
  text_lit(out, "%\n");
  text_lit(out, "% Vorlin postscript output\n");
  text_lit(out, "% Written by vorlin, interactive X-Y plotting for X11,\n");
  text_lit(out, "% of the vorlin project.\n");
  if (in_document) {
    text_lit(out, "%\n");
    text_lit(out, "% Output produced for inclusion in another document.\n");
    text_lit(out, "% This file will not work properly if sent directly to a printer.\n");
  }
  text_lit(out, "%\n");
}

// "%lg" lines of the scaling block.
void put_g_line(TextOut* out, const char* before, double v, const char* after) {
  text_str(out, before);
  text_g(out, v);
  text_str(out, after);
}

void psScale(TextOut* out, int width, int height, int in_document) {
  if (in_document) {
    // The plot size in points, rounded.
    long w = static_cast<long>(width / (25400.0 / 72.0) + 0.5);
    long h = static_cast<long>(height / (25400.0 / 72.0) + 0.5);
    text_lit(out, "%%BoundingBox: 0 0 ");
    text_int(out, w);
    text_char(out, ' ');
    text_int(out, h);
    text_char(out, '\n');
    psHeader(out, 1);
    text_lit(out, "% Rotation and centering are turned off for inclusion in a document\n");
  } else {
    const double w = width / 25400.0 * 72.0;
    const double h = height / 25400.0 * 72.0;
    psHeader(out, 0);
    text_lit(out,
             "% Scaling information\n"
             "%\n"
             "% Change these if you would like to change the centering\n"
             "% of the plot in either dimension\n"
             "/X-CENTER-PLOT 1 def\n"
             "/Y-CENTER-PLOT 1 def\n"
             "%\n"
             "% Page size computation\n"
             "clippath pathbbox\n"
             "/page-height exch def\n"
             "/page-width exch def\n"
             "pop pop\n"
             "% Determine whether rotation is required\n");
    put_g_line(out, "", w, " page-width gt\n");
    text_lit(out,
             "{ % Rotation required\n"
             "   90 rotate\n"
             "   0 page-width neg translate\n"
             "   % Handle centering\n"
             "   Y-CENTER-PLOT 1 eq { % Center in y\n");
    put_g_line(out, "      page-height ", w, " sub 2 div\n");
    text_lit(out,
             "   } { % Don't center in y\n"
             "      0\n"
             "   } ifelse\n"
             "   X-CENTER-PLOT 1 eq { % Center in x\n");
    put_g_line(out, "      page-width ", h, " sub 2 div\n");
    text_lit(out,
             "   } { % Don't center in x\n"
             "      0\n"
             "   } ifelse\n"
             "   translate\n"
             "} { % No rotation - just handle centering\n"
             "   X-CENTER-PLOT 1 eq { % Center in x\n");
    put_g_line(out, "      page-width ", w, " sub 2 div\n");
    text_lit(out,
             "   } { % Don't center in x\n"
             "      0\n"
             "   } ifelse\n"
             "   Y-CENTER-PLOT 1 eq { % Center in y\n");
    put_g_line(out, "      page-height ", h, " sub 2 div\n");
    text_lit(out,
             "   } { % Don't center in y\n"
             "      0\n"
             "   } ifelse\n"
             "   translate\n"
             "} ifelse\n");
  }
  text_lit(out, "% Set the scale\n");
  put_g_line(out, "", 0.06, " ");
  text_g(out, 0.06);
  text_lit(out, " scale\n");
}

void psFonts(TextOut* out) { put_lines(out, font_procs, std::size(font_procs)); }

void psMarks(TextOut* out) { put_lines(out, mark_procs, std::size(mark_procs)); }

// A point as "x y", y flipped.
void put_point(TextOut* out, const PsState* ps, int x, int y) {
  text_int(out, x);
  text_char(out, ' ');
  text_int(out, static_cast<long>(ps->height) - y);
}

// A PostScript string shows any text literally once its backslashes and
// parentheses are escaped; bytes beyond ASCII are written in octal, so
// that the file stays 7-bit text.
void put_string(TextOut* out, const std::string& bytes) {
  text_char(out, '(');
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      text_str(out, esc);
      continue;
    }
    if (ch == '\\' || ch == '(' || ch == ')') text_char(out, '\\');
    text_char(out, ch);
  }
  text_char(out, ')');
}

// After the prologue: the fonts re-encoded in ISO Latin-1 with the
// Windows-1252 extras (€, typographic quotes, dashes), and the showing of
// texts in runs: plain (t), superscript (s), in the Symbol font (g) and as
// glyph outlines (o) for what no standard font has.
const char* const encoding_procs[] = {
    "% Fonts in ISO Latin-1 with the Windows-1252 extras\n",
    "/vorlin-encoding ISOLatin1Encoding 256 array copy def\n",
    "vorlin-encoding 39 /quotesingle put vorlin-encoding 96 /grave put\n",
    "128 [/Euro /.notdef /quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl\n",
    " /circumflex /perthousand /Scaron /guilsinglleft /OE /.notdef /Zcaron /.notdef\n",
    " /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash\n",
    " /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis]\n",
    "{ 1 index exch vorlin-encoding 3 1 roll put 1 add } forall pop\n",
    "/vorlin-reencode\t% stack: /newname /fontname => ---\n",
    "{\n",
    "   findfont dup length dict begin\n",
    "   { 1 index /FID ne { def } { pop pop } ifelse } forall\n",
    "   /Encoding vorlin-encoding def\n",
    "   currentdict end definefont pop\n",
    "} def\n",
    "% Texts in runs: [ (plain) /t (superscript) /s (symbol) /g {outline} width /o ]\n",
    "/vorlin-rise { upper-font-val 0.55 mul } def\n",
    "/vorlin-symbol-font { /Symbol findfont currentfont /FontMatrix get 0 get 1000 mul scalefont } def\n",
    "/vorlin-run-width 4 dict dup begin\n",
    "   /t { stringwidth pop } def\n",
    "   /s { gsave currentfont 0.7 scalefont setfont stringwidth pop grestore } def\n",
    "   /g { gsave vorlin-symbol-font setfont stringwidth pop grestore } def\n",
    "   /o { exch pop } def\n",
    "end def\n",
    "/vorlin-run-show 4 dict dup begin\n",
    "   /t { show } def\n",
    "   /s { currentfont exch currentfont 0.7 scalefont setfont\n",
    "        0 vorlin-rise rmoveto show 0 vorlin-rise neg rmoveto setfont } def\n",
    "   /g { currentfont exch vorlin-symbol-font setfont show setfont } def\n",
    "   /o { exch currentpoint gsave translate newpath exec fill grestore 0 rmoveto } def\n",
    "end def\n",
    "/vorlin-just-runs\t% stack: [runs] x y just => ---\n",
    "{\n",
    "   5 dict begin /j exch def /y exch def /x exch def /r exch def\n",
    "   0 r { dup type /nametype eq { vorlin-run-width exch get exec add } if } forall\n",
    "   /w exch def\n",
    "   j 0 eq j 3 eq or j 7 eq or { /x x w 2 div sub def } if\n",
    "   j 4 eq j 5 eq or j 6 eq or { /x x w sub def } if\n",
    "   j 0 eq j 1 eq or j 5 eq or { /y y center-font-val sub def } if\n",
    "   j 2 eq j 3 eq or j 4 eq or { /y y upper-font-val sub def } if\n",
    "   j 6 eq j 7 eq or j 8 eq or { /y y lower-font-val sub def } if\n",
    "   x y moveto r end\n",
    "   { dup type /nametype eq { vorlin-run-show exch get exec } if } forall\n",
    "} def\n",
    "%\n",
};

// The name of a font re-encoded by vorlin-reencode.
std::string latin1_name(const char* family) { return std::string(family) + "-Latin1"; }

void psEncodings(TextOut* out, const char* title_family, const char* axis_family) {
  put_lines(out, encoding_procs, std::size(encoding_procs));
  for (const char* family : {title_family, axis_family}) {
    if (family == axis_family && std::strcmp(title_family, axis_family) == 0) break;
    text_char(out, '/');
    text_str(out, latin1_name(family).c_str());
    text_lit(out, " /");
    text_str(out, family);
    text_lit(out, " vorlin-reencode\n");
  }
}

// A piece of a text as the device shows it: kind 't' bytes of the
// re-encoded font, 's' plain digits shown as a superscript, 'g' bytes of
// the Symbol font, 'o' UTF-8 drawn as outlines.
struct TextRun {
  char kind;
  std::string text;
};

std::vector<TextRun> text_runs(const char* text) {
  const std::vector<char32_t> cps = code_points(text);
  std::vector<TextRun> runs;
  auto add = [&](char kind, const std::string& piece) {
    if (!runs.empty() && runs.back().kind == kind)
      runs.back().text += piece;
    else
      runs.push_back({kind, piece});
  };
  for (std::size_t i = 0; i < cps.size(); i++) {
    if (superscript_plain(cps[i])) {
      // A power of ten is raised as a whole; ¹ ² ³ elsewhere ("m²") are
      // the fonts' own.
      std::size_t j = i;
      std::string plain;
      bool latin1 = true;
      for (; j < cps.size() && superscript_plain(cps[j]); j++) {
        plain += superscript_plain(cps[j]);
        latin1 = latin1 && cps[j] < 0x100;
      }
      const bool power = i >= 2 && cps[i - 2] == '1' && cps[i - 1] == '0';
      if (latin1 && !power) {
        for (std::size_t k = i; k < j; k++) add('t', std::string(1, static_cast<char>(cps[k])));
      } else {
        add('s', plain);
      }
      i = j - 1;
      continue;
    }
    int b = cp1252_byte(cps[i]);
    if (b >= 0) {
      add('t', std::string(1, static_cast<char>(b)));
      continue;
    }
    b = symbol_byte(cps[i]);
    if (b >= 0) {
      add('g', std::string(1, static_cast<char>(b)));
      continue;
    }
    add('o', utf8_of(cps[i]));
  }
  return runs;
}

// A text's outline as a procedure that builds its path from the current
// point, and the width it advances by.
void put_outline(TextOut* out, const std::string& utf8, const char* family, double size) {
  const Outline o = text_outline(utf8, family, size, false);
  text_char(out, '{');
  auto pt = [&](const OutlinePoint& p) {
    text_char(out, ' ');
    text_int(out, std::lround(p.x));
    text_char(out, ' ');
    text_int(out, std::lround(p.y));
  };
  int n = 0;
  for (const OutlineOp& op : o.ops) {
    if (++n % 8 == 0) text_char(out, '\n');
    switch (op.kind) {
      case OutlineOp::kMove: pt(op.p[0]); text_lit(out, " moveto"); break;
      case OutlineOp::kLine: pt(op.p[0]); text_lit(out, " lineto"); break;
      case OutlineOp::kCurve:
        for (const OutlinePoint& p : op.p) pt(p);
        text_lit(out, " curveto");
        break;
      case OutlineOp::kClose: text_lit(out, " closepath"); break;
    }
  }
  text_lit(out, " } ");
  text_int(out, std::lround(o.advance));
}

// The line state a batch of segments needs: written when the style or
// the width differs from the last written (so again before every batch
// whose width is below its style's own), and the dash of a data line.
// Writes at most kLineStateRoom bytes from p; returns the end.
constexpr std::size_t kLineStateRoom = 64;
char* put_line_state(LineState* line, char* p, int width, int style, int appearance) {
  if (style != line->line_style || width != line->width) {
    int own = line->base_width;
    if (style == LINE_ZERO) own = 4 * line->base_width;
    if (style == LINE_DATA) own = 7 * line->base_width;
    if (style == LINE_GRID || style == LINE_ZERO) {
      p = raw_lit(p, "[] 0 setdash\n");
      line->dash = -1;
    }
    line->width = own > width ? own : width;
    line->line_style = style;
    p = raw_int(p, line->width);
    p = raw_lit(p, " setlinewidth\n");
  }
  if (style == LINE_DATA && appearance != line->dash) {
    if (appearance == 0) {
      p = raw_lit(p, "[] 0 setdash\n");
    } else {
      *p++ = '[';
      p += std::snprintf(p, 32, "%g", appearance * 25.0);
      p = raw_lit(p, "] 0 setdash\n");
    }
    line->dash = appearance;
  }
  return p;
}

// Segment i of a batch: a moveto where the path does not go on from the
// segment before, and its lineto.  Two lines of at most 2 + 24 + 1 + 24 + 8
// bytes.
constexpr std::size_t kSegmentRoom = 128;
char* put_segment(char* p, const Segment* segments, int i, long height) {
  const Segment& s = segments[i];
  if (i == 0 || s.x1 != segments[i - 1].x2 || s.y1 != segments[i - 1].y2)
    p = raw_point(p, "  ", s.x1, ' ', height - s.y1, " moveto\n");
  return raw_point(p, "  ", s.x2, ' ', height - s.y2, " lineto\n");
}

// The same with the operators' short names, which the data lines of long
// runs use: M and L are moveto and lineto themselves (not procedures that
// call them), so the path and the page are the same, in two fifths fewer
// bytes.
constexpr const char* kShortNames = "/M /moveto load def /L /lineto load def\n";
char* put_segment_short(char* p, const Segment* segments, int i, long height) {
  const Segment& s = segments[i];
  if (i == 0 || s.x1 != segments[i - 1].x2 || s.y1 != segments[i - 1].y2)
    p = raw_point(p, "", s.x1, ' ', height - s.y1, " M\n");
  return raw_point(p, "", s.x2, ' ', height - s.y2, " L\n");
}

// Batches of a long run that one helper formats at a time.
constexpr std::size_t kPieceBatches = 16;

// The record's operations, after psInit.
void psText(void* state, int x, int y, const char* text, int just, int style);
void psSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color);
void psLines(void* state, std::size_t count, Segment* segments, int batch, int width, int style,
             int appearance, int color);
void psDot(void* state, int x, int y, int style, int type, int color);
void psFill(void* state, int count, const MarkPoint* points, int color);
bool psEnd(void* state, std::string* error);
int psTextWidth(const OutDevice& device, const char* text, int style);

}  // namespace

int nearest_int(double x) {
  // Kept inside int: a value out of range would be undefined behaviour.
  constexpr double kLimit = 2147483647.0;
  double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (std::isnan(r)) return 0;
  if (r > kLimit) return static_cast<int>(kLimit);
  if (r < -kLimit) return static_cast<int>(-kLimit);
  return static_cast<int>(r);
}

bool psInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
            std::string* error) {
  if (!font_sizes_possible(job, "PostScript", error)) return false;
  auto* ps = new (std::nothrow) PsState;
  if (!ps) {
    // Not expected on any real system; the caller shows the text.
    *error = "Out of memory for the PostScript output\n";
    return false;
  }
  ps->stream = stream;
  ps->text_style = -1;
  ps->measure[0] = ps->measure[1] = nullptr;
  ps->line.dash = -1;
  ps->line.width = -1;
  ps->line.line_style = -1;
  ps->line.base_width = nearest_int(25.0 / 12.0);
  ps->height = nearest_int(height * PS_SCALE);
  ps->title_family = job.title_family;
  ps->title_size = job.title_size;
  ps->axis_family = job.axis_family;
  ps->axis_size = job.axis_size;
  ps->in_document = job.document ? 1 : 0;
  ps->out.stream = stream;
  ps->out.length = 0;
  ps->short_names = false;

  const double a = job.axis_size / 72.0 * 1200.0;
  const double t = job.title_size / 72.0 * 1200.0;
  *device = OutDevice{};
  device->flags = 0;
  device->area_width = nearest_int(width * PS_SCALE);
  device->area_height = ps->height;
  device->border_pad = 90;
  device->axis_pad = 120;
  device->tick_length = 150;
  device->legend_pad = 30;
  device->axis_char_height = nearest_int(a);
  device->axis_char_width = nearest_int(a * 0.55);
  device->title_char_height = nearest_int(t);
  device->title_char_width = nearest_int(t * 0.55);
  device->max_segments = 1000;
  device->draw_text = psText;
  device->draw_segments = psSeg;
  device->draw_lines = psLines;
  device->draw_mark = psDot;
  device->draw_marks = marks_one_by_one<psDot>;
  device->fill_polygon = psFill;
  device->finish = psEnd;
  device->text_width = psTextWidth;
  device->state = ps;

  TextOut* out = &ps->out;
  // A file for inclusion names the format on its first line: EPS readers
  // (and Ghostscript's cropping to the bounding box) look for it there.
  if (ps->in_document)
    text_lit(out, "%!PS-Adobe-3.0 EPSF-3.0\n");
  else
    text_lit(out, "%!\n");
  psScale(out, width, height, ps->in_document);
  psFonts(out);
  psMarks(out);
  text_lit(out, "%\n% Main body begins here\n%\n");
  psEncodings(out, ps->title_family, ps->axis_family);
  return true;
}

namespace {

void psText(void* state, int x, int y, const char* text, int just, int style) {
  PsState* ps = state_of(state);
  TextOut* out = &ps->out;
  const char* family = style == TEXT_TITLE ? ps->title_family : ps->axis_family;
  const double size = (style == TEXT_TITLE ? ps->title_size : ps->axis_size) / 72.0 * 1200.0;
  if (style != ps->text_style) {
    if (style == TEXT_AXIS || style == TEXT_TITLE) {
      text_g(out, size);
      text_lit(out, " /");
      text_str(out, latin1_name(family).c_str());
      text_lit(out, " choose-font\n");
    }
    ps->text_style = style;
  }
  const std::vector<TextRun> runs = text_runs(text);
  if (runs.empty() || (runs.size() == 1 && runs[0].kind == 't')) {
    put_string(out, runs.empty() ? std::string() : runs[0].text);
    text_char(out, ' ');
    put_point(out, ps, x, y);
    text_char(out, ' ');
    text_int(out, just);
    text_lit(out, " just-string\n");
    return;
  }
  text_char(out, '[');
  for (const TextRun& run : runs) {
    if (run.kind == 'o')
      put_outline(out, run.text, family, size);
    else
      put_string(out, run.text);
    text_lit(out, " /");
    text_char(out, run.kind);
    text_char(out, ' ');
  }
  text_lit(out, "] ");
  put_point(out, ps, x, y);
  text_char(out, ' ');
  text_int(out, just);
  text_lit(out, " vorlin-just-runs\n");
}

int psTextWidth(const OutDevice& device, const char* text, int style) {
  PsState* ps = state_of(device.state);
  if (style != TEXT_AXIS && style != TEXT_TITLE) return 0;
  TextMeasure*& m = ps->measure[style];
  if (!m) {
    const bool title = style == TEXT_TITLE;
    m = new TextMeasure(title ? ps->title_family : ps->axis_family,
                        (title ? ps->title_size : ps->axis_size) / 72.0 * 1200.0);
  }
  return static_cast<int>(std::ceil(m->advance(text)));
}

template <char* (*put)(char*, const Segment*, int, long)>
void psSegWith(void* state, int count, Segment* segments, int width, int style, int appearance,
               int color) {
  (void)color;
  PsState* ps = state_of(state);
  TextOut* out = &ps->out;
  text_room(out, kLineStateRoom);
  text_end(out, put_line_state(&ps->line, text_at(out), width, style, appearance));
  text_lit(out, "newpath\n");
  const long height = ps->height;
  for (int i = 0; i < count; i++) {
    text_room(out, kSegmentRoom);
    text_end(out, put(text_at(out), segments, i, height));
  }
  text_lit(out, "stroke\n");
}

void psSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color) {
  psSegWith<put_segment>(state, count, segments, width, style, appearance, color);
}

void psLines(void* state, std::size_t count, Segment* segments, int batch, int width, int style,
             int appearance, int color) {
  if (batch < 1) batch = 1;
  const std::size_t per = std::size_t(batch);
  const std::size_t batches = (count + per - 1) / per;
  PsState* ps = state_of(state);
  if (!fast_paths) {
    lines_in_batches<psSeg>(state, count, segments, batch, width, style, appearance, color);
    return;
  }
  if (!ps->short_names) {
    text_str(&ps->out, kShortNames);
    ps->short_names = true;
  }
  constexpr auto psSegShort = psSegWith<put_segment_short>;
  if (batches < 2 * kPieceBatches) {
    lines_in_batches<psSegShort>(state, count, segments, batch, width, style, appearance, color);
    return;
  }
  // The first batch sets the line's state; every later one writes the
  // same text before its path (a width below the style's own is written
  // again each time), which is worked out once here.
  psSegShort(state, batch, segments, width, style, appearance, color);
  LineState after = ps->line;
  char repeat[kLineStateRoom];
  const std::size_t repeat_length =
      std::size_t(put_line_state(&after, repeat, width, style, appearance) - repeat);
  const bool settled = after.dash == ps->line.dash && after.width == ps->line.width &&
                       after.line_style == ps->line.line_style;
  const long height = ps->height;
  Segment* rest = segments + per;
  const std::size_t rest_batches = batches - 1, rest_count = count - per;
  auto format = [&](std::size_t k, char* p) {
    const std::size_t first = k * kPieceBatches;
    const std::size_t last = std::min(rest_batches, first + kPieceBatches);
    for (std::size_t b = first; b < last; b++) {
      const Segment* segs = rest + b * per;
      const int n = int(std::min(per, rest_count - b * per));
      std::memcpy(p, repeat, repeat_length);
      p = raw_lit(p + repeat_length, "newpath\n");
      for (int i = 0; i < n; i++) p = put_segment_short(p, segs, i, height);
      p = raw_lit(p, "stroke\n");
    }
    return p;
  };
  const std::size_t pieces = (rest_batches + kPieceBatches - 1) / kPieceBatches;
  const std::size_t bound = kPieceBatches * (kLineStateRoom + 16 + per * kSegmentRoom);
  if (!settled || !text_in_pieces(&ps->out, &ps->pieces, pieces, bound, format))
    lines_in_batches<psSegShort>(state, rest_count, rest, batch, width, style, appearance,
                                 color);
}

void psFill(void* state, int count, const MarkPoint* points, int color) {
  (void)color;
  PsState* ps = state_of(state);
  TextOut* out = &ps->out;
  // The pages are drawn in black: a band is the grey of its tint.
  text_lit(out, "gsave 0.85 setgray newpath\n");
  for (int i = 0; i < count; i++) {
    text_room(out, kSegmentRoom);
    text_lit(out, "  ");
    put_point(out, ps, points[i].x, points[i].y);
    text_lit(out, i == 0 ? " moveto\n" : " lineto\n");
  }
  text_lit(out, "closepath fill grestore\n");
}

void psDot(void* state, int x, int y, int style, int type, int color) {
  (void)color;
  PsState* ps = state_of(state);
  TextOut* out = &ps->out;
  if (ps->line.dash != -1) {
    text_lit(out, "[] 0 setdash ");
    ps->line.dash = -1;
  }
  if (ps->line.width != 4 * ps->line.base_width) {
    ps->line.width = 4 * ps->line.base_width;
    text_int(out, ps->line.width);
    text_lit(out, " setlinewidth ");
  }
  switch (style) {
    case MARK_PIXEL:
    case MARK_DOT:
      text_lit(out, "newpath ");
      put_point(out, ps, x, y);
      text_lit(out, " moveto ");
      put_point(out, ps, x, y);
      text_char(out, ' ');
      text_int(out, (style == MARK_PIXEL ? 4 : 12) * ps->line.base_width);
      text_lit(out, " 0 360 arc fill\n");
      break;
    case MARK_SYMBOL:
      put_point(out, ps, x, y);
      text_char(out, ' ');
      text_int(out, 12 * ps->line.base_width);
      text_lit(out, " mark");
      text_int(out, type);
      text_char(out, '\n');
      break;
    default:
      break;
  }
}

bool psEnd(void* state, std::string*) {
  PsState* ps = state_of(state);
  TextOut* out = &ps->out;
  if (!ps->in_document) text_lit(out, "showpage\n");
  text_lit(out, "% End of vorlin output\n");
  text_flush(out);
  const bool written = std::fflush(ps->stream) == 0 && !std::ferror(ps->stream);
  for (TextMeasure* m : ps->measure) delete m;
  delete ps;
  return written;
}

}  // namespace
