// Fitting texts into the plot: their width in character cells, shortening
// in the middle, the legend's plan and the boxes texts take on a device.
#pragma once
#include <string>

#include "devices/device.h"

struct PlotWin;

// The character cells a text takes: one per character (a UTF-8 sequence is
// one character), which is how the layout measures every text.
int text_cells(const char* text);

// The text itself when it takes at most `cells` cells; otherwise its start
// and its end joined by an ellipsis ("/usr/share/…/mlo.dat") in exactly
// `cells` cells.  The end keeps the larger half: it holds a path's file
// name.  Fewer than one cell gives an empty text.
std::string middle_ellipsis(const char* text, int cells);

// The ellipsis character, U+2026, in UTF-8.
inline constexpr const char kEllipsis[] = "\xE2\x80\xA6";

// The width of a text on the device, in device units, as its draw_text
// lays it out in the style's font.
int text_width(const OutDevice& dev, const std::string& text, int style);
// The text itself when it is at most `width` device units wide; otherwise
// shortened in the middle (middle_ellipsis) to the most characters whose
// width fits.  The layout shortens names this way, never by clipping.
std::string fit_width(const OutDevice& dev, const char* text, int width, int style);
// shorten(cells) is a text shortened to that many character cells: the
// longest of them, from `cells` down, that is at most `width` units wide.
template <class Shorten>
std::string fit_cells(const OutDevice& dev, int cells, int width, int style, Shorten shorten) {
  std::string out = shorten(cells);
  while (cells > 0 && text_width(dev, out, style) > width) out = shorten(--cells);
  return out;
}

// What the legend shows.  A name may take at most a third of the window's
// width; sets that do not fit in the height are counted on the last line
// ("… 30 more") instead of the last name that would fit.
struct LegendPlan {
  int name_width = 0;   // widest entry, shortened names and the count line, device units
  int shown = 0;        // sets shown with their name and sample line
  int hidden = 0;       // sets counted on the last line, 0 when none
};
// Needs the plot area's top and bottom.
LegendPlan legend_plan(const PlotWin* wi);
// The most cells a legend name may take on this device, and the most
// device units.
int legend_name_limit(const OutDevice& dev);
int legend_name_room(const OutDevice& dev);
// A set's name as the legend shows it: shortened to the room.
std::string legend_name(const OutDevice& dev, const char* name);
// The count line for that many hidden sets, in at most that many device
// units: "… 30 more", or "… 30" where that does not fit.
std::string legend_more_text(const OutDevice& dev, int hidden, int width);
// The lowest device y a legend entry's text may reach: above the x unit
// text, which stands centred on the plot area's bottom edge, and its raised
// exponent.
int legend_floor(const PlotWin* wi);

// A text's box on the device, placed by its justification, with the width
// of its cells and the height of the font's cell.
struct TextBox {
  int left, top, right, bottom;   // right and bottom exclusive
  bool overlaps(const TextBox& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  bool inside(int width, int height) const {
    return left >= 0 && top >= 0 && right <= width && bottom <= height;
  }
};
TextBox text_box(const OutDevice& dev, int x, int y, int cells, int just, int style);
// The same with the width of the text as the device measures it.
TextBox text_box(const OutDevice& dev, int x, int y, const std::string& text, int just,
                 int style);

// Where the title goes: centred at the top as always, unless it would lie
// under the buttons or beyond the window.  Then it is centred in the room
// right of the buttons if it fits there, and otherwise moves below the
// button row, shortened to the window's width if need be.  `drop` is how
// far everything under the title moves down: with the title, or so that the
// y unit text below it starts under the buttons and the title.
struct TitlePlan {
  int x = 0, y = 0;
  std::string text;
  int drop = 0;
};
TitlePlan title_plan(const PlotWin* wi);
