// Toolbox internals shared by the core and the widgets (and their tests).
#pragma once
#include <X11/Xlib.h>

#include "xtb/xtb.h"

// The grey pattern: a 32 x 32 checkerboard, 4 bytes per row.
extern const unsigned char gray_bits[128];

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
