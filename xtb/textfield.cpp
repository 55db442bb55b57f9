// Text input fields: one line of text edited at its end by the owner's key
// callback.  Edits repaint only the character cell and the cursor.
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

#include "xtb/xtb.h"
#include "xtb/xtb_internal.h"

namespace {

struct XtbInputInfo {
  XtbKeyFn callback;
  int maximum;      // width in "8"s
  int capacity;     // holds capacity - 1 characters through editing
  int length;
  int first;        // the first character shown: a scrolling field shows its end
  int cursor_x;     // pixel width of the text shown
  char text[XTB_TI_BUFSIZE];
  int line_y;       // row of the highlight line
  int line_width;
  int focus;        // 1 while the field has the keyboard focus
  void* info;
};

xtb_hret ti_h(XEvent* ev, void* info);

XtbInputInfo* field_of(Window win) { return static_cast<XtbInputInfo*>(xtb_lookup(win)); }

void ti_cursor(Window win, XtbInputInfo* ti, unsigned long pix) {
  GC gc = set_gc(win, pix, toolbox.bg_pixel, toolbox.font->fid, 0);
  XFillRectangle(toolbox.disp, win, gc, ti->cursor_x + 3, 2, ti->focus ? 2 : 1,
                 static_cast<unsigned>(toolbox.font->ascent + toolbox.font->descent - 1));
}
void ti_cursor_on(Window win, XtbInputInfo* ti) { ti_cursor(win, ti, toolbox.fg_pixel); }
void ti_cursor_off(Window win, XtbInputInfo* ti) { ti_cursor(win, ti, toolbox.bg_pixel); }

void ti_draw(Window win, XtbInputInfo* ti) {
  GC gc = set_gc(win, toolbox.fg_pixel, toolbox.bg_pixel, toolbox.font->fid, 0);
  XDrawImageString(toolbox.disp, win, gc, 2, toolbox.font->ascent + 2, ti->text + ti->first,
                   ti->length - ti->first);
  ti_cursor_on(win, ti);
}

bool scrolls(const XtbInputInfo* ti) { return ti->capacity > ti->maximum; }

// Pixels the shown text may take: the cursor, two pixels wide after a
// one-pixel gap, must stay inside the window.
int room(const XtbInputInfo* ti) { return ti->line_width - 1; }

// Chooses the first character shown: all of the text when it fits, else as
// much of its end as fits, so that the cursor end stays in view.
void ti_fit(XtbInputInfo* ti) {
  ti->first = 0;
  ti->cursor_x = text_width(toolbox.font, ti->text, ti->length);
  if (!scrolls(ti)) return;
  while (ti->cursor_x > room(ti) && ti->first < ti->length) {
    ti->cursor_x -= text_width(toolbox.font, ti->text + ti->first, 1);
    ti->first++;
  }
}

void ti_redraw(Window win, XtbInputInfo* ti) {
  XClearWindow(toolbox.disp, win);
  ti_draw(win, ti);
}

void ti_line(Window win, XtbInputInfo* ti, unsigned long pix) {
  GC gc = set_gc(win, pix, toolbox.bg_pixel, toolbox.font->fid, 0);
  XDrawLine(toolbox.disp, win, gc, 2, ti->line_y, ti->line_width + 2, ti->line_y);
}

// Stores a text of at most the buffer's size; a longer one is cut, never
// written past the buffer.
void ti_store(XtbInputInfo* ti, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > XTB_TI_BUFSIZE - 1) n = XTB_TI_BUFSIZE - 1;
  if (n) std::memcpy(ti->text, text, n);
  ti->text[n] = '\0';
  ti->length = static_cast<int>(n);
  ti_fit(ti);
}

const char* mode_name(int mode) {
  switch (mode) {
    case NotifyNormal:
      return "NotifyNormal";
    case NotifyGrab:
      return "NotifyGrab";
    case NotifyUngrab:
      return "NotifyUngrab";
    default:
      return "";
  }
}

const char* detail_name(int detail) {
  static const char* const names[] = {
      "NotifyAncestor",         "NotifyVirtual", "NotifyInferior",     "NotifyNonLinear",
      "NotifyNonLinearVirtual", "NotifyPointer", "NotifyPointerRoot", "NotifyDetailNone"};
  if (detail < 0 || detail > 7) return "";
  return names[detail];
}

void focus_evt(const XFocusChangeEvent* ev) {
  if (!toolbox.trace) return;
  std::fprintf(stderr, "%s, detail = %s\n", mode_name(ev->mode), detail_name(ev->detail));
}

xtb_hret ti_keys(XKeyEvent* ev, XtbInputInfo* ti) {
  char keys[10];
  int n = XLookupString(ev, keys, sizeof keys, nullptr, nullptr);
  Window win = ev->window;
  xtb_hret result = XTB_CLAIMED;
  for (int i = 0; i < n; i++) {
    // The callback may have deleted the field: look it up afresh.
    if (i > 0 && (ti = field_of(win)) == nullptr) break;
    char scratch[XTB_TI_BUFSIZE];
    std::memcpy(scratch, ti->text, static_cast<size_t>(ti->length) + 1);
    result = ti->callback(win, static_cast<signed char>(keys[i]), scratch, ti->info);
    if (result == XTB_FINISHED) break;
  }
  return result;
}

xtb_hret ti_h(XEvent* ev, void* info) {
  Window win = ev->xany.window;
  auto* ti = static_cast<XtbInputInfo*>(info);
  switch (ev->type) {
    case Expose:
      ti_draw(win, ti);
      return XTB_CLAIMED;
    case KeyPress:
      return ti_keys(&ev->xkey, ti);
    case ButtonPress:
      return XTB_CLAIMED;
    case ButtonRelease:
      XSetInputFocus(toolbox.disp, win, RevertToParent, CurrentTime);
      return XTB_CLAIMED;
    case EnterNotify:
      ti_line(win, ti, toolbox.fg_pixel);
      return XTB_CLAIMED;
    case LeaveNotify:
      ti_line(win, ti, toolbox.bg_pixel);
      return XTB_CLAIMED;
    case FocusIn:
    case FocusOut:
      focus_evt(&ev->xfocus);
      // The pointer's own focus changes do not move the keyboard here.
      if (ev->xfocus.detail != NotifyPointer) {
        ti_cursor_off(win, ti);
        ti->focus = ev->type == FocusIn;
        ti_cursor_on(win, ti);
      }
      return XTB_CLAIMED;
    default:
      return XTB_UNCLAIMED;
  }
}

}  // namespace

namespace {

void ti_new(Window parent, const char* text, int maximum, int capacity, XtbKeyFn func,
            void* info, XtbFrame* frame) {
  frame->x = frame->y = 0;
  frame->width = frame->height = 0;
  frame->win = 0;
  if (maximum > XTB_TI_BUFSIZE - 1) return;
  if (maximum < 0) maximum = 0;
  auto* ti = new XtbInputInfo{};
  ti->callback = func;
  ti->maximum = maximum;
  ti->capacity = capacity < maximum ? maximum : capacity;
  ti->info = info;
  unsigned w = static_cast<unsigned>(maximum * text_width(toolbox.font, "8", 1) + 4);
  unsigned h = static_cast<unsigned>(toolbox.font->ascent + toolbox.font->descent + 5);
  ti->line_y = static_cast<int>(h) - 2;
  ti->line_width = static_cast<int>(w) - 4;
  ti_store(ti, text);
  Window win = XCreateSimpleWindow(toolbox.disp, parent, 0, 0, w, h, 2, toolbox.fg_pixel, toolbox.bg_pixel);
  XSelectInput(toolbox.disp, win,
               KeyPressMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                   LeaveWindowMask | ExposureMask | FocusChangeMask);
  xtb_register(win, ti_h, ti);
  XMapWindow(toolbox.disp, win);
  frame->win = win;
  frame->width = w + 4;
  frame->height = h + 4;
}

}  // namespace

void xtb_ti_new(Window parent, const char* text, int maximum, XtbKeyFn func, void* info,
                XtbFrame* frame) {
  ti_new(parent, text, maximum, maximum, func, info, frame);
}

void xtb_ti_new_scrolling(Window parent, const char* text, int width, XtbKeyFn func, void* info,
                          XtbFrame* frame) {
  ti_new(parent, text, width, XTB_TI_BUFSIZE, func, info, frame);
}

void xtb_ti_get(Window win, char* text, int size, void** info) {
  XtbInputInfo* ti = field_of(win);
  if (text && size > 0) {
    int n = ti->length < size - 1 ? ti->length : size - 1;
    std::memcpy(text, ti->text, static_cast<size_t>(n));
    text[n] = '\0';
  }
  if (info) *info = ti->info;
}

int xtb_ti_set(Window win, const char* text, void* info) {
  XtbInputInfo* ti = field_of(win);
  if (text && std::strlen(text) >= static_cast<size_t>(ti->capacity)) return 0;
  ti_store(ti, text);
  if (info) ti->info = info;
  XClearWindow(toolbox.disp, win);
  ti_draw(win, ti);
  return 1;
}

int xtb_ti_ins(Window win, int ch) {
  XtbInputInfo* ti = field_of(win);
  if (ti->length >= ti->capacity - 1) return 0;
  char c = static_cast<char>(ch);
  ti->text[ti->length] = c;
  ti->text[ti->length + 1] = '\0';
  if (scrolls(ti) && ti->cursor_x + text_width(toolbox.font, &c, 1) > room(ti)) {
    // The end moves out of view: the whole field shifts.
    ti->length++;
    ti_fit(ti);
    ti_redraw(win, ti);
    return 1;
  }
  ti_cursor_off(win, ti);
  GC gc = set_gc(win, toolbox.fg_pixel, toolbox.bg_pixel, toolbox.font->fid, 0);
  XDrawImageString(toolbox.disp, win, gc, ti->cursor_x + 2, toolbox.font->ascent + 2, &c, 1);
  ti->length++;
  ti->cursor_x += text_width(toolbox.font, &c, 1);
  ti_cursor_on(win, ti);
  return 1;
}

int xtb_ti_dch(Window win) {
  XtbInputInfo* ti = field_of(win);
  if (ti->length == 0) return 0;
  if (ti->first > 0) {
    // Text before the view comes back into it.
    ti->length--;
    ti->text[ti->length] = '\0';
    ti_fit(ti);
    ti_redraw(win, ti);
    return 1;
  }
  ti_cursor_off(win, ti);
  ti->length--;
  int w = text_width(toolbox.font, &ti->text[ti->length], 1);
  ti->cursor_x -= w;
  XClearArea(toolbox.disp, win, ti->cursor_x + 2, 2, static_cast<unsigned>(w + 1),
             static_cast<unsigned>(toolbox.font->ascent + toolbox.font->descent), False);
  ti->text[ti->length] = '\0';
  ti_cursor_on(win, ti);
  return 1;
}

void xtb_ti_del(Window win, void** info) {
  if (xtb_handler_of(win) != ti_h) return;
  void* rec = nullptr;
  xtb_unregister(win, &rec);
  auto* ti = static_cast<XtbInputInfo*>(rec);
  if (info) *info = ti->info;
  delete ti;
  XDestroyWindow(toolbox.disp, win);
}
