// Rubber-band zoom and the three buttons of every plot window.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/display.h"
#include "params/params.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

namespace {

// Drawing the box twice with exclusive-or restores the window.
GC echoGC = nullptr;
XRectangle boxEcho;
int active = 0;

void draw_box(Window win, int ax, int ay, int cx, int cy) {
  boxEcho.x = clamp16(std::min(ax, cx));
  boxEcho.y = clamp16(std::min(ay, cy));
  boxEcho.width = clampu16(std::abs(cx - ax));
  boxEcho.height = clampu16(std::abs(cy - ay));
  XDrawRectangles(disp, win, echoGC, &boxEcho, 1);
}

// The pointer's place in the window; returns the buttons held down.
unsigned int query(Window win, int& x, int& y) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0;
  unsigned int mask = 0;
  XQueryPointer(disp, win, &root, &child, &rx, &ry, &x, &y, &mask);
  return mask;
}

// A quick click can be released before the grab is taken.  The plot window
// does not select releases, so that release went to no one and the drag
// would wait for the next click: a release is put in front of the queue
// instead, in place of one that came between the grab and the query.
void release_if_up(Window win, unsigned int buttons) {
  constexpr unsigned int kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask |
                                      Button5Mask;
  if (buttons & kAnyButton) return;
  XEvent up{};
  while (XCheckTypedWindowEvent(disp, win, ButtonRelease, &up)) {
  }
  up = XEvent{};
  up.xbutton.type = ButtonRelease;
  up.xbutton.display = disp;
  up.xbutton.window = win;
  XPutBackEvent(disp, &up);
}

Window plot_of(void* info) {
  return static_cast<Window>(reinterpret_cast<std::uintptr_t>(info));
}

// Opens the window on the dragged box, from anchor (ax, ay) to (cx, cy).
int zoom_to(const char* name, const PlotWin* wi, int ax, int ay, int cx, int cy) {
  double x1 = wi->user_lo_x + wi->x_units_per_pixel * (ax - wi->plot_left);
  double x2 = wi->user_lo_x + wi->x_units_per_pixel * (cx - wi->plot_left);
  double y1 = wi->user_hi_y - wi->y_units_per_pixel * (ay - wi->plot_top);
  double y2 = wi->user_hi_y - wi->y_units_per_pixel * (cy - wi->plot_top);
  // Below this spread the numbers of the axes could no longer tell their
  // grid values apart, nor the device the data.
  auto too_narrow = [](double a, double b) {
    const double span = std::fabs(b - a);
    return !(span > 0) || span < 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
  };
  if (too_narrow(x1, x2) || too_narrow(y1, y2)) {
    plot_hooks.error("Cannot zoom in further");
    return 0;
  }
  double aspect = static_cast<double>(std::abs(ax - cx)) / std::abs(ay - cy);
  Window made = NewWindow(name, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                          std::max(y1, y2), aspect);
  return made ? 1 : 0;
}

}  // namespace

int HandleZoom(const char* name, XButtonPressedEvent* event, PlotWin* wi, Cursor cursor) {
  Window win = event->window;
  unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                      PointerMotionHintMask;
  if (XGrabPointer(disp, win, True, mask, GrabModeAsync, GrabModeAsync, win, cursor,
                   CurrentTime) != GrabSuccess) {
    XBell(disp, 0);
    return 0;
  }
  if (!echoGC) {
    XGCValues values{};
    values.function = GXxor;
    values.foreground = param_pixel("ZeroColor") ^ param_pixel("Background");
    echoGC = XCreateGC(disp, win, GCFunction | GCForeground, &values);
  }

  int ax = event->x, ay = event->y;
  int cx = ax, cy = ay;
  release_if_up(win, query(win, cx, cy));
  draw_box(win, ax, ay, cx, cy);

  // The drag is modal: whatever else arrives meanwhile is reported and
  // dropped, except exposures and close requests, which are served once the
  // pointer is free again (a redraw may need an error box, which a confined
  // pointer could not reach).
  std::vector<XEvent> later;
  bool exposed = false;
  for (;;) {
    XEvent ev;
    XNextEvent(disp, &ev);
    if (ev.type == MotionNotify) {
      int nx = cx, ny = cy;
      query(win, nx, ny);
      draw_box(win, ax, ay, cx, cy);
      cx = nx;
      cy = ny;
      draw_box(win, ax, ay, cx, cy);
    } else if (ev.type == ButtonRelease) {
      draw_box(win, ax, ay, cx, cy);
      XUngrabPointer(disp, CurrentTime);
      break;
    } else {
      std::printf("unknown event: %d\n", ev.type);
      std::fflush(stdout);
      if (ev.type == Expose || ev.type == ClientMessage) later.push_back(ev);
      if (ev.type == Expose && ev.xexpose.window == win) exposed = true;
    }
  }
  // The box was drawn over exposed parts as well; start from a clean window.
  if (exposed) XClearWindow(disp, win);

  int made = 0;
  if (ax != cx && ay != cy) made = zoom_to(name, wi, ax, ay, cx, cy);
  // Last, since a close request may free the record.
  for (XEvent& ev : later) serve_event(&ev);
  return made;
}

void PrintWindow(Window win, PlotWin* wi) {
  // The Hardcopy buttons stay live under the modal dialog; a nested second
  // run would clear the flag while the first is still up, letting Close free
  // the record under it.  (Other windows are refused by the dialog.)
  if (wi->flags & HARDCOPY_POSTED) {
    XBell(disp, 0);
    return;
  }
  // The dialog reads this record while it is up, so Close must refuse.
  wi->flags |= HARDCOPY_POSTED;
  plot_hooks.hardcopy(win, wi);
  wi->flags &= ~HARDCOPY_POSTED;
}

xtb_hret del_func(Window win, int, void* info) {
  xtb_bt_set(win, 1, nullptr, 0);
  Window plot = plot_of(info);
  PlotWin* wi = plot_record(plot);
  if (!wi) return XTB_CLAIMED;
  if (wi->flags & HARDCOPY_POSTED) {
    plot_hooks.error("Can't close window while\nhardcopy dialog is posted.\n");
    xtb_bt_set(win, 0, nullptr, 0);
  } else {
    DelWindow(plot, wi);
  }
  return XTB_CLAIMED;
}

xtb_hret hcpy_func(Window win, int, void* info) {
  xtb_bt_set(win, 1, nullptr, 0);
  Window plot = plot_of(info);
  if (PlotWin* wi = plot_record(plot)) PrintWindow(plot, wi);
  xtb_bt_set(win, 0, nullptr, 0);
  return XTB_CLAIMED;
}

xtb_hret abt_func(Window win, int, void* info) {
  if (active) return XTB_CLAIMED;
  active = 1;
  xtb_bt_set(win, 1, nullptr, 0);
  char text[256];
  std::snprintf(text, sizeof text,
                "Version %s\nvorlin - interactive X-Y plotting for X11\nThe vorlin project\n",
                VORLIN_VERSION);
  plot_hooks.message("VorLin", text);
  // The window may have been closed with its Close button meanwhile.
  PlotWin* wi = plot_record(plot_of(info));
  if (wi && wi->about_button == win && xtb_lookup(win) != nullptr) xtb_bt_set(win, 0, nullptr, 0);
  active = 0;
  return XTB_CLAIMED;
}
