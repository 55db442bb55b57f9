// Core globals and start-up routines of the program.
#pragma once
#include <X11/Xlib.h>

#include "devices/device.h"

extern Display* disp;       // the one X connection
extern int screen;          // default screen number
extern int depth;           // its depth in bits
extern Colormap cmap;       // its default colormap
extern Visual* vis;         // its default visual
extern const char* Prog_Name;  // invocation name, also the X resource name
extern int Num_Windows;     // open plot windows; the event loop runs while > 0

// Bounding box of all data points, in plotted (possibly logarithmic) units.
extern double llx, lly, urx, ury;

// Scratch segment buffer for one run of points, sized at start-up.
extern Segment* Xsegs;
extern int Xsegs_size;

// The whole program: start-up, the event loop; returns the exit status.
int vorlin_main(int argc, char** argv);

int XErrHandler(Display* d, XErrorEvent* ev);
void ReverseIt();
void ReversePix(const char* name);
void Traverse(int flags);
