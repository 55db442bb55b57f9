// The hardcopy dialog and message boxes.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "xtb/xtb.h"

void msg_box(const char* title, const char* text);
void do_error(const char* text);
// Takes down every error box that is up with this text, as its Dismiss
// would.
void dismiss_error(const char* text);
Window make_msg_box(const char* text, const char* title, XtbFrame* frame,
                    const char* button = "Dismiss");
// A box that stays up while the caller goes on: shown at once, centred,
// with its one button labelled button; *pressed turns non-zero once that
// has been pressed (the box is then unmapped).  The caller serves its
// events (button_window is its button) and ends it with del_msg_box.
Window open_msg_box(const char* title, const char* text, const char* button, const int** pressed,
                    Window* button_window);
void del_msg_box(Window win);
// The next line of a message, without its newline; false at the end.
bool next_line(const char** cursor, std::string* line);
xtb_hret dismiss_pressed(Window win, int on, void* info);
// The pieces of a message line that fit in width pixels as labels of font.
std::vector<std::string> wrap_line(const std::string& line, XFontStruct* font, int width);

struct PlotWin;

// Lets the plot windows open the boxes and the hardcopy dialog (their
// hooks); the program calls it once before the first window.
void dialogs_install();

// Shows the hardcopy dialog for the plot window and returns when it has
// closed.  One dialog serves one window at a time: it is opened through
// PrintWindow, which refuses a request while it is up.
void open_hardcopy_dialog(Window win, PlotWin* wi);
