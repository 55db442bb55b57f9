// Whole-process driver for the cairo benchmark: reads one data file as
// start-up does and writes the first window's plot (600 by 600) through one
// row of the hardcopy table, by the hardcopy code the dialog uses.  Usage: cairo_batch DEVICE DATA OUTPUT
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/data.h"
#include "app/settings.h"
#include "app/vorlin.h"
#include "devices/hard_devices.h"
#include "devices/vorlinX.h"
#include "plot/plot.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DEVICE DATA OUTPUT\n", argv[0]);
    return 2;
  }
  const HardcopyDevice* row = nullptr;
  for (int i = 0; i < hard_count; i++)
    if (std::strcmp(hard_devices[i].name, argv[1]) == 0) row = &hard_devices[i];
  disp = XOpenDisplay(nullptr);
  if (!row || !disp) return 2;
  InitSets();
  ReadDefaults();
  llx = lly = std::numeric_limits<double>::infinity();
  urx = ury = -std::numeric_limits<double>::infinity();
  FILE* in = std::fopen(argv[2], "r");
  if (!in) return 2;
  const int count = ReadData(in, argv[2]);
  std::fclose(in);
  if (count < 0) return 1;
  Xsegs_size = count;
  Xsegs = new Segment[count + 1]();
  hard_init();
  Traverse(0);

  // The limits and the screen record of a first window of 600 by 600.
  PlotWin wi{};
  const double rx = urx - llx, ry = ury - lly;
  wi.limit_lo_x = llx - rx / 20;
  wi.limit_hi_x = urx + rx / 20;
  wi.limit_lo_y = lly - ry / 20;
  wi.limit_hi_y = ury + ry / 20;
  set_X(DefaultRootWindow(disp), &wi.device);
  wi.device.area_width = wi.device.area_height = 600;

  const HardcopyJob job{row->init,       nullptr,        argv[3],
                        row->max_dimension, row->title_font, row->title_size,
                        row->axis_font,  row->axis_size, 0};
  std::string error;
  if (!hardcopy_write(&wi, job, &error)) {
    std::fputs(error.c_str(), stderr);
    return 1;
  }
  return 0;
}
