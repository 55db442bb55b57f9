// Pictures that fit their window: for window sizes, name lengths, set
// counts and zoom depths, what the drawing code sends to a recording device
// stays inside the window, no two texts overlap, each axis long enough for
// two numbers has two, and the legend counts the sets it cannot show.
#include <gtest/gtest.h>

#include "tests/support/plot_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/data.h"
#include "plot/textfit.h"

namespace {

using vt::CallKind;
using vt::DeviceGeometry;
using vt::DrawCall;

class Fit : public vt::PlotFixture {
 protected:
  // n sets with names of the given length (paths, as file names give them),
  // each a run over x 0..1000 and y -1..1.
  void sets(int n, int name_length) {
    for (PlotSet& s : PlotData) s.runs = nullptr;
    for (int s = 0; s < n; s++) {
      std::string name = "/usr/share/doc/gnuplot/examples/set" + std::to_string(s) + ".dat";
      if (static_cast<int>(name.size()) > name_length)
        name = name.substr(name.size() - static_cast<std::size_t>(name_length));
      while (static_cast<int>(name.size()) < name_length) name = "/x" + name;
      name_set(s, name.substr(0, static_cast<std::size_t>(name_length)));
      add_run(s, {{0, -1}, {500, 1.0 * s / n}, {1000, 1}});
    }
  }

  TextBox box_of(const DrawCall& t) const {
    return text_box(wi.device, t.x, t.y, text_cells(t.text.c_str()), t.just, t.style);
  }

  // What one drawing in a w by h window showed: its texts all inside and
  // apart, checked here, and the numbers and legend lines counted (pad is
  // the device's border pad).
  struct Shown {
    int x_numbers = 0, y_numbers = 0, legend_names = 0, hidden = 0;
  };
  Shown check_texts(int w, int h, bool buttons, int pad) {
    const std::vector<const DrawCall*> texts = rec().texts();
    std::vector<TextBox> boxes;
    Shown shown;
    for (const DrawCall* t : texts) {
      const TextBox b = box_of(*t);
      EXPECT_TRUE(b.inside(w, h)) << "\"" << t->text << "\" at " << t->x << "," << t->y
                                  << " just " << t->just;
      if (buttons && t->style == TEXT_TITLE) {
        EXPECT_FALSE(b.overlaps({0, 0, wi.button_right, wi.button_bottom})) << t->text;
      }
      for (std::size_t i = 0; i < boxes.size(); i++) {
        // The x numbers' row starts a border pad below the plot area;
        // the x unit text centred on its edge has no ink there, though
        // its font box reaches that low.
        const bool unit = texts[i]->just == JUST_RIGHT_CENTER && texts[i]->y == wi.plot_bottom;
        const bool number = t->just == JUST_CENTER_LOWER;
        if (unit && number) continue;
        EXPECT_FALSE(b.overlaps(boxes[i]))
            << "\"" << t->text << "\" at " << t->x << "," << t->y << " over \""
            << texts[i]->text << "\" at " << texts[i]->x << "," << texts[i]->y;
      }
      boxes.push_back(b);
      if (t->just == JUST_CENTER_LOWER && t->y == h - pad) shown.x_numbers++;
      if (t->just == JUST_RIGHT_CENTER && t->x <= wi.plot_left && t->y >= wi.plot_top)
        shown.y_numbers++;
      if (t->just == JUST_LEFT_UPPER && t->x == wi.plot_right + pad) {
        const std::string more = "\u2026 ";
        if (t->text.compare(0, more.size(), more) == 0)
          shown.hidden = std::stoi(t->text.substr(more.size()));
        else
          shown.legend_names++;
      }
    }
    return shown;
  }

  // Sample lines stay inside too.
  void check_samples(int w) {
    for (const DrawCall& c : rec().calls) {
      if (c.kind != CallKind::Segments || c.style != LINE_DATA || c.segs.size() != 1) continue;
      const Segment& s = c.segs[0];
      if (s.y1 != s.y2 || s.x1 <= wi.plot_right) continue;   // data, not a sample
      EXPECT_LE(s.x2, w);
    }
  }
};

TEST(TextFit, CellsAndTheMiddleEllipsis) {
  EXPECT_EQ(text_cells("abc"), 3);
  EXPECT_EQ(text_cells("\u00b0C \u00b5s \u00c5"), 7);
  EXPECT_EQ(text_cells(""), 0);
  struct Case {
    const char* text;
    int cells;
    const char* want;
  } cases[] = {
      {"/usr/share/doc/x/examples/mlo.dat", 40, "/usr/share/doc/x/examples/mlo.dat"},
      {"/usr/share/doc/x/examples/mlo.dat", 20, "/usr/shar\u2026es/mlo.dat"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "ab\u2026ef"},
      {"abcdef", 2, "\u2026f"},
      {"abcdef", 1, "\u2026"},
      {"abcdef", 0, ""},
      // Characters, not bytes, are kept whole.
      {"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6", 4, "\u03b1\u2026\u03b5\u03b6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.cells));
    const std::string got = middle_ellipsis(c.text, c.cells);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(text_cells(got.c_str()), std::max(c.cells, 0));
  }
}

TEST_F(Fit, EveryWindowShowsItsTextsInsideAndApart) {
  const DeviceGeometry screen{};
  // A page of PostScript: its own units and cells, no buttons.
  const DeviceGeometry paper{.flags = 0, .area_width = 8976, .area_height = 8976,
                             .border_pad = 90, .axis_pad = 120, .tick_length = 150,
                             .legend_pad = 30, .axis_char_width = 111, .axis_char_height = 200,
                             .title_char_width = 167, .title_char_height = 300};
  struct Size {
    int w, h;
    bool buttons;
    const DeviceGeometry* device;
  } sizes[] = {{600, 600, true, &screen},  {240, 480, true, &screen}, {480, 240, true, &screen},
               {300, 160, true, &screen},  {160, 160, true, &screen}, {1000, 300, true, &screen},
               {600, 600, false, &screen}, {8976, 8976, false, &paper}};
  const int name_lengths[] = {5, 40, 75};
  const int set_counts[] = {1, 3, 64};
  const int zooms[] = {0, 2, 5, 9};
  // Time on both axes: spans from seconds to decades take the zoom's place,
  // from 2026-12-24 09:30 in Central European time.
  const double spans[] = {10, 600, 6 * 3600, 3 * 86400, 61 * 86400, 3 * 365 * 86400,
                          40 * 365.25 * 86400};
  const double start = 1798101000;
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  int drawn = 0;
  for (const char* axes : {"linear", "log", "time"})
  for (const Size& size : sizes)
    for (int names : name_lengths)
      for (int count : set_counts)
        for (int zoom = 0; zoom < (axes[0] == 't' ? 7 : 4); zoom++) {
          const bool logarithmic = axes[0] == 'l' && axes[1] == 'o';
          const bool time = axes[0] == 't';
          SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " names " +
                       std::to_string(names) + " sets " + std::to_string(count) +
                       (time ? " span " + std::to_string(spans[zoom]) + " s"
                             : " zoom 1e" + std::to_string(zooms[zoom])) +
                       (size.buttons ? "" : " paper") + " " + axes);
          set("LogX", logarithmic ? "on" : "off");
          set("LogY", logarithmic ? "on" : "off");
          set("XUnitText", time ? "Time" : "X");
          XAxisShows = YAxisShows = time ? AxisShows::kTime : AxisShows::kNumbers;
          DeviceGeometry g = *size.device;
          g.area_width = size.w;
          g.area_height = size.h;
          use_device(g);
          // The buttons of a screen window: Close, Hardcopy and About.
          wi.button_right = size.buttons ? 166 : 0;
          wi.button_bottom = size.buttons ? 22 : 0;
          sets(count, names);
          if (time) {
            limits(start, start, start + spans[zoom], start + spans[zoom]);
          } else if (logarithmic) {
            // Plotted values are exponents: three decades, or a part of one.
            limits(0.5, -1, 0.5 + 3 / std::pow(10.0, zooms[zoom]),
                   -1 + 2 / std::pow(10.0, zooms[zoom]));
          } else {
            limits(400, -1 + 0.3 * (1 - std::pow(10.0, -zooms[zoom])),
                   400 + 1000 / std::pow(10.0, zooms[zoom]),
                   -1 + 0.3 + 2 * std::pow(10.0, -zooms[zoom]));
          }
          if (!LayoutPlotArea(&wi)) continue;
          drawn++;
          rec().clear();
          DrawWindow(&wi);

          const Shown shown = check_texts(size.w, size.h, size.buttons, g.border_pad);
          // 80 screen pixels, or as many of the device's cells.
          const int two = 80 * g.axis_char_width / screen.axis_char_width;
          // Two time labels need room for two of the longest a span falls
          // back to ("09:30:00.5", "Dec 24 09:00" gives way to "Dec 24").
          const int two_x = time ? 2 * 11 * g.axis_char_width : two;
          if (wi.plot_right - wi.plot_left >= two_x) {
            EXPECT_GE(shown.x_numbers, 2);
          }
          if (wi.plot_bottom - wi.plot_top >= two) {
            EXPECT_GE(shown.y_numbers, 2);
          }
          // Every set is named or counted, unless there is no room for a
          // single line.
          if (shown.legend_names + shown.hidden > 0) {
            EXPECT_EQ(shown.legend_names + shown.hidden, count);
          }
          check_samples(size.w);
        }
  XAxisShows = YAxisShows = AxisShows::kNumbers;
  // Only windows far too small for any plot are refused.
  EXPECT_GT(drawn, (2 * 4 + 7) * (8 * 3 * 3 - 3 * 3));
}

}  // namespace
