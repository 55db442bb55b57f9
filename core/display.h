// The one X connection and what the program keeps of its screen.  Null
// display: no window can be made (batch output needs none).
#pragma once
#include <X11/Xlib.h>

extern Display* disp;       // the one X connection
extern int screen;          // default screen number
extern int depth;           // its depth in bits
extern Colormap cmap;       // its default colormap
extern Visual* vis;         // its default visual
extern const char* Prog_Name;  // invocation name, also the X resource name

// An allocation failed where the program cannot go on: one line on
// standard error ("vorlin: out of memory") and exit status 1, from any
// thread.  The C++ allocator's failures end here too (vorlin_main installs
// it as the new handler); the reader reports its own and stops reading.
[[noreturn]] void out_of_memory();
