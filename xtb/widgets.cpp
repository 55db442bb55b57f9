#include "xtb/xtb.h"
void xtb_bt_new(Window, const char*, XtbButtonFn, void*, XtbFrame*) {}
int xtb_bt_get(Window, void**, int*) { return 0; }
int xtb_bt_set(Window, int, void*, int) { return 0; }
void xtb_bt_del(Window, void**) {}
void xtb_br_new(Window, int, const char* const*, int, XtbRowFn, void*, XtbFrame*) {}
int xtb_br_get(Window) { return 0; }
void xtb_br_del(Window) {}
void xtb_to_new(Window, const char*, XFontStruct*, XtbFrame*) {}
void xtb_to_del(Window) {}
void xtb_bk_new(Window, unsigned, unsigned, XtbFrame*) {}
void xtb_bk_del(Window) {}
