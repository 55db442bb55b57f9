#include "devices/vorlinX.h"
SetAttrs AllAttrs[8];
void set_X(Window, OutDevice*) {}
void init_X(void*) {}
void init_once() {}
GC textGC(Window, XFontStruct*) { return nullptr; }
GC segGC(Window, unsigned long, int, int, const char*, int) { return nullptr; }
GC dotGC(Window, unsigned long, Pixmap, int, int) { return nullptr; }
void text_X(void*, int, int, const char*, int, int) {}
void seg_X(void*, int, Segment*, int, int, int, int) {}
void dot_X(void*, int, int, int, int, int) {}
