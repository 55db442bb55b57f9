// The X11 screen device.
#pragma once
#include <X11/Xlib.h>

#include "devices/device.h"

// Fills an OutDevice that draws into the window, whose child windows (the
// buttons) end at row below_children (0: it has none).  Its start_picture
// runs before every drawing of the window (or of a pixmap that is then
// copied onto it); its finish frees its state, and the window stays.
void set_X(Window win, int below_children, OutDevice* device);
