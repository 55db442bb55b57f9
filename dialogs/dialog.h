// Message boxes (and, later, the hardcopy dialog).
#pragma once
#include <X11/Xlib.h>

#include "xtb/xtb.h"

void msg_box(const char* title, const char* text);
void do_error(const char* text);
Window make_msg_box(const char* text, const char* title, XtbFrame* frame);
void del_msg_box(Window win);
int getline(const char** cursor, char* buffer);
xtb_hret err_func(Window win, int on, void* info);
