#include "xtb/xtb.h"
Display* t_disp = nullptr;
int t_scrn = 0;
unsigned long norm_pix = 0, back_pix = 0;
XFontStruct* norm_font = nullptr;
void xtb_init(Display*, int, unsigned long, unsigned long, XFontStruct*) {}
void xtb_register(Window, XtbHandler, void*) {}
void* xtb_lookup(Window) { return nullptr; }
xtb_hret xtb_dispatch(XEvent*) { return XTB_UNCLAIMED; }
int xtb_unregister(Window, void**) { return 0; }
GC set_gc(Window, unsigned long, unsigned long, Font, int) { return nullptr; }
Pixmap gray_map(Window) { return 0; }
Pixmap make_stipple(Display*, Drawable, const unsigned char*, int, int) { return 0; }
int text_width(XFontStruct*, const char*, int) { return 0; }
