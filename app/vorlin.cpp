#include "app/vorlin.h"
Display* disp = nullptr;
int screen = 0, depth = 0;
Colormap cmap = 0;
Visual* vis = nullptr;
const char* Prog_Name = "vorlin";
int Num_Windows = 0;
double llx, lly, urx, ury;
Segment* Xsegs = nullptr;
int Xsegs_size = 0;
int vorlin_main(int, char**) { return 0; }
int XErrHandler(Display*, XErrorEvent*) { return 0; }
void ReverseIt() {}
void ReversePix(const char*) {}
void Traverse(int) {}
