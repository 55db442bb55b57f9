#include "dialogs/dialog.h"
void msg_box(const char*, const char*) {}
void do_error(const char*) {}
Window make_msg_box(const char*, const char*, XtbFrame*) { return 0; }
void del_msg_box(Window) {}
int getline(const char**, char*) { return 0; }
xtb_hret err_func(Window, int, void*) { return XTB_FINISHED; }
