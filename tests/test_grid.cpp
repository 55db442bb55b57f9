// Grid values, axis numbers, unit texts and grid lines.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/plot_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/grid_internal.h"

namespace {

using vt::CallKind;
using vt::DrawCall;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RoundUp, NiceNumbers) {
  struct Case {
    double in, out;
  } cases[] = {
      {0.37, 0.5}, {4.2, 5},   {5, 5},     {5.01, 10},  {130, 200},   {1000, 1000},
      {1, 1},      {1.01, 2},  {2, 2},     {0, 1},      {0.001, 0.001}, {7e-9, 1e-8},
      {3e250, 5e250},
  };
  for (const Case& c : cases) EXPECT_NEAR(RoundUp(c.in), c.out, c.out * 1e-12) << c.in;
}

TEST(RoundUp, ValuesWithoutANiceNumberComeBack) {
  EXPECT_EQ(RoundUp(-3), -3);
  EXPECT_EQ(RoundUp(kInf), kInf);
  EXPECT_TRUE(std::isnan(RoundUp(kNaN)));
}

std::vector<double> juke_mantissas(const GridWalk& g) {
  std::vector<double> m;
  for (int i = 0; i < g.juke_count; i++) m.push_back(std::pow(10.0, g.juke[i]));
  return m;
}

void expect_mantissas(const GridWalk& g, const std::vector<double>& want) {
  std::vector<double> got = juke_mantissas(g);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(InitGrid, LogSubdivisionsByRatio) {
  struct Case {
    double ratio;
    std::vector<double> mantissas;
  } cases[] = {
      {40, {1}},
      {3.5, {1}},
      {2.5, {1, 3}},
      {1.8, {1, 2, 5}},
      {1.3, {1, 1.5, 2, 3, 5, 7}},
      // Fine series that stops at 5: 7 is appended after it.
      {1.22, {1, 1.5, 2, 3, 4, 5, 7}},
      // Stops at 7: that 7 is replaced by 6, 8.
      {1.15, {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8}},
      // Reaches 10, which belongs to the next decade.
      {1.05, {1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6,
              6.5, 7, 7.5, 8, 8.5, 9, 9.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    GridWalk g;
    initGrid(&g, 0.5, std::log10(c.ratio), 1);
    expect_mantissas(g, c.mantissas);
  }
}

TEST(InitGrid, FinestLogSeriesHasNinetyEntries) {
  std::vector<double> want;
  for (int i = 10; i < 100; i++) want.push_back(i / 10.0);
  for (double step : {1e-12, 0.0, -1.0}) {
    SCOPED_TRACE(step);
    GridWalk g;
    initGrid(&g, 0.5, step, 1);
    expect_mantissas(g, want);
  }
}

TEST(InitGrid, HugeAndNonFiniteLogStepsStayBounded) {
  for (double step : {1e300, kInf, kNaN, 1e15}) {
    SCOPED_TRACE(step);
    GridWalk g;
    initGrid(&g, 0.5, step, 1);
    EXPECT_GE(g.juke_count, 1);
    EXPECT_LE(g.juke_count, 101);
  }
  GridWalk g;
  initGrid(&g, 0.5, 1e15, 1);
  EXPECT_EQ(g.step, 1e15);
}

std::vector<double> walk(double low, double step, int log, int n) {
  GridWalk g;
  std::vector<double> v{initGrid(&g, low, step, log)};
  while (static_cast<int>(v.size()) < n) v.push_back(stepGrid(&g));
  return v;
}

// A walk is a value: walks side by side (one axis inside another's pass)
// each keep their own place.
TEST(InitGrid, InterleavedWalksKeepTheirOwnPlace) {
  const double log_step = std::log10(1.8);
  GridWalk a, b;
  std::vector<double> va{initGrid(&a, 0.01, 0.3, 0)};
  std::vector<double> vb{initGrid(&b, 0.5, log_step, 1)};
  for (int i = 0; i < 7; i++) {
    va.push_back(stepGrid(&a));
    vb.push_back(stepGrid(&b));
  }
  EXPECT_EQ(va, walk(0.01, 0.3, 0, 8));
  EXPECT_EQ(vb, walk(0.5, log_step, 1, 8));
}

TEST(InitGrid, GridValues) {
  const double l3 = std::log10(3.0);
  struct Case {
    const char* what;
    double low, step;
    int log;
    std::vector<double> values;
  } cases[] = {
      {"linear", 0.1, 0.37, 0, {0.5, 1, 1.5, 2}},
      {"lower edge is never a value", 1.0, 0.37, 0, {1.5, 2, 2.5}},
      {"negative start", -7.5, 4.2, 0, {-5, 0, 5, 10}},
      {"factor 2.5", -0.01, std::log10(2.5), 1, {0, l3, 1, 1 + l3, 2}},
      {"start inside a decade", 0.6, std::log10(2.5), 1, {1, 1 + l3, 2}},
      // Neighbours 1.6 decades apart: only decades, two per step.
      {"two decades per step", 0.1, 1.6, 1, {2, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> got = walk(c.low, c.step, c.log, static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); i++) EXPECT_NEAR(got[i], c.values[i], 1e-12) << i;
  }
}

TEST(WriteValue, Formats) {
  const double l2 = std::log10(2.0), l5 = std::log10(5.0);
  struct Case {
    double value;
    int exponent, log, decimals;
    bool powers;
    const char* text;
  } cases[] = {
      // As people write them: no trailing zeros, no point without decimals.
      {500, 3, 0, 2, false, "0.5"},
      {0.25, -3, 0, 2, false, "250"},
      {-1500, 3, 0, 2, false, "-1.5"},
      {12.345, 0, 0, 2, false, "12.35"},
      {2, 0, 0, 2, false, "2"},
      {1980, 0, 0, 0, false, "1980"},
      {0, 0, 0, 2, false, "0"},
      {-1.1e-17, 0, 0, 2, false, "0"},   // a grid step that rounds to just below zero
      {-0.004, 0, 0, 2, false, "0"},
      {3e-7, -7, 0, 0, false, "3"},
      // Logarithmic: the full value while it is short, every mark alike.
      {2, 0, 1, 0, false, "100"},
      {0, 0, 1, 0, false, "1"},
      {-2, 0, 1, 0, false, "0.01"},
      {-2 + l5, 0, 1, 0, false, "0.05"},
      {-1 + l2, 0, 1, 0, false, "0.2"},
      {std::log10(15.0), 0, 1, 0, false, "15"},
      {-2 + std::log10(1.5), 0, 1, 0, false, "0.015"},
      {5 + l2, 0, 1, 0, false, "200000"},
      // In powers of ten, with real superscripts.
      {-2, 0, 1, 0, true, "10\u207B\u00B2"},
      {9, 0, 1, 0, true, "10\u2079"},
      {0, 0, 1, 0, true, "10\u2070"},
      {-7 + l5, 0, 1, 0, true, "5\u00D710\u207B\u2077"},
  };
  for (const Case& c : cases) {
    char buf[64];
    WriteValue(buf, c.value, c.exponent, c.log, c.decimals, c.powers);
    EXPECT_STREQ(buf, c.text) << c.value;
  }
  EXPECT_EQ(power_factor(0), "");
  EXPECT_EQ(power_factor(-7), " \u00D710\u207B\u2077");
  EXPECT_EQ(power_factor(12), " \u00D710\u00B9\u00B2");
}

class Grid : public vt::PlotFixture {
 protected:
  // The grid lines (style LINE_GRID or LINE_ZERO, one segment each).
  std::vector<const DrawCall*> lines() {
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : rec().calls)
      if (c.kind == CallKind::Segments && c.style != LINE_DATA && c.segs.size() == 1)
        out.push_back(&c);
    return out;
  }
  // The horizontal line (or ticks) at device y.
  std::vector<const DrawCall*> lines_at_y(int y) {
    std::vector<const DrawCall*> out;
    for (const DrawCall* c : lines())
      if (c->segs[0].y1 == y && c->segs[0].y2 == y) out.push_back(c);
    return out;
  }
  std::vector<const DrawCall*> lines_at_x(int x) {
    std::vector<const DrawCall*> out;
    for (const DrawCall* c : lines())
      if (c->segs[0].x1 == x && c->segs[0].x2 == x) out.push_back(c);
    return out;
  }
};

TEST_F(Grid, TitleCentredAtTheTop) {
  set("TitleText", "Some title");
  DrawTitle(&wi);
  ASSERT_EQ(rec().calls.size(), 1u);
  const DrawCall& c = rec().calls[0];
  EXPECT_EQ(c.text, "Some title");
  EXPECT_EQ(c.x, 300);
  EXPECT_EQ(c.y, 10);
  EXPECT_EQ(c.just, JUST_CENTER_UPPER);
  EXPECT_EQ(c.style, TEXT_TITLE);
}

TEST_F(Grid, ASharedFactorOnlyWhereNumbersWouldBeTooWide) {
  struct Case {
    double lo, hi;
    int exponent;
  } cases[] = {
      // Numbers of up to six characters are written as they are.
      {0, 999, 0}, {0, 1000, 0}, {-50, 1050, 0}, {-0.5, 0.1, 0}, {0, 0.5, 0},
      {1965, 2015, 0}, {0, 150000, 0},
      // Wider ones share the power of ten of the largest magnitude.
      {0, 1e-5, -5}, {0, 5e-7, -7}, {-2e7, 0, 7}, {3.1e9, 3.3e9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    rec().clear();
    box(46, 45, 568, 583, c.lo, c.lo, c.hi, c.hi);
    DrawGridAndAxis(&wi);
    const std::string factor = power_factor(c.exponent);
    EXPECT_NE(rec().find_text("Y" + factor), nullptr);
    EXPECT_NE(rec().find_text("X" + factor), nullptr);
  }
}

TEST_F(Grid, UnitTextsWithAndWithoutFactor) {
  // Y data 0 .. 2e7 shown as -1e6 .. 2.1e7: "20000000" is too wide, so
  // the numbers are in units of 10^7.
  box(46, 45, 568, 583, 0, -1e6, 1, 2.1e7);
  DrawGridAndAxis(&wi);
  auto texts = rec().texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "Y \u00D710\u2077");
  EXPECT_EQ(texts[0]->x, 2);
  EXPECT_EQ(texts[0]->y, 24);
  EXPECT_EQ(texts[0]->just, JUST_LEFT_UPPER);
  // X of 0 .. 1 has no factor.
  EXPECT_EQ(texts[1]->text, "X");
  EXPECT_EQ(texts[1]->x, 598);
  EXPECT_EQ(texts[1]->y, 583);
  EXPECT_EQ(texts[1]->just, JUST_RIGHT_CENTER);
  EXPECT_NE(rec().find_text("0.5"), nullptr);   // 5e6
  EXPECT_NE(rec().find_text("2"), nullptr);     // 2e7
  for (const auto* t : texts) EXPECT_EQ(t->style, TEXT_AXIS);

  // Now the other way round: x in units of 10^-7, y plain.
  rec().clear();
  box(46, 45, 568, 583, 0, 0, 5e-7, 1);
  DrawGridAndAxis(&wi);
  texts = rec().texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "Y");
  EXPECT_EQ(texts[1]->text, "X \u00D710\u207B\u2077");
  EXPECT_EQ(texts[1]->x, 598);
  EXPECT_EQ(texts[1]->just, JUST_RIGHT_CENTER);
  EXPECT_NE(rec().find_text("2.5"), nullptr);   // 2.5e-7
}

TEST_F(Grid, LongUnitTextsAreShortenedInTheMiddle) {
  const std::string unit = "<" + std::string(3000, 'u') + ">";
  set("YUnitText", unit.c_str());
  set("XUnitText", unit.c_str());
  box(46, 45, 568, 583, 0, 0, 2e6, 2e6);
  DrawGridAndAxis(&wi);
  // The y unit text and its factor " ×10⁶" fill the window's width:
  // (600 - 4) / 6 = 99 cells, less 5; the x unit text and the factor a
  // third of it, (600 / 3 - 2) / 6 = 33 cells.
  const std::string factor = power_factor(6);
  const std::string y_unit = "<" + std::string(45, 'u') + "\u2026" + std::string(46, 'u') + ">";
  const std::string x_unit = "<" + std::string(12, 'u') + "\u2026" + std::string(13, 'u') + ">";
  const DrawCall* y = rec().find_text(y_unit + factor);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->x, 2);
  EXPECT_EQ(y->just, JUST_LEFT_UPPER);
  // Under the title, which it would reach otherwise: its top moves below
  // the title's bottom, 10 + 20.
  EXPECT_GE(y->y, 30);
  EXPECT_NE(rec().find_text(x_unit + factor), nullptr);
}

TEST_F(Grid, NumbersAndLinesAtGridValues) {
  // 0 .. 100 over 500 units: y step RoundUp(23 / 5) = 5, x step
  // RoundUp(52 / 5) = 20.
  box(50, 50, 550, 550, 0, 0, 100, 100);
  set("GridSize", "1");
  set("ZeroWidth", "3");
  DrawGridAndAxis(&wi);
  std::vector<int> y_numbers, x_numbers;
  for (const auto* t : rec().texts()) {
    if (t->just == JUST_RIGHT_CENTER && t->x == 44) y_numbers.push_back(t->y);
    if (t->just == JUST_CENTER_LOWER) {
      EXPECT_EQ(t->y, 598);
      x_numbers.push_back(t->x);
    }
  }
  std::vector<int> want_y, want_x;
  for (int v = 5; v < 100; v += 5) want_y.push_back(550 - 5 * v);
  for (int v = 20; v < 100; v += 20) want_x.push_back(50 + 5 * v);
  EXPECT_EQ(y_numbers, want_y);
  EXPECT_EQ(x_numbers, want_x);
  EXPECT_NE(rec().find_text("95"), nullptr);
  EXPECT_EQ(rec().find_text("100"), nullptr);   // not below the upper edge

  // One full-width line per number, no bounding box by default.
  auto all = lines();
  EXPECT_EQ(all.size(), want_y.size() + want_x.size());
  for (const DrawCall* c : all) {
    EXPECT_EQ(c->style, LINE_GRID);
    EXPECT_EQ(c->width, 1);
    EXPECT_EQ(c->appearance, 0);
    EXPECT_EQ(c->color, 0);
  }
  ASSERT_EQ(lines_at_y(550 - 25).size(), 1u);
  const Segment h = lines_at_y(525)[0]->segs[0];
  EXPECT_EQ(h.x1, 50);
  EXPECT_EQ(h.x2, 550);
  ASSERT_EQ(lines_at_x(150).size(), 1u);
  const Segment v = lines_at_x(150)[0]->segs[0];
  EXPECT_EQ(v.y1, 50);
  EXPECT_EQ(v.y2, 550);
}

// Numbers of one axis, in drawing order: the y ones right-aligned beside
// the plot, the x ones centred along the bottom.
struct AxisText {
  std::string text;
  int at;   // device y of a y number, device x of an x number
};

TEST_F(Grid, NeighbouringNumbersAlwaysDiffer) {
  struct Case {
    const char* what;
    double lo, hi;   // the same range on both axes
    int decimals;    // of the x numbers
  } cases[] = {
      // Whole numbers have none.
      {"ordinary", 0, 100, 0},
      {"steps of 0.2", 0, 1.5, 1},
      // Steps of 0.002 and 0.001: three decimals.
      {"1.02 to 1.03", 1.02, 1.03, 3},
      // Shown as 1 (×10¹⁰) with steps of 500: eight decimals.
      {"1e10 to 1.0000002e10", 1e10, 1.0000002e10, 8},
      // 7.07106782 ... (×10⁻¹), in steps of 2e-9.
      {"deep zoom into a sine", 0.70710678, 0.70710679, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec().clear();
    box(50, 50, 550, 550, c.lo, c.lo, c.hi, c.hi);
    DrawGridAndAxis(&wi);
    std::vector<AxisText> ys, xs;
    for (const DrawCall* t : rec().texts()) {
      if (t->text.find_first_not_of("-.0123456789") != std::string::npos) continue;
      if (t->just == JUST_RIGHT_CENTER) ys.push_back({t->text, t->y});
      if (t->just == JUST_CENTER_LOWER) xs.push_back({t->text, t->x});
    }
    ASSERT_GT(ys.size(), 2u);
    ASSERT_GT(xs.size(), 2u);
    for (const auto* axis : {&ys, &xs})
      for (size_t i = 1; i < axis->size(); i++) EXPECT_NE((*axis)[i].text, (*axis)[i - 1].text);
    // The decimals the step needs, and no trailing zeros.
    int decimals = 0;
    for (const AxisText& x : xs) {
      const size_t point = x.text.find('.');
      if (point == std::string::npos) continue;
      decimals = std::max(decimals, static_cast<int>(x.text.size() - point - 1));
      EXPECT_NE(x.text.back(), '0') << x.text;
    }
    EXPECT_EQ(decimals, c.decimals) << xs[1].text;
    // X numbers leave room for their own width between them.
    for (size_t i = 1; i < xs.size(); i++) {
      const int room = static_cast<int>(xs[i].text.size() + xs[i - 1].text.size()) * 6 / 2;
      EXPECT_GE(xs[i].at - xs[i - 1].at, room) << xs[i].text;
    }
  }
}

// A number as the axis writes it, read back: plain, "10⁻²" or "5×10⁻⁷".
double read_number(const std::string& text) {
  static const char* const sup[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                    "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  auto read_power = [](std::string s) {   // the superscript part
    std::string plain;
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 3, "\u207B") == 0) {
        plain += '-';
        i += 3;
        continue;
      }
      bool found = false;
      for (int d = 0; d < 10 && !found; d++) {
        const std::string g = sup[d];
        if (s.compare(i, g.size(), g) == 0) {
          plain += static_cast<char>('0' + d);
          i += g.size();
          found = true;
        }
      }
      if (!found) return std::nan("");
    }
    return std::pow(10.0, std::stod(plain));
  };
  const size_t times = text.find("\u00D7");
  if (times != std::string::npos)
    return std::stod(text.substr(0, times)) * read_number(text.substr(times + 2));
  if (text.size() > 2 && text.compare(0, 2, "10") == 0 && static_cast<unsigned char>(text[2]) >= 0x80)
    return read_power(text.substr(2));
  size_t used = 0;
  const double v = std::stod(text, &used);
  return used == text.size() ? v : std::nan("");
}

TEST_F(Grid, EveryNumberIsTheValueAtItsPlace) {
  struct Case {
    const char* what;
    double lo, hi;    // plotted values (decades on a log axis), both axes
    bool log;
    int exponent;     // the factor the unit texts carry
  } cases[] = {
      {"years", 1965, 2015, false, 0},
      {"counts", -5e4, 1.05e6, false, 6},
      {"fractions", -0.05, 1.05, false, 0},
      {"1e-7", 0, 5.5e-7, false, -7},
      {"3.2e9", 3.1e9, 3.35e9, false, 9},
      {"two decades", -2.1, 0.1, true, 0},
      {"four decades", -2.1, 2.1, true, 0},
      {"twelve decades", -9.2, 3.2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec().clear();
    set("LogX", c.log ? "on" : "off");
    set("LogY", c.log ? "on" : "off");
    box(50, 50, 550, 550, c.lo, c.lo, c.hi, c.hi);
    DrawGridAndAxis(&wi);
    const std::string factor = power_factor(c.exponent);
    EXPECT_NE(rec().find_text("Y" + factor), nullptr);
    EXPECT_NE(rec().find_text("X" + factor), nullptr);
    const double scale = std::pow(10.0, c.exponent);
    int ys = 0, xs = 0;
    for (const DrawCall* t : rec().texts()) {
      const bool y = t->just == JUST_RIGHT_CENTER && t->x < 50;
      const bool x = t->just == JUST_CENTER_LOWER;
      if (!x && !y) continue;
      SCOPED_TRACE(t->text);
      double v = read_number(t->text) * scale;
      ASSERT_TRUE(std::isfinite(v));
      if (c.log) v = std::log10(v);
      EXPECT_NEAR(y ? to_device_y(&wi, v) : to_device_x(&wi, v), y ? t->y : t->x, 1);
      // Written as a person would: no trailing zero after a point.
      if (t->text.find('.') != std::string::npos) {
        EXPECT_NE(t->text.back(), '0');
      }
      (y ? ys : xs)++;
    }
    EXPECT_GE(ys, 3);
    EXPECT_GE(xs, 3);
  }
  // Plain while every number fits in six characters; powers beyond.
  rec().clear();
  box(50, 50, 550, 550, -2.1, -2.1, 2.1, 2.1);
  DrawGridAndAxis(&wi);
  EXPECT_NE(rec().find_text("0.01"), nullptr);
  EXPECT_NE(rec().find_text("100"), nullptr);
  rec().clear();
  box(50, 50, 550, 550, -9.2, -9.2, 3.2, 3.2);
  DrawGridAndAxis(&wi);
  EXPECT_NE(rec().find_text("10\u207B\u2079"), nullptr);
  EXPECT_NE(rec().find_text("10\u00B3"), nullptr);
}

TEST_F(Grid, LeftMarginGrowsForWiderNumbers) {
  struct Case {
    const char* what;
    double lo, hi;
    int chars;   // of the widest y number
  } cases[] = {
      {"ordinary", -50, 950, 7},        // "-100.00" .. "900.00"
      {"four decimals", 1.02, 1.03, 7},  // "1.0205"
      {"tiny spread", 1e10, 1.0000002e10, 10},  // "10.0000001"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec().clear();
    limits(c.lo, c.lo, c.hi, c.hi);
    ASSERT_EQ(LayoutPlotArea(&wi), 1);
    EXPECT_EQ(YNumberChars(&wi), c.chars);
    EXPECT_EQ(wi.plot_left, 2 * 2 + c.chars * 6);
    DrawGridAndAxis(&wi);
    size_t numbers = 0;
    for (const DrawCall* t : rec().texts()) {
      if (t->just != JUST_RIGHT_CENTER || t->x != wi.plot_left - 2) continue;
      numbers++;
      EXPECT_LE(static_cast<int>(t->text.size()), c.chars) << t->text;
    }
    EXPECT_GT(numbers, 2u);
  }
}

TEST_F(Grid, ZeroLinesOnLinearAxesOnly) {
  set("GridSize", "1");
  set("ZeroWidth", "3");
  struct Case {
    const char* what;
    double lo, hi;
    bool log;
    double v, vx;   // a value of the y grid and one of the x grid
    int style, width;
  } cases[] = {
      // 1.8e-7 over 460 units: 23 units are 0.9e-8, so the step is 1e-8
      // and -3e-8 is a grid value; x numbers are 52 units apart, a step
      // of 5e-8.  Zero is zero next to the step, not next to a fixed
      // epsilon: -3e-8 is three steps away from it.
      {"near zero", -1.66e-7, 0.14e-7, false, -3e-8, -5e-8, LINE_GRID, 1},
      {"zero among small steps", -1.66e-7, 0.14e-7, false, 0, 0, LINE_ZERO, 3},
      {"not near zero", -1.66e-7, 0.14e-7, false, -1.2e-7, -1.5e-7, LINE_GRID, 1},
      {"exact zero", -10, 10, false, 0, 0, LINE_ZERO, 3},
      // Steps of 1e-21 and 5e-21: no line of an axis of tiny values is a
      // zero line.
      {"tiny values", 1e-20, 3e-20, false, 2e-20, 2e-20, LINE_GRID, 1},
      {"tiny around zero", -1e-300, 1e-300, false, 5e-301, 5e-301, LINE_GRID, 1},
      {"zero among tiny values", -1e-300, 1e-300, false, 0, 0, LINE_ZERO, 3},
      // On a log axis 0 is the decade of 1: an ordinary line.
      {"log decade of one", -0.5, 1.5, true, 0, 0, LINE_GRID, 1},
  };
  for (const Case& c : cases) {
    for (bool ticks : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ticks ? " ticks" : ""));
      rec().clear();
      set("LogX", c.log ? "on" : "off");
      set("LogY", c.log ? "on" : "off");
      set("Ticks", ticks ? "on" : "off");
      box(50, 50, 510, 510, c.lo, c.lo, c.hi, c.hi);
      DrawGridAndAxis(&wi);
      auto h = lines_at_y(to_device_y(&wi, c.v));
      auto v = lines_at_x(to_device_x(&wi, c.vx));
      ASSERT_EQ(h.size(), ticks ? 2u : 1u);
      ASSERT_EQ(v.size(), ticks ? 2u : 1u);
      for (const DrawCall* l : h) {
        EXPECT_EQ(l->style, c.style);
        EXPECT_EQ(l->width, c.width);
      }
      for (const DrawCall* l : v) {
        EXPECT_EQ(l->style, c.style);
        EXPECT_EQ(l->width, c.width);
      }
    }
  }
}

TEST_F(Grid, TicksAtBothEdges) {
  set("Ticks", "on");
  box(50, 60, 550, 560, 0, 0, 100, 100);
  DrawGridAndAxis(&wi);
  // y = 50 lies at device 310, x = 20 at device 150.
  auto h = lines_at_y(310);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]->segs[0].x1, 50);
  EXPECT_EQ(h[0]->segs[0].x2, 55);
  EXPECT_EQ(h[1]->segs[0].x1, 545);
  EXPECT_EQ(h[1]->segs[0].x2, 550);
  auto v = lines_at_x(150);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0]->segs[0].y1, 60);
  EXPECT_EQ(v[0]->segs[0].y2, 65);
  EXPECT_EQ(v[1]->segs[0].y1, 555);
  EXPECT_EQ(v[1]->segs[0].y2, 560);
}

TEST_F(Grid, BoundBoxIsOneCallOfFourSegments) {
  set("BoundBox", "on");
  set("GridSize", "2");
  box(50, 60, 550, 560, 0, 0, 100, 100);
  DrawGridAndAxis(&wi);
  const DrawCall& last = rec().calls.back();
  ASSERT_EQ(last.kind, CallKind::Segments);
  ASSERT_EQ(last.segs.size(), 4u);
  EXPECT_EQ(last.style, LINE_GRID);
  EXPECT_EQ(last.width, 2);
  const Segment want[4] = {{50, 60, 50, 560}, {50, 560, 550, 560}, {550, 560, 550, 60},
                           {550, 60, 50, 60}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(last.segs[i].x1, want[i].x1) << i;
    EXPECT_EQ(last.segs[i].y1, want[i].y1) << i;
    EXPECT_EQ(last.segs[i].x2, want[i].x2) << i;
    EXPECT_EQ(last.segs[i].y2, want[i].y2) << i;
  }
}

TEST_F(Grid, LogAxisNumbers) {
  set("LogY", "on");
  // Values of 1 .. 1000 with neighbours a factor 2.5 apart: 23 units per
  // label over a 460-unit high area means a step of log10(2.5) decades.
  const double step = std::log10(2.5);
  const double upp = step / 23;
  box(50, 50, 550, 510, 0, -0.01, 1, -0.01 + upp * 460);
  DrawGridAndAxis(&wi);
  std::vector<std::string> numbers;
  for (const auto* t : rec().texts())
    if (t->just == JUST_RIGHT_CENTER && t->x == 44) numbers.push_back(t->text);
  ASSERT_GE(numbers.size(), 4u);
  // Up to 10^7: decades in powers, the marks between them at their full
  // value where it is short.
  EXPECT_EQ(numbers[0], "10\u2070");
  EXPECT_EQ(numbers[1], "3");
  EXPECT_EQ(numbers[2], "10\u00B9");
  EXPECT_EQ(numbers[3], "30");
  EXPECT_EQ(numbers.back(), "3\u00D710\u2077");
  EXPECT_EQ(rec().find_text("Y"), rec().texts()[0]);   // no exponent on a log axis
}

TEST_F(Grid, GridEndsOnDegenerateRanges) {
  struct Case {
    const char* what;
    double lo, hi;
    size_t at_most;   // lines per axis
  } cases[] = {
      {"infinite", kInf, -kInf, 0},
      {"nan", kNaN, kNaN, 0},
      {"reversed", 10, 0, 0},
      // A 1e-12 wide range around 1e6 collapses: doubles there are 1.2e-10
      // apart.
      {"collapsed", 1e6 - 5e-13, 1e6 + 5e-13, 0},
      // Three doubles wide: the step is far below their spacing.
      {"below precision", 1e6, 1e6 + 3e-10, 2},
      {"steps of a few ulps", 1e6, 1e6 + 1e-7, 260},
      {"huge", 1e300, 2e300, 260},
      {"tiny", 1e-300, 2e-300, 260},
  };
  for (bool log : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (log ? " log" : ""));
      rec().clear();
      set("LogX", log ? "on" : "off");
      set("LogY", log ? "on" : "off");
      box(50, 50, 550, 550, c.lo, c.lo, c.hi, c.hi);
      DrawGridAndAxis(&wi);
      EXPECT_LE(lines().size(), 2 * c.at_most);
      // However many digits it takes, neighbouring numbers differ.
      for (int just : {JUST_RIGHT_CENTER, JUST_CENTER_LOWER}) {
        std::vector<std::string> numbers;
        for (const auto* t : rec().texts())
          if (t->just == just && t->text.find_first_not_of("-+.0123456789e") == std::string::npos)
            numbers.push_back(t->text);
        for (size_t i = 0; i < numbers.size(); i++) {
          EXPECT_LE(numbers[i].size(), 25u) << numbers[i];
          if (i > 0) {
            EXPECT_NE(numbers[i], numbers[i - 1]);
          }
        }
      }
    }
  }
}

}  // namespace
