// One hardcopy of a plot window through a device of the table.
#include "devices/hard_devices.h"
#include "dialogs/dialog.h"
#include "plot/plot.h"

// Placeholder until the PostScript and HP-GL devices exist.
void do_hardcopy(PlotWin*, HardInitFn, const char*, const char*, double, const char*, double,
                 const char*, double, int) {
  do_error("Hardcopy output is not available yet.\n");
}
