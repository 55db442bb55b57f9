// Plot windows: making and deleting them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/vorlin.h"
#include "devices/vorlinX.h"
#include "params/params.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

XContext win_context = 0;

namespace {

constexpr int kWindowX = 100;
constexpr int kWindowY = 100;
constexpr int kLongSide = 600;
constexpr int kMinSide = 100;

// One arrow cursor serves every plot window.
Cursor arrow_cursor = 0;

// Falls back to the data extent when the requested range is empty or
// inverted, then pads a zero-width range and adds a 5 percent margin.
void choose_limits(double& lo, double& hi, double data_lo, double data_hi) {
  if (!(hi > lo)) {
    lo = data_lo;
    hi = data_hi;
  }
  if (hi - lo == 0.0) {
    double pad = std::fabs(hi / 2.0);
    if (pad < 0.5) pad = 0.5;
    hi += pad;
    lo -= pad;
  }
  double r = hi - lo;
  lo -= r / 20.0;
  hi += r / 20.0;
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

void set_hints(Window win, const char* name, int width, int height) {
  XStoreName(disp, win, name);
  XSetIconName(disp, win, name);

  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  XSetWMHints(disp, win, &wm);

  // The window keeps the computed place and size; a user geometry only
  // reaches the window manager through these hints.
  XSizeHints size{};
  size.flags = PPosition | PSize;
  size.x = kWindowX;
  size.y = kWindowY;
  size.width = width;
  size.height = height;
  const char* geometry = param_str("Geometry");
  unsigned int gw = 0, gh = 0;
  int mask = XParseGeometry(geometry ? geometry : "", &size.x, &size.y, &gw, &gh);
  if (mask & (XValue | YValue)) size.flags = (size.flags & ~PPosition) | USPosition;
  if (mask & WidthValue) size.width = static_cast<int>(gw);
  if (mask & HeightValue) size.height = static_cast<int>(gh);
  if (mask & (WidthValue | HeightValue)) size.flags = (size.flags & ~PSize) | USSize;
  XSetNormalHints(disp, win, &size);

  // Lets window managers group our windows and close one politely instead
  // of killing the whole connection.
  XClassHint cls{};
  // The instance name is the command's own name, as resource files use it.
  const char* slash = std::strrchr(name, '/');
  cls.res_name = const_cast<char*>(slash ? slash + 1 : name);
  cls.res_class = const_cast<char*>("Vorlin");
  XSetClassHint(disp, win, &cls);
  Atom del = XInternAtom(disp, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(disp, win, &del, 1);
}

void make_buttons(Window win, PlotWin* wi) {
  void* datum = reinterpret_cast<void*>(static_cast<std::uintptr_t>(win));
  XtbFrame close{}, hardcopy{}, about{};
  xtb_bt_new(win, "Close", del_func, datum, &close);
  xtb_bt_new(win, "Hardcopy", hcpy_func, datum, &hardcopy);
  xtb_bt_new(win, "About", abt_func, datum, &about);
  XMoveWindow(disp, close.win, 1, 1);
  XMoveWindow(disp, hardcopy.win, static_cast<int>(close.width) + 4, 1);
  XMoveWindow(disp, about.win, static_cast<int>(close.width + hardcopy.width) + 7, 1);
  wi->close_button = close.win;
  wi->hardcopy_button = hardcopy.win;
  wi->about_button = about.win;
}

}  // namespace

Window NewWindow(const char* name, double lo_x, double lo_y, double hi_x, double hi_y,
                 double aspect) {
  PlotWin* wi = new PlotWin{};
  choose_limits(lo_x, hi_x, llx, urx);
  choose_limits(lo_y, hi_y, lly, ury);
  wi->limit_lo_x = lo_x;
  wi->limit_lo_y = lo_y;
  wi->limit_hi_x = hi_x;
  wi->limit_hi_y = hi_y;

  int width = 0, height = 0;
  window_size(aspect, width, height);

  XSetWindowAttributes attrs{};
  attrs.background_pixel = param_pixel("Background");
  attrs.border_pixel = param_pixel("Border");
  attrs.colormap = cmap;
  Window win = XCreateWindow(disp, RootWindow(disp, screen), kWindowX, kWindowY,
                             static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(param_int("BorderSize")), depth,
                             InputOutput, vis, CWBackPixel | CWBorderPixel | CWColormap,
                             &attrs);
  if (!win) {
    delete wi;
    return 0;
  }

  set_hints(win, name, width, height);
  set_X(win, &wi->device);
  make_buttons(win, wi);
  wi->flags = 0;
  XSelectInput(disp, win, ExposureMask | KeyPressMask | ButtonPressMask);

  if (!arrow_cursor) {
    arrow_cursor = XCreateFontCursor(disp, XC_top_left_arrow);
    XColor fg = param_color("Foreground");
    XColor bg = param_color("Background");
    XRecolorCursor(disp, arrow_cursor, &fg, &bg);
  }
  XDefineCursor(disp, win, arrow_cursor);

  if (!win_context) win_context = XUniqueContext();
  XSaveContext(disp, win, win_context, reinterpret_cast<XPointer>(wi));
  XMapWindow(disp, win);
  return win;
}

void DelWindow(Window win, PlotWin* wi) {
  XDeleteContext(disp, win, win_context);
  void* info = nullptr;
  xtb_bt_del(wi->close_button, &info);
  xtb_bt_del(wi->hardcopy_button, &info);
  xtb_bt_del(wi->about_button, &info);
  delete static_cast<XDeviceState*>(wi->device.state);
  delete wi;
  XDestroyWindow(disp, win);
  Num_Windows--;
}
