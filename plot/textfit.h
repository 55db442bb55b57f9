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

// What the legend shows.  A name may take at most a third of the window's
// width; sets that do not fit in the height are counted on the last line
// ("… 30 more") instead of the last name that would fit.
struct LegendPlan {
  int name_cells = 0;   // widest entry, shortened names and the count line
  int shown = 0;        // sets shown with their name and sample line
  int hidden = 0;       // sets counted on the last line, 0 when none
};
// Needs the plot area's top and bottom.
LegendPlan legend_plan(const PlotWin* wi);
// The most cells a legend name may take on this device.
int legend_name_limit(const OutDevice& dev);
// The count line for that many hidden sets, in at most that many cells:
// "… 30 more", or "… 30" where that does not fit.
std::string legend_more_text(int hidden, int cells);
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
