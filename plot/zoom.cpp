#include "plot/plot.h"
int HandleZoom(const char*, XButtonPressedEvent*, PlotWin*, Cursor) { return 0; }
void PrintWindow(Window, PlotWin*) {}
xtb_hret del_func(Window, int, void*) { return XTB_CLAIMED; }
xtb_hret hcpy_func(Window, int, void*) { return XTB_CLAIMED; }
xtb_hret abt_func(Window, int, void*) { return XTB_CLAIMED; }
