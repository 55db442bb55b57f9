/*
 * Creates popups unmapped at a placeholder size, so the caller can fill and size them before they
 * are shown. Showing moves the window before mapping it, so it first appears in place.
 */
#include "dialogs/popup.h"

#include <X11/Xutil.h>

#include "core/display.h"
#include "params/params.h"

Window popup_new(Window parent, const char* name, Window transient_for) {
  unsigned long background = param_pixel("Background");
  unsigned long border = param_pixel("Border");
  XSetWindowAttributes attrs{};
  attrs.background_pixel = background;
  attrs.border_pixel = border;
  attrs.override_redirect = True;
  attrs.save_under = True;
  attrs.colormap = screen_look.cmap;
  // Width and height start at 1 because X rejects zero. Border pixel and colormap are set
  // explicitly, since inheriting them fails with BadMatch when the visual differs from the
  // parent's.
  Window popup = XCreateWindow(
      disp, parent, 0, 0, 1, 1, 2, screen_look.depth, InputOutput, screen_look.vis,
      CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWSaveUnder | CWColormap, &attrs);
  XStoreName(disp, popup, name);
  XSetTransientForHint(disp, popup, transient_for);
  return popup;
}

void popup_size(Window popup, int width, int height) {
  XResizeWindow(disp, popup, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSizeHints hints{};
  hints.flags = PSize;
  hints.width = width;
  hints.height = height;
  XSetNormalHints(disp, popup, &hints);
}

void popup_show(const XtbFrame& frame, int x, int y) {
  XMoveWindow(disp, frame.win, x, y);
  XSizeHints hints{};
  hints.flags = PPosition | PSize;
  hints.x = x;
  hints.y = y;
  // Takes off the border of 2 on both sides: an outer width of 204 gives 200. The size is repeated
  // because this call replaces the hints popup_size set.
  hints.width = static_cast<int>(frame.width) - 4;
  hints.height = static_cast<int>(frame.height) - 4;
  XSetNormalHints(disp, frame.win, &hints);
  XRaiseWindow(disp, frame.win);
  XMapWindow(disp, frame.win);
}
