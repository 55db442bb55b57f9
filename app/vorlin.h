// Start-up routines of the program and its entry point.
#pragma once
#include <X11/Xlib.h>

#include "core/data.h"
#include "core/display.h"

// The whole program: start-up, the event loop; returns the exit status.
int vorlin_main(int argc, char** argv);

// Reports an X error and aborts, except for the races every X client must
// survive (XErrorIsRace), which it ignores.
int XErrHandler(Display* d, XErrorEvent* ev);
// A focus or property request that met a window gone or unmapped meanwhile.
bool XErrorIsRace(const XErrorEvent* ev);
void ReverseIt();
void ReversePix(const char* name);
void Traverse(int flags);
