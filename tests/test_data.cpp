// Data lines, clipping, markers, bars and the legend.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/plot_fixture.h"

#include "core/machine.h"
#include "devices/vorlinX_internal.h"
#include "plot/data_internal.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using vt::CallKind;
using vt::DeviceGeometry;
using vt::DrawCall;
using vt::Pt;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DevPt {
  int x, y;
  bool operator==(const DevPt&) const = default;
};

std::ostream& operator<<(std::ostream& os, const DevPt& p) {
  return os << "(" << p.x << "," << p.y << ")";
}

std::vector<DevPt> ends(const std::vector<Segment>& segs) {
  std::vector<DevPt> out;
  for (const Segment& s : segs) {
    out.push_back({s.x1, s.y1});
    out.push_back({s.x2, s.y2});
  }
  return out;
}

class Data : public vt::PlotFixture {
 protected:
  std::vector<const DrawCall*> data_lines() { return rec().segment_calls_of_style(LINE_DATA); }
  std::vector<DevPt> mark_points() {
    std::vector<DevPt> out;
    for (const DrawCall* m : rec().marks()) out.push_back({m->x, m->y});
    return out;
  }
  void reset_data() {
    for (auto& set : PlotData) set.runs = nullptr;
    rec().clear();
  }
};

// In the unit box data (x, y) lands on device (x, 100 - y).
TEST_F(Data, ClipsEverySegmentToTheUserBox) {
  set("Markers", "on");
  set("LineWidth", "2");
  struct Case {
    const char* what;
    std::vector<Pt> pts;
    std::vector<DevPt> line;    // segment ends, in order
    std::vector<DevPt> marks;
  } cases[] = {
      {"inside", {{10, 10}, {20, 20}, {30, 30}}, {{10, 90}, {20, 80}, {20, 80}, {30, 70}},
       {{10, 90}, {20, 80}, {30, 70}}},
      // Enters through the left edge at y 60, leaves through the top at x 40.
      {"crossing", {{-10, 50}, {50, 110}}, {{0, 40}, {40, 0}}, {}},
      {"both left", {{-5, 10}, {-1, 90}}, {}, {}},
      {"both above", {{10, 120}, {90, 130}}, {}, {}},
      {"misses a corner", {{-10, 95}, {10, 120}}, {}, {}},
      {"on the right edge", {{50, 50}, {100, 50}}, {{50, 50}, {100, 50}}, {{50, 50}, {100, 50}}},
      {"on the low corner", {{0, 0}, {10, 0}}, {{0, 100}, {10, 100}}, {{0, 100}, {10, 100}}},
      {"leaving", {{50, 50}, {150, 50}}, {{50, 50}, {100, 50}}, {{50, 50}}},
      {"entering", {{150, 50}, {50, 50}}, {{100, 50}, {50, 50}}, {{50, 50}}},
      {"huge end", {{50, 50}, {1e300, 50}}, {{50, 50}, {100, 50}}, {{50, 50}}},
      // A point that is not finite has no position: both its segments go,
      // it is not marked.
      {"infinite end", {{10, 10}, {kInf, 10}}, {}, {{10, 90}}},
      {"opposite infinities", {{-kInf, 50}, {kInf, 50}}, {}, {}},
      {"nan point",
       {{10, 10}, {kNaN, 20}, {30, 30}, {40, 40}},
       {{30, 70}, {40, 60}},
       {{10, 90}, {30, 70}, {40, 60}}},
      {"nan last point", {{10, 10}, {20, kNaN}}, {}, {{10, 90}}},
      {"single point", {{20, 30}}, {}, {{20, 70}}},
      {"single point outside", {{200, 30}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_data();
    unit_box();
    add_run(0, c.pts);
    DrawData(&wi);
    auto lines = data_lines();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(ends(lines[0]->segs), c.line);
      EXPECT_EQ(lines[0]->width, 2);
    }
    EXPECT_EQ(mark_points(), c.marks);
  }
}

TEST_F(Data, DeviceCoordinatesClampToSixteenBits) {
  set("Markers", "on");
  // A page far larger than 16-bit coordinates reach.
  box(0, 0, 50000, 50000, 0, 0, 50000, 50000);
  add_run(0, {{100, 49900}, {45000, 100}});
  DrawData(&wi);
  auto lines = data_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(ends(lines[0]->segs), (std::vector<DevPt>{{100, 100}, {32767, 32767}}));
  EXPECT_EQ(mark_points(), (std::vector<DevPt>{{100, 100}, {32767, 32767}}));

  // A bar base far below the page: the bar stops at the plot area.
  reset_data();
  set("Markers", "off");
  set("BarGraph", "on");
  set("BarBase", "-1e9");
  unit_box();
  add_run(0, {{50, 50}});
  DrawData(&wi);
  lines = data_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(ends(lines[0]->segs), (std::vector<DevPt>{{50, 100}, {50, 50}}));
}

TEST_F(Data, LongRunsGoOutInBatches) {
  struct Case {
    int points;
    std::vector<size_t> batches;
  } cases[] = {
      {2 * 3 + 2, {3, 3, 1}},
      {3 + 1, {3}},
      {3 + 2, {3, 1}},
      {2, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    reset_data();
    use_device({.max_segments = 3});
    unit_box();
    std::vector<Pt> pts;
    for (int i = 0; i < c.points; i++) pts.push_back({10.0 + i, 10.0 + i % 2});
    add_run(0, pts);
    DrawData(&wi);
    auto lines = data_lines();
    std::vector<size_t> sizes;
    for (const DrawCall* l : lines) sizes.push_back(l->segs.size());
    EXPECT_EQ(sizes, c.batches);
    // The batches continue one polyline.
    std::vector<DevPt> all;
    for (const DrawCall* l : lines)
      for (const DevPt& p : ends(l->segs)) all.push_back(p);
    ASSERT_EQ(all.size(), 2u * (c.points - 1));
    for (int i = 0; i < c.points - 1; i++) {
      EXPECT_EQ(all[2 * i], (DevPt{10 + i, 90 - i % 2})) << i;
      EXPECT_EQ(all[2 * i + 1], (DevPt{11 + i, 90 - (i + 1) % 2})) << i;
    }
  }
}

TEST_F(Data, EachRunIsItsOwnLine) {
  unit_box();
  add_run(0, {{10, 10}, {20, 20}});
  add_run(0, {{30, 30}, {40, 40}, {50, 50}});
  add_run(1, {{60, 60}, {70, 70}});
  DrawData(&wi);
  auto lines = data_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->segs.size(), 1u);
  EXPECT_EQ(lines[1]->segs.size(), 2u);
  EXPECT_EQ(lines[1]->color, 0);
  EXPECT_EQ(lines[2]->color, 1);
  EXPECT_EQ(ends(lines[2]->segs), (std::vector<DevPt>{{60, 40}, {70, 30}}));
}

TEST_F(Data, BarsFromTheBaseBeforeTheLine) {
  set("BarGraph", "on");
  set("BarBase", "20");
  set("Markers", "on");
  struct Case {
    const char* width;
    int device_width;
  } cases[] = {{"2.6", 3}, {"1", 1}, {"-1.0", 1}, {"0.3", 1}, {"0.5", 1}, {"1.5", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    reset_data();
    set("BarWidth", c.width);
    unit_box();
    add_run(9, {{10, 50}, {30, 70}});
    DrawData(&wi);
    const auto& calls = rec().calls;
    ASSERT_EQ(calls.size(), 5u);
    // Per point its mark, then its bar; the line last.
    EXPECT_EQ(calls[0].kind, CallKind::Mark);
    EXPECT_EQ(calls[2].kind, CallKind::Mark);
    for (int i : {1, 3}) {
      ASSERT_EQ(calls[i].kind, CallKind::Segments);
      EXPECT_EQ(calls[i].style, LINE_DATA);
      EXPECT_EQ(calls[i].width, c.device_width);
      EXPECT_EQ(calls[i].appearance, 1);   // set 9 on a colour device
      EXPECT_EQ(calls[i].color, 1);
    }
    EXPECT_EQ(ends(calls[1].segs), (std::vector<DevPt>{{10, 80}, {10, 50}}));
    EXPECT_EQ(ends(calls[3].segs), (std::vector<DevPt>{{30, 80}, {30, 30}}));
    EXPECT_EQ(ends(calls[4].segs), (std::vector<DevPt>{{10, 50}, {30, 30}}));
  }
}

TEST_F(Data, EachBarStandsAtItsOwnPointClippedToThePlot) {
  set("BarGraph", "on");
  set("NoLines", "on");
  struct Case {
    const char* what;
    const char* base;
    std::vector<Pt> pts;
    std::vector<std::vector<DevPt>> bars;
  } cases[] = {
      // The first point lies left of the plot: its segment is clipped, but
      // no bar is drawn at the clipped end.
      {"outside left", "0", {{-10, 50}, {50, 70}, {150, 30}}, {{{50, 100}, {50, 30}}}},
      // A point above the plot still shows its bar up to the top edge.
      {"above the top", "0", {{20, 150}, {40, 40}}, {{{20, 100}, {20, 0}}, {{40, 100}, {40, 60}}}},
      // A base below the plot: the bar starts at the bottom edge.
      {"base below", "-50", {{30, 20}}, {{{30, 100}, {30, 80}}}},
      // Base and point both below the plot: nothing of the bar is visible.
      {"all below", "-50", {{30, -20}}, {}},
      {"not finite", "0", {{30, kNaN}, {kInf, 40}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_data();
    set("BarBase", c.base);
    unit_box();
    add_run(0, c.pts);
    DrawData(&wi);
    std::vector<std::vector<DevPt>> bars;
    for (const DrawCall* l : data_lines()) bars.push_back(ends(l->segs));
    EXPECT_EQ(bars, c.bars);
  }
}

// Deep in a zoom the data box and the plot area no longer agree: the
// values are a few doubles apart, and points inside the box can round to
// positions far outside the area.
TEST_F(Data, NothingIsDrawnOutsideThePlotArea) {
  set("Markers", "on");
  set("BarGraph", "on");
  for (double scale : {1.0, 1.5, 3.0}) {
    SCOPED_TRACE(scale);
    reset_data();
    unit_box();
    // The transform claims fewer units per pixel than the box spans.
    wi.x_units_per_pixel /= scale;
    wi.y_units_per_pixel /= scale;
    add_run(0, {{0, 50}, {60, 100}, {100, 0}, {100, 100}, {20, 80}});
    add_run(1, {{-50, 50}, {150, 60}});
    DrawData(&wi);
    ASSERT_FALSE(data_lines().empty());
    for (const DrawCall* l : data_lines())
      for (const DevPt& p : ends(l->segs)) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 100);
      }
    for (const DevPt& p : mark_points()) {
      EXPECT_LE(p.x, 100);
      EXPECT_GE(p.y, 0);
    }
  }

  // The same with real numbers: a window four doubles wide around 1.
  reset_data();
  const double u = std::nextafter(1.0, 2.0) - 1.0;
  limits(1, 1, 1 + 4 * u, 1 + 4 * u);
  ASSERT_EQ(LayoutPlotArea(&wi), 1);
  std::vector<Pt> pts;
  for (int i = 0; i <= 4; i++)
    for (int j = 0; j <= 4; j += 2) pts.push_back({1 + i * u, 1 + (4 - j) * u});
  add_run(0, pts);
  DrawData(&wi);
  ASSERT_FALSE(data_lines().empty());
  for (const DrawCall* l : data_lines())
    for (const DevPt& p : ends(l->segs)) {
      EXPECT_GE(p.x, wi.plot_left);
      EXPECT_LE(p.x, wi.plot_right);
      EXPECT_GE(p.y, wi.plot_top);
      EXPECT_LE(p.y, wi.plot_bottom);
    }
  for (const DevPt& p : mark_points()) {
    EXPECT_GE(p.x, wi.plot_left);
    EXPECT_LE(p.x, wi.plot_right);
    EXPECT_GE(p.y, wi.plot_top);
    EXPECT_LE(p.y, wi.plot_bottom);
  }
}

// Ranges near the largest doubles, as the padded limits of such data are.
TEST_F(Data, HugeRangesDrawLinesAndAxes) {
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    double lo, hi;   // the padded limits
    Pt a, b;         // the data, one line from a to b
  } cases[] = {
      {"1e308 to 1.7e308", 0.965e308, 1.735e308, {1e308, 1e308}, {1.7e308, 1.7e308}},
      {"-1.7e308 to 1.7e308", -big, big, {-1.7e308, -1.7e308}, {1.7e308, 1.7e308}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_data();
    add_run(0, {c.a, c.b});
    limits(c.lo, c.lo, c.hi, c.hi);
    DrawWindow(&wi);
    for (double v : {wi.x_units_per_pixel, wi.y_units_per_pixel, wi.user_lo_x, wi.user_hi_x,
                     wi.user_lo_y, wi.user_hi_y})
      EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_GT(wi.x_units_per_pixel, 0);
    // The line runs from near the lower left to near the upper right; it
    // comes after the legend's sample.
    auto lines = data_lines();
    ASSERT_EQ(lines.size(), 2u);
    const Segment& seg = lines[1]->segs[0];
    EXPECT_NEAR(seg.x1, to_device_x(&wi, c.a.x), 1);
    EXPECT_NEAR(seg.x2, to_device_x(&wi, c.b.x), 1);
    EXPECT_GT(seg.x2 - seg.x1, (wi.plot_right - wi.plot_left) * 3 / 4);
    EXPECT_GT(seg.y1 - seg.y2, (wi.plot_bottom - wi.plot_top) * 3 / 4);
    // Grid lines with their numbers on both axes.
    EXPECT_GT(rec().segment_calls_of_style(LINE_GRID).size() +
                  rec().segment_calls_of_style(LINE_ZERO).size(),
              4u);
    size_t numbers = 0;
    for (const DrawCall* t : rec().texts())
      if (t->just == JUST_CENTER_LOWER) numbers++;
    EXPECT_GT(numbers, 2u);
  }
}

TEST_F(Data, SinglePointGetsMarkAndBarAtItsPlace) {
  set("BarGraph", "on");
  set("Markers", "on");
  unit_box();
  add_run(0, {{20, 30}});
  DrawData(&wi);
  ASSERT_EQ(rec().calls.size(), 2u);
  EXPECT_EQ(mark_points(), (std::vector<DevPt>{{20, 70}}));
  EXPECT_EQ(ends(rec().calls[1].segs), (std::vector<DevPt>{{20, 100}, {20, 70}}));
}

TEST_F(Data, MarkerFlags) {
  struct Case {
    const char *m, *p, *l, *s;
    int markers, pixel, large, style;
  } cases[] = {
      {"off", "off", "off", "off", 0, 0, 0, 0}, {"on", "off", "off", "off", 1, 0, 0, 0},
      {"off", "on", "off", "off", 1, 1, 0, 0},  {"off", "off", "on", "off", 1, 1, 1, 0},
      {"off", "off", "off", "on", 1, 0, 0, 1},  {"on", "on", "off", "off", 1, 1, 0, 0},
      {"off", "on", "on", "off", 1, 1, 1, 0},   {"off", "on", "off", "on", 1, 0, 0, 1},
      {"off", "off", "on", "on", 1, 0, 1, 1},   {"on", "on", "on", "on", 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    set("Markers", c.m);
    set("PixelMarkers", c.p);
    set("LargePixels", c.l);
    set("StyleMarkers", c.s);
    int markers = -1, pixel = -1, large = -1, style = -1;
    set_mark_flags(&markers, &pixel, &large, &style);
    SCOPED_TRACE(std::string(c.m) + c.p + c.l + c.s);
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(pixel, c.pixel);
    EXPECT_EQ(large, c.large);
    EXPECT_EQ(style, c.style);
  }
}

TEST_F(Data, SetAttributes) {
  struct Case {
    int set;
    int flags;
    const char* markers;   // the marker parameter switched on
    int color, appearance, mark_style, mark_type;
  } cases[] = {
      {0, DEVICE_COLOR, "Markers", 0, 0, MARK_SYMBOL, 0},
      {7, DEVICE_COLOR, "Markers", 7, 0, MARK_SYMBOL, 7},
      {9, DEVICE_COLOR, "Markers", 1, 1, MARK_SYMBOL, 1},
      {63, DEVICE_COLOR, "Markers", 7, 7, MARK_SYMBOL, 7},
      {9, 0, "Markers", 1, 1, MARK_SYMBOL, 1},
      {7, 0, "Markers", 7, 7, MARK_SYMBOL, 7},
      {17, 0, "Markers", 1, 1, MARK_SYMBOL, 1},
      {17, DEVICE_COLOR, "StyleMarkers", 1, 2, MARK_SYMBOL, 2},
      {7, DEVICE_COLOR, "StyleMarkers", 7, 0, MARK_SYMBOL, 0},
      {17, DEVICE_COLOR, "PixelMarkers", 1, 2, MARK_PIXEL, 0},
      {17, DEVICE_COLOR, "LargePixels", 1, 2, MARK_DOT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + " " + c.markers + " flags " + std::to_string(c.flags));
    for (const char* p : {"Markers", "StyleMarkers", "PixelMarkers", "LargePixels"})
      set(p, "off");
    set(c.markers, "on");
    for (auto& s : PlotData) s.runs = nullptr;
    use_device({.flags = c.flags});
    unit_box();
    add_run(c.set, {{10, 10}, {20, 20}});
    DrawData(&wi);
    auto lines = data_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->color, c.color);
    EXPECT_EQ(lines[0]->appearance, c.appearance);
    auto marks = rec().marks();
    ASSERT_EQ(marks.size(), 2u);
    for (const DrawCall* m : marks) {
      EXPECT_EQ(m->style, c.mark_style);
      EXPECT_EQ(m->type, c.mark_type);
      EXPECT_EQ(m->color, c.color);
    }
  }
}

TEST_F(Data, NoLinesLeavesAScatterPlotAndTheLegendSample) {
  set("NoLines", "on");
  set("Markers", "on");
  unit_box();
  add_run(0, {{10, 10}, {20, 20}, {30, 30}});
  DrawData(&wi);
  EXPECT_TRUE(data_lines().empty());
  EXPECT_EQ(rec().marks().size(), 3u);
  rec().clear();
  DrawLegend(&wi);
  EXPECT_EQ(data_lines().size(), 1u);
  EXPECT_EQ(rec().marks().size(), 1u);
}

TEST_F(Data, LegendEntriesThatDoNotFitAreCountedOnTheLastLine) {
  use_device({.legend_pad = 4});
  unit_box();   // plot_top 0, plot_bottom 100, plot_right 100
  const char* names[] = {"a", "bbb", "", "cc", "dddd", "eeeeeeeeee", "f", "gggggggggggg"};
  for (int s = 0; s < 8; s++) {
    name_set(s == 0 ? 0 : s + 1, names[s]);   // set 1 has no runs and no entry
    add_run(s == 0 ? 0 : s + 1, {{50, 50}});
  }
  DrawLegend(&wi);
  // Entries 2 + 13 + 2 = 17 apart; one fits while y + 15 < 100 - 13 / 2
  // (above the x unit text centred on the bottom edge): five lines, of
  // which the last counts the four sets not shown.
  auto texts = rec().texts();
  ASSERT_EQ(texts.size(), 5u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(texts[i]->text, i < 4 ? std::string(names[i]) : "\u2026 4 more");
    EXPECT_EQ(texts[i]->x, 102);
    EXPECT_EQ(texts[i]->y, 17 * i + 2);
    EXPECT_EQ(texts[i]->just, JUST_LEFT_UPPER);
    EXPECT_EQ(texts[i]->style, TEXT_AXIS);
  }
  // Samples as long as the widest name shown ("cc"), legend_pad above each
  // entry; none on the count line.
  auto samples = data_lines();
  ASSERT_EQ(samples.size(), 4u);
  const int sets[] = {0, 2, 3, 4};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ends(samples[i]->segs), (std::vector<DevPt>{{102, 17 * i - 4}, {102 + 18, 17 * i - 4}}));
    EXPECT_EQ(samples[i]->width, 1);
    EXPECT_EQ(samples[i]->color, sets[i] % 8);
    EXPECT_EQ(samples[i]->appearance, sets[i] / 8);
  }
  EXPECT_TRUE(rec().marks().empty());

  // When every set fits there is no count line.
  rec().clear();
  box(0, 0, 100, 200, 0, 0, 100, 200);
  DrawLegend(&wi);
  EXPECT_EQ(rec().texts().size(), 8u);
  EXPECT_EQ(rec().texts().back()->text, "gggggggggggg");
}

TEST_F(Data, LegendSymbolsOnlyForSymbolMarkers) {
  struct Case {
    const char* param;
    size_t marks;
    int type;   // of set 17
  } cases[] = {
      {"Markers", 2, 1}, {"StyleMarkers", 2, 2}, {"PixelMarkers", 0, 0}, {"LargePixels", 0, 0}};
  unit_box();
  add_run(0, {{50, 50}});
  add_run(17, {{50, 50}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    rec().clear();
    for (const char* p : {"Markers", "StyleMarkers", "PixelMarkers", "LargePixels"})
      set(p, "off");
    set(c.param, "on");
    DrawLegend(&wi);
    auto marks = rec().marks();
    ASSERT_EQ(marks.size(), c.marks);
    if (c.marks) {
      EXPECT_EQ(marks[1]->style, MARK_SYMBOL);
      EXPECT_EQ(marks[1]->type, c.type);
      EXPECT_EQ(marks[1]->color, 1);
      EXPECT_EQ(marks[1]->x, 102);
      EXPECT_EQ(marks[1]->y, 17);
    }
  }
}

TEST_F(Data, CountingModeOnlyCounts) {
  use_device({.max_segments = 2}, true);
  unit_box();
  set("Markers", "on");
  add_run(0, {{10, 10}, {20, 20}, {30, 30}, {40, 40}});
  DrawData(&wi);
  EXPECT_TRUE(rec().calls.empty());
  EXPECT_EQ(rec().segment_calls, 2u);
  EXPECT_EQ(rec().segments, 3u);
  EXPECT_EQ(rec().mark_calls, 4u);
}

// Long runs are worked out in blocks, and a block wholly beyond one edge is
// passed over: the marks are still those of the visible points, in order,
// up to the last point of the run.
TEST_F(Data, LongRunsMarkExactlyTheirVisiblePoints) {
  set("Markers", "on");
  struct Case {
    int lead;                            // visible points of a run drawn before
    int points, hidden_from, hidden_to;  // points [from, to) lie left of the box
  } cases[] = {{0, 300, 256, 300}, {0, 513, 257, 513}, {0, 600, 1, 520}, {0, 700, 0, 257},
               {0, 258, 0, 258},   {300, 3, 0, 3},     {300, 200, 0, 200}, {600, 257, 0, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lead << " then " << c.points);
    reset_data();
    unit_box();
    std::vector<Pt> pts;
    std::vector<DevPt> want;
    for (int i = 0; i < c.lead; i++) {
      pts.push_back({20, 30});
      want.push_back({20, 70});
    }
    if (c.lead) add_run(0, pts);
    pts.clear();
    for (int i = 0; i < c.points; i++) {
      const double y = 10 + i % 80;
      if (i >= c.hidden_from && i < c.hidden_to) {
        pts.push_back({-5, y});
      } else {
        pts.push_back({50, y});
        want.push_back({50, static_cast<int>(100 - y)});
      }
    }
    add_run(0, pts);
    DrawData(&wi);
    EXPECT_EQ(mark_points(), want);
  }
}

// Every call a drawing made, in order, as text: what two drawings must agree
// on to the last field.
std::string transcript(const vt::RecordingDevice& rec) {
  std::string out;
  char line[160];
  for (const DrawCall& c : rec.calls) {
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d|", static_cast<int>(c.kind), c.x, c.y,
                  c.style, c.width, c.appearance, c.color, c.type);
    out += line;
    for (const Segment& g : c.segs) {
      std::snprintf(line, sizeof line, " %d,%d,%d,%d", g.x1, g.y1, g.x2, g.y2);
      out += line;
    }
    out += c.text + "\n";
  }
  return out;
}

// Points are worked out two at a time or one by one, and long runs of lines
// in stretches on several threads; the drawings must be the same for every
// kind of data and drawing mode: runs across the block
// sizes, points on and beyond the edges, values that are not finite, values
// whose offsets overflow, many points in one column.
TEST_F(Data, PointsTwoAtATimeOrInStretchesDrawAsOneByOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double edges[] = {0, 100, -1e-9, 100 + 1e-9, 50, 99.5, 0.5, 100.49, -0.49,
                          1e300, -1e300, kInf, -kInf, nan, 5e-324, -0.0};
  struct Mode {
    const char *name, *markers, *pixel_markers, *no_lines, *bars;
  } modes[] = {
      {"lines", "off", "off", "off", "off"},
      {"markers", "on", "off", "off", "off"},
      {"pixel markers, no lines", "off", "on", "on", "off"},
      {"bars and markers", "on", "off", "off", "on"},
  };
  set("BarWidth", "3");
  set("BarBase", "20");
  std::srand(11);
  for (const Mode& mode : modes) {
    set("Markers", mode.markers);
    set("PixelMarkers", mode.pixel_markers);
    set("NoLines", mode.no_lines);
    set("BarGraph", mode.bars);
    for (int trial = 0; trial < 60; trial++) {
      SCOPED_TRACE(std::string(mode.name) + ", trial " + std::to_string(trial));
      reset_data();
      // The unit box, a zoom into it, and one of tiny units.
      switch (trial % 3) {
        case 0: unit_box(); break;
        case 1: box(10, 30, 410, 330, 40, 40, 60, 55); break;
        default: box(0, 0, 600, 500, 50, 50, 50 + 1e-10, 50 + 1e-10); break;
      }
      const int lengths[] = {1, 2, 3, 255, 256, 257, 258, 513, 700};
      for (int s = 0; s < 3; s++) {
        const int n = lengths[std::rand() % 9];
        std::vector<Pt> pts(n);
        const int shape = std::rand() % 4;
        for (int i = 0; i < n; i++) {
          double x, y;
          if (shape == 0) {  // noise across and beyond the box
            x = -20 + std::rand() % 14000 / 100.0;
            y = -20 + std::rand() % 14000 / 100.0;
          } else if (shape == 1) {  // special values
            x = edges[std::rand() % 16];
            y = edges[std::rand() % 16];
          } else if (shape == 2) {  // one column
            x = 50;
            y = std::rand() % 10000 / 100.0;
          } else {  // a slow curve that leaves and re-enters
            x = i * 130.0 / n - 15;
            y = 50 + 60 * std::sin(i * 0.05);
          }
          if (std::rand() % 50 == 0) x = nan;
          pts[i] = {x, y};
        }
        add_run(s, pts);
      }
      draw_knobs.packed_points = true;
      DrawData(&wi);
      const std::string packed = transcript(rec());
      rec().clear();
      draw_knobs.packed_points = false;
      DrawData(&wi);
      draw_knobs.packed_points = true;
      ASSERT_EQ(packed, transcript(rec()));
      rec().clear();
      // Runs of lines in stretches of one block, as many as there are threads.
      const int saved = draw_knobs.stretch_points;
      draw_knobs.stretch_points = 1;
      DrawData(&wi);
      draw_knobs.stretch_points = saved;
      ASSERT_EQ(packed, transcript(rec()));
      ASSERT_EQ(rec().off_thread_calls, 0);
    }
  }
}

// The threads of this process.
int threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A long run of lines is worked out in stretches on helper threads, but on
// one usable processor (as under taskset -c 0) on this thread alone, with
// the same drawing.
TEST_F(Data, OneUsableCoreDrawsWithoutHelperThreads) {
  unit_box();
  std::vector<Pt> pts;
  for (int i = 0; i < 20000; i++) pts.push_back({i * 100.0 / 20000, 50 + 40 * std::sin(i * 0.01)});
  add_run(0, pts);
  const int saved = draw_knobs.stretch_points;
  draw_knobs.stretch_points = 256;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!vt::pin_to_one_processor()) std::_Exit(2);
        const int before = threads();
        DrawData(&wi);
        const bool drawn = rec().segments == pts.size() - 1;
        std::_Exit(threads() == before && drawn ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (count_usable_cores() > 1) {
    // The helpers this test looks for do start where there is room.
    const int before = threads();
    DrawData(&wi);
    EXPECT_GT(threads(), before);
    EXPECT_EQ(rec().segments, pts.size() - 1);
    // The helpers only fill segment buffers; the device hears from this thread.
    EXPECT_EQ(rec().off_thread_calls, 0);
  }
  draw_knobs.stretch_points = saved;
}

// On a device that merges vertical runs, a long run of lines in stretches
// gives the same segments whether a block whose points are all visible
// goes straight into the merge or every segment is written and each piece
// of a stretch merged afterwards: runs shorter and longer than a piece on
// every thread, in columns of noise, leaving and entering the box, broken
// by values that are not finite, repeating points, along the edges, in a
// plot area shorter than the box.
TEST_F(Data, LinesMergedAsTheyAreWorkedOutAreTheLinesMergedAfterwards) {
  wi.device.thin_segments = thin_segments_X;
  wi.device.merges_runs = merges_runs_X;
  std::mt19937 random(3);
  auto unit = [&] { return double(random() % 100000) / 100000; };
  struct Case {
    const char* what;
    std::function<Pt(int i, int n)> at;
  } cases[] = {
      {"noisy columns", [&](int i, int n) { return Pt{i * 100.0 / n, 40 + 20 * unit()}; }},
      {"leaving and entering",
       [&](int i, int n) { return Pt{i * 100.0 / n, 50 + 70 * std::sin(i * 0.001) + unit()}; }},
      {"not finite now and then",
       [&](int i, int n) {
         return Pt{i * 100.0 / n, random() % 3000 == 0 ? kNaN : 50 + 30 * unit()};
       }},
      {"repeated points", [&](int i, int) { return Pt{double(i / 700), double(i / 300 % 90)}; }},
      {"along the edges",
       [&](int i, int n) { return Pt{i % 2 ? 0.0 : 100.0 * i / n, i % 3 ? 100.0 : 100 * unit()}; }},
  };
  const int saved = draw_knobs.stretch_points;
  draw_knobs.stretch_points = 1;
  // The summaries' path gives other segments of the same pixels.
  draw_knobs.draw_by_summaries = false;
  size_t kept = 0, made = 0;
  for (const Case& c : cases) {
    for (int n : {3001, 300000}) {
      // The second time the plot area ends short of the box's top and
      // right, as it may when a zoom reaches the precision of the values.
      const bool short_area = n > 10000;
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " points" +
                   (short_area ? ", short area" : ""));
      reset_data();
      box(0, 0, 600, 400, 0, 0, 100, 100);
      if (short_area) {
        wi.x_units_per_pixel *= 1.03;
        wi.y_units_per_pixel *= 0.97;
      }
      std::vector<Pt> pts;
      for (int i = 0; i < n; i++) pts.push_back(c.at(i, n));
      add_run(0, pts);
      add_run(1, std::vector<Pt>(pts.rbegin(), pts.rend()));
      draw_knobs.packed_points = false;
      DrawData(&wi);
      draw_knobs.packed_points = true;
      const std::string afterwards = transcript(rec());
      kept += rec().segments;
      made += 2 * (pts.size() - 1);
      rec().clear();
      DrawData(&wi);
      ASSERT_EQ(afterwards, transcript(rec()));
    }
  }
  draw_knobs.stretch_points = saved;
  draw_knobs.draw_by_summaries = true;
  // The device did merge.
  EXPECT_LT(kept, made / 2);
}

}  // namespace
