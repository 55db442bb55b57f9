// Plot windows: making and deleting them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>
#include <string>

#include "core/data.h"
#include "core/display.h"
#include "devices/utf8.h"
#include "devices/vorlinX.h"
#include "params/params.h"
#include "plot/explore.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

PlotWindows plot_windows;

namespace {

constexpr int kWindowX = 100;
constexpr int kWindowY = 100;
constexpr int kLongSide = 600;
constexpr int kMinSide = 100;

// One arrow cursor serves every plot window.
Cursor arrow_cursor = 0;

// A new window's place and size and the size-hint flags that say who chose
// them.
struct Placement {
  int x, y, width, height;
  long flags;
  int gravity;
};

// Falls back to the data extent when the requested range is empty or
// inverted, then pads a zero-width range and adds a 5 percent margin.  A
// single moment on a time axis gets a minute around it: half its seconds
// since 1970 would be decades.
void choose_limits(double& lo, double& hi, double data_lo, double data_hi, AxisShows shows) {
  if (!(hi > lo)) {
    lo = data_lo;
    hi = data_hi;
  }
  // Near the largest doubles the padding would overflow; a finite range
  // keeps finite limits.
  const bool finite = std::isfinite(lo) && std::isfinite(hi);
  auto keep_finite = [&] {
    if (!finite) return;
    lo = std::fmax(lo, -std::numeric_limits<double>::max());
    hi = std::fmin(hi, std::numeric_limits<double>::max());
  };
  if (hi - lo == 0.0) {
    double pad = std::fabs(hi / 2.0);
    if (pad < 0.5) pad = 0.5;
    if (shows != AxisShows::kNumbers) pad = 30;
    hi += pad;
    lo -= pad;
    keep_finite();
  }
  double margin = (hi - lo) / 20.0;
  // A range wider than the largest double still has a finite margin.
  if (finite && std::isinf(margin)) margin = hi / 20.0 - lo / 20.0;
  lo -= margin;
  hi += margin;
  keep_finite();
}

void window_size(double aspect, int& width, int& height) {
  if (aspect < 1.0) {
    height = kLongSide;
    width = static_cast<int>(kLongSide * aspect);
  } else {
    width = kLongSide;
    height = static_cast<int>(kLongSide / aspect);
  }
  if (width < kMinSide) width = kMinSide;
  if (height < kMinSide) height = kMinSide;
}

// Where the first window goes and how big it is: the parts of the
// "Geometry" setting that are given replace the computed ones, with X's
// usual rules.  Window managers take a new window's size and place from the
// window itself and read only the flags of the size hints, so the geometry
// has to be applied here to take effect.
// The parts of a geometry that are given, or NoValue after a report.
int parse_geometry(const char* geometry, int* gx, int* gy, unsigned int* gw, unsigned int* gh) {
  if (!geometry || !*geometry) return NoValue;
  int mask = XParseGeometry(geometry, gx, gy, gw, gh);
  if (mask == NoValue)
    std::fprintf(stderr,
                 "Parameter Geometry: can't translate `%s' into a geometry (ignoring it)\n",
                 geometry);
  return mask;
}

// Sides stay within what the protocol can carry.
int geometry_side(unsigned int v) { return static_cast<int>(std::clamp(v, 100u, 32767u)); }

Placement place_first(const char* geometry, int width, int height, int border) {
  Placement p{kWindowX, kWindowY, width, height, PPosition | PSize, NorthWestGravity};
  int gx = 0, gy = 0;
  unsigned int gw = 0, gh = 0;
  int mask = parse_geometry(geometry, &gx, &gy, &gw, &gh);
  if (mask == NoValue) return p;
  auto side = geometry_side;
  // Places stay within what the protocol can carry.
  auto coord = [](long long v) { return static_cast<int>(std::clamp(v, -32768LL, 32767LL)); };
  if (mask & WidthValue) p.width = side(gw);
  if (mask & HeightValue) p.height = side(gh);
  if (mask & (WidthValue | HeightValue)) p.flags = (p.flags & ~PSize) | USSize;
  // A negative offset counts from the right or bottom edge of the screen to
  // the window's outer edge, border included.
  const long long right_edge = DisplayWidth(disp, screen) - (p.width + 2LL * border);
  const long long bottom_edge = DisplayHeight(disp, screen) - (p.height + 2LL * border);
  if (mask & XValue) p.x = coord((mask & XNegative) ? right_edge + gx : gx);
  if (mask & YValue) p.y = coord((mask & YNegative) ? bottom_edge + gy : gy);
  if (mask & (XValue | YValue)) {
    p.flags = (p.flags & ~PPosition) | USPosition | PWinGravity;
    // Tells a window manager which corner of its frame the place refers to.
    bool right = (mask & XValue) && (mask & XNegative);
    bool bottom = (mask & YValue) && (mask & YNegative);
    p.gravity = bottom ? (right ? SouthEastGravity : SouthWestGravity)
                       : (right ? NorthEastGravity : NorthWestGravity);
  }
  return p;
}

// The program's own name, without the directory it was started from.
const char* base_name(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

void set_hints(Window win, const char* name, const Placement& place, const FirstWindow* first) {
  // Window lists tell plots apart by their titles: "vorlin: Damped
  // oscillators", and zoomed windows say so.
  std::string title = std::string(base_name(name)) + ": " + as_utf8(param_str("TitleText"));
  if (!first) title += " (zoom)";

  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;

  // Only the flags matter to current window managers; the fields repeat the
  // window's own place and size for older ones.
  XSizeHints size{};
  size.flags = place.flags;
  size.x = place.x;
  size.y = place.y;
  size.width = place.width;
  size.height = place.height;
  size.win_gravity = place.gravity;

  // Lets window managers group our windows and close one politely instead
  // of killing the whole connection.
  XClassHint cls{};
  // The instance name is the command's own name, as resource files use it.
  cls.res_name = const_cast<char*>(base_name(name));
  cls.res_class = const_cast<char*>("Vorlin");

  // Also WM_CLIENT_MACHINE, and on the first window WM_COMMAND, by which a
  // session manager starts the program again.
  // In UTF-8 (_NET_WM_NAME) and in the older encodings (WM_NAME).
  Xutf8SetWMProperties(disp, win, title.c_str(), title.c_str(), first ? first->argv : nullptr,
                       first ? first->argc : 0, &size, &wm, &cls);
  const Atom utf8 = XInternAtom(disp, "UTF8_STRING", False);
  for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    XChangeProperty(disp, win, XInternAtom(disp, property, False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  // The process behind the window, for desktops that offer to kill a hung
  // client (meaningful together with WM_CLIENT_MACHINE).
  long pid = static_cast<long>(getpid());
  XChangeProperty(disp, win, XInternAtom(disp, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  Atom del = XInternAtom(disp, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(disp, win, &del, 1);
}

// The buttons' labels, and the short ones of a window too narrow for them.
constexpr const char* kButtonLabels[2][3] = {{"Close", "Hardcopy", "About"}, {"X", "Copy", "?"}};

// The right end of the row of buttons at the top left, 3 pixels apart.
int row_right(const XtbFrame (&frames)[3]) {
  int x = 1;
  for (const XtbFrame& f : frames) x += static_cast<int>(f.width) + 3;
  return x - 3;
}

// Places the row; returns its right end.
int place_buttons(const XtbFrame (&frames)[3]) {
  int x = 1;
  for (const XtbFrame& f : frames) {
    XMoveWindow(disp, f.win, x, 1);
    x += static_cast<int>(f.width) + 3;
  }
  return row_right(frames);
}

void make_buttons(Window win, PlotWin* wi) {
  void* datum = reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
  XtbFrame frames[3]{};
  const XtbButtonFn pressed[3] = {close_pressed, hardcopy_pressed, about_pressed};
  for (int i = 0; i < 3; i++) xtb_bt_new(win, kButtonLabels[0][i], pressed[i], datum, &frames[i]);
  wi->close_button = frames[0].win;
  wi->hardcopy_button = frames[1].win;
  wi->about_button = frames[2].win;
  // The title keeps clear of the row; drawing below it can go on the
  // server's fast path.
  wi->button_right = place_buttons(frames);
  wi->button_bottom =
      1 + static_cast<int>(std::max({frames[0].height, frames[1].height, frames[2].height}));
}

}  // namespace

void PlotLimits(PlotWin* wi, double lo_x, double lo_y, double hi_x, double hi_y) {
  choose_limits(lo_x, hi_x, llx, urx, XAxisShows);
  choose_limits(lo_y, hi_y, lly, ury, YAxisShows);
  wi->limit_lo_x = lo_x;
  wi->limit_lo_y = lo_y;
  wi->limit_hi_x = hi_x;
  wi->limit_hi_y = hi_y;
}

void FirstWindowSize(int* width, int* height) {
  window_size(1.0, *width, *height);
  int gx = 0, gy = 0;
  unsigned int gw = 0, gh = 0;
  int mask = parse_geometry(param_str("Geometry"), &gx, &gy, &gw, &gh);
  if (mask & WidthValue) *width = geometry_side(gw);
  if (mask & HeightValue) *height = geometry_side(gh);
}

Window NewWindow(const char* name, double lo_x, double lo_y, double hi_x, double hi_y,
                 double aspect, const FirstWindow* first) {
  PlotWin* wi = new PlotWin{};
  PlotLimits(wi, lo_x, lo_y, hi_x, hi_y);

  int width = 0, height = 0;
  window_size(aspect, width, height);
  const int border = param_int("BorderSize");
  // A zoomed window keeps the shape of its dragged box and is placed by the
  // window manager.
  Placement place{kWindowX, kWindowY, width, height, PSize, NorthWestGravity};
  if (first) place = place_first(param_str("Geometry"), width, height, border);

  XSetWindowAttributes attrs{};
  attrs.background_pixel = param_pixel("Background");
  attrs.border_pixel = param_pixel("Border");
  attrs.colormap = screen_look.cmap;
  Window win =
      XCreateWindow(disp, RootWindow(disp, screen), place.x, place.y,
                    static_cast<unsigned>(place.width), static_cast<unsigned>(place.height),
                    static_cast<unsigned>(std::max(border, 0)), screen_look.depth, InputOutput,
                    screen_look.vis, CWBackPixel | CWBorderPixel | CWColormap, &attrs);
  if (!win) {
    delete wi;
    return 0;
  }

  set_hints(win, name, place, first);
  make_buttons(win, wi);
  set_X(win, wi->button_bottom, &wi->device);
  // Motion and leaving for the pointer's read-out.
  XSelectInput(disp, win,
               ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask | LeaveWindowMask);

  if (!arrow_cursor) {
    arrow_cursor = XCreateFontCursor(disp, XC_top_left_arrow);
    XColor fg = param_color("Foreground");
    XColor bg = param_color("Background");
    XRecolorCursor(disp, arrow_cursor, &fg, &bg);
  }
  XDefineCursor(disp, win, arrow_cursor);

  if (!plot_windows.context) plot_windows.context = XUniqueContext();
  XSaveContext(disp, win, plot_windows.context, reinterpret_cast<XPointer>(wi));
  XMapWindow(disp, win);
  plot_windows.all.push_back(win);
  return win;
}

void DelWindow(Window win, PlotWin* wi) {
  ForgetNote(win);
  ForgetExplore(win);
  XDeleteContext(disp, win, plot_windows.context);
  void* info = nullptr;
  xtb_bt_del(wi->close_button, &info);
  xtb_bt_del(wi->hardcopy_button, &info);
  xtb_bt_del(wi->about_button, &info);
  std::string unused;   // the screen has nothing left to write
  wi->device.finish(wi->device.state, &unused);
  delete wi;
  XDestroyWindow(disp, win);
  plot_windows.all.erase(std::find(plot_windows.all.begin(), plot_windows.all.end(), win));
  plot_windows.count--;
}

void FitButtons(Window win, PlotWin* wi, int width) {
  const Window buttons[3] = {wi->close_button, wi->hardcopy_button, wi->about_button};
  XtbFrame frames[3]{};
  // The full labels where they fit, else the short ones: the row stays
  // one row high and whole inside the window.
  for (int form = 0; form < 2; form++) {
    for (int i = 0; i < 3; i++) xtb_bt_label(buttons[i], kButtonLabels[form][i], &frames[i]);
    if (row_right(frames) + 1 <= width) break;
  }
  wi->button_right = std::max(place_buttons(frames), NoteRight(win));
}
