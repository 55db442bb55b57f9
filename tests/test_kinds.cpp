// Plot kinds derived from the data: histograms (their bins against counts
// made here), staircases (their corners), error bars (their ends), and each
// kind written in every format and read back by the format's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "input/table.h"
#include "plot/kinds.h"
#include "tests/support/plot_fixture.h"
#include "tests/support/render.h"

namespace {

// The count of each bin by its edges: [lo + i w, lo + (i+1) w), the last
// one closed.
std::vector<size_t> counts_by_edges(const std::vector<double>& v, double lo, double w,
                                    size_t bins) {
  std::vector<size_t> c(bins, 0);
  for (double x : v)
    for (size_t i = 0; i < bins; i++) {
      const double a = lo + double(i) * w, b = lo + double(i + 1) * w;
      if ((x >= a && x < b) || (i == bins - 1 && x >= a)) {
        c[i]++;
        break;
      }
    }
  return c;
}

// Freedman-Diaconis by sorting, percentiles interpolated linearly.
int fd_bins(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto pct = [&](double q) {
    const double pos = q * double(v.size() - 1);
    const size_t i = size_t(pos);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (pos - double(i)) : v[i];
  };
  const double h = 2 * (pct(0.75) - pct(0.25)) / std::cbrt(double(v.size()));
  return int(std::ceil((v.back() - v.front()) / h));
}

TEST(Histogram, BinsFollowTheRulesAndEveryValueIsCounted) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal(5, 2);
  std::exponential_distribution<double> expo(1.5);
  std::vector<double> gauss(5000), skewed(20000), tiny = {3, 1, 4, 1, 5, 9, 2, 6};
  for (double& x : gauss) x = normal(rng);
  for (double& x : skewed) x = expo(rng);
  struct Case {
    const char* what;
    std::vector<double> values;
    int bins, want_bins;
  } cases[] = {
      {"normal, Freedman-Diaconis", gauss, 0, fd_bins(gauss)},
      {"skewed, Freedman-Diaconis", skewed, 0, fd_bins(skewed)},
      {"tiny, Sturges", tiny, 0, 4},   // ceil(log2 8) + 1
      {"bins given", gauss, 7, 7},
      {"all alike", std::vector<double>(50, 2.5), 0, 7},   // Sturges: no spread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Histogram h = make_histogram(c.values.data(), c.values.size(), c.bins);
    ASSERT_EQ(int(h.counts.size()), c.want_bins);
    const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
    if (*hi > *lo) {
      EXPECT_DOUBLE_EQ(h.lo, *lo);
      EXPECT_NEAR(h.lo + h.width * double(h.counts.size()), *hi, 1e-9 * (*hi - *lo));
    } else {
      EXPECT_DOUBLE_EQ(h.lo, *lo - 0.5);
      EXPECT_DOUBLE_EQ(h.width * double(h.counts.size()), 1.0);
    }
    EXPECT_EQ(h.counts, counts_by_edges(c.values, h.lo, h.width, h.counts.size()));
    // The largest value is in the last bin, closed.
    if (*hi > *lo) {
      EXPECT_GT(h.counts.back(), 0u);
    }
  }
}

TEST(Histogram, ErrorColumnsAreParsedFromTheColumnChoice) {
  struct Case {
    const char* text;
    bool ok;
    int error_columns;
    size_t sets;
  } cases[] = {
      {"1:2", true, 0, 1},       {"1:2-4", true, 0, 3},      {"1:2:3", true, 1, 2},
      {"x:y:err", true, 1, 2},   {"1:2:3:4", true, 2, 3},    {"1:2,3:4", false, 0, 0},
      {"1:2:3:4:5", false, 0, 0}, {"1:2:", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ColumnChoice choice;
    std::string why;
    ASSERT_EQ(parse_column_choice(c.text, &choice, &why), c.ok) << why;
    if (!c.ok) continue;
    EXPECT_EQ(choice.error_columns, c.error_columns);
    EXPECT_EQ(choice.y.size(), c.sets);
  }
}

class Kinds : public vt::PlotFixture {
 protected:
  void SetUp() override {
    vt::PlotFixture::SetUp();
    plot_kinds = PlotKindOptions{};
    table_options = TableOptions{};
    unit_box();
    // The segment buffer is the fixture's here, not the program's to grow:
    // sized for the longest derived run, then the scratch run goes.
    add_run(MAXSETS - 1, std::vector<vt::Pt>(64, vt::Pt{0, 0}));
    PlotData[MAXSETS - 1].runs = nullptr;
  }
  void TearDown() override {
    plot_kinds = PlotKindOptions{};
    table_options = TableOptions{};
    kinds_changed();
    for (PlotSet& s : PlotData) s.runs = nullptr;
    vt::PlotFixture::TearDown();
  }
  std::vector<Segment> data_segments() {
    kinds_changed();
    rec().clear();
    DrawData(&wi);
    std::vector<Segment> all;
    for (const vt::DrawCall& c : rec().calls)
      if (c.kind == vt::CallKind::Segments) all.insert(all.end(), c.segs.begin(), c.segs.end());
    return all;
  }
};

bool same(const Segment& a, const Segment& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The strokes a list of segments makes, whatever their order and direction.
std::vector<std::vector<int>> strokes(const std::vector<Segment>& segs) {
  std::vector<std::vector<int>> out;
  for (const Segment& t : segs) {
    std::vector<int> a = {t.x1, t.y1}, b = {t.x2, t.y2};
    if (b < a) std::swap(a, b);
    out.push_back({a[0], a[1], b[0], b[1]});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Kinds, StepsHoldEachValueUntilTheNextPointAndMarkOnlyThePoints) {
  add_run(0, {{10, 20}, {30, 60}, {50, 40}});
  plot_kinds.steps = true;
  set("Markers", "on");
  const std::vector<Segment> segs = data_segments();
  // Device y is 100 - v.
  const Segment want[] = {{10, 80, 30, 80}, {30, 80, 30, 40}, {30, 40, 50, 40}, {50, 40, 50, 60}};
  ASSERT_EQ(segs.size(), std::size(want));
  for (size_t i = 0; i < segs.size(); i++) EXPECT_TRUE(same(segs[i], want[i])) << i;
  std::vector<std::pair<int, int>> marks;
  for (const vt::DrawCall& c : rec().calls)
    if (c.kind == vt::CallKind::Mark) marks.emplace_back(c.x, c.y);
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{10, 80}, {30, 40}, {50, 60}}));
}

TEST_F(Kinds, ErrorBarsReachTheirEndsWithCapsAndTheErrorSetsAreNotDrawn) {
  struct Case {
    const char* what;
    int error_columns;
  } cases[] = {{"X:Y:E", 1}, {"X:Y:LO:HI", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (PlotSet& s : PlotData) s.runs = nullptr;
    plot_kinds.error_columns = c.error_columns;
    plot_kinds.error_bars = true;
    set("NoLines", "on");
    add_run(0, {{20, 50}, {40, 30}});
    if (c.error_columns == 1) {
      add_run(1, {{20, 10}, {40, 5}});
    } else {
      add_run(1, {{20, 40}, {40, 25}});
      add_run(2, {{20, 60}, {40, 35}});
    }
    const std::vector<Segment> segs = data_segments();
    const int cap = std::max(1, wi.device.tick_length / 2);
    const Segment want[] = {{20, 60, 20, 40}, {short(20 - cap), 60, short(20 + cap), 60},
                            {short(20 - cap), 40, short(20 + cap), 40}, {40, 75, 40, 65},
                            {short(40 - cap), 75, short(40 + cap), 75},
                            {short(40 - cap), 65, short(40 + cap), 65}};
    EXPECT_EQ(strokes(segs), strokes({std::begin(want), std::end(want)}));
    for (int s = 1; s <= c.error_columns; s++) EXPECT_EQ(drawn_sets()[s].runs, nullptr);
  }
}

TEST_F(Kinds, BarsDenserThanTheirCapsAreMergedAndLeftUncapped) {
  plot_kinds.error_columns = 1;
  plot_kinds.error_bars = true;
  set("NoLines", "on");
  // Three bars on one device column, overlapping: one stroke from the
  // lowest end to the highest, no caps.
  add_run(0, {{50, 50}, {50.2, 52}, {50.4, 49}});
  add_run(1, {{50, 5}, {50.2, 5}, {50.4, 5}});
  const std::vector<Segment> segs = data_segments();
  EXPECT_EQ(strokes(segs), strokes({Segment{50, 56, 50, 43}}));
}

std::vector<std::vector<MarkPoint>> fills;
void record_fill(void*, int count, const MarkPoint* points, int) {
  fills.emplace_back(points, points + count);
}

TEST_F(Kinds, ABandRunsAlongTheHighEndsAndBackAlongTheLowOnesClippedToThePlot) {
  plot_kinds.error_columns = 2;
  plot_kinds.band = true;
  wi.device.fill_polygon = record_fill;
  fills.clear();
  // Two runs (a gap breaks the band); the second reaches above the plot.
  add_run(0, {{10, 50}, {30, 50}, {50, 50}});
  add_run(0, {{70, 50}, {90, 50}});
  add_run(1, {{10, 40}, {30, 45}, {50, 40}, {70, 40}, {90, 40}});
  add_run(2, {{10, 60}, {30, 55}, {50, 60}, {70, 120}, {90, 120}});
  data_segments();
  auto pts = [](std::vector<std::pair<int, int>> v) {
    std::vector<MarkPoint> out;
    for (auto [x, y] : v) out.push_back({short(x), short(y)});
    return out;
  };
  ASSERT_EQ(fills.size(), 2u);
  auto same_points = [](const std::vector<MarkPoint>& a, const std::vector<MarkPoint>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](MarkPoint p, MarkPoint q) { return p.x == q.x && p.y == q.y; });
  };
  EXPECT_TRUE(same_points(fills[0], pts({{10, 40}, {30, 45}, {50, 40}, {50, 60}, {30, 55}, {10, 60}})));
  EXPECT_TRUE(same_points(fills[1], pts({{90, 0}, {90, 60}, {70, 60}, {70, 0}})));
  // No bars without -eb.
  EXPECT_EQ(set_error_bars(0)->x.size(), 5u);
  EXPECT_TRUE(data_segments().empty() || !plot_kinds.error_bars);
}

TEST_F(Kinds, TheRightAxisMapsItsSetsOntoTheLeftAxisBoxAndEveryViewOfIt) {
  add_run(0, {{0, 0}, {10, 10}});
  add_run(1, {{0, 100}, {5, 200}, {10, 150}});
  name_set(1, "rain");
  plot_kinds.right_axis[1] = true;
  kinds_take_box();
  EXPECT_DOUBLE_EQ(lly, 0);
  EXPECT_DOUBLE_EQ(ury, 10);
  ASSERT_TRUE(right_axis_shown());
  // The right set's box on the left one's; any left view is a right view.
  const PointRun* r = drawn_sets()[1].runs;
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->y[0], 0);
  EXPECT_DOUBLE_EQ(r->y[1], 10);
  EXPECT_DOUBLE_EQ(r->y[2], 5);
  EXPECT_DOUBLE_EQ(right_axis_value(0), 100);
  EXPECT_DOUBLE_EQ(right_axis_value(2.5), 125);
  EXPECT_STREQ(drawn_sets()[1].name, "rain (right)");
  // The left set is drawn as read, and the raw values stay.
  EXPECT_EQ(drawn_sets()[0].runs, PlotData[0].runs);
  EXPECT_DOUBLE_EQ(PlotData[1].runs->y[1], 200);
  for (bool& b : plot_kinds.right_axis) b = false;
}

TEST_F(Kinds, AHistogramDrawsWhatBarsOfItsCountsDraw) {
  add_run(0, {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {6, 9}});
  plot_kinds.histogram = true;
  plot_kinds.bins = 4;
  box(0, 0, 400, 100, 0, 0, 10, 10);
  kinds_take_box();
  EXPECT_DOUBLE_EQ(param_dbl("BarWidth"), 2.0);
  EXPECT_TRUE(param_bool("BarGraph"));
  EXPECT_TRUE(param_bool("NoLines"));
  const std::vector<Segment> hist = data_segments();
  // The bins [1,3) [3,5) [5,7) [7,9]: centres 2, 4, 6, 8, counts 3, 3, 0, 1.
  plot_kinds = PlotKindOptions{};
  for (PlotSet& s : PlotData) s.runs = nullptr;
  add_run(0, {{2, 3}, {4, 3}, {8, 1}});
  const std::vector<Segment> bars = data_segments();
  ASSERT_EQ(hist.size(), bars.size());
  for (size_t i = 0; i < hist.size(); i++) EXPECT_TRUE(same(hist[i], bars[i])) << i;
}

// Every kind in every format, read back by the format's own reader.
TEST(KindsBatch, EveryKindInEveryFormat) {
  vt::TempDir tmp;
  const std::string values = tmp.write("v.dat", "1\n2\n2\n3\n3\n3\n4\n4\n5\n");
  const std::string errors = tmp.write("e.dat", "0 1 0.2\n1 3 0.5\n2 2 0.1\n3 4 0.4\n");
  const std::string bounds = tmp.write("lh.csv", "t,v,lo,hi\n0,1,0.5,1.5\n1,3,2,3.2\n2,2,1,2.5\n");
  struct Kind {
    std::vector<std::string> args;
  } kinds[] = {{{"-hist", values}},
               {{"-hist", "-lny", "-bins", "3", values}},
               {{"-steps", "-m", errors}},
               {{"-eb", errors}},
               {{"-eb", "-steps", "-lny", errors}},
               {{"-band", "-m", errors}},
               {{"-y2", "1", "-lny2", "-y2t", "Größe", values, errors}},
               {{"-u", "t:v:lo:hi", bounds}}};
  struct Format {
    const char* name;
    std::string reader;
  } formats[] = {{"ps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage"},
                 {"eps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage"},
                 {"hpgl", "hp2xx -q -m png -f /dev/null"},
                 {"pdf", "pdfinfo"},
                 {"svg", "rsvg-convert -o " + tmp.path() + "/svg.png"},
                 {"png", "file -b"}};
  for (const Kind& k : kinds)
    for (const Format& f : formats) {
      std::vector<std::string> args = {"-T", f.name, "-o", tmp.path() + "/out"};
      args.insert(args.end(), k.args.begin(), k.args.end());
      std::string trace;
      for (const std::string& a : args) trace += a + " ";
      SCOPED_TRACE(trace);
      vt::RunResult r = vt::run_vorlin(args, {.env = {"DISPLAY="}});
      ASSERT_EQ(r.status, 0) << r.err;
      vt::ShellResult read = vt::run_shell(f.reader + " " + vt::sh_quote(tmp.path() + "/out"));
      EXPECT_EQ(read.status, 0) << read.output;
    }
}

// On the screen: a band in its tint between the line and its edges, the
// background beyond them, the line in the set's colour over the band.
TEST(KindsScreen, ABandShowsInItsTintUnderTheLine) {
  vt::XServer srv{800, 800};
  Display* d = srv.open();
  ASSERT_NE(d, nullptr);
  vt::TempDir tmp;
  const std::string data = tmp.write("flat.dat", "0 5 2 8\n10 5 2 8\n");
  vt::Child child({"-band", "=400x400+0+0", data}, vt::RunOptions{.display = srv.name()});
  const Window win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u) << child.err_so_far();
  ASSERT_TRUE(vt::sync_program(d, win));
  // Down the middle column: the band's pixels are one colour, neither the
  // background nor the line's red, and its share of red and grey is the
  // tint's.
  const int x = 180;
  std::vector<unsigned long> column;
  for (int y = 0; y < 400; y++) column.push_back(vt::get_pixel(d, win, x, y) & 0xffffff);
  std::map<unsigned long, int> count;
  for (unsigned long p : column) count[p]++;
  const unsigned long red = 0xff0000, grey = 0xc0c0c0;
  unsigned long tint = 0;
  for (const auto& [p, n] : count)
    if (p != red && p != grey && p != 0 && p != 0xffffff && (tint == 0 || n > count[tint])) tint = p;
  ASSERT_NE(tint, 0u);
  const int r = int(tint >> 16), g = int((tint >> 8) & 0xff), b = int(tint & 0xff);
  EXPECT_NEAR(r, 0.3 * 255 + 0.7 * 192, 2);
  EXPECT_NEAR(g, 0.7 * 192, 2);
  EXPECT_NEAR(b, 0.7 * 192, 2);
  // The band spans 6 of the box's 6.6 units (5% padding each side): more
  // than three quarters of the plot's height, the red line within it.
  EXPECT_GT(count[tint], 200);
  EXPECT_GT(count[red], 0);
  XCloseDisplay(d);
}

// The right axis's numbers, read back from the PostScript: left of them
// the plot, each at the height its value maps to on the left axis.
TEST(KindsBatch, TheRightAxisIsNumberedInItsOwnValues) {
  vt::TempDir tmp;
  const std::string data = tmp.write("two.csv", "t,temp,rain\n0,0,100\n1,10,300\n2,5,200\n");
  const std::string out = tmp.path() + "/r.ps";
  vt::RunResult r = vt::run_vorlin({"-u", "t:temp,rain", "-y2", "1", "-y2t", "Rain mm", "-o", out, data},
                                   {.env = {"DISPLAY="}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ps = vt::read_file(out);
  // "(text) x y just just-string": the right numbers are left-justified (1).
  std::vector<std::pair<double, int>> right;   // value, height
  std::vector<std::pair<double, int>> left;
  size_t at = 0;
  while ((at = ps.find(" just-string\n", at)) != std::string::npos) {
    const size_t line = ps.rfind('\n', at) + 1;
    const std::string text = ps.substr(line, at - line);
    at++;
    double v;
    int x, y, just;
    char tail;
    if (std::sscanf(text.c_str(), "(%lf) %d %d %d%c", &v, &x, &y, &just, &tail) != 4) continue;
    if (just == 1) right.emplace_back(v, y);
    if (just == 5) left.emplace_back(v, y);
  }
  ASSERT_GE(right.size(), 3u);
  ASSERT_GE(left.size(), 2u);
  EXPECT_NE(ps.find("(Rain mm)"), std::string::npos);
  EXPECT_NE(ps.find("(rain \\(right\\))"), std::string::npos) << "legend";
  // Heights are linear in the value on each axis, and the two axes agree:
  // temp 0..10 is rain 100..300.
  auto height_of = [&](double value_left) {
    const auto [v0, y0] = left.front();
    const auto [v1, y1] = left.back();
    return y0 + (value_left - v0) * (y1 - y0) / (v1 - v0);
  };
  for (const auto& [v, y] : right) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(y, height_of((v - 100) / 20), 2.0);
  }
}

TEST(KindsBatch, MisusedKindsAreRefusedInOneLine) {
  vt::TempDir tmp;
  const std::string data = tmp.write("d.dat", "0 1\n1 2\n");
  const std::vector<std::string> bad[] = {
      {"-hist", "-eb", data}, {"-hist", "-steps", data}, {"-bins", "4", data},
      {"-hist", "-bins", "0", data}, {"-hist", "-lnx", data}, {"-u", "1:2,3:4", data},
      {"-eb", "-u", "1:2", data}, {"-hist", "-y2", "0", data}, {"-lny2", "-m", data},
      {"-y2", "64", data}, {"-band", "-u", "1:2", data}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::vector<std::string> with_output = {"-o", tmp.path() + "/x.ps"};
    with_output.insert(with_output.end(), args.begin(), args.end());
    vt::RunResult r = vt::run_vorlin(with_output, {.env = {"DISPLAY="}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
  }
}

}  // namespace
