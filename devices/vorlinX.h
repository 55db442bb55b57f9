// The X11 screen device.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "devices/device.h"

// State of a screen OutDevice: the window it draws into, and the first row
// below its child windows (the buttons).  Made by set_X; the record's
// finish (finish_X) deletes it when the window goes away.  Child windows split the window's visible region
// into several boxes, and the server takes a slow path per box; segments
// wholly below them are drawn with one clip rectangle there, which keeps it
// on its fast single-box path.
struct XDeviceState {
  Window win;
  int below_children = 0;
  // Markers the window certainly shows: those of one pixel value, style and
  // type drawn since anything was drawn in another pixel value (which may
  // have covered them), one bit per position of a kShownSide square; rows
  // shown_lo to shown_hi may hold bits.  shown_style -1: none known.
  // Taken from calloc: only the pages of rows markers reach are ever
  // mapped, where zeroing the whole square would cost more than the drawing.
  struct FreeWords {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t[], FreeWords> shown;
  unsigned long shown_pixel = 0;
  int shown_style = -1, shown_type = 0;
  int shown_lo = 0, shown_hi = -1;
};

// Fills an OutDevice that draws into the window.
void set_X(Window win, OutDevice* device);
// The screen record's finish: frees its state; the window stays.
bool finish_X(void* state, std::string* error);
// The one-time creation of the device's X resources; harmless later.  Run
// before every drawing of a window: it also forgets which markers the
// window shows, since its contents may have been cleared.
void init_X(void* state);
// Tells the device of a window with children where they end.
void set_children_bottom_X(void* state, int bottom);
