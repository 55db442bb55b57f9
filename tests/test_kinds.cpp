// Plot kinds derived from the data: histograms (their bins against counts
// made here), staircases (their corners), error bars (their ends), and each
// kind written in every format and read back by the format's own reader.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(KindsBatch, MisusedKindsAreRefusedInOneLine) {
  vt::TempDir tmp;
  const std::string data = tmp.write("d.dat", "0 1\n1 2\n");
  const std::vector<std::string> bad[] = {
      {"-hist", "-eb", data}, {"-hist", "-steps", data}, {"-bins", "4", data},
      {"-hist", "-bins", "0", data}, {"-hist", "-lnx", data}, {"-u", "1:2,3:4", data},
      {"-eb", "-u", "1:2", data}};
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
