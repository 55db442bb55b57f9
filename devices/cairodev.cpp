// PDF, SVG and PNG output through cairo.  The picture is the screen's, not
// the monochrome printer's: colours and dash patterns come from the same
// parameters the screen device reads, the markers are the screen's eight
// bitmap shapes redrawn as vectors, and lines and text are anti-aliased.
#include "devices/cairodev.h"
#include "devices/cairo_deflate.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/settings.h"
#include "devices/utf8.h"
#include "params/params.h"

namespace {

// cairo deflates every PDF stream at zlib's default level 6.  Measured on
// the content of noisy plots of 10^6 and 10^7 points (2 and 3 MB): level 6
// takes 127 and 181 ms, level 4 37 and 49 ms for 5.5 % more bytes, level 1
// 28 ms for 28 % more; deflating was a third of the whole PDF's time.
// Level 4 it is, while a PDF is being drawn (devices/cairo_deflate.h).
constexpr int kPdfDeflateLevel = 4;

// Default of "PNG.Scale", and the largest PNG side in pixels.
constexpr double PNG_DEFAULT_SCALE = 2.0;
constexpr int PNG_MAX_SIDE = 16384;

enum Kind { KIND_PDF, KIND_SVG, KIND_PNG };
const char* const kind_names[] = {"PDF", "SVG", "PNG"};

// PDF and SVG work in 1/1200 inch, as the PostScript device does.
constexpr double kUnitsPerInch = 1200.0;
constexpr double kMicronsPerInch = 25400.0;
// One pixel of a 96 dpi screen: on paper the width of a thin line and the
// unit of dash runs and marker shapes.
constexpr double kPaperPixel = kUnitsPerInch / 96.0;
constexpr int kMaxDashes = 52;   // as the screen device keeps

struct Rgb {
  double r, g, b;
};

struct Font {
  std::string family;
  cairo_font_slant_t slant;
  cairo_font_weight_t weight;
  double size;   // device units
};

struct Dashes {
  int count;   // 0: solid
  double runs[kMaxDashes];
};

struct CairoState {
  Kind kind;
  FILE* stream;
  cairo_surface_t* surface;
  cairo_t* cr;
  double pixel;        // device units of one screen pixel
  bool snap;           // PNG: lines and marks sit on pixel centres
  Font fonts[2];       // TEXT_AXIS, TEXT_TITLE
  // Pango lays out, shapes and draws each style's text, with fonts found
  // for characters the style's font lacks; made at the first text.
  PangoLayout* layouts[2];
  // A font Pango could not give cairo (no file descriptor left to open
  // it): the drawing fails as cairo's own text would.
  bool font_failed;
  // A PNG measures its texts as the window does, at its scale: the layout
  // is then the window's.
  bool window_widths;
  OutDevice window;
  Rgb foreground, zero_color, slot_color[8], background;
  Dashes grid_dash, zero_dash, slot_dash[8];
  double grid_width, zero_width;
};

// The stream is the caller's; a short write fails the surface, and the
// stream's own error indicator tells the caller.
cairo_status_t write_stream(void* closure, const unsigned char* data, unsigned int length) {
  auto* st = static_cast<CairoState*>(closure);
  if (length == 0) return CAIRO_STATUS_SUCCESS;
  return std::fwrite(data, 1, length, st->stream) == length ? CAIRO_STATUS_SUCCESS
                                                           : CAIRO_STATUS_WRITE_ERROR;
}

// The screen shows 8 bits per component of the allocated colour; taking the
// same 8 bits makes "#ccc" 192, 192, 192 here too.
Rgb color_of(const char* name) {
  XColor c = param_color(name);
  return {(c.red >> 8) / 255.0, (c.green >> 8) / 255.0, (c.blue >> 8) / 255.0};
}

// A dash list in device units; runs are at least one unit, as on the screen.
Dashes dashes_of(const char* name, double pixel) {
  Dashes d{};
  ParamStyle s = param_style(name);
  int n = s.dashes ? std::min(std::max(s.length, 0), kMaxDashes) : 0;
  for (int i = 0; i < n; i++) {
    unsigned char v = static_cast<unsigned char>(s.dashes[i]);
    d.runs[i] = std::max<int>(v, 1) * pixel;
  }
  d.count = n;
  return d;
}

// "Times-Bold", "Helvetica-Oblique": the PostScript habit of naming the face
// after a hyphen is understood; any other name is a family as it stands.
Font font_of(const char* family, double size) {
  struct Suffix {
    const char* text;
    cairo_font_slant_t slant;
    cairo_font_weight_t weight;
  };
  static const Suffix suffixes[] = {
      {"-BoldItalic", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD},
      {"-BoldOblique", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD},
      {"-Bold", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD},
      {"-Italic", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL},
      {"-Oblique", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_NORMAL},
      {"-Roman", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL},
      {"-Regular", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL},
  };
  Font f{family ? family : "", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, size};
  for (const Suffix& s : suffixes) {
    const std::size_t n = std::strlen(s.text);
    if (f.family.size() > n && strcasecmp(f.family.c_str() + f.family.size() - n, s.text) == 0) {
      f.family.resize(f.family.size() - n);
      f.slant = s.slant;
      f.weight = s.weight;
      break;
    }
  }
  if (f.family.empty()) f.family = "sans-serif";
  return f;
}

void set_color(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }


// Offset that puts a line of this width on whole pixels in a PNG: an odd
// width is centred on a pixel's centre, an even one on its edge.
double snap_for(const CairoState* st, double width) {
  if (!st->snap) return 0.0;
  return (static_cast<long>(std::lround(width)) % 2) ? 0.5 : 0.0;
}

PangoLayout* layout_of(CairoState* st, int style) {
  PangoLayout*& layout = st->layouts[style];
  if (layout) return layout;
  layout = pango_cairo_create_layout(st->cr);
  // The context's own hinting and metrics, as cairo's text had them.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_get_font_options(st->cr, fo);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  cairo_font_options_destroy(fo);
  pango_layout_context_changed(layout);
  const Font& f = st->fonts[style];
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, f.family.c_str());
  pango_font_description_set_style(desc, f.slant == CAIRO_FONT_SLANT_ITALIC    ? PANGO_STYLE_ITALIC
                                         : f.slant == CAIRO_FONT_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                                               : PANGO_STYLE_NORMAL);
  pango_font_description_set_weight(
      desc, f.weight == CAIRO_FONT_WEIGHT_BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, f.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  return layout;
}

// The text's ink box, relative to its layout's top left, in device units.
struct InkBox {
  double x, y, width, height;
};

InkBox lay_out(CairoState* st, const std::string& utf8, int style) {
  PangoLayout* layout = layout_of(st, style);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  const double u = PANGO_SCALE;
  return {ink.x / u, ink.y / u, ink.width / u, ink.height / u};
}

// Whether every font of the laid-out text could be made for cairo.
bool fonts_made(PangoLayout* layout) {
  bool ok = true;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (!run) continue;
    PangoFont* font = run->item->analysis.font;
    cairo_scaled_font_t* scaled = font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
    if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) ok = false;
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  return ok;
}

// Pango says on standard error when a font fails; the drawing reports it
// once, as its own failure.
GLogWriterOutput quiet_pango(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
  for (gsize i = 0; i < n; i++)
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
        std::strcmp(static_cast<const char*>(fields[i].value), "Pango") == 0 &&
        (level & G_LOG_LEVEL_WARNING))
      return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, n, data);
}

void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void cairoText(void* state, int x, int y, const char* text, int just, int style) {
  auto* st = static_cast<CairoState*>(state);
  if (style != TEXT_AXIS && style != TEXT_TITLE) return;
  const std::string utf8 = as_utf8(text);
  if (utf8.empty()) return;
  cairo_t* cr = st->cr;
  const InkBox ink = lay_out(st, utf8, style);
  // The ink box of this string is placed, as on the screen.
  double tx = x, ty = y;
  justify_box(just, ink.width, ink.height, tx, ty);
  double ox = tx - ink.x, oy = ty - ink.y;
  if (st->snap) {
    // Whole pixels keep hinted glyphs sharp.
    ox = std::round(ox);
    oy = std::round(oy);
  }
  set_color(cr, st->foreground);
  cairo_move_to(cr, ox, oy);
  PangoLayout* layout = st->layouts[style];
  if (!fonts_made(layout)) st->font_failed = true;
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_new_path(cr);
}

int cairoTextWidth(const OutDevice& device, const char* text, int style) {
  auto* st = static_cast<CairoState*>(device.state);
  if (st->window_widths) {
    const OutDevice& w = st->window;
    return static_cast<int>(std::lround(w.text_width(w, text, style) * st->pixel));
  }
  if (style != TEXT_AXIS && style != TEXT_TITLE) return 0;
  const std::string utf8 = as_utf8(text);
  if (utf8.empty()) return 0;
  return static_cast<int>(std::ceil(lay_out(st, utf8, style).width));
}

// Noisy data give polylines that go up and down the same column many times
// over.  A solid line with butt caps and mitred joins covers there exactly
// the column from the lowest to the highest of those points (a join that
// turns back on itself adds nothing), plus the joins and caps where the
// polyline comes in and goes on; so such a run of vertices is drawn through
// at most three turning points, chosen so that the run starts and ends in
// its original directions.  Only the path gets shorter; the ink is the same.
struct Vertex {
  int x, y;
};

// Appends what follows v[0] of the vertical run v[0..n) (n >= 3, neighbours
// distinct) to the path.
void vertical_run(cairo_t* cr, const Vertex* v, int n, double o) {
  int lo = v[0].y, hi = v[0].y;
  for (int i = 1; i < n; i++) {
    lo = std::min(lo, v[i].y);
    hi = std::max(hi, v[i].y);
  }
  const int first = v[0].y, last = v[n - 1].y;
  const bool up_first = v[1].y > first, up_last = last > v[n - 2].y;
  int turns[4], k = 0;
  int at = up_first ? hi : lo;
  turns[k++] = at;
  const int other = up_first ? lo : hi;
  if (first != other) turns[k++] = at = other;
  // The last piece must arrive from the side it came from before.
  if (!(up_last ? last > at : last < at)) turns[k++] = up_last ? lo : hi;
  turns[k++] = last;
  if (k >= n - 1) {
    for (int i = 1; i < n; i++) cairo_line_to(cr, v[i].x + o, v[i].y + o);
    return;
  }
  for (int i = 0; i < k; i++) cairo_line_to(cr, v[0].x + o, turns[i] + o);
}

// The polyline v[0..n) (neighbours distinct) as a path.
void polyline(cairo_t* cr, const Vertex* v, int n, double o) {
  cairo_move_to(cr, v[0].x + o, v[0].y + o);
  if (n == 1) cairo_line_to(cr, v[0].x + o, v[0].y + o);   // as before: a point
  int i = 0;
  while (i < n - 1) {
    int j = i;
    while (j + 1 < n && v[j + 1].x == v[i].x) j++;
    if (j - i >= 2) {
      vertical_run(cr, v + i, j - i + 1, o);
      i = j;
    } else {
      cairo_line_to(cr, v[i + 1].x + o, v[i + 1].y + o);
      i++;
    }
  }
}

// The segments as the loop in cairoSeg strokes them, with the vertical runs
// of each polyline shortened and repeated points left out.
void stroke_merged(cairo_t* cr, const Segment* segs, int count, double o) {
  static std::vector<Vertex> v;
  v.clear();
  for (int i = 0; i < count; i++) {
    const Segment& s = segs[i];
    if (i == 0 || s.x1 != segs[i - 1].x2 || s.y1 != segs[i - 1].y2) {
      if (!v.empty()) polyline(cr, v.data(), int(v.size()), o);
      v.clear();
      v.push_back({s.x1, s.y1});
    }
    if (s.x2 != v.back().x || s.y2 != v.back().y) v.push_back({s.x2, s.y2});
  }
  if (!v.empty()) polyline(cr, v.data(), int(v.size()), o);
  cairo_stroke(cr);
}

void cairoSeg(void* state, int count, Segment* segs, int width, int style, int appearance,
              int color) {
  auto* st = static_cast<CairoState*>(state);
  cairo_t* cr = st->cr;
  const Dashes* dash = nullptr;
  double line_width;
  if (style == LINE_GRID || style == LINE_ZERO) {
    // Grid and zero lines take their width, pattern and colour from the
    // parameters, as on the screen; one run means solid there.
    const bool grid = style == LINE_GRID;
    line_width = grid ? st->grid_width : st->zero_width;
    dash = grid ? &st->grid_dash : &st->zero_dash;
    if (dash->count <= 1) dash = nullptr;
    set_color(cr, grid ? st->foreground : st->zero_color);
  } else {
    // The width argument is in device units (bars pass theirs); a thin line
    // is one screen pixel.
    line_width = std::max<double>(width, st->pixel);
    if (appearance > 0 && appearance < 8 && st->slot_dash[appearance].count > 0)
      dash = &st->slot_dash[appearance];
    set_color(cr, st->slot_color[color & 7]);
  }
  cairo_set_line_width(cr, line_width);
  const double o = snap_for(st, line_width);
  // A line on pixel centres starts half a pixel into its first pixel; the
  // same offset into the pattern makes each run cover whole pixels, as X does.
  cairo_set_dash(cr, dash ? dash->runs : nullptr, dash ? dash->count : 0, o);

  if (fast_paths && !dash) {
    stroke_merged(cr, segs, count, o);
    return;
  }
  for (int i = 0; i < count; i++) {
    const Segment& s = segs[i];
    // Joined segments make one polyline, so joins and dashes run on.
    if (i == 0 || s.x1 != segs[i - 1].x2 || s.y1 != segs[i - 1].y2)
      cairo_move_to(cr, s.x1 + o, s.y1 + o);
    cairo_line_to(cr, s.x2 + o, s.y2 + o);
  }
  cairo_stroke(cr);
}

// The screen's marker bitmaps, drawn as shapes in units of one screen pixel
// around the point (the bitmaps' pixel (3, 3)).
void mark_shape(cairo_t* cr, int type, double cx, double cy, double u) {
  auto poly = [&](std::initializer_list<double> xy) {
    const double* p = xy.begin();
    cairo_move_to(cr, cx + p[0] * u, cy + p[1] * u);
    for (std::size_t i = 2; i < xy.size(); i += 2)
      cairo_line_to(cr, cx + p[i] * u, cy + p[i + 1] * u);
    cairo_close_path(cr);
  };
  auto circle = [&](double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * u, 0, 2 * M_PI);
  };
  cairo_set_line_width(cr, u);
  cairo_set_dash(cr, nullptr, 0, 0.0);
  switch (type) {
    case 0:   // filled square, 3 by 3
      cairo_rectangle(cr, cx - 1.5 * u, cy - 1.5 * u, 3 * u, 3 * u);
      cairo_fill(cr);
      break;
    case 1:   // hollow square, 5 by 5
      cairo_rectangle(cr, cx - 2 * u, cy - 2 * u, 4 * u, 4 * u);
      cairo_stroke(cr);
      break;
    case 2:   // hollow circle
      circle(2);
      cairo_stroke(cr);
      break;
    case 3:   // diagonal cross
      cairo_move_to(cr, cx - 2 * u, cy - 2 * u);
      cairo_line_to(cr, cx + 2 * u, cy + 2 * u);
      cairo_move_to(cr, cx - 2 * u, cy + 2 * u);
      cairo_line_to(cr, cx + 2 * u, cy - 2 * u);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      cairo_stroke(cr);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      break;
    case 4:   // hollow diamond
      poly({0, -2, 2, 0, 0, 2, -2, 0});
      cairo_stroke(cr);
      break;
    case 5:   // two stacked hollow squares sharing an edge
      cairo_rectangle(cr, cx - u, cy - 2 * u, 2 * u, 4 * u);
      cairo_move_to(cr, cx - u, cy);
      cairo_line_to(cr, cx + u, cy);
      cairo_stroke(cr);
      break;
    case 6:   // circle with a small diamond inside
      circle(2);
      poly({0, -1, 1, 0, 0, 1, -1, 0});
      cairo_stroke(cr);
      break;
    case 7:   // hourglass
      poly({-2.5, -2.5, 2.5, -2.5, 0, 0});
      poly({-2.5, 2.5, 2.5, 2.5, 0, 0});
      cairo_fill(cr);
      break;
    default:
      break;
  }
}

void cairoFill(void* state, int count, const MarkPoint* points, int color) {
  auto* st = static_cast<CairoState*>(state);
  cairo_t* cr = st->cr;
  const Rgb& c = st->slot_color[color & 7];
  const Rgb& bg = st->background;
  auto tint = [](double a, double b) { return kBandTint * a + (1 - kBandTint) * b; };
  cairo_set_source_rgb(cr, tint(c.r, bg.r), tint(c.g, bg.g), tint(c.b, bg.b));
  cairo_new_path(cr);
  for (int i = 0; i < count; i++) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

void cairoDot(void* state, int x, int y, int style, int type, int color) {
  auto* st = static_cast<CairoState*>(state);
  cairo_t* cr = st->cr;
  const double u = st->pixel;
  const double o = snap_for(st, u);
  set_color(cr, st->slot_color[color & 7]);
  switch (style) {
    case MARK_PIXEL:   // the smallest visible dot: one screen pixel
      cairo_rectangle(cr, x + o - u / 2, y + o - u / 2, u, u);
      cairo_fill(cr);
      break;
    case MARK_DOT:     // the screen's dot is 6 pixels across, centred on the corner
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 3 * u, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case MARK_SYMBOL:
      mark_shape(cr, type & 7, x + o, y + o, u);
      break;
    default:
      break;
  }
}

// What a failure of cairo is to be called.  A font file that cannot be
// opened for want of file descriptors comes back from cairo as "out of
// memory"; when no descriptor can be had now either, that is the cause.
std::string failure_text(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) {
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int cause = errno;
    if (probe >= 0)
      close(probe);
    else if (cause == EMFILE || cause == ENFILE)
      return std::strerror(cause);
  }
  return cairo_status_to_string(status);
}

// The first failure of the drawing or of the surface, if any.
cairo_status_t status_of(const CairoState* st) {
  cairo_status_t s = cairo_status(st->cr);
  return s != CAIRO_STATUS_SUCCESS ? s : cairo_surface_status(st->surface);
}

bool cairoEnd(void* state, std::string* error) {
  auto* st = static_cast<CairoState*>(state);
  cairo_status_t status = status_of(st);
  if (status == CAIRO_STATUS_SUCCESS && st->font_failed) status = CAIRO_STATUS_NO_MEMORY;
  if (status == CAIRO_STATUS_SUCCESS) {
    if (st->kind == KIND_PNG) {
      cairo_surface_flush(st->surface);
      status = cairo_surface_write_to_png_stream(st->surface, write_stream, st);
    } else {
      cairo_show_page(st->cr);
      cairo_surface_finish(st->surface);
      status = status_of(st);
    }
  }
  // A failed write shows in the stream's error indicator, and the caller
  // names the output as for every device; anything else is told here.
  const bool stream_failed = std::fflush(st->stream) != 0 || std::ferror(st->stream);
  if (status != CAIRO_STATUS_SUCCESS && !(status == CAIRO_STATUS_WRITE_ERROR && stream_failed)) {
    // libpng fails so when an allocation fails while the stream is fine.
    const std::string why = status == CAIRO_STATUS_PNG_ERROR && !stream_failed
                                ? std::string("out of memory in libpng")
                                : failure_text(status);
    *error = std::string(kind_names[st->kind]) + " output failed: " + why + "\n";
  }
  for (PangoLayout* layout : st->layouts)
    if (layout) g_object_unref(layout);
  cairo_destroy(st->cr);
  cairo_surface_destroy(st->surface);
  delete st;
  set_cairo_deflate_level(-1);
  return status == CAIRO_STATUS_SUCCESS && !stream_failed;
}

// Everything the drawing reads from the parameters, read once per hardcopy.
void read_settings(CairoState* st) {
  st->foreground = color_of("Foreground");
  st->zero_color = color_of("ZeroColor");
  // As on the screen, zero lines never vanish into the background.
  const Rgb bg = color_of("Background");
  st->background = bg;
  if (st->zero_color.r == bg.r && st->zero_color.g == bg.g && st->zero_color.b == bg.b)
    st->zero_color = st->foreground;
  for (int n = 0; n < ATTR_SLOTS; n++) {
    SlotParams p = slot_params(n);
    st->slot_color[n] = color_of(p.color);
    st->slot_dash[n] = dashes_of(p.style, st->pixel);
  }
  st->grid_dash = dashes_of("GridStyle", st->pixel);
  st->zero_dash = dashes_of("ZeroStyle", st->pixel);
  // Width 0 is the screen's thin line, one pixel.
  st->grid_width = std::max(param_int("GridSize"), 1) * st->pixel;
  st->zero_width = std::max(param_int("ZeroWidth"), 1) * st->pixel;
}

// Character cells measured by Pango: the width of "8", the font's height.
void measure(CairoState* st, int style, int* char_width, int* char_height) {
  PangoLayout* layout = layout_of(st, style);
  pango_layout_set_text(layout, "8", 1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  // The line's logical height is the font's ascent plus descent.
  const double u = PANGO_SCALE;
  *char_width = static_cast<int>(std::lround(logical.width / u));
  *char_height = static_cast<int>(std::lround(logical.height / u));
}

// The PNG's size and scale: the window's pixels times "PNG.Scale".
double png_scale() {
  ParamValue v;
  if (param_get("PNG.Scale", &v) && v.type == PARAM_DBL && std::isfinite(v.as_dbl) &&
      v.as_dbl > 0 && v.as_dbl <= 64)
    return v.as_dbl;
  return PNG_DEFAULT_SCALE;
}

// The PNG surface: the window's pixels times the scale.  The record handed
// in is the window's, so its area is the window's size.
bool open_png(CairoState* st, const OutDevice& window, int width, int height, int* area_w,
              int* area_h, std::string* error) {
  const double scale = png_scale();
  int win_w = window.area_width, win_h = window.area_height;
  if (win_w <= 0 || win_h <= 0) {
    // No window size known: the paper size at 96 dpi.
    win_w = static_cast<int>(width / kMicronsPerInch * 96 + 0.5);
    win_h = static_cast<int>(height / kMicronsPerInch * 96 + 0.5);
  }
  const double w = std::round(win_w * scale), h = std::round(win_h * scale);
  if (!(w >= 1 && h >= 1 && w <= PNG_MAX_SIDE && h <= PNG_MAX_SIDE)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "A PNG of %.0f by %.0f pixels is not possible\n(at most %d on a side).\n", w,
                  h, PNG_MAX_SIDE);
    *error = text;
    return false;
  }
  *area_w = static_cast<int>(w);
  *area_h = static_cast<int>(h);
  st->pixel = scale;
  st->snap = true;
  st->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, *area_w, *area_h);
  st->cr = cairo_create(st->surface);
  return true;
}

// SOURCE_DATE_EPOCH (seconds since 1970, UTC) as the PDF date, or empty.
std::string source_date() {
  const char* env = std::getenv("SOURCE_DATE_EPOCH");
  if (!env || !*env) return {};
  char* end = nullptr;
  errno = 0;
  const long long t = std::strtoll(env, &end, 10);
  if (errno != 0 || *end != '\0' || t < 0) return {};
  const std::time_t when = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!gmtime_r(&when, &tm)) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return {};
  return text;
}

// A PDF or SVG page of the requested size, drawn in 1/1200 inch.
bool open_paper(CairoState* st, int width, int height, int* area_w, int* area_h,
                std::string* error) {
  *area_w = static_cast<int>(std::lround(width * kUnitsPerInch / kMicronsPerInch));
  *area_h = static_cast<int>(std::lround(height * kUnitsPerInch / kMicronsPerInch));
  if (*area_w < 1 || *area_h < 1 || *area_w > 32767 || *area_h > 32767) {
    // Device positions are 16-bit, as for every device.
    char text[160];
    std::snprintf(text, sizeof text,
                  "A %s page of %.1f by %.1f cm is not possible\n(at most %.1f cm on a side).\n",
                  kind_names[st->kind], width / 10000.0, height / 10000.0,
                  32767 / kUnitsPerInch * 2.54);
    *error = text;
    return false;
  }
  st->pixel = kPaperPixel;
  st->snap = false;
  const double pw = width / kMicronsPerInch * 72, ph = height / kMicronsPerInch * 72;
  st->surface = st->kind == KIND_PDF
                    ? cairo_pdf_surface_create_for_stream(write_stream, st, pw, ph)
                    : cairo_svg_surface_create_for_stream(write_stream, st, pw, ph);
  st->cr = cairo_create(st->surface);
  cairo_scale(st->cr, 72.0 / kUnitsPerInch, 72.0 / kUnitsPerInch);
  // Exact metrics on paper; hinting is for pixels.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(st->cr, fo);
  cairo_font_options_destroy(fo);
  if (st->kind == KIND_PDF) {
    cairo_pdf_surface_set_metadata(st->surface, CAIRO_PDF_METADATA_TITLE,
                                   as_utf8(param_str("TitleText")).c_str());
    cairo_pdf_surface_set_metadata(st->surface, CAIRO_PDF_METADATA_CREATOR,
                                   "vorlin " VORLIN_VERSION);
    // Reproducible builds of documents fix the date this way.
    const std::string date = source_date();
    if (!date.empty()) {
      cairo_pdf_surface_set_metadata(st->surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
      cairo_pdf_surface_set_metadata(st->surface, CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    }
  }
  return true;
}

// Colour tells the sets apart, unless every slot has the same colour (the
// monochrome defaults): then the sets differ by dash pattern, as on a
// monochrome screen.
int flags_for(const CairoState* st) {
  for (int n = 1; n < 8; n++) {
    const Rgb& a = st->slot_color[0];
    const Rgb& b = st->slot_color[n];
    if (a.r != b.r || a.g != b.g || a.b != b.b) return DEVICE_COLOR;
  }
  return 0;
}

void fill_record(CairoState* st, const OutDevice& window, int area_w, int area_h,
                 OutDevice* device) {
  *device = OutDevice{};
  device->flags = flags_for(st) | (st->kind == KIND_PNG ? DEVICE_WINDOW_PICTURE : 0);
  device->area_width = area_w;
  device->area_height = area_h;
  // The screen's paddings, in screen pixels.
  device->border_pad = static_cast<int>(std::lround(2 * st->pixel));
  device->axis_pad = static_cast<int>(std::lround(10 * st->pixel));
  device->tick_length = static_cast<int>(std::lround(5 * st->pixel));
  device->legend_pad = 0;
  const bool window_cells = window.axis_char_width > 0 && window.axis_char_height > 0 &&
                            window.title_char_width > 0 && window.title_char_height > 0;
  if (st->kind == KIND_PNG && window_cells) {
    // The window's own character cells, so that the PNG's layout is the
    // screen's and every line lands where it does in the window.
    const double s = st->pixel;
    device->axis_char_width = static_cast<int>(std::lround(window.axis_char_width * s));
    device->axis_char_height = static_cast<int>(std::lround(window.axis_char_height * s));
    device->title_char_width = static_cast<int>(std::lround(window.title_char_width * s));
    device->title_char_height = static_cast<int>(std::lround(window.title_char_height * s));
    st->window = window;
    st->window_widths = true;
  } else {
    measure(st, TEXT_AXIS, &device->axis_char_width, &device->axis_char_height);
    measure(st, TEXT_TITLE, &device->title_char_width, &device->title_char_height);
  }
  device->max_segments = 1000;
  device->draw_text = cairoText;
  device->draw_segments = cairoSeg;
  device->draw_lines = lines_in_batches<cairoSeg>;
  device->draw_mark = cairoDot;
  device->draw_marks = marks_one_by_one<cairoDot>;
  device->fill_polygon = cairoFill;
  device->finish = cairoEnd;
  device->text_width = cairoTextWidth;
  device->state = st;
}

bool start(Kind kind, FILE* stream, const HardcopyJob& job, int width, int height,
           OutDevice* device, std::string* error) {
  // The record handed in is the window's: its size (and for a PNG its
  // character cells) describe the window being copied.
  const OutDevice window = *device;

  // A size cairo cannot scale a font to would fail the whole drawing.
  if (!font_sizes_possible(job, kind_names[kind], error)) return false;

  auto* st = new (std::nothrow) CairoState{};
  if (!st) {
    *error = std::string("Out of memory for ") + kind_names[kind] + " output.\n";
    return false;
  }
  st->kind = kind;
  st->stream = stream;
  static const bool quieted = (g_log_set_handler("Pango", G_LOG_LEVEL_WARNING, quiet, nullptr),
                                g_log_set_writer_func(quiet_pango, nullptr, nullptr), true);
  (void)quieted;

  // Until the PDF is finished: the page's stream starts with the surface.
  set_cairo_deflate_level(kind == KIND_PDF && fast_paths ? kPdfDeflateLevel : -1);
  int area_w = 0, area_h = 0;
  const bool opened = kind == KIND_PNG
                          ? open_png(st, window, width, height, &area_w, &area_h, error)
                          : open_paper(st, width, height, &area_w, &area_h, error);
  if (opened && status_of(st) != CAIRO_STATUS_SUCCESS)
    *error = std::string("Cannot start ") + kind_names[kind] +
             " output: " + failure_text(status_of(st)) + "\n";
  if (!opened || status_of(st) != CAIRO_STATUS_SUCCESS) {
    if (st->cr) cairo_destroy(st->cr);
    if (st->surface) cairo_surface_destroy(st->surface);
    delete st;
    set_cairo_deflate_level(-1);
    return false;
  }

  // Font sizes: points on paper; on a PNG one point is one window pixel, as
  // with the screen's 75 dpi fonts, times the scale.
  const double font_unit = kind == KIND_PNG ? st->pixel : kUnitsPerInch / 72.0;
  st->fonts[TEXT_AXIS] = font_of(job.axis_family, job.axis_size * font_unit);
  st->fonts[TEXT_TITLE] = font_of(job.title_family, job.title_size * font_unit);
  read_settings(st);
  fill_record(st, window, area_w, area_h, device);

  // The window's background, not transparency, under the whole picture.
  set_color(st->cr, color_of("Background"));
  cairo_paint(st->cr);
  cairo_set_line_cap(st->cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(st->cr, CAIRO_LINE_JOIN_MITER);
  return true;
}

}  // namespace

bool pdfInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error) {
  return start(KIND_PDF, stream, job, width, height, device, error);
}

bool svgInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error) {
  return start(KIND_SVG, stream, job, width, height, device, error);
}

bool pngInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error) {
  return start(KIND_PNG, stream, job, width, height, device, error);
}
