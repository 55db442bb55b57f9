#include "plot/plot.h"
void DrawTitle(PlotWin*) {}
void DrawGridAndAxis(PlotWin*) {}
double initGrid(double, double, int) { return 0; }
double stepGrid() { return 0; }
double RoundUp(double) { return 0; }
void WriteValue(char*, double, int, int) {}
