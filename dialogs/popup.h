// What the message box and the hardcopy dialog share: a window of their own
// that no window manager frames, sized to what it holds and shown at a
// place the caller chooses.
#pragma once
#include <X11/Xlib.h>

#include "xtb/xtb.h"

// A new unmapped window in parent with a border of 2 and the Background and
// Border colours; it saves what it covers and a window manager leaves it
// alone.  It is named and marked transient for transient_for.
Window popup_new(Window parent, const char* name, Window transient_for);
// Gives the popup its inside size and tells the hints.
void popup_size(Window popup, int width, int height);
// Puts the popup's outer corner at (x, y), tells the hints, and raises and
// maps it; frame is the popup with its outer size, border included.
void popup_show(const XtbFrame& frame, int x, int y);
