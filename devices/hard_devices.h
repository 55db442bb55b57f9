// The table of hardcopy devices.
#pragma once
#include "devices/device.h"

struct HardcopyDevice {
  const char* name;
  HardInitFn init;
  const char* device_command;
  char default_file[25];
  char default_device[25];
  double max_dimension;
  char title_font[25];
  double title_size;
  char axis_font[25];
  double axis_size;
  int doc_option;   // 0 not available, 1 off, 2 on
};

extern HardcopyDevice hard_devices[];
extern const int hard_count;

// Overlays the table with the per-device parameters from X resources.
void hard_init();

struct PlotWin;

// Writes one hardcopy of the window: to the file name (after "~" expansion)
// when device_command is null, else through the command with the name as its
// one argument.  Failures are reported in an error box.
void do_hardcopy(PlotWin* wi, HardInitFn init, const char* device_command, const char* name,
                 double max_dimension, const char* title_family, double title_size,
                 const char* axis_family, double axis_size, int document);
