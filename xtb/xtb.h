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

void xtb_init(Display* d, int scrn, unsigned long foreground, unsigned long background,
              XFontStruct* font);
// Debug traces (a text field's focus changes) go to standard error while
// on; off by default, since standard output may carry a plot.
void xtb_set_trace(bool on);
void xtb_register(Window win, XtbHandler handler, void* info);
void* xtb_lookup(Window win);
xtb_hret xtb_dispatch(XEvent* event);
int xtb_unregister(Window win, void** info);

// Buttons.
using XtbButtonFn = xtb_hret (*)(Window win, int on, void* info);
void xtb_bt_new(Window parent, const char* text, XtbButtonFn func, void* info,
                XtbFrame* frame);
int xtb_bt_get(Window win, void** info, int* gray);
// Gives the button a new label and the size it needs; frame gets its
// outer size.
void xtb_bt_label(Window win, const char* text, XtbFrame* frame);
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

// Text input fields.  The key callback gets every character a key press
// produces, with a scratch copy of the text as it was before it.
constexpr int XTB_TI_BUFSIZE = 1024;   // text buffer of a field, with its terminator
using XtbKeyFn = xtb_hret (*)(Window win, int ch, char* text, void* info);
void xtb_ti_new(Window parent, const char* text, int maximum, XtbKeyFn func, void* info,
                XtbFrame* frame);
// A field as wide as xtb_ti_new's of that maximum that holds a whole name
// (up to XTB_TI_BUFSIZE - 1 characters): when its text is wider than the
// field, it shows the text's end, where the cursor is.
void xtb_ti_new_scrolling(Window parent, const char* text, int width, XtbKeyFn func, void* info,
                          XtbFrame* frame);
void xtb_ti_get(Window win, char* text, int size, void** info);
int xtb_ti_set(Window win, const char* text, void* info);
int xtb_ti_ins(Window win, int ch);
int xtb_ti_dch(Window win);
void xtb_ti_del(Window win, void** info);

// Frame layout: a tree of rows and columns over the callers' frames.
enum {
  XTB_JUST_CENTRE = 0,
  XTB_JUST_LEFT = 1,
  XTB_JUST_RIGHT = 2,
  XTB_JUST_TOP = 3,
  XTB_JUST_BOTTOM = 4
};
enum { XTB_WIDGET = 0, XTB_BRANCH = 1 };
enum { XTB_HORIZONTAL = 0, XTB_VERTICAL = 1 };
constexpr int XTB_MAX_CHILDREN = 50;

struct XtbFmtNode {
  int type;          // XTB_WIDGET or XTB_BRANCH
  XtbFrame* frame;   // leaf: the caller's frame, not owned
  int direction;     // branch: XTB_HORIZONTAL or XTB_VERTICAL
  int margin;
  int spacing;
  int just;
  int count;
  XtbFmtNode* children[XTB_MAX_CHILDREN];   // owned
};

XtbFmtNode* xtb_w(XtbFrame* frame);
// A branch of the listed children, up to the first null; more than 50 stop
// the program.  xtb_hort and xtb_vert below take the children as arguments.
XtbFmtNode* xtb_fmt_branch(int direction, int just, int margin, int spacing,
                           XtbFmtNode* const* children);
template <typename... Nodes>
XtbFmtNode* xtb_hort(int just, int margin, int spacing, Nodes... children) {
  XtbFmtNode* const list[] = {static_cast<XtbFmtNode*>(children)..., nullptr};
  return xtb_fmt_branch(XTB_HORIZONTAL, just, margin, spacing, list);
}
template <typename... Nodes>
XtbFmtNode* xtb_vert(int just, int margin, int spacing, Nodes... children) {
  XtbFmtNode* const list[] = {static_cast<XtbFmtNode*>(children)..., nullptr};
  return xtb_fmt_branch(XTB_VERTICAL, just, margin, spacing, list);
}
XtbFmtNode* xtb_fmt_do(XtbFmtNode* top, int* width, int* height);
void xtb_fmt_free(XtbFmtNode* node);
void xtb_mv_frames(int count, XtbFrame frames[]);
