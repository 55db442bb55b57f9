// Layout of the plot area, the data-to-device transform and the drawing order.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/plot_fixture.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using vt::CallKind;
using vt::DeviceGeometry;

class Transform : public vt::PlotFixture {};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(Transform, MapsValuesTruncatingTowardZero) {
  // Two device units per data unit on both axes: x = 10 + k, y = 210 - k
  // with k = trunc(2 v + 0.5).
  box(10, 10, 210, 210, 0, 0, 100, 100);
  struct Case {
    double v;
    int k;
  } cases[] = {
      {0, 0},     {100, 200}, {0.2, 0}, {0.25, 1}, {49.8, 100},
      {-0.2, 0},  // 0.1 truncates to 0
      {-0.3, 0},  // -0.1 truncates toward zero, not down to -1
      {-1, -1},   // -1.5 truncates to -1
      {-10, -19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_device_x(&wi, c.v), 10 + c.k) << c.v;
    EXPECT_EQ(to_device_y(&wi, c.v), 210 - c.k) << c.v;
  }
}

TEST_F(Transform, HugeAndNonFiniteValuesStayInsideIntRange) {
  box(0, 0, 100, 100, 0, 0, 100, 100);
  // Values far outside any device still come back as ints on the right side;
  // the sanitizer build catches an overflowing conversion.
  for (double v : {1e300, kInf, 1e12}) {
    EXPECT_GT(to_device_x(&wi, v), 1000000) << v;
    EXPECT_LT(to_device_x(&wi, -v), -1000000) << v;
    EXPECT_LT(to_device_y(&wi, v), -1000000) << v;
    EXPECT_GT(to_device_y(&wi, -v), 1000000) << v;
  }
  (void)to_device_x(&wi, kNaN);
  (void)to_device_y(&wi, kNaN);
  box(0, 0, 100, 100, 0, 0, 1e-300, 1e-300);
  EXPECT_GT(to_device_x(&wi, 1.0), 1000000);
}

TEST_F(Transform, LayoutFromDeviceSizesAndNames) {
  struct Case {
    const char* what;
    DeviceGeometry g;
    std::string set_name;   // of set 0, which gets a run
    std::string x_unit;
    int left, top, right, bottom;
  } cases[] = {
      // 2*2+7*6 = 46; 3*2+20+13+6 = 45; right margin max(1*6, 5*6+2) = 32.
      {"screen", {}, "Set 0", "X", 46, 45, 600 - 2 - 32, 600 - 4 - 13},
      // A 30-character name: 30*6+2.
      {"long name", {}, std::string(30, 'n'), "X", 46, 45, 600 - 2 - 182, 583},
      // A unit text wider than the name wins.
      {"wide unit", {}, std::string(20, 'n'), std::string(30, 'u'), 46, 45, 600 - 2 - 180, 583},
      // Longer ones take a third of the width at most: (600 / 3 - 2) / 6 = 33
      // cells, 33*6+2.
      {"path", {}, std::string(75, 'n'), "X", 46, 45, 600 - 2 - 200, 583},
      {"wider unit", {}, "n", std::string(50, 'u'), 46, 45, 600 - 2 - 198, 583},
      // UTF-8 names take a cell per character: "°C µs Å" is 7 cells.
      {"utf-8", {}, "\u00b0C \u00b5s \u00c5", "X", 46, 45, 600 - 2 - 44, 583},
      {"paper",
       {.flags = 0, .area_width = 10000, .area_height = 8000, .border_pad = 90, .axis_pad = 120,
        .tick_length = 150, .legend_pad = 30, .axis_char_width = 70, .axis_char_height = 150,
        .title_char_width = 100, .title_char_height = 250},
       "abc", "X", 180 + 490, 270 + 250 + 150 + 75, 10000 - 90 - (210 + 90), 8000 - 180 - 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_device(c.g);
    name_set(0, c.set_name);
    if (!PlotData[0].runs) add_run(0, {{1, 1}});
    set("XUnitText", c.x_unit.c_str());
    limits(0, 0, 1, 1);
    ASSERT_EQ(LayoutPlotArea(&wi), 1);
    EXPECT_EQ(wi.plot_left, c.left);
    EXPECT_EQ(wi.plot_top, c.top);
    EXPECT_EQ(wi.plot_right, c.right);
    EXPECT_EQ(wi.plot_bottom, c.bottom);
  }
}

TEST_F(Transform, OnlySetsWithRunsWidenTheMargin) {
  name_set(5, std::string(60, 'z'));   // no runs: ignored
  name_set(0, "ab");
  add_run(0, {{0, 0}});
  limits(0, 0, 1, 1);
  ASSERT_EQ(LayoutPlotArea(&wi), 1);
  EXPECT_EQ(wi.plot_right, 600 - 2 - (2 * 6 + 2));

  // Without any data only the unit text counts.
  PlotData[0].runs = nullptr;
  ASSERT_EQ(LayoutPlotArea(&wi), 1);
  EXPECT_EQ(wi.plot_right, 600 - 2 - 6);
}

TEST_F(Transform, UserBoxAndScaleFromLimits) {
  add_run(0, {{0, 0}});
  limits(-5, 10, 95, 20);
  ASSERT_EQ(LayoutPlotArea(&wi), 1);
  const int wide = wi.plot_right - wi.plot_left;
  const int high = wi.plot_bottom - wi.plot_top;
  EXPECT_DOUBLE_EQ(wi.x_units_per_pixel, 100.0 / wide);
  EXPECT_DOUBLE_EQ(wi.y_units_per_pixel, 10.0 / high);
  EXPECT_NEAR(wi.user_lo_x, -5, 1e-12);
  EXPECT_NEAR(wi.user_hi_x, 95, 1e-12);
  EXPECT_NEAR(wi.user_lo_y, 10, 1e-12);
  EXPECT_NEAR(wi.user_hi_y, 20, 1e-12);
  // The corners of the limits land on the corners of the plot area.
  EXPECT_EQ(to_device_x(&wi, -5), wi.plot_left);
  EXPECT_EQ(to_device_x(&wi, 95), wi.plot_right);
  EXPECT_EQ(to_device_y(&wi, 10), wi.plot_bottom);
  EXPECT_EQ(to_device_y(&wi, 20), wi.plot_top);
}

TEST_F(Transform, TooSmallAreaIsRefused) {
  struct Case {
    int w, h;
    int ok;
  } cases[] = {
      {600, 600, 1},
      // "Set 0" shortened to (68 / 3 - 2) / 6 = 3 cells: 68 - 2 - (3*6+2)
      // leaves plot_right == plot_left.
      {68, 600, 0},
      {69, 600, 1},            // one unit wide
      {600, 45 + 17, 0},       // plot_top == plot_bottom
      {600, 45 + 18, 1},
      {0, 0, 0},
  };
  add_run(0, {{0, 0}});
  for (const Case& c : cases) {
    use_device({.area_width = c.w, .area_height = c.h});
    limits(0, 0, 1, 1);
    EXPECT_EQ(LayoutPlotArea(&wi), c.ok) << c.w << "x" << c.h;
  }
}

TEST_F(Transform, DrawWindowDrawsTitleLegendAxesThenData) {
  name_set(0, "data");
  add_run(0, {{0, 0}, {1, 1}, {2, 0}});
  set("LineWidth", "2");
  limits(-0.1, -0.1, 2.1, 1.1);
  DrawWindow(&wi);
  const auto& calls = rec().calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().kind, CallKind::Text);
  EXPECT_EQ(calls.front().text, "Vor Lin");
  EXPECT_EQ(calls.front().style, TEXT_TITLE);
  // Then the legend: the name, then its sample line.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1].text, "data");
  EXPECT_EQ(calls[2].kind, CallKind::Segments);
  EXPECT_EQ(calls[2].style, LINE_DATA);
  EXPECT_EQ(calls[2].width, 1);
  // The data line comes last, after every grid line.
  EXPECT_EQ(calls.back().kind, CallKind::Segments);
  EXPECT_EQ(calls.back().style, LINE_DATA);
  EXPECT_EQ(calls.back().width, 2);
  EXPECT_EQ(calls.back().segs.size(), 2u);
  EXPECT_FALSE(rec().segment_calls_of_style(LINE_GRID).empty());
  EXPECT_EQ(rec().finishes, 0u);   // the hardcopy code finishes, not DrawWindow
}

// Whole drawings of degenerate windows end, and what they draw stays sane.
TEST_F(Transform, DegenerateWindowsDrawAndEnd) {
  struct Case {
    const char* what;
    double lo_x, lo_y, hi_x, hi_y;
    std::vector<vt::Pt> pts;
    int at_most;   // grid values per axis at most; -1: a normal grid expected
  } cases[] = {
      // A plot without any point: the data box is empty, so the limits are
      // infinite and the transform is not a number.
      {"no data", kInf, kInf, -kInf, -kInf, {}, 0},
      {"nan limits", kNaN, kNaN, kNaN, kNaN, {{1, 1}}, 0},
      {"one point", 4.5, 4.5, 15.5, 15.5, {{10, 10}}, -1},
      {"all equal", -0.55, -0.55, 0.55, 0.55, {{0, 0}, {0, 0}, {0, 0}}, -1},
      {"large", 0.95e300, 0.95e300, 2.05e300, 2.05e300, {{1e300, 1e300}, {2e300, 2e300}}, -1},
      {"small", 0.95e-300, 0.95e-300, 2.05e-300, 2.05e-300, {{1e-300, 1e-300}, {2e-300, 2e-300}},
       -1},
      {"zoom below precision", 1e6 - 5e-13, 1e6 - 5e-13, 1e6 + 5e-13, 1e6 + 5e-13,
       {{1e6, 1e6}, {1e6 + 1e-10, 1e6}}, 0},
      {"zoom to a few doubles", 1e6, 1e6, 1e6 + 3e-10, 1e6 + 3e-10,
       {{1e6, 1e6}, {1e6 + 1e-10, 1e6}}, 2},
      // The range overflows a double, its halves do not.
      {"range overflows", -1e308, -1e308, 1e308, 1e308, {{-1e308, 0}, {1e308, 0}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& set : PlotData) set.runs = nullptr;
    if (!c.pts.empty()) add_run(0, c.pts);
    use_device({});
    limits(c.lo_x, c.lo_y, c.hi_x, c.hi_y);
    DrawWindow(&wi);
    size_t lines = rec().segment_calls_of_style(LINE_GRID).size() +
                   rec().segment_calls_of_style(LINE_ZERO).size();
    if (c.at_most < 0) {
      EXPECT_GT(lines, 4u);
    } else {
      EXPECT_LE(lines, 2u * c.at_most);
    }
    // One line per value at most; values are a text line apart at least.
    EXPECT_LE(lines, 2u * 600 / 23);
    // Axis numbers: the y ones right-aligned left of the plot, seven
    // characters unless a tiny spread needs more digits, and then the
    // margin has room for them; the x ones centred along the bottom,
    // inside the window.
    size_t numbers = 0;
    for (const auto* t : rec().texts()) {
      const int w = static_cast<int>(t->text.size()) * 6;
      if (t->just == JUST_RIGHT_CENTER && t->x == wi.plot_left - 2) {
        numbers++;
        EXPECT_LE(w, wi.plot_left - 4) << t->text;
      } else if (t->just == JUST_CENTER_LOWER) {
        numbers++;
        EXPECT_GE(t->x - w / 2, 0) << t->text;
        EXPECT_LE(t->x + w / 2, wi.device.area_width) << t->text;
      }
    }
    if (c.at_most < 0) {
      EXPECT_GT(numbers, 4u);
    } else {
      EXPECT_LE(numbers, 2u * c.at_most);
    }
  }
}

}  // namespace
