// Toolbox core: shared drawing state, the one GC, the grey stipple, and the
// registry that binds widget windows to their handlers.
#include "xtb/xtb.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xtb/xtb_internal.h"

XtbToolbox toolbox;

namespace {

GC t_gc = nullptr;
Pixmap map = 0;
XContext h_context = 0;   // 0 until the first registration
bool force_no_stipple = false;

}  // namespace

// Rows alternate 0x55555555 and 0xAAAAAAAA: a checkerboard.
void xtb_set_trace(bool on) { toolbox.trace = on; }

void xtb_init(Display* d, int scrn, unsigned long foreground, unsigned long background,
              XFontStruct* font) {
  toolbox.disp = d;
  toolbox.screen = scrn;
  toolbox.fg_pixel = foreground;
  toolbox.bg_pixel = background;
  toolbox.font = font;
}

// The registry owns its entries until they are unregistered.  The context
// only finds them: it goes with its display, and the entries (with the
// widget records they point to) must not go unowned with it.  The table
// lives as long as the process, like the widgets: it is never destroyed.
using EntryTable = std::unordered_map<XtbRegEntry*, std::unique_ptr<XtbRegEntry>>;
static EntryTable& entries = *new EntryTable;

void xtb_register(Window win, XtbHandler handler, void* info) {
  if (h_context == 0) h_context = static_cast<XContext>(XrmUniqueQuark());
  // A second registration replaces the first; free the old entry then.
  XPointer old = nullptr;
  if (XFindContext(toolbox.disp, win, h_context, &old) == 0)
    entries.erase(reinterpret_cast<XtbRegEntry*>(old));
  auto entry = std::make_unique<XtbRegEntry>(XtbRegEntry{handler, info});
  XSaveContext(toolbox.disp, win, h_context, reinterpret_cast<XPointer>(entry.get()));
  entries.emplace(entry.get(), std::move(entry));
}

static XtbRegEntry* find_entry(Window win) {
  if (h_context == 0 || toolbox.disp == nullptr) return nullptr;
  XPointer data = nullptr;
  if (XFindContext(toolbox.disp, win, h_context, &data) != 0) return nullptr;
  return reinterpret_cast<XtbRegEntry*>(data);
}

void* xtb_lookup(Window win) {
  XtbRegEntry* entry = find_entry(win);
  return entry ? entry->info : nullptr;
}

XtbHandler xtb_handler_of(Window win) {
  XtbRegEntry* entry = find_entry(win);
  return entry ? entry->handler : nullptr;
}

xtb_hret xtb_dispatch(XEvent* event) {
  XtbRegEntry* entry = find_entry(event->xany.window);
  if (entry == nullptr || entry->handler == nullptr) return XTB_UNCLAIMED;
  // The handler may delete its own widget; copy what we need first.
  XtbHandler handler = entry->handler;
  return handler(event, entry->info);
}

int xtb_unregister(Window win, void** info) {
  XtbRegEntry* entry = find_entry(win);
  if (entry == nullptr) return 0;
  XDeleteContext(toolbox.disp, win, h_context);
  if (info) *info = entry->info;
  entries.erase(entry);
  return 1;
}

void xtb_test_force_no_stipple() { force_no_stipple = true; }

Pixmap gray_map(Window win) {
  if (map == 0 && !force_no_stipple) map = make_stipple(toolbox.disp, win, gray_bits.data(), 32, 32);
  return map;
}

GC set_gc(Window win, unsigned long fg, unsigned long bg, Font font, int gray) {
  Pixmap stipple = gray_map(win);
  XGCValues v;
  v.foreground = fg;
  v.background = bg;
  v.font = font;
  v.stipple = stipple;
  // Without a stipple the grey drawing is done point by point instead
  // (xtb_gray_fill); a null pixmap must never reach the server.
  v.fill_style = (gray && stipple) ? FillStippled : FillSolid;
  unsigned long mask = GCForeground | GCBackground | GCFillStyle;
  if (stipple) mask |= GCStipple;
  if (font) mask |= GCFont;
  if (t_gc == nullptr)
    t_gc = XCreateGC(toolbox.disp, win, mask, &v);
  else
    XChangeGC(toolbox.disp, t_gc, mask, &v);
  return t_gc;
}

void xtb_gray_fill(Window win, unsigned long fg, int x, int y, unsigned width,
                   unsigned height) {
  GC gc = set_gc(win, fg, toolbox.bg_pixel, toolbox.font ? toolbox.font->fid : 0, 1);
  if (map) {
    XFillRectangle(toolbox.disp, win, gc, x, y, width, height);
    return;
  }
  // Same pixels the stipple would paint at origin (0, 0), read in the
  // server's bit order as the stipple's image would be.
  bool msb_first = BitmapBitOrder(toolbox.disp) == MSBFirst;
  std::vector<XPoint> pts;
  for (int py = y; py < y + static_cast<int>(height); py++) {
    for (int px = x; px < x + static_cast<int>(width); px++) {
      int shift = msb_first ? 7 - (px & 7) : (px & 7);
      int bit = gray_bits[(py & 31) * 4 + ((px & 31) >> 3)] >> shift & 1;
      if (bit) pts.push_back(XPoint{static_cast<short>(px), static_cast<short>(py)});
    }
  }
  // Keep each request well inside the server's request size.
  const size_t chunk = 16000;
  for (size_t i = 0; i < pts.size(); i += chunk) {
    size_t n = std::min(chunk, pts.size() - i);
    XDrawPoints(toolbox.disp, win, gc, &pts[i], static_cast<int>(n), CoordModeOrigin);
  }
}

Pixmap make_stipple(Display* d, Drawable drawable, const unsigned char* bits, int width,
                    int height) {
  unsigned int bw = 0, bh = 0;
  if (!XQueryBestStipple(d, drawable, width, height, &bw, &bh)) return 0;
  if (static_cast<int>(bw) > width || static_cast<int>(bh) > height) return 0;
  Pixmap pm = XCreatePixmap(d, drawable, bw, bh, 1);
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 1, XYPixmap, 0,
                             reinterpret_cast<char*>(const_cast<unsigned char*>(bits)),
                             width, height, 8, 0);
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, img, 0, 0, 0, 0, bw, bh);
  XFreeGC(d, gc);
  img->data = nullptr;   // the bits are the caller's
  XDestroyImage(img);
  return pm;
}

int text_width(XFontStruct* font, const char* text, int length) {
  if (font == nullptr || text == nullptr || length <= 0) return 0;
  int dir, asc, desc;
  XCharStruct overall;
  XTextExtents(font, text, length, &dir, &asc, &desc, &overall);
  return overall.width;
}
