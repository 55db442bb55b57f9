// Toolbox widgets: buttons, button rows, text labels and blocks.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "xtb/xtb.h"
#include "xtb/xtb_internal.h"

namespace {

// Draws the simple widgets as X windows and reacts to the events that xtb_dispatch passes to the
// handler registered for a window. The creating calls fill the caller's frame with the outer size;
// buttons, rows and labels also register a heap record that their delete calls free, while a block
// is only a window. A row is made of ordinary buttons whose callback is br_h and whose info is the
// row's record, so a release travels through bt_h and br_h to the caller's row callback. Drawing
// reads the shared toolbox state, so xtb_init must run first.
struct XtbButtonInfo {
  XtbButtonFn callback;
  std::string label;
  int on;
  int grey;
  int line_y;       // row of the highlight line
  int line_width;   // the label's pixel width
  void* info;
};

struct XtbRowInfo {
  Window row_win;
  int selected;     // outside 0 .. count-1 means none
  int count;
  XtbRowFn callback;
  void* info;
  std::vector<Window> buttons;
};

struct XtbLabelInfo {
  std::string text;
  XFontStruct* font;
};

XtbButtonInfo* button_of(Window win) { return static_cast<XtbButtonInfo*>(xtb_lookup(win)); }

// An "on" button is drawn by swapping the two colours. XDrawImageString fills only the cells
// behind the text, so the margins keep what they had.
void bt_draw(Window win, XtbButtonInfo* bi) {
  unsigned long fg = bi->on ? toolbox.bg_pixel : toolbox.fg_pixel;
  unsigned long bg = bi->on ? toolbox.fg_pixel : toolbox.bg_pixel;
  GC gc = set_gc(win, fg, bg, toolbox.font->fid, 0);
  XDrawImageString(toolbox.disp, win, gc, 3, toolbox.font->ascent + 2, bi->label.c_str(),
                   static_cast<int>(bi->label.size()));
  if (bi->grey) {
    Window root;
    int x, y;
    unsigned w, h, bw, dep;
    XGetGeometry(toolbox.disp, win, &root, &x, &y, &w, &h, &bw, &dep);
    // The dots take the colour behind the text, so they knock out half of the label's pixels
    // rather than adding to them.
    xtb_gray_fill(win, bi->on ? toolbox.fg_pixel : toolbox.bg_pixel, 0, 0, w, h);
  }
}

void bt_line(Window win, XtbButtonInfo* bi, unsigned long pix) {
  GC gc = set_gc(win, pix, toolbox.bg_pixel, toolbox.font->fid, 0);
  XDrawLine(toolbox.disp, win, gc, 3, bi->line_y, 3 + bi->line_width, bi->line_y);
}

// Enter and leave draw and erase the highlight line; it lies below the text, so erasing it in the
// background colour leaves the label intact.
xtb_hret bt_h(XEvent* ev, void* info) {
  Window win = ev->xany.window;
  auto* bi = static_cast<XtbButtonInfo*>(info);
  switch (ev->type) {
    case Expose:
      bt_draw(win, bi);
      return XTB_CLAIMED;
    case EnterNotify:
      if (!bi->grey) bt_line(win, bi, toolbox.fg_pixel);
      return XTB_CLAIMED;
    case LeaveNotify:
      if (!bi->grey) bt_line(win, bi, toolbox.bg_pixel);
      return XTB_CLAIMED;
    case ButtonPress:
      return XTB_CLAIMED;
    case ButtonRelease:
      // The release goes to the window that got the press, wherever the
      // pointer is now, so no position check.  The callback may delete the
      // button: nothing of it is touched afterwards.
      if (bi->grey || bi->callback == nullptr) return XTB_CLAIMED;
      return bi->callback(win, bi->on, bi->info);
    default:
      return XTB_UNCLAIMED;
  }
}

xtb_hret to_h(XEvent* ev, void* info) {
  if (ev->type != Expose) return XTB_UNCLAIMED;
  auto* li = static_cast<XtbLabelInfo*>(info);
  Window win = ev->xany.window;
  GC gc = set_gc(win, toolbox.fg_pixel, toolbox.bg_pixel, li->font->fid, 0);
  XDrawImageString(toolbox.disp, win, gc, 1, li->font->ascent + 1, li->text.c_str(),
                   static_cast<int>(li->text.size()));
  return XTB_CLAIMED;
}

// Moves the selection to the released button. Releasing the one already selected turns it off and
// on again, and the callback then gets prev equal to now.
xtb_hret br_h(Window win, int /*on*/, void* info) {
  auto* ri = static_cast<XtbRowInfo*>(info);
  int prev = ri->selected;
  if (prev >= 0 && prev < ri->count) xtb_bt_set(ri->buttons[prev], 0, nullptr, 0);
  for (int i = 0; i < ri->count; i++)
    if (ri->buttons[i] == win) ri->selected = i;
  // The null info keeps the button's pointer to the row record, which the next release needs.
  xtb_bt_set(win, 1, nullptr, 0);
  // The callback may delete the row, so ri must not be used after this call.
  if (ri->callback) return ri->callback(ri->row_win, prev, ri->selected, ri->info);
  return XTB_CLAIMED;
}

// Rows alive; other windows registered without a handler (message boxes)
// carry records of other kinds, which must not be read as rows.
std::unordered_set<const void*> live_rows;

// A row's own window is registered without a handler; its record names it.
XtbRowInfo* row_of(Window win) {
  // A null handler means either a window without one or an unregistered window; the latter looks
  // up as null, which is never in live_rows.
  if (xtb_handler_of(win) != nullptr) return nullptr;
  void* info = xtb_lookup(win);
  if (!live_rows.count(info)) return nullptr;
  auto* ri = static_cast<XtbRowInfo*>(info);
  return ri->row_win == win ? ri : nullptr;
}

}  // namespace

void xtb_bt_new(Window parent, const char* text, XtbButtonFn func, void* info,
                XtbFrame* frame) {
  auto* bi = new XtbButtonInfo{func, text ? text : "", 0, 0, 0, 0, info};
  bi->line_width = text_width(toolbox.font, bi->label.c_str(), static_cast<int>(bi->label.size()));
  unsigned w = static_cast<unsigned>(bi->line_width + 6);
  unsigned h = static_cast<unsigned>(toolbox.font->ascent + toolbox.font->descent + 5);
  // With ascent 10 and descent 3, h is 18: the text covers rows 2 to 14 and the line is on row 16.
  bi->line_y = static_cast<int>(h) - 2;
  Window win = XCreateSimpleWindow(toolbox.disp, parent, 0, 0, w, h, 1, toolbox.fg_pixel, toolbox.bg_pixel);
  XSelectInput(toolbox.disp, win,
               ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                   ExposureMask);
  xtb_register(win, bt_h, bi);
  XMapWindow(toolbox.disp, win);
  frame->win = win;
  frame->x = 0;
  frame->y = 0;
  // The border of 1 on both sides makes the outer size 2 larger than the window.
  frame->width = w + 2;
  frame->height = h + 2;
}

// Leaves frame's x and y alone, so a position already laid out survives. The frame gets its size
// even when the label is unchanged.
void xtb_bt_label(Window win, const char* text, XtbFrame* frame) {
  XtbButtonInfo* bi = button_of(win);
  if (!bi) return;
  const std::string label = text ? text : "";
  const int width = text_width(toolbox.font, label.c_str(), static_cast<int>(label.size()));
  const unsigned w = static_cast<unsigned>(width + 6);
  const unsigned h = static_cast<unsigned>(toolbox.font->ascent + toolbox.font->descent + 5);
  if (label != bi->label) {
    bi->label = label;
    bi->line_width = width;
    XResizeWindow(toolbox.disp, win, w, h);
    XClearWindow(toolbox.disp, win);
    // XClearWindow produces no Expose event, so the new label must be drawn here.
    bt_draw(win, bi);
  }
  frame->win = win;
  frame->width = w + 2;
  frame->height = h + 2;
}

int xtb_bt_get(Window win, void** info, int* gray) {
  XtbButtonInfo* bi = button_of(win);
  if (info) *info = bi->info;
  if (gray) *gray = bi->grey;
  return bi->on;
}

// A null info keeps the stored pointer, so this call cannot reset it to null; on and gray are
// always overwritten.
int xtb_bt_set(Window win, int on, void* info, int gray) {
  XtbButtonInfo* bi = button_of(win);
  int was_grey = bi->grey;
  bi->on = on ? 1 : 0;
  bi->grey = gray ? 1 : 0;
  if (info) bi->info = info;
  // Greying paints the margins too; lifting it must not leave those dots.
  if (was_grey && !bi->grey) XClearWindow(toolbox.disp, win);
  bt_draw(win, bi);
  XFlush(toolbox.disp);
  return bi->on;
}

// Does nothing for a window that is not a button, and then leaves *info unset. The caller's info
// is handed back, not freed.
void xtb_bt_del(Window win, void** info) {
  if (xtb_handler_of(win) != bt_h) return;
  void* rec = nullptr;
  xtb_unregister(win, &rec);
  auto* bi = static_cast<XtbButtonInfo*>(rec);
  if (info) *info = bi->info;
  delete bi;
  XDestroyWindow(toolbox.disp, win);
}

void xtb_br_new(Window parent, int count, const char* const* names, int init, XtbRowFn func,
                void* info, XtbFrame* frame) {
  frame->x = frame->y = 0;
  frame->width = frame->height = 0;
  // Starts at 1 x 1 because the final size is known only once the buttons exist.
  Window row = XCreateSimpleWindow(toolbox.disp, parent, 0, 0, 1, 1, 0, toolbox.bg_pixel, toolbox.bg_pixel);
  frame->win = row;
  if (count < 0) count = 0;
  auto* ri = new XtbRowInfo{row, init, count, func, info, std::vector<Window>(count)};
  live_rows.insert(ri);
  xtb_register(row, nullptr, ri);
  // Outer widths 30 and 40 put the buttons at x 2 and 34 and end with x at 76, the row's width
  // including a right margin of 2.
  int x = 2;
  unsigned tallest = 0;
  for (int i = 0; i < count; i++) {
    XtbFrame bf;
    xtb_bt_new(row, names[i], br_h, ri, &bf);
    ri->buttons[i] = bf.win;
    XMoveWindow(toolbox.disp, bf.win, x, 2);
    x += static_cast<int>(bf.width) + 2;
    if (bf.height > tallest) tallest = bf.height;
    // An init outside the range matches no button, so the row starts with none on.
    if (i == init) xtb_bt_set(bf.win, 1, nullptr, 0);
  }
  frame->width = static_cast<unsigned>(x);
  frame->height = tallest + 4;
  XResizeWindow(toolbox.disp, row, frame->width, frame->height);
  XMapWindow(toolbox.disp, row);
}

int xtb_br_get(Window win) {
  return static_cast<XtbRowInfo*>(xtb_lookup(win))->selected;
}

void xtb_br_del(Window win) {
  XtbRowInfo* ri = row_of(win);
  if (ri == nullptr) return;
  xtb_unregister(win, nullptr);
  // The buttons' info is the row record itself, so it is deleted once, after the loop.
  for (Window b : ri->buttons) {
    void* unused;
    xtb_bt_del(b, &unused);
  }
  live_rows.erase(ri);
  delete ri;
  XDestroyWindow(toolbox.disp, win);
}

// The font is borrowed: to_h reads it at every Expose, so it must outlive the label.
void xtb_to_new(Window parent, const char* text, XFontStruct* font, XtbFrame* frame) {
  auto* li = new XtbLabelInfo{text ? text : "", font};
  unsigned w = static_cast<unsigned>(
      XTextWidth(font, li->text.c_str(), static_cast<int>(li->text.size())) + 2);
  unsigned h = static_cast<unsigned>(font->ascent + font->descent + 2);
  Window win = XCreateSimpleWindow(toolbox.disp, parent, 0, 0, w, h, 0, toolbox.bg_pixel, toolbox.bg_pixel);
  XSelectInput(toolbox.disp, win, ExposureMask);
  xtb_register(win, to_h, li);
  XMapWindow(toolbox.disp, win);
  frame->win = win;
  frame->x = 0;
  frame->y = 0;
  // There is no border, so the outer size is the window's own.
  frame->width = w;
  frame->height = h;
}

void xtb_to_del(Window win) {
  if (xtb_handler_of(win) != to_h) return;
  void* rec = nullptr;
  xtb_unregister(win, &rec);
  delete static_cast<XtbLabelInfo*>(rec);
  XDestroyWindow(toolbox.disp, win);
}

// The frame keeps the size asked for, even zero, so layout gives an empty block no room.
void xtb_bk_new(Window parent, unsigned width, unsigned height, XtbFrame* frame) {
  frame->x = 0;
  frame->y = 0;
  frame->width = width;
  frame->height = height;
  // X refuses a zero-sized window with a protocol error, which ends the
  // program; an empty block is made one pixel instead.
  frame->win = XCreateSimpleWindow(toolbox.disp, parent, 0, 0, width ? width : 1,
                                   height ? height : 1, 0, toolbox.fg_pixel, toolbox.fg_pixel);
  XMapWindow(toolbox.disp, frame->win);
}

// Blocks are never registered, so there is no record to free.
void xtb_bk_del(Window win) { XDestroyWindow(toolbox.disp, win); }
