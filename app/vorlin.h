// Start-up routines of the program and its entry point.
#pragma once
#include <X11/Xlib.h>

#include "core/data.h"
#include "core/display.h"

// The whole program: start-up, the event loop; returns the exit status.
int vorlin_main(int argc, char** argv);

int XErrHandler(Display* d, XErrorEvent* ev);
void ReverseIt();
void ReversePix(const char* name);
void Traverse(int flags);
