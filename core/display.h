// The one X connection and what the program keeps of its screen.  Null
// display: no window can be made (batch output needs none).
#pragma once
#include <X11/Xlib.h>

extern Display* disp;   // the one X connection
extern int screen;      // default screen number

// What the windows are made with: the default screen's depth in bits, its
// colormap and its visual (24, 0 and null without a display).
struct ScreenLook {
  int depth = 0;
  Colormap cmap = 0;
  Visual* vis = nullptr;
};
extern ScreenLook screen_look;

// The invocation name, also the X resource name ("vorlin" until set).
const char* program_name();
void set_program_name(const char* name);

// An allocation failed where the program cannot go on: one line on
// standard error ("vorlin: out of memory") and exit status 1, from any
// thread.  The C++ allocator's failures end here too (vorlin_main installs
// it as the new handler); the reader reports its own and stops reading.
[[noreturn]] void out_of_memory();
