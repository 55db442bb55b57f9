// The one event dispatch of the program.  Every loop that reads X events (the
// main loop, the message boxes, the hardcopy dialog, the zoom drag) hands each
// event to serve_event with a table of its own: event type -> handler.  The
// tables start from what every loop must do and add only their own entries;
// each loop adds its own exit condition.
#pragma once
#include <X11/Xlib.h>

#include "core/display.h"

struct PlotWin;

using EventHandler = void (*)(XEvent* ev);

struct EventTable {
  bool toolbox = true;               // toolbox windows get their events first
  EventHandler on[LASTEvent] = {};   // by event type; null drops the event
  EventHandler beyond = nullptr;     // types past the core protocol's
};

// What every loop serves: the toolbox's windows, keyboard remappings, a plot
// window's last exposure of a series (redrawn) and the window manager's close
// request (ClosePlotWindow).  Everything else is dropped: the table of the
// modal loops.
const EventTable& every_loop_events();

void serve_event(const EventTable& table, XEvent* ev);

// The next event, as XNextEvent; a plot window's note that is due goes
// meanwhile.
void next_event(XEvent* ev);

// What the loops share, owned here: the modal interactions that are up, so
// that a handler run from a nested loop does not start a second one, and
// what goes on between events.
struct LoopState {
  PlotWin* hardcopy_for = nullptr;   // the window the hardcopy dialog serves
  bool about_up = false;             // an About box is shown
  bool dragging = false;             // a zoom drag has the pointer
  // Between events every loop waits here when nothing is queued: null
  // waits in XNextEvent; following live input installs one that waits on
  // the connection and the inputs together, and reads and draws what
  // arrives.  It returns once something happened; the loop then looks for
  // events again.
  void (*idle_wait)() = nullptr;
  // Called after a plot window has been drawn whole (RedrawWindow), or
  // null: following live input then knows what the window shows.
  void (*redraw_hook)(Window win, PlotWin* wi) = nullptr;
  // Work that goes on while no event is queued (a drawing in parts), or
  // null; returns whether it did any, and is asked again until it does none.
  bool (*idle_work)() = nullptr;
};
extern LoopState loop_state;

// Reads and serves events until done() holds, asked before each event.
template <typename Done>
void serve_until(const EventTable& table, Done done) {
  while (!done()) {
    if (loop_state.idle_work && XPending(disp) == 0 && loop_state.idle_work()) continue;
    if (loop_state.idle_wait && XPending(disp) == 0) {
      loop_state.idle_wait();
      continue;
    }
    XEvent ev;
    next_event(&ev);
    serve_event(table, &ev);
  }
}

// A modal loop: serves what every loop serves until its own widgets set
// *done.  A Dismiss or an OK pressed in a box or dialog further down leaves
// its mark there, and that loop ends when control comes back to it.
void modal_loop(const int* done);
