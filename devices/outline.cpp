// Glyph outlines of a text, laid out by Pango.
#include "devices/outline.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "devices/utf8.h"

namespace {

// "Times-Roman" or "Helvetica-BoldOblique" as Pango reads a family and
// style: "Times", "Helvetica Bold Oblique".
std::string pango_family(const char* family) {
  std::string out;
  for (const char* p = family; *p; p++) {
    if (*p == '-') {
      out += ' ';
    } else {
      // A space goes in only between a lower-case letter and the capital after it, so the O of
      // "BoldOblique" gets one, while the B after the hyphen does not get a second.
      if (p != family && p[-1] != '-' && *p >= 'A' && *p <= 'Z' && p[-1] >= 'a' && p[-1] <= 'z')
        out += ' ';
      out += *p;
    }
  }
  // The upright style is the default, so "Times Roman" is cut to "Times"; the strict size test
  // keeps a name from being cut down to nothing.
  const std::string roman = " Roman";
  if (out.size() > roman.size() && out.compare(out.size() - roman.size(), roman.size(), roman) == 0)
    out.resize(out.size() - roman.size());
  return out;
}

// A layout of the family at the size, on a surface that draws nothing.
struct Layout {
  cairo_surface_t* surface;
  cairo_t* cr;
  PangoLayout* layout;
};

Layout make_layout(const char* family, double size) {
  Layout l;
  // Null extents leave the recording surface unbounded, so a text has no width limit to fit.
  l.surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  l.cr = cairo_create(l.surface);
  // Exact metrics: the page scales them, no pixel grid does.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(l.cr, fo);
  cairo_font_options_destroy(fo);
  l.layout = pango_cairo_create_layout(l.cr);
  PangoFontDescription* desc = pango_font_description_from_string(pango_family(family).c_str());
  // An absolute size is not scaled by a screen resolution, so widths come back in the caller's
  // units. Pango counts 1024 to the unit: size 12 is passed as 12288.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  // The layout keeps its own copy of the description, which is why it can be freed next.
  pango_layout_set_font_description(l.layout, desc);
  pango_font_description_free(desc);
  return l;
}

// Layout is a plain struct whose copies share the same handles, so this must run exactly once for
// each make_layout.
void free_layout(Layout& l) {
  g_object_unref(l.layout);
  cairo_destroy(l.cr);
  cairo_surface_destroy(l.surface);
}

}  // namespace

struct TextMeasure::Pango {
  Layout l;
};

TextMeasure::TextMeasure(const char* family, double size)
    : pango_(new Pango{make_layout(family, size)}) {}

// The handles have no destructor of their own; they are released here, before pango_ deletes the
// struct that holds them.
TextMeasure::~TextMeasure() { free_layout(pango_->l); }

double TextMeasure::advance(const std::string& text) {
  // The key is the text as passed, before as_utf8, so a hit skips both conversion and layout.
  // Lookups and the one reused layout change shared members, so an object must not serve two
  // threads at once.
  const auto found = known_.find(text);
  if (found != known_.end()) return found->second;
  const std::string utf8 = as_utf8(text.c_str());
  pango_layout_set_text(pango_->l.layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(pango_->l.layout, nullptr, &logical);
  // The logical width counts spaces too, unlike the ink box; 6144 Pango units give 6.0.
  const double w = logical.width / double(PANGO_SCALE);
  // Axis numbers and names repeat; a drawing measures a few hundred.
  if (known_.size() < 4096) known_.emplace(text, w);
  return w;
}

Outline text_outline(const std::string& text, const char* family, double size, bool flat) {
  Outline out;
  Layout l = make_layout(family, size);
  cairo_t* cr = l.cr;
  PangoLayout* layout = l.layout;
  const std::string utf8 = as_utf8(text.c_str());
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  out.advance = logical.width / double(PANGO_SCALE);
  // Pango measures down from the layout's top: with logical.y 0, height 13 and baseline 10, the
  // ascent is 10 and the descent 3.
  out.ascent = baseline - logical.y / double(PANGO_SCALE);
  out.descent = (logical.y + logical.height) / double(PANGO_SCALE) - baseline;
  // The layout's top left corner lands on the current point, so the path has its baseline at y =
  // baseline, not 0.
  cairo_move_to(cr, 0, 0);
  pango_cairo_layout_path(cr, layout);
  cairo_path_t* path = flat ? cairo_copy_path_flat(cr) : cairo_copy_path(cr);
  // Moves the origin to the baseline and turns y upwards: with baseline 10, a point at y 4 becomes
  // 6.
  auto at = [&](const cairo_path_data_t& d) { return OutlinePoint{d.point.x, baseline - d.point.y}; };
  // Each path element is a header followed by its points, and header.length counts them all, so
  // the points start at d[1].
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: out.ops.push_back({OutlineOp::kMove, {at(d[1])}}); break;
      case CAIRO_PATH_LINE_TO: out.ops.push_back({OutlineOp::kLine, {at(d[1])}}); break;
      case CAIRO_PATH_CURVE_TO:
        out.ops.push_back({OutlineOp::kCurve, {at(d[1]), at(d[2]), at(d[3])}});
        break;
      case CAIRO_PATH_CLOSE_PATH: out.ops.push_back({OutlineOp::kClose, {}}); break;
    }
  }
  cairo_path_destroy(path);
  free_layout(l);
  return out;
}

void warm_fonts() {
  for (const char* family : {"Times-Roman", "Times-Bold", "Helvetica", "Sans"}) {
    // The object is dropped at once; measuring one digit is enough to make Pango find and load the
    // font.
    TextMeasure m(family, 12);
    m.advance("8");
  }
}

std::vector<char32_t> code_points(const char* text) {
  const std::string s = as_utf8(text);
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length, which relies on as_utf8 returning well-formed text.
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    // Each following byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. The size
    // check keeps a cut-off sequence from reading past the end.
    for (int k = 1; k < len && i + k < s.size(); k++)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// The reverse of code_points for one character: 0xB2 takes the two-byte branch and gives C2 B2.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
