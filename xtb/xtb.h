// The toolbox: the program's own widgets, drawn directly with Xlib.
#pragma once
#include <X11/Xlib.h>

enum { XTB_UNCLAIMED = 0, XTB_CLAIMED = 1, XTB_FINISHED = 2 };
using xtb_hret = int;

struct XtbFrame {
  Window win;
  int x;
  int y;
  unsigned int width;    // outer size: window plus twice its border
  unsigned int height;
};

using XtbHandler = xtb_hret (*)(XEvent* event, void* info);

struct XtbRegEntry {
  XtbHandler handler;
  void* info;
};

extern Display* t_disp;
extern int t_scrn;
extern unsigned long norm_pix;
extern unsigned long back_pix;
extern XFontStruct* norm_font;

void xtb_init(Display* d, int scrn, unsigned long foreground, unsigned long background,
              XFontStruct* font);
void xtb_register(Window win, XtbHandler handler, void* info);
void* xtb_lookup(Window win);
xtb_hret xtb_dispatch(XEvent* event);
int xtb_unregister(Window win, void** info);

GC set_gc(Window win, unsigned long fg, unsigned long bg, Font font, int gray);
Pixmap gray_map(Window win);
Pixmap make_stipple(Display* d, Drawable drawable, const unsigned char* bits, int width,
                    int height);
int text_width(XFontStruct* font, const char* text, int length);

// Buttons.
using XtbButtonFn = xtb_hret (*)(Window win, int on, void* info);
void xtb_bt_new(Window parent, const char* text, XtbButtonFn func, void* info,
                XtbFrame* frame);
int xtb_bt_get(Window win, void** info, int* gray);
int xtb_bt_set(Window win, int on, void* info, int gray);
void xtb_bt_del(Window win, void** info);

// Button rows.
using XtbRowFn = xtb_hret (*)(Window win, int prev, int now, void* info);
void xtb_br_new(Window parent, int count, const char* const* names, int init, XtbRowFn func,
                void* info, XtbFrame* frame);
int xtb_br_get(Window win);
void xtb_br_del(Window win);

// Text labels.
void xtb_to_new(Window parent, const char* text, XFontStruct* font, XtbFrame* frame);
void xtb_to_del(Window win);

// Blocks.
void xtb_bk_new(Window parent, unsigned width, unsigned height, XtbFrame* frame);
void xtb_bk_del(Window win);
