// What every event loop must do, the main loop and the modal ones alike:
// toolbox windows get their events, a plot window is redrawn on its last
// exposure and closed on the window manager's request.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

#include "core/display.h"
#include "devices/vorlinX.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

namespace {

void error_to_stderr(const char* text) { std::fputs(text, stderr); }

void message_to_stderr(const char*, const char* text) { std::fputs(text, stderr); }

void no_hardcopy(Window, PlotWin*) { XBell(disp, 0); }


bool is_delete_request(const XClientMessageEvent* ev) {
  static Atom protocols = XInternAtom(disp, "WM_PROTOCOLS", False);
  static Atom delete_window = XInternAtom(disp, "WM_DELETE_WINDOW", False);
  return ev->message_type == protocols && ev->format == 32 &&
         static_cast<Atom>(ev->data.l[0]) == delete_window;
}

}  // namespace

PlotHooks plot_hooks = {error_to_stderr, message_to_stderr, no_hardcopy};

PlotWin* plot_record(Window win) {
  XPointer data = nullptr;
  if (!win_context || XFindContext(disp, win, win_context, &data) != 0) return nullptr;
  return reinterpret_cast<PlotWin*>(data);
}

void RedrawWindow(Window win, PlotWin* wi) {
  XWindowAttributes attr;
  XGetWindowAttributes(disp, win, &attr);
  wi->device.area_width = attr.width;
  wi->device.area_height = attr.height;
  init_X(wi->device.state);
  DrawWindow(wi);
}

void ClosePlotWindow(Window win, PlotWin* wi) {
  // The hardcopy dialog still draws from the record.
  if (wi->flags & HARDCOPY_POSTED) {
    plot_hooks.error("Can't close window while\nhardcopy dialog is posted.\n");
    return;
  }
  DelWindow(win, wi);
}

xtb_hret serve_event(XEvent* ev) {
  xtb_hret result = xtb_dispatch(ev);
  if (result != XTB_UNCLAIMED) return result;
  if (ev->type == MappingNotify) {
    // Sent to every client regardless of event masks.
    XRefreshKeyboardMapping(&ev->xmapping);
    return XTB_CLAIMED;
  }
  Window win = ev->xany.window;
  PlotWin* wi = plot_record(win);
  if (wi == nullptr) return XTB_UNCLAIMED;
  switch (ev->type) {
    case Expose:
      // Only the last exposure of a series redraws.
      if (ev->xexpose.count == 0) RedrawWindow(win, wi);
      return XTB_CLAIMED;
    case ClientMessage:
      if (!is_delete_request(&ev->xclient)) return XTB_UNCLAIMED;
      ClosePlotWindow(win, wi);
      return XTB_CLAIMED;
    default:
      return XTB_UNCLAIMED;
  }
}

void modal_loop(const int* done) {
  // A loop ends only by its own widgets: a Dismiss or an OK pressed in a
  // box or dialog further up leaves its mark there, and that loop ends when
  // control comes back to it.
  while (!*done) {
    XEvent ev;
    XNextEvent(disp, &ev);
    serve_event(&ev);
  }
}
