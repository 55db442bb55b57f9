// The dispatch that every event loop shares, and what every loop must do:
// toolbox windows get their events, a plot window is redrawn on its last
// exposure and closed on the window manager's request.
#include "plot/events.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>

#include "core/display.h"
#include "params/params.h"
#include "plot/explore.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

namespace {

void error_to_stderr(const char* text) { std::fputs(text, stderr); }

void message_to_stderr(const char*, const char* text) { std::fputs(text, stderr); }

void no_hardcopy(Window, PlotWin*) { XBell(disp, 0); }

void nothing_to_dismiss(const char*) {}

bool is_delete_request(const XClientMessageEvent* ev) {
  static Atom protocols = XInternAtom(disp, "WM_PROTOCOLS", False);
  static Atom delete_window = XInternAtom(disp, "WM_DELETE_WINDOW", False);
  return ev->message_type == protocols && ev->format == 32 &&
         static_cast<Atom>(ev->data.l[0]) == delete_window;
}

void remap_keys(XEvent* ev) {
  // Sent to every client regardless of event masks.
  XRefreshKeyboardMapping(&ev->xmapping);
}

void expose(XEvent* ev) {
  // Only the last exposure of a series redraws.
  if (ev->xexpose.count != 0) return;
  if (PlotWin* wi = plot_record(ev->xexpose.window)) RedrawWindow(ev->xexpose.window, wi);
}

void client_message(XEvent* ev) {
  if (!is_delete_request(&ev->xclient)) return;
  if (PlotWin* wi = plot_record(ev->xclient.window)) ClosePlotWindow(ev->xclient.window, wi);
}

EventTable make_every_loop_events() {
  EventTable t;
  t.on[MappingNotify] = remap_keys;
  t.on[Expose] = expose;
  t.on[ClientMessage] = client_message;
  return t;
}

}  // namespace

PlotHooks plot_hooks = {error_to_stderr, message_to_stderr, no_hardcopy, nothing_to_dismiss};
LoopState loop_state;

const EventTable& every_loop_events() {
  static const EventTable table = make_every_loop_events();
  return table;
}

void serve_event(const EventTable& table, XEvent* ev) {
  if (table.toolbox && xtb_dispatch(ev) != XTB_UNCLAIMED) return;
  EventHandler handler = ev->type >= 0 && ev->type < LASTEvent ? table.on[ev->type] : table.beyond;
  if (handler) handler(ev);
}

void modal_loop(const int* done) {
  serve_until(every_loop_events(), [done] { return *done != 0; });
}

PlotWin* plot_record(Window win) {
  XPointer data = nullptr;
  if (!plot_windows.context || XFindContext(disp, win, plot_windows.context, &data) != 0)
    return nullptr;
  return reinterpret_cast<PlotWin*>(data);
}

void RedrawWindow(Window win, PlotWin* wi) {
  // A drawing under way copies the whole window at its next part.
  if (DrawingUnderWay(win)) return;
  const double started = redraw_clock();
  XWindowAttributes attr;
  XGetWindowAttributes(disp, win, &attr);
  wi->device.area_width = attr.width;
  wi->device.area_height = attr.height;
  FitButtons(win, wi, attr.width);
  wi->device.start_picture(wi->device.state, 0);
  DrawWindow(wi);
  DrawNote(win);
  DrawExploreOverlay(win, wi);
  if (loop_state.redraw_hook) loop_state.redraw_hook(win, wi);
  if (param_bool("Debug")) ReportRedraw(wi, started);
}

void next_event(XEvent* ev) {
  // A note's time runs out while nothing else happens, too.
  for (int left; (left = NoteMillisecondsLeft()) >= 0 && XPending(disp) == 0;) {
    if (left == 0) {
      ExpireNote();
      continue;
    }
    pollfd connection{ConnectionNumber(disp), POLLIN, 0};
    poll(&connection, 1, left);
  }
  XNextEvent(disp, ev);
}

bool ClosePlotWindow(Window win, PlotWin* wi) {
  // The hardcopy dialog still draws from the record.
  if (loop_state.hardcopy_for == wi) {
    plot_hooks.error("Can't close window while\nhardcopy dialog is posted.\n");
    return false;
  }
  DelWindow(win, wi);
  return true;
}
