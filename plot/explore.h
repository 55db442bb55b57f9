// Exploring a plot window in place: its view (the data limits it shows)
// moved by the wheel, a drag with the middle button and the keys, a history
// of views to go back through, a read-out of the pointer's data coordinates
// and a marked point read out with its set.
#pragma once
#include <X11/Xlib.h>

struct PlotWin;

// The data limits a window shows (PlotWin's limit_* fields).
struct View {
  double lo_x, lo_y, hi_x, hi_y;
};
View view_of(const PlotWin* wi);

// What the layers above learn of exploring, and do for it.
struct ExploreHooks {
  // Called with a window's new data limits each time its user moves the
  // view (wheel, drag, keys, back, home), before the window is drawn anew:
  // the one place where a source of data that fetches per view learns of
  // it.  Null when nobody listens.
  void (*view)(Window win, PlotWin* wi, const View& view) = nullptr;
  // What Home does for a window whose data keep arriving: installed by the
  // following of live input for its first window, which then follows the
  // data again (its box, or the -last strip).  Null: Home shows the whole
  // data.
  void (*home)(Window win, PlotWin* wi) = nullptr;
};
extern ExploreHooks explore_hooks;

// The controls, from the main loop.  ExplorePress takes buttons 2 to 5
// (button 1 is the rubber band's) and ExploreKey BackSpace, Home, the arrows,
// + and -; both return whether the event was theirs.
bool ExplorePress(Window win, PlotWin* wi, const XButtonEvent* ev);
bool ExploreKey(Window win, PlotWin* wi, KeySym sym);
void ExploreMotion(Window win, PlotWin* wi, int x, int y);
void ExploreLeave(Window win, PlotWin* wi);

// The zoom of a wheel step: the view's spans divided by fx and fy about the
// data point (px, py).  The factor of one step.
constexpr double kWheelFactor = 1.25;
View zoom_about(const View& v, double px, double py, double fx, double fy);

// Whether the user has moved this window's view since it was made or sent
// home: live data then leave its limits alone.
bool UserView(Window win);
// Moves the window to the view (one step of its history) and draws it.
void SetView(Window win, PlotWin* wi, const View& view);
// The window is going.
void ForgetExplore(Window win);

// Draws the window whole, as its exposure would, into a pixmap that is then
// copied on, so that the window never shows its bare background.  A view
// whose data take longer than a frame (frame_seconds from the event) shows
// what is drawn by then and is drawn on in the next frames, while no event
// waits (loop_state.idle_work); a new view drops it.  A window of live data is drawn
// whole at once.
void RedrawWindowUnseen(Window win, PlotWin* wi);
// The time a view may take before it is shown in parts (a knob the
// tests turn to 0).
double& frame_seconds();
// Whether a drawing of the window is under way in parts.
bool DrawingUnderWay(Window win);

// What is drawn over a window's picture after each drawing of it: the
// pointer's read-out and the marked point.
void DrawExploreOverlay(Window win, PlotWin* wi);

// With -db, each redraw of a window writes "redraw: x X1 X2 y Y1 Y2 in T
// ms" to standard error: the view's data limits, and the time from the
// event (started, in redraw_clock's seconds) to the last request flushed.
double redraw_clock();
void ReportRedraw(const PlotWin* wi, double started);
