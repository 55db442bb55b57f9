#include "plot/plot.h"
void DrawData(PlotWin*) {}
void DrawLegend(PlotWin*) {}
void set_mark_flags(int*, int*, int*, int*) {}
