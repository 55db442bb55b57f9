#include "core/display.h"

Display* disp = nullptr;
int screen = 0, depth = 0;
Colormap cmap = 0;
Visual* vis = nullptr;
const char* Prog_Name = "vorlin";
