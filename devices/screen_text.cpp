// Screen text through Pango on Xft.  A style's font is opened from the
// "LabelFont" or "TitleFont" text: "helvetica-12" is the family helvetica
// at 12 pixels (the size of the core font of that name on a 75 dpi server,
// and of the PNG hardcopy's text at scale 1), an XLFD ("-adobe-...") names
// its family, weight, slant and pixel size, a core font name ("fixed",
// "9x15") the XLFD the server gives for it, and anything else is a Pango
// font description ("DejaVu Sans Bold 11").  Pango shapes the text and
// takes each character the font lacks from a font that has it (CJK, Greek,
// Arabic, emoji).
#include "devices/screen_text.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <pango/pangoxft.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crew.h"
#include "core/display.h"
#include "core/machine.h"
#include "devices/device.h"
#include "devices/outline.h"
#include "devices/utf8.h"
#include "params/params.h"

namespace {

struct StyleFont {
  std::string spec;                // the parameter text it was made for
  PangoLayout* layout = nullptr;   // null when no font could be found
};

StyleFont styles[2];
PangoContext* context = nullptr;
XftColor color{};
bool color_made = false;

// The helper of load_fonts_early; an exit while it works waits for it.
TaskGroup loader;
bool loading = false;

// Address space kept for the fonts while the data are read, under a limit.
constexpr std::size_t kFontRoom = 16 << 20;
void* font_room = nullptr;

// The full XLFD of a core font, which names an alias such as "fixed" or
// "9x15" by what it stands for; empty when the server does not say.
std::string core_xlfd(XFontStruct* core) {
  unsigned long atom = 0;
  if (!core || !XGetFontProperty(core, XA_FONT, &atom) || !atom) return {};
  char* name = XGetAtomName(disp, static_cast<Atom>(atom));
  std::string out = name ? name : "";
  if (name) XFree(name);
  return out;
}

// An XLFD's family, weight, slant and pixel size as a font description:
// -foundry-family-weight-slant-width-style-pixels-points-...
PangoFontDescription* from_xlfd(const std::string& xlfd) {
  std::vector<std::string> f;
  std::size_t at = 1;
  while (at <= xlfd.size()) {
    const std::size_t dash = xlfd.find('-', at);
    f.push_back(xlfd.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
    if (dash == std::string::npos) break;
    at = dash + 1;
  }
  if (f.size() < 7 || f[1].empty() || f[1] == "*") return nullptr;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, f[1].c_str());
  if (f[2] == "bold" || f[2] == "demibold") pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  if (f[3] == "i") pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  if (f[3] == "o") pango_font_description_set_style(d, PANGO_STYLE_OBLIQUE);
  const long pixels = std::strtol(f[6].c_str(), nullptr, 10);
  const long points = f.size() > 7 ? std::strtol(f[7].c_str(), nullptr, 10) : 0;
  const double size = pixels > 0 ? pixels : points > 0 ? points / 10.0 : 12;
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  return d;
}

PangoFontDescription* description_of(const char* spec, XFontStruct* core) {
  if (!spec || !*spec) return nullptr;
  if (spec[0] == '-') return from_xlfd(spec);
  // "family-size", as the core fonts read it.
  const char* dash = std::strrchr(spec, '-');
  if (dash && dash != spec) {
    char* end = nullptr;
    const long size = std::strtol(dash + 1, &end, 10);
    if (end != dash + 1 && *end == '\0' && size > 0 && size <= 1000) {
      PangoFontDescription* d = pango_font_description_new();
      const std::string family(spec, static_cast<std::size_t>(dash - spec));
      pango_font_description_set_family(d, family.c_str());
      pango_font_description_set_absolute_size(d, static_cast<double>(size) * PANGO_SCALE);
      return d;
    }
  }
  // A core font name: the font it stands for, when the server has it.
  const std::string xlfd = core_xlfd(core);
  if (!xlfd.empty())
    if (PangoFontDescription* d = from_xlfd(xlfd)) return d;
  PangoFontDescription* d = pango_font_description_from_string(spec);
  if (pango_font_description_get_size(d) <= 0)
    pango_font_description_set_absolute_size(d, 12.0 * PANGO_SCALE);
  return d;
}

// The style's layout, or null when its text uses the core fonts.
PangoLayout* layout_of(int style) {
  if (!disp || (style != TEXT_AXIS && style != TEXT_TITLE)) return nullptr;
  if (param_bool("CoreFonts")) return nullptr;
  const char* name = style == TEXT_TITLE ? "TitleFont" : "LabelFont";
  const char* spec = param_text(name);
  if (!spec) return nullptr;
  StyleFont& f = styles[style];
  if (f.spec == spec && (f.layout || !f.spec.empty())) return f.layout;
  if (f.layout) g_object_unref(f.layout);
  f = StyleFont{spec, nullptr};
  if (!context) {
    PangoFontMap* map = pango_xft_get_font_map(disp, screen);
    if (!map) return nullptr;
    context = pango_font_map_create_context(map);
  }
  PangoFontDescription* d = description_of(spec, param_font(name));
  if (!d) return nullptr;
  // A font must exist for the description, else the core fonts draw.
  PangoFont* font = pango_context_load_font(context, d);
  if (font) {
    g_object_unref(font);
    f.layout = pango_layout_new(context);
    pango_layout_set_font_description(f.layout, d);
  }
  pango_font_description_free(d);
  return f.layout;
}

// The layout holding the text, or null.
PangoLayout* laid_out(const char* text, int style) {
  PangoLayout* layout = layout_of(style);
  if (!layout) return nullptr;
  const std::string utf8 = as_utf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

}  // namespace

bool xft_cell(int style, int* char_width, int* char_height) {
  PangoLayout* layout = laid_out("8", style);
  if (!layout) return false;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  *char_width = logical.width;
  *char_height = logical.height;
  return true;
}

bool xft_width(const char* text, int style, int* width) {
  PangoLayout* layout = laid_out(text, style);
  if (!layout) return false;
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  *width = ink.width;
  return true;
}

bool xft_text(Drawable where, int x, int y, const char* text, int just, int style) {
  PangoLayout* layout = laid_out(text, style);
  if (!layout) return false;
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0) return true;   // nothing to see
  int tx = x, ty = y;
  justify_box(just, ink.width, ink.height, tx, ty);
  if (!color_made) {
    // The text colour is fixed at first use, as the core text's context is.
    const XColor c = param_color("Foreground");
    const XRenderColor rc{c.red, c.green, c.blue, 0xffff};
    color_made = XftColorAllocValue(disp, screen_look.vis, screen_look.cmap, &rc, &color);
    if (!color_made) return false;
  }
  // A draw of its own for each text: it keeps nothing on the server that
  // could outlive the window or pixmap drawn on.
  XftDraw* d = XftDrawCreate(disp, where, screen_look.vis, screen_look.cmap);
  if (!d) return false;
  pango_xft_render_layout(d, &color, layout, (tx - ink.x) * PANGO_SCALE, (ty - ink.y) * PANGO_SCALE);
  XftDrawDestroy(d);
  return true;
}

void load_fonts_early() {
  // Without a helper the fonts are loaded at the first text instead, as
  // without the fast paths.
  if (loading || !fast_paths) return;
  // Under a limit on memory (ulimit -v, -d) fontconfig loads before the
  // data take what the limit leaves: it does not survive an allocation
  // that fails, while the reader stops with "out of memory".
  struct rlimit as {}, data {};
  const bool limited = (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ||
                       (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
  if (limited) {
    // Pango's font matching runs on threads of its own, which need their
    // stacks then: small ones, and its fonts matched now.  Every thread
    // allocates from the one heap: a heap of a thread's own reserves far
    // more address space than the limit may leave.
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
      pthread_attr_setstacksize(&attr, 1 << 20);
      pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
    FcInit();
    warm_fonts();
    // And room for the fonts the drawing matches later, kept from the
    // reader until it is done: fontconfig does not survive an allocation
    // that fails.
    void* room = mmap(nullptr, kFontRoom, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room != MAP_FAILED) font_room = room;
    return;
  }
  loading = loader.start([] { FcInit(); });
}

void fonts_loaded() {
  if (font_room) {
    munmap(font_room, kFontRoom);
    font_room = nullptr;
  }
  if (!loading) return;
  loader.join();
  loading = false;
}
