// Internals of the hardcopy dialog, for its tests.
#pragma once
#include <X11/Xlib.h>

#include "xtb/xtb.h"

struct PlotWin;

// The OK button's info, and both button rows'.
struct HardcopyDialogInfo {
  PlotWin* record;   // the window to print; replaced at each opening
  Window window;     // its window, told where the hardcopy went
  Window devices;
  Window disposition;
  Window name_field;
  Window document;
  Window dimension_field;
  Window title_family_field;
  Window title_size_field;
  Window axis_family_field;
  Window axis_size_field;
};

// Builds the dialog, not mapped; returns its window.
Window make_dialog(Window parent, Window win, PlotWin* wi, XtbFrame* okframe,
                   XtbFrame* frame);

// The widgets' callbacks.
xtb_hret ok_pressed(Window win, int on, void* info);
xtb_hret cancel_pressed(Window win, int on, void* info);
xtb_hret document_toggled(Window win, int on, void* info);
xtb_hret device_chosen(Window win, int prev, int now, void* info);
xtb_hret disposition_chosen(Window win, int prev, int now, void* info);
xtb_hret field_key(Window win, int ch, char* text, void* info);

// Reads the leading number of a text; false when there is none (or it is not
// finite).
bool read_number(const char* text, double* value);
