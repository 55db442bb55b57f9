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
#include "plot/events.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

namespace {

// Drawing the box twice with exclusive-or restores the window.
GC echoGC = nullptr;
XRectangle boxEcho;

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

// Whether a release of the grab's window is queued, leaving the queue as it
// is: the predicate looks at every event and takes none.
struct QueuedRelease {
  Window win;
  bool seen;
};

Bool note_release(Display*, XEvent* ev, XPointer arg) {
  auto* q = reinterpret_cast<QueuedRelease*>(arg);
  if (ev->type == ButtonRelease && ev->xbutton.window == q->win) q->seen = true;
  return False;
}

// A quick click can be released before the grab is taken.  The plot window
// does not select releases, so that release went to no one and the drag
// would wait for the next click: a release is put in front of the queue
// instead.  A release after the grab came to us, ahead of the query's reply,
// and stays where it is: what came before it (an exposure, a close request)
// is still served during the drag.
void release_if_up(Window win, unsigned int buttons) {
  constexpr unsigned int kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask |
                                      Button5Mask;
  if (buttons & kAnyButton) return;
  QueuedRelease queued{win, false};
  XEvent ev;
  XCheckIfEvent(disp, &ev, note_release, reinterpret_cast<XPointer>(&queued));
  if (queued.seen) return;
  XEvent up{};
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

// The drag under way.  It is modal: whatever else arrives meanwhile is
// reported and dropped, except exposures and close requests, which are served
// once the pointer is free again (a redraw may need an error box, which a
// confined pointer could not reach).
struct Drag {
  Window win = 0;
  int ax = 0, ay = 0;   // the anchor: where the button went down
  int cx = 0, cy = 0;   // the corner the pointer is at
  bool released = false;
  bool exposed = false;   // the drag's window was exposed meanwhile
  std::vector<XEvent> later;
};
Drag drag;

void drag_motion(XEvent*) {
  int nx = drag.cx, ny = drag.cy;
  query(drag.win, nx, ny);
  draw_box(drag.win, drag.ax, drag.ay, drag.cx, drag.cy);
  drag.cx = nx;
  drag.cy = ny;
  draw_box(drag.win, drag.ax, drag.ay, drag.cx, drag.cy);
}

void drag_release(XEvent*) {
  draw_box(drag.win, drag.ax, drag.ay, drag.cx, drag.cy);
  XUngrabPointer(disp, CurrentTime);
  drag.released = true;
}

void drag_other(XEvent* ev) {
  if (param_bool("Debug")) std::fprintf(stderr, "unknown event: %d\n", ev->type);
  if (ev->type == Expose || ev->type == ClientMessage) drag.later.push_back(*ev);
  if (ev->type == Expose && ev->xexpose.window == drag.win) drag.exposed = true;
}

const EventTable& drag_events() {
  static const EventTable table = [] {
    EventTable t;
    t.toolbox = false;   // the pointer belongs to the drag
    for (EventHandler& h : t.on) h = drag_other;
    t.beyond = drag_other;
    t.on[MotionNotify] = drag_motion;
    t.on[ButtonRelease] = drag_release;
    return t;
  }();
  return table;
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
    // The box is drawn in the zero lines' colour, or the foreground's where
    // that is the background's (-rv): XOR with the background itself would
    // draw nothing.
    unsigned long box = param_pixel("ZeroColor");
    if (box == param_pixel("Background")) box = param_pixel("Foreground");
    values.foreground = box ^ param_pixel("Background");
    echoGC = XCreateGC(disp, win, GCFunction | GCForeground, &values);
  }

  drag = Drag{};
  drag.win = win;
  drag.ax = drag.cx = event->x;
  drag.ay = drag.cy = event->y;
  release_if_up(win, query(win, drag.cx, drag.cy));
  draw_box(win, drag.ax, drag.ay, drag.cx, drag.cy);
  // What is drawn over the box meanwhile would stay when it is erased.
  loop_state.dragging = true;
  serve_until(drag_events(), [] { return drag.released; });
  loop_state.dragging = false;
  // The box was drawn over exposed parts as well; start from a clean window.
  if (drag.exposed) XClearWindow(disp, win);

  int made = 0;
  if (drag.ax != drag.cx && drag.ay != drag.cy)
    made = zoom_to(name, wi, drag.ax, drag.ay, drag.cx, drag.cy);
  // Last, since a close request may free the record.
  std::vector<XEvent> later;
  later.swap(drag.later);
  for (XEvent& ev : later) serve_event(every_loop_events(), &ev);
  return made;
}

void PrintWindow(Window win, PlotWin* wi) {
  // One dialog serves one window at a time, and the Hardcopy buttons stay
  // live under it: a nested second run would re-aim the dialog under the
  // first one's feet.
  if (loop_state.hardcopy_for) {
    XBell(disp, 0);
    return;
  }
  // The dialog reads this record while it is up, so Close must refuse.
  loop_state.hardcopy_for = wi;
  plot_hooks.hardcopy(win, wi);
  loop_state.hardcopy_for = nullptr;
}

xtb_hret close_pressed(Window win, int, void* info) {
  xtb_bt_set(win, 1, nullptr, 0);
  Window plot = plot_of(info);
  PlotWin* wi = plot_record(plot);
  if (!wi) return XTB_CLAIMED;
  // Once closed, the button is gone with its window.
  if (!ClosePlotWindow(plot, wi)) xtb_bt_set(win, 0, nullptr, 0);
  return XTB_CLAIMED;
}

xtb_hret hardcopy_pressed(Window win, int, void* info) {
  xtb_bt_set(win, 1, nullptr, 0);
  Window plot = plot_of(info);
  if (PlotWin* wi = plot_record(plot)) PrintWindow(plot, wi);
  xtb_bt_set(win, 0, nullptr, 0);
  return XTB_CLAIMED;
}

xtb_hret about_pressed(Window win, int, void* info) {
  if (loop_state.about_up) return XTB_CLAIMED;
  loop_state.about_up = true;
  xtb_bt_set(win, 1, nullptr, 0);
  char text[512];
  std::snprintf(text, sizeof text,
                "Version %s\nvorlin - interactive X-Y plotting for X11\nThe vorlin project\n\n"
                "Left drag: a new window on the rectangle\n"
                "Wheel: zoom at the pointer (Shift: x, Control: y)\n"
                "Middle drag, arrows: move the view\n"
                "+ and -: zoom; BackSpace: back; Home: all data\n"
                "Right button: read out the nearest point\n",
                VORLIN_VERSION);
  plot_hooks.message("VorLin", text);
  // The window may have been closed with its Close button meanwhile.
  PlotWin* wi = plot_record(plot_of(info));
  if (wi && wi->about_button == win && xtb_lookup(win) != nullptr) xtb_bt_set(win, 0, nullptr, 0);
  loop_state.about_up = false;
  return XTB_CLAIMED;
}
