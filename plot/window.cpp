#include "plot/plot.h"
XContext win_context = 0;
int to_device_x(const PlotWin*, double) { return 0; }
int to_device_y(const PlotWin*, double) { return 0; }
Window NewWindow(const char*, double, double, double, double, double) { return 0; }
void DelWindow(Window, PlotWin*) {}
int TransformCompute(PlotWin*) { return 0; }
void DrawWindow(PlotWin*) {}
