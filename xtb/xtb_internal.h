// Toolbox internals shared by the core and the widgets (and their tests).
#pragma once
#include <X11/Xlib.h>

#include <array>
#include <cstddef>

#include "xtb/xtb.h"

// One registry entry per registered window, owned by the registry.
struct XtbRegEntry {
  XtbHandler handler;
  void* info;
};

// The toolbox-wide drawing state, set by xtb_init, read by every widget.
struct XtbToolbox {
  Display* disp = nullptr;
  int screen = 0;
  unsigned long fg_pixel = 0;
  unsigned long bg_pixel = 0;
  XFontStruct* font = nullptr;
  bool trace = false;   // debug traces on standard error
};
extern XtbToolbox toolbox;

// Drawing routines of the widgets.
GC set_gc(Window win, unsigned long fg, unsigned long bg, Font font, int gray);
Pixmap gray_map(Window win);
Pixmap make_stipple(Display* d, Drawable drawable, const unsigned char* bits, int width,
                    int height);
int text_width(XFontStruct* font, const char* text, int length);

// The grey pattern: a 32 x 32 checkerboard, 4 bytes per row.
inline constexpr std::array<unsigned char, 128> gray_bits = [] {
  std::array<unsigned char, 128> bits{};
  for (std::size_t i = 0; i < bits.size(); i++) bits[i] = (i / 4) % 2 ? 0xAA : 0x55;
  return bits;
}();

// Paints the grey checkerboard over a rectangle of the window in the given
// foreground.  Uses the stipple when the server gave one, otherwise draws the
// same pattern point by point, so greyed widgets look the same either way.
void xtb_gray_fill(Window win, unsigned long fg, int x, int y, unsigned width,
                   unsigned height);

// The handler a window is registered with (null when none or unregistered);
// lets the delete operations check they were given the right kind of widget.
XtbHandler xtb_handler_of(Window win);

// Test hook: makes gray_map behave as on a server that cannot give a
// 32 x 32 stipple.  Must be called before the first set_gc.
void xtb_test_force_no_stipple();
