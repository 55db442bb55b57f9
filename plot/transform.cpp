#include "plot/plot.h"
int to_device_x(const PlotWin*, double) { return 0; }
int to_device_y(const PlotWin*, double) { return 0; }
int TransformCompute(PlotWin*) { return 0; }
void DrawWindow(PlotWin*) {}
