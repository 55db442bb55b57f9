// The X11 screen device.
#pragma once
#include <X11/Xlib.h>

#include "devices/device.h"

// State of a screen OutDevice: the window it draws into.  Made by set_X;
// its owner (the plot window) deletes it.
struct XDeviceState {
  Window win;
};

// Fills an OutDevice that draws into the window.
void set_X(Window win, OutDevice* device);
// The one-time creation of the device's X resources; harmless later.
void init_X(void* state);
