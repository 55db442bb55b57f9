// A line of text that a plot window shows for a few seconds beside its
// buttons, such as where a hardcopy went.  It is drawn over the picture with
// its own background and never goes into a hardcopy; the window is redrawn
// when it goes.
#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "core/display.h"
#include "params/params.h"
#include "plot/plot.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Note {
  Window win = 0;   // 0: no note
  std::string text;
  Clock::time_point until;
  int x = 0, y = 0;   // top left of the line, from the window's buttons
  int width = 0, height = 0;
};
Note note;

// What fits in the window from x on: the text, or its end after "...",
// since the end of a path is what tells it apart.
std::string fitted(XFontStruct* font, const std::string& text, int room) {
  auto width = [font](const std::string& s) {
    return XTextWidth(font, s.c_str(), static_cast<int>(s.size()));
  };
  if (width(text) <= room) return text;
  for (std::size_t from = 1; from < text.size(); from++) {
    std::string tail = "..." + text.substr(from);
    if (width(tail) <= room) return tail;
  }
  return "";
}

}  // namespace

void ShowNote(Window win, const char* text, double seconds) {
  PlotWin* wi = plot_record(win);
  if (!wi) return;
  if (note.win && note.win != win) ExpireNote();
  note.win = win;
  note.text = text;
  note.until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  Window root;
  int bx = 0, by = 0;
  unsigned bw = 0, bh = 0, border = 0, depth_unused = 0;
  XGetGeometry(disp, wi->about_button, &root, &bx, &by, &bw, &bh, &border, &depth_unused);
  note.x = bx + static_cast<int>(bw + 2 * border) + 6;
  note.y = by;
  note.height = static_cast<int>(bh + 2 * border);
  XWindowAttributes attr;
  if (XGetWindowAttributes(disp, win, &attr)) {
    XFontStruct* font = param_font("LabelFont");
    const std::string shown = fitted(font, note.text, attr.width - note.x - 8);
    note.width = XTextWidth(font, shown.c_str(), static_cast<int>(shown.size()));
  }
  // Redrawn whole: the title moves clear of the note as of the buttons.
  XClearArea(disp, win, 0, 0, 0, 0, True);
}

int NoteRight(Window win) {
  if (note.win != win || win == 0) return 0;
  return note.x + note.width + 4;
}

void DrawNote(Window win) {
  if (note.win != win || win == 0) return;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(disp, win, &attr)) return;
  XFontStruct* font = param_font("LabelFont");
  const std::string shown = fitted(font, note.text, attr.width - note.x - 8);
  XGCValues values{};
  values.foreground = param_pixel("Foreground");
  values.background = param_pixel("Background");
  values.font = font->fid;
  GC gc = XCreateGC(disp, win, GCForeground | GCBackground | GCFont, &values);
  const int baseline =
      note.y + (note.height - (font->ascent + font->descent)) / 2 + font->ascent;
  note.width = XTextWidth(font, shown.c_str(), static_cast<int>(shown.size()));
  // A framed strip as high as the buttons, so that the title under it does
  // not show through.
  const int left = note.x - 4;
  const unsigned wide = static_cast<unsigned>(note.width + 7);
  const unsigned high = static_cast<unsigned>(note.height - 1);
  XSetForeground(disp, gc, values.background);
  XFillRectangle(disp, win, gc, left, note.y, wide, high);
  XSetForeground(disp, gc, values.foreground);
  XDrawRectangle(disp, win, gc, left, note.y, wide, high);
  XDrawString(disp, win, gc, note.x, baseline, shown.c_str(), static_cast<int>(shown.size()));
  XFreeGC(disp, gc);
}

int NoteMillisecondsLeft() {
  if (!note.win) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(note.until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void ExpireNote() {
  if (!note.win) return;
  const Window win = note.win;
  note = Note{};
  // The picture under it comes back with the redraw of the exposure.
  if (plot_record(win)) XClearArea(disp, win, 0, 0, 0, 0, True);
}

void ForgetNote(Window win) {
  if (note.win == win) note = Note{};
}
