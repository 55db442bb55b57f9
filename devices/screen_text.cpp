// Screen text through Xft.  A style's font is opened from the "LabelFont"
// or "TitleFont" text: "helvetica-12" is the family helvetica at 12 pixels
// (the size of the core font of that name on a 75 dpi server, and of the
// PNG hardcopy's text at scale 1), an XLFD ("-adobe-...") is opened as one,
// a core font name ("fixed", "9x15") as the XLFD the server gives for it,
// and anything else as a fontconfig name.  Characters the font lacks are
// drawn with fonts that fontconfig finds for them.
#include "devices/screen_text.h"

#include <sys/resource.h>

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crew.h"
#include "core/display.h"
#include "core/machine.h"
#include "devices/device.h"
#include "devices/utf8.h"
#include "params/params.h"

namespace {

struct StyleFonts {
  std::string spec;                  // the parameter text they were opened for
  XftFont* main = nullptr;
  std::vector<XftFont*> fallbacks;   // for characters main lacks
  double pixel_size = 0;
};

StyleFonts styles[2];
XftColor color{};
bool color_made = false;

// The helper of load_fonts_early; an exit while it works waits for it.
TaskGroup loader;
bool loading = false;

// At most this many fallback fonts per style: each is a server resource.
constexpr std::size_t kMaxFallbacks = 16;

void close_fonts(StyleFonts& f) {
  if (f.main) XftFontClose(disp, f.main);
  for (XftFont* x : f.fallbacks) XftFontClose(disp, x);
  f = StyleFonts{};
}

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

XftFont* open_spec(const char* spec, XFontStruct* core) {
  if (!spec || !*spec) return nullptr;
  if (spec[0] == '-') return XftFontOpenXlfd(disp, screen, spec);
  // "family-size", as the core fonts read it.
  const char* dash = std::strrchr(spec, '-');
  if (dash && dash != spec) {
    char* end = nullptr;
    const long size = std::strtol(dash + 1, &end, 10);
    if (end != dash + 1 && *end == '\0' && size > 0 && size <= 1000) {
      const std::string family(spec, static_cast<std::size_t>(dash - spec));
      return XftFontOpen(disp, screen, XFT_FAMILY, XftTypeString, family.c_str(),
                         XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(size), nullptr);
    }
  }
  // A core font name: the font it stands for, when the server has it.
  const std::string xlfd = core_xlfd(core);
  if (!xlfd.empty())
    if (XftFont* f = XftFontOpenXlfd(disp, screen, xlfd.c_str())) return f;
  return XftFontOpenName(disp, screen, spec);
}

// The style's fonts, or null when its text uses the core fonts.
StyleFonts* fonts_of(int style) {
  if (!disp || (style != TEXT_AXIS && style != TEXT_TITLE)) return nullptr;
  if (param_bool("CoreFonts")) return nullptr;
  const char* name = style == TEXT_TITLE ? "TitleFont" : "LabelFont";
  const char* spec = param_text(name);
  StyleFonts& f = styles[style];
  if (!spec) return nullptr;
  if (f.spec != spec || (!f.main && f.spec.empty())) {
    close_fonts(f);
    f.spec = spec;
    f.main = open_spec(spec, param_font(name));
    double size = 0;
    if (f.main && FcPatternGetDouble(f.main->pattern, FC_PIXEL_SIZE, 0, &size) == FcResultMatch)
      f.pixel_size = size;
  }
  return f.main ? &f : nullptr;
}

// A font that has the character: the main one, a fallback found before, or
// a new one fontconfig picks for it (null when none has it).
XftFont* font_for(StyleFonts& f, FcChar32 c) {
  if (XftCharExists(disp, f.main, c)) return f.main;
  for (XftFont* x : f.fallbacks)
    if (XftCharExists(disp, x, c)) return x;
  if (f.fallbacks.size() >= kMaxFallbacks) return nullptr;
  FcPattern* want = FcPatternDuplicate(f.main->pattern);
  if (!want) return nullptr;
  FcPatternDel(want, FC_CHARSET);
  FcPatternDel(want, FC_FAMILY);
  FcPatternDel(want, FC_FILE);
  FcPatternDel(want, FC_INDEX);
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, c);
  FcPatternAddCharSet(want, FC_CHARSET, set);
  FcCharSetDestroy(set);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  XftDefaultSubstitute(disp, screen, want);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (!match) return nullptr;
  XftFont* x = XftFontOpenPattern(disp, match);   // takes the pattern
  if (!x) {
    FcPatternDestroy(match);
    return nullptr;
  }
  if (!XftCharExists(disp, x, c)) {
    XftFontClose(disp, x);
    return nullptr;
  }
  f.fallbacks.push_back(x);
  return x;
}

// One stretch of the text in one font.
struct Run {
  XftFont* font;
  std::string bytes;
};

std::vector<Run> runs_of(StyleFonts& f, const std::string& utf8) {
  std::vector<Run> runs;
  const auto* s = reinterpret_cast<const FcChar8*>(utf8.data());
  int left = static_cast<int>(utf8.size());
  while (left > 0) {
    FcChar32 c = 0;
    int n = FcUtf8ToUcs4(s, &c, left);
    if (n <= 0) break;
    XftFont* font = font_for(f, c);
    if (!font) font = f.main;   // the main font's missing-glyph box
    if (runs.empty() || runs.back().font != font) runs.push_back({font, {}});
    runs.back().bytes.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n));
    s += n;
    left -= n;
  }
  return runs;
}

// The ink box of the runs laid end to end, relative to the first origin.
struct Ink {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

Ink ink_of(const std::vector<Run>& runs) {
  Ink ink;
  int pen = 0;
  for (const Run& r : runs) {
    XGlyphInfo g;
    XftTextExtentsUtf8(disp, r.font, reinterpret_cast<const FcChar8*>(r.bytes.data()),
                       static_cast<int>(r.bytes.size()), &g);
    if (g.width > 0 && g.height > 0) {
      ink.left = std::min(ink.left, pen - g.x);
      ink.top = std::min(ink.top, -g.y);
      ink.right = std::max(ink.right, pen - g.x + g.width);
      ink.bottom = std::max(ink.bottom, -g.y + g.height);
    }
    pen += g.xOff;
  }
  return ink;
}

}  // namespace

bool xft_cell(int style, int* char_width, int* char_height) {
  StyleFonts* f = fonts_of(style);
  if (!f) return false;
  XGlyphInfo g;
  XftTextExtentsUtf8(disp, f->main, reinterpret_cast<const FcChar8*>("8"), 1, &g);
  *char_width = g.xOff;
  *char_height = f->main->ascent + f->main->descent;
  return true;
}

bool xft_text(Drawable where, int x, int y, const char* text, int just, int style) {
  StyleFonts* f = fonts_of(style);
  if (!f) return false;
  const std::vector<Run> runs = runs_of(*f, as_utf8(text));
  const Ink ink = ink_of(runs);
  if (ink.left > ink.right) return true;   // nothing to see
  const int w = ink.right - ink.left, h = ink.bottom - ink.top;
  int tx = x, ty = y;
  justify_box(just, w, h, tx, ty);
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
  int pen = tx - ink.left;
  const int base = ty - ink.top;
  for (const Run& r : runs) {
    const auto* bytes = reinterpret_cast<const FcChar8*>(r.bytes.data());
    const int n = static_cast<int>(r.bytes.size());
    XftDrawStringUtf8(d, &color, r.font, pen, base, bytes, n);
    XGlyphInfo g;
    XftTextExtentsUtf8(disp, r.font, bytes, n, &g);
    pen += g.xOff;
  }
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
    FcInit();
    return;
  }
  loading = loader.start([] { FcInit(); });
}

void fonts_loaded() {
  if (!loading) return;
  loader.join();
  loading = false;
}
