#include "plot/plot.h"
XContext win_context = 0;
Window NewWindow(const char*, double, double, double, double, double) { return 0; }
void DelWindow(Window, PlotWin*) {}
