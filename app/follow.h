// Live data: under -f the inputs are read on as they grow, after the first
// window has opened, without ever keeping the window from its events.
#pragma once
#include <X11/Xlib.h>

// Opens the inputs (the named files, else standard input) and reads what
// they hold now; returns the longest run read so far (0 when there is none
// yet, which under -f is no problem).  Files that cannot be opened are
// reported and counted in *problems when none could be, as at start-up.
long follow_open(int* problems);
// Once the first window is open: every loop then waits on the inputs as
// well as on the display, and draws what arrives.  The command line is
// applied again after a parameter line that arrives later.
void follow_start(Window first, int argc, char** argv);
// When the last window has closed: the inputs are let go.
void follow_stop();
