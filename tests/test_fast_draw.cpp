// The drawing's fast paths (the packed two-point arithmetic, the stretches
// worked out on several threads, and the screen device's clip rectangle
// below the buttons, vertical runs merged into one segment, markers already
// shown left out, their shapes joined into the rectangles of their union
// and batched into one request) change no pixel: every case
// is drawn with and without them on a private server and read back whole.
#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/harness.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "core/lod.h"
#include "core/machine.h"
#include "devices/vorlinX.h"
#include "devices/vorlinX_internal.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/data_internal.h"
#include "plot/events.h"
#include "plot/explore.h"
#include "plot/plot.h"
#include "xtb/xtb.h"

// The layout without its error box (plot/transform.cpp).
int LayoutPlotArea(PlotWin* wi);

namespace {

// A small deterministic generator, so that a failing case can be redrawn.
struct Lcg {
  std::uint64_t s;
  double next() {   // 0 .. 1
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(s >> 11) * (1.0 / 9007199254740992.0);
  }
  int below(int n) { return static_cast<int>(next() * n); }
};

// Reads a window back whole (its buttons included).
std::vector<unsigned long> read_back(Window w, int width, int height) {
  XSync(disp, False);
  XImage* img = XGetImage(disp, w, 0, 0, width, height, AllPlanes, ZPixmap);
  std::vector<unsigned long> px;
  if (!img) return px;
  px.reserve(size_t(width) * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) px.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return px;
}

// Where two read-backs first differ, for the failure message.
std::string first_difference(const std::vector<unsigned long>& a,
                             const std::vector<unsigned long>& b, int width) {
  if (a.size() != b.size()) return "sizes differ";
  size_t diffs = 0, first = 0;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i] && diffs++ == 0) first = i;
  if (!diffs) return "";
  return std::to_string(diffs) + " pixels differ, first at (" + std::to_string(first % width) +
         ", " + std::to_string(first / width) + ")";
}

bool wait_viewable(Window w) {
  return vt::wait_until([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(disp, w, &a) && a.map_state == IsViewable;
  }, 10, 0.002);
}

using Pts = std::vector<std::pair<double, double>>;

struct Shape {
  const char* what;
  std::function<std::vector<Pts>()> runs;   // the runs of one set
  const char* limits = nullptr;             // "lo_x lo_y hi_x hi_y", or the data's
  int log = 0;                              // Traverse flags
};

std::vector<Shape> shapes() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"noisy",
       [] {
         Lcg r{1};
         Pts p;
         for (int i = 0; i < 30000; i++) p.push_back({i * 0.01, std::sin(i * 0.001) + r.next()});
         return std::vector<Pts>{p};
       }},
      {"monotone",
       [] {
         Pts p;
         for (int i = 0; i < 40000; i++) p.push_back({i * 1e-3, (i * 1e-3) * (i * 1e-3)});
         return std::vector<Pts>{p};
       }},
      {"steps",
       [] {
         Pts p;
         for (int i = 0; i < 20000; i++) p.push_back({i * 0.005, std::floor(i / 1500.0)});
         return std::vector<Pts>{p};
       }},
      {"spikes",
       [] {
         Pts p;
         for (int i = 0; i < 20000; i++) p.push_back({double(i), i % 487 == 0 ? 100.0 : 0.0});
         return std::vector<Pts>{p};
       }},
      {"runs with gaps",
       [nan] {
         Lcg r{7};
         std::vector<Pts> runs;
         for (int k = 0; k < 6; k++) {
           Pts p;
           for (int i = 0; i < 3000; i++) {
             double x = k * 20 + i * 0.005;
             p.push_back({x, i % 700 == 350 ? nan : std::cos(x) * 5 + r.next()});
           }
           runs.push_back(p);
         }
         runs.push_back({{3, 3}});   // a run of one point
         return runs;
       }},
      {"many points in one column",
       [] {
         Lcg r{3};
         Pts p{{0, 0}};
         for (int i = 0; i < 20000; i++) p.push_back({5.0, r.next() * 10});
         for (int i = 0; i < 2000; i++) p.push_back({5.0 + i * 1e-6, 5.0});   // and back
         p.push_back({10, 10});
         return std::vector<Pts>{p};
       }},
      {"points around a requested range",
       [] {
         Pts p;
         const double xs[] = {0, 10, 10, 0, 0, -5, 15, 5, 5, 10, 10, 0};
         const double ys[] = {0, 0, 10, 10, 0, 5, 5, -5, 15, 20, -20, 10};
         for (int rep = 0; rep < 50; rep++)
           for (int i = 0; i < 12; i++) p.push_back({xs[i], ys[i]});
         Lcg r{5};
         for (int i = 0; i < 5000; i++) p.push_back({r.next() * 20 - 5, r.next() * 20 - 5});
         return std::vector<Pts>{p};
       },
       "0 0 10 10"},
      {"log axes",
       [] {
         Lcg r{11};
         Pts p;
         for (int i = 1; i <= 30000; i++)
           p.push_back({i * 0.1, std::pow(10.0, 4 * r.next()) * (1 + i % 3)});
         return std::vector<Pts>{p};
       },
       nullptr, 3},
  };
}

class FastDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv_.open();
    ASSERT_NE(disp, nullptr);
    InitSets();
    xtb_init(disp, screen, param_pixel("Foreground"), param_pixel("Background"),
             param_font("LabelFont"));
    // Runs of the shapes long enough to be cut into stretches for threads.
    saved_stretch_ = draw_knobs.stretch_points;
    draw_knobs.stretch_points = 1024;
  }
  void TearDown() override {
    fast_paths = true;
    draw_knobs.stretch_points = saved_stretch_;
    if (disp) XCloseDisplay(disp);
    disp = nullptr;
  }

  // Fills sets 0, 1 (solid) and 8 (dashed on a colour screen) with the
  // shape's runs, each set shifted a little, and sizes the segment buffer.
  void load(const Shape& shape) {
    for (PlotSet& set : PlotData) set.runs = nullptr;
    size_t longest = 0;
    const int sets[] = {0, 1, 8};
    for (int k = 0; k < 3; k++) {
      PointRun** tail = &PlotData[sets[k]].runs;
      for (const Pts& pts : shape.runs()) {
        auto& xs = values_.emplace_back();
        auto& ys = values_.emplace_back();
        for (auto [x, y] : pts) {
          xs.push_back(x + k * 0.37);
          ys.push_back(y * (1 + 0.1 * k));
        }
        PointRun& run = runs_.emplace_back();
        run.count = run.capacity = pts.size();
        run.x = xs.data();
        run.y = ys.data();
        run.next = nullptr;
        *tail = &run;
        tail = &run.next;
        longest = std::max(longest, run.count);
      }
    }
    segbuf_.assign(longest, Segment{});
    segment_space.data = segbuf_.data();
    segment_space.size = longest;
    llx = lly = std::numeric_limits<double>::infinity();
    urx = ury = -std::numeric_limits<double>::infinity();
    Traverse(shape.log);
    if (shape.log) {
      param_reset("LogX", "on");
      param_reset("LogY", "on");
    }
  }

  // A new plot window on the limits ("lo_x lo_y hi_x hi_y", or the data's),
  // laid out for drawing.
  void open_window(const char* limits, Window* w, PlotWin** wi, XWindowAttributes* a) {
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    if (limits) std::sscanf(limits, "%lf %lf %lf %lf", &lo_x, &lo_y, &hi_x, &hi_y);
    *w = NewWindow("fast", lo_x, lo_y, hi_x, hi_y, 1.0);
    ASSERT_NE(*w, 0u);
    ASSERT_TRUE(wait_viewable(*w));
    *wi = plot_record(*w);
    ASSERT_NE(*wi, nullptr);
    XGetWindowAttributes(disp, *w, a);
    (*wi)->device.area_width = a->width;
    (*wi)->device.area_height = a->height;
    (*wi)->device.start_picture((*wi)->device.state, 0);
    ASSERT_TRUE(LayoutPlotArea(*wi));
  }

  // The window drawn with the fast paths off (img[0]) and on (img[1]).
  static void draw_both(Window w, PlotWin* wi, const XWindowAttributes& a,
                        std::vector<unsigned long> img[2]) {
    for (int fast = 0; fast < 2; fast++) {
      fast_paths = fast;
      XClearWindow(disp, w);
      DrawWindow(wi);
      img[fast] = read_back(w, a.width, a.height);
    }
  }

  // Draws the loaded data into a new plot window with the fast paths off and
  // on; fails when one pixel differs.
  void compare(const std::string& what, const char* limits = nullptr) {
    SCOPED_TRACE(what);
    Window w = 0;
    PlotWin* wi = nullptr;
    XWindowAttributes a{};
    ASSERT_NO_FATAL_FAILURE(open_window(limits, &w, &wi, &a));
    // The device knows where the buttons end, and the plot area lies below.
    const int below = static_cast<XDeviceState*>(wi->device.state)->below_children;
    for (Window b : {wi->close_button, wi->hardcopy_button, wi->about_button}) {
      Window r;
      int bx, by;
      unsigned bw, bh, bb, bd;
      ASSERT_TRUE(XGetGeometry(disp, b, &r, &bx, &by, &bw, &bh, &bb, &bd));
      EXPECT_GE(below, by + int(bh + 2 * bb));
    }
    EXPECT_LT(below, wi->plot_top);
    add_edge_run(*wi);
    std::vector<unsigned long> img[2];
    draw_both(w, wi, a, img);
    ASSERT_FALSE(img[0].empty());
    EXPECT_EQ(first_difference(img[0], img[1], a.width), "");
    // Something was drawn at all, over the background.
    size_t ink = 0;
    for (unsigned long p : img[1]) ink += p != param_pixel("Background");
    EXPECT_GT(ink, 1000u);
    plot_windows.count = 1;
    DelWindow(w, wi);
  }

  // Set 2: points exactly on the edges and corners of the window's visible
  // box, just inside and just outside them, and lines along the edges.
  void add_edge_run(const PlotWin& wi) {
    const double lx = wi.user_lo_x, hx = wi.user_hi_x, ly = wi.user_lo_y, hy = wi.user_hi_y;
    const double mx = (lx + hx) / 2, my = (ly + hy) / 2;
    const double inf = std::numeric_limits<double>::infinity();
    auto out = [&](double v, double dir) { return std::nextafter(v, dir * inf); };
    const Pts pts = {{lx, ly}, {hx, ly}, {hx, hy}, {lx, hy}, {lx, ly}, {lx, my}, {hx, my},
                     {mx, hy}, {mx, ly}, {out(lx, -1), my}, {out(hx, 1), my}, {mx, out(hy, 1)},
                     {mx, out(ly, -1)}, {out(lx, 1), ly}, {lx, out(ly, 1)}, {out(hx, -1), hy},
                     {lx - (hx - lx), my}, {hx + (hx - lx), my}, {mx, hy + (hy - ly)}, {lx, ly}};
    auto& xs = values_.emplace_back();
    auto& ys = values_.emplace_back();
    for (auto [x, y] : pts) {
      xs.push_back(x);
      ys.push_back(y);
    }
    PointRun& run = runs_.emplace_back();
    run.count = run.capacity = pts.size();
    run.x = xs.data();
    run.y = ys.data();
    run.next = nullptr;
    PlotData[2].runs = &run;
    if (segment_space.size < run.count) {
      segbuf_.assign(run.count, Segment{});
      segment_space.data = segbuf_.data();
      segment_space.size = run.count;
    }
  }

  vt::XServer srv_{1024, 768, 24};
  int saved_stretch_ = 0;
  std::deque<std::vector<double>> values_;
  std::deque<PointRun> runs_;
  std::vector<Segment> segbuf_;
};

// Widths 0 and 1 take both fast paths when solid; width 2 and the dashed set
// take the clip only.  Grid, zero lines and the box go through the same
// device call.
TEST_F(FastDraw, DataShapesDrawTheSamePixelsForEveryLineStyle) {
  param_reset("BoundBox", "on");
  for (const Shape& shape : shapes()) {
    load(shape);
    for (const char* width : {"0", "1", "2"}) {
      param_reset("LineWidth", width);
      param_reset("GridSize", width);
      param_reset("ZeroWidth", width);
      // A solid grid merges too; the dashed default does not.
      param_reset("GridStyle", width[0] == '1' ? "10" : "1");
      compare(std::string(shape.what) + ", width " + width, shape.limits);
    }
  }
}

// Long runs drawn from their summaries (core/lod.h) give the pixels of every
// point drawn: over views zoomed about the pointer at many depths, on x or y
// alone, panned by fractions of a pixel, and with edges anywhere in the
// blocks.  Time stamps of 1.7e9 s, noise that leaves most columns cut at
// the view's y edges, steps, spikes, gaps of NaN and x that goes back.
TEST_F(FastDraw, SummariesDrawTheSamePixelsOverZoomsAndPans) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Shape> long_shapes = {
      {"time stamps and noise",
       [] {
         Lcg r{21};
         Pts p;
         for (int i = 0; i < 150000; i++)
           p.push_back({1.7e9 + i * 0.01, std::sin(i * 2e-4) + r.next()});
         return std::vector<Pts>{p};
       }},
      {"steps, spikes and gaps",
       [nan] {
         Pts p;
         for (int i = 0; i < 150000; i++)
           p.push_back({i * 0.5, i % 9973 == 0 ? 50.0 : i % 50021 == 7 ? nan : std::floor(i / 7000.0)});
         return std::vector<Pts>{p};
       }},
      {"x going back and forth",
       [] {
         Lcg r{5};
         Pts p;
         for (int i = 0; i < 100000; i++) p.push_back({(i % 20000) + r.next() * 3, r.next() * 4 + (i / 20000)});
         return std::vector<Pts>{p};
       }},
  };
  param_reset("BoundBox", "on");
  for (const Shape& shape : long_shapes) {
    load(shape);
    Window w = 0;
    PlotWin* wi = nullptr;
    XWindowAttributes a{};
    ASSERT_NO_FATAL_FAILURE(open_window(nullptr, &w, &wi, &a));
    const View home = view_of(wi);
    std::vector<std::pair<std::string, View>> views{{"home", home}};
    Lcg r{9};
    for (int depth : {1, 8, 24, 40}) {
      const double f = std::pow(kWheelFactor, depth);
      for (double at : {0.0, 0.999, r.next()}) {
        const double px = home.lo_x + at * (home.hi_x - home.lo_x);
        const double py = home.lo_y + r.next() * (home.hi_y - home.lo_y);
        const std::string d = std::to_string(depth) + " steps at " + std::to_string(at);
        views.push_back({"in " + d, zoom_about(home, px, py, f, f)});
        views.push_back({"x in " + d, zoom_about(home, px, py, f, 1)});
        views.push_back({"y in " + d, zoom_about(home, px, py, 1, f)});
      }
    }
    views.push_back({"out", zoom_about(home, home.lo_x, home.lo_y, 0.2, 0.2)});
    for (double part : {0.37, 10.5, 123.25}) {
      const double per = (home.hi_x - home.lo_x) / (wi->plot_right - wi->plot_left);
      View v = zoom_about(home, (home.lo_x + home.hi_x) / 2, 0, 7, 1);
      v.lo_x += part * per / 7;
      v.hi_x += part * per / 7;
      views.push_back({"panned " + std::to_string(part) + " pixels", v});
    }
    for (const auto& [what, v] : views) {
      SCOPED_TRACE(std::string(shape.what) + ", " + what);
      wi->limit_lo_x = v.lo_x;
      wi->limit_lo_y = v.lo_y;
      wi->limit_hi_x = v.hi_x;
      wi->limit_hi_y = v.hi_y;
      std::vector<unsigned long> img[2];
      draw_both(w, wi, a, img);
      ASSERT_EQ(first_difference(img[0], img[1], a.width), "");
    }
    // The summaries were made, and take little beside the points.
    EXPECT_GT(lod_bytes(), 0u);
    size_t points = 0;
    for (const PlotSet& set : PlotData)
      for (const PointRun* run = set.runs; run; run = run->next) points += run->count;
    EXPECT_LT(double(lod_bytes()), 0.03 * double(points) * 2 * sizeof(double));
    lod_forget_all();
    plot_windows.count = 1;
    DelWindow(w, wi);
  }
}

// A view whose drawing takes longer than a frame is shown in parts, each
// frame copying on what is drawn so far, and ends with the pixels of a
// whole drawing: markers and a dashed set, which no summary draws, in parts
// of a few thousand points, one part a frame.
TEST_F(FastDraw, AViewDrawnInPartsEndsWithThePixelsOfAWholeDrawing) {
  load({"noisy", [] {
          Lcg r{17};
          Pts p;
          for (int i = 0; i < 60000; i++) p.push_back({i * 0.01, std::sin(i * 0.002) + r.next()});
          return std::vector<Pts>{p};
        }});
  param_reset("Markers", "on");
  Window w = 0;
  PlotWin* wi = nullptr;
  XWindowAttributes a{};
  ASSERT_NO_FATAL_FAILURE(open_window(nullptr, &w, &wi, &a));
  const size_t saved_piece = draw_knobs.piece_points;
  const double saved_frame = frame_seconds();
  draw_knobs.piece_points = 4096;
  frame_seconds() = 0;
  const View home = view_of(wi);
  SetView(w, wi, zoom_about(home, (home.lo_x + home.hi_x) / 2, (home.lo_y + home.hi_y) / 2, 1.6, 1.3));
  EXPECT_TRUE(DrawingUnderWay(w));
  int frames = 1;
  while (loop_state.idle_work && loop_state.idle_work()) frames++;
  EXPECT_FALSE(DrawingUnderWay(w));
  EXPECT_GT(frames, 10);
  std::vector<unsigned long> parts = read_back(w, a.width, a.height);
  draw_knobs.piece_points = saved_piece;
  frame_seconds() = saved_frame;
  fast_paths = false;
  XClearWindow(disp, w);
  DrawWindow(wi);
  EXPECT_EQ(first_difference(read_back(w, a.width, a.height), parts, a.width), "");
  plot_windows.count = 1;
  DelWindow(w, wi);
}

// A run that grows (as a followed input's does) has its summary extended
// from where it was made: after each growth the drawing from it gives the
// pixels of every point.
TEST_F(FastDraw, ASummaryExtendedAsItsRunGrowsDrawsEveryPoint) {
  load({"growing", [] {
          Lcg r{23};
          Pts p;
          for (int i = 0; i < 400000; i++) p.push_back({i * 0.001, std::sin(i * 1e-4) + r.next()});
          return std::vector<Pts>{p};
        }});
  Window w = 0;
  PlotWin* wi = nullptr;
  XWindowAttributes a{};
  ASSERT_NO_FATAL_FAILURE(open_window(nullptr, &w, &wi, &a));
  std::vector<PointRun*> runs;
  std::vector<size_t> full;
  for (int s : {0, 1, 8}) {
    runs.push_back(PlotData[s].runs);
    full.push_back(PlotData[s].runs->count);
  }
  // Counts that end inside a finest block, on a block's end, and past the
  // ends of coarser ones.
  for (size_t count : {5000ul, 70000ul, 65536ul + 4096ul, 300001ul, 400000ul}) {
    SCOPED_TRACE(std::to_string(count) + " points");
    for (size_t k = 0; k < runs.size(); k++) runs[k]->count = std::min(count, full[k]);
    std::vector<unsigned long> img[2];
    draw_both(w, wi, a, img);
    ASSERT_EQ(first_difference(img[0], img[1], a.width), "");
    // Every block of every level is the box of its points.
    const RunLod* lod = lod_of(runs[0]);
    ASSERT_NE(lod, nullptr);
    for (const LodLevel& level : lod->levels) {
      ASSERT_LE(level.blocks.size() * level.points, runs[0]->count);
      for (size_t b = 0; b < level.blocks.size(); b++) {
        const LodBlock k =
            lod_block(runs[0]->x, runs[0]->y, b * level.points, (b + 1) * level.points);
        const LodBlock& got = level.blocks[b];
        ASSERT_TRUE(k.lo_x == got.lo_x && k.hi_x == got.hi_x && k.lo_y == got.lo_y &&
                    k.hi_y == got.hi_y)
            << "block " << b << " of " << level.points;
      }
    }
  }
  EXPECT_GT(lod_bytes(), 0u);
  lod_forget_all();
  plot_windows.count = 1;
  DelWindow(w, wi);
}

// Every marker style on every shape, with and without lines: sets 0 and 8
// share a colour (and under -m a symbol) with set 1 drawn between them, so
// markers shown once must be drawn again where set 1 may have covered them.
// One test per style, so that they run side by side.
struct MarkerStyle {
  const char* what;
  const char* flag;
};

void PrintTo(const MarkerStyle& style, std::ostream* os) { *os << style.what; }

class FastMarkers : public FastDraw, public ::testing::WithParamInterface<MarkerStyle> {};

TEST_P(FastMarkers, EveryShapeDrawsTheSamePixels) {
  const MarkerStyle& style = GetParam();
  for (const Shape& shape : shapes()) {
    load(shape);
    for (const char* lines : {"off", "on"}) {
      param_reset(style.flag, "on");
      param_reset("NoLines", lines);
      compare(std::string(shape.what) + ", " + style.what + (lines[1] == 'n' ? " -nl" : ""),
              shape.limits);
      param_reset(style.flag, "off");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, FastMarkers,
                         ::testing::Values(MarkerStyle{"-m", "Markers"},
                                           MarkerStyle{"-M", "StyleMarkers"},
                                           MarkerStyle{"-p", "PixelMarkers"},
                                           MarkerStyle{"-P", "LargePixels"}),
                         [](const ::testing::TestParamInfo<MarkerStyle>& p) {
                           return std::string(p.param.flag);
                         });

// Markers and bars, and bars that reach up into the button row, where the
// device must draw without its clip rectangle.
TEST_F(FastDraw, MarkersAndBarsDrawTheSamePixels) {
  load({"spikes", [] {
          Pts p;
          for (int i = 0; i < 3000; i++) p.push_back({double(i), i % 97 == 0 ? 100.0 : i % 5});
          return std::vector<Pts>{p};
        }});
  param_reset("Markers", "on");
  compare("markers");
  param_reset("Markers", "off");
  param_reset("BarGraph", "on");
  param_reset("BarWidth", "3");
  compare("bars");
  param_reset("BarBase", "1000");
  compare("bars from far above the plot");
  param_reset("BarWidth", "0");
  param_reset("BarBase", "-1000");
  compare("thin bars from far below");
}

// Batches the rendering code would never make: random walks on a coarse
// grid, full of vertical runs, repeated points and runs that break and
// resume, in a window with children across its top.
TEST_F(FastDraw, RandomBatchesDrawTheSamePixels) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = 0x808080;
  const int W = 400, H = 300;
  Window w = XCreateWindow(disp, RootWindow(disp, screen), 0, 0, W, H, 0, screen_look.depth,
                           InputOutput, screen_look.vis, CWOverrideRedirect | CWBackPixel, &attrs);
  for (int k = 0; k < 3; k++) {
    Window child = XCreateSimpleWindow(disp, w, 1 + 60 * k, 1 + 3 * k, 50, 18, 1, 0, 0xffffff);
    XMapWindow(disp, child);
  }
  XMapWindow(disp, w);
  ASSERT_TRUE(wait_viewable(w));
  OutDevice dev{};
  set_X(w, 1 + 6 + 18 + 2, &dev);
  dev.start_picture(dev.state, 0);
  Lcg r{42};
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Segment> segs;
    int x = r.below(W), y = 20 + r.below(H - 20);
    const int n = 1 + r.below(999);
    for (int i = 0; i < n; i++) {
      int nx = x, ny = y;
      const int move = r.below(10);
      if (move < 5) ny = std::clamp(y + r.below(41) - 20, 0, H);   // vertical
      else if (move < 7) {}                                       // a point
      else if (move < 9) nx = std::clamp(x + r.below(5) - 2, 0, W), ny = std::clamp(y + r.below(9) - 4, 0, H);
      if (r.below(20) == 0) x = r.below(W), y = r.below(H);        // a break
      segs.push_back({std::int16_t(x), std::int16_t(y), std::int16_t(nx), std::int16_t(ny)});
      x = nx;
      y = ny;
    }
    const int width = round % 3 == 2 ? 2 : round % 2;
    const int appearance = round % 5 == 4 ? 2 : 0;
    std::vector<unsigned long> img[2];
    for (int fast = 0; fast < 2; fast++) {
      fast_paths = fast;
      XClearWindow(disp, w);
      std::vector<Segment> copy = segs;
      dev.draw_segments(dev.state, int(copy.size()), copy.data(), width, LINE_DATA, appearance,
                        round % 8);
      img[fast] = read_back(w, W, H);
    }
    ASSERT_EQ(first_difference(img[0], img[1], W), "")
        << "width " << width << ", appearance " << appearance << ", " << n << " segments";
  }
  vt::finish_device(dev);
}

// Batches of markers straight to the device, many on the same few
// positions, with lines in other colours drawn over them between batches
// and text and a clear between rounds; markers near and under the buttons.
TEST_F(FastDraw, MarkerBatchesDrawTheSamePixelsAndFewRequests) {
  // Anti-aliased text as well as the core fonts' covers markers.
  param_reset("CoreFonts", "off");
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = 0x808080;
  const int W = 300, H = 200;
  Window w = XCreateWindow(disp, RootWindow(disp, screen), 0, 0, W, H, 0, screen_look.depth,
                           InputOutput, screen_look.vis, CWOverrideRedirect | CWBackPixel, &attrs);
  Window child = XCreateSimpleWindow(disp, w, 1, 1, 60, 18, 1, 0, 0xffffff);
  XMapWindow(disp, child);
  XMapWindow(disp, w);
  ASSERT_TRUE(wait_viewable(w));
  OutDevice dev{};
  set_X(w, 21, &dev);
  Lcg r{9};
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    struct Batch {
      std::vector<MarkPoint> pts;
      int style, type, color;
      Segment over;
      int over_color;
    };
    std::vector<Batch> batches;
    for (int b = 0; b < 6; b++) {
      Batch batch;
      if (b % 2) {
        // The batch before once more, after a line in another colour drawn
        // through its first marker.
        batch = batches.back();
      } else {
        const int spots = 1 + r.below(12);
        for (int i = 0; i < 400; i++) {
          const int k = r.below(spots);
          batch.pts.push_back({std::int16_t(5 + (k * 37 + round) % (W - 10)),
                               std::int16_t(2 + (k * 53 + b) % (H - 4))});
        }
        batch.style = r.below(3);
        batch.type = r.below(8);
        batch.color = r.below(3);   // repeats of a colour across batches
      }
      // Lines after the even batches only, so the odd ones must show again
      // what the line covered.
      const MarkPoint p = batch.pts[0];
      batch.over = {0, p.y, std::int16_t(W), p.y};
      batch.over_color = b % 2 ? -1 : (batch.color + 1 + r.below(2)) % 3;
      batches.push_back(batch);
    }
    std::vector<unsigned long> img[2], again[2];
    unsigned long requests[2] = {};
    for (int fast = 0; fast < 2; fast++) {
      fast_paths = fast;
      XClearWindow(disp, w);
      dev.start_picture(dev.state, 0);
      XSync(disp, False);
      const unsigned long before = NextRequest(disp);
      for (Batch& batch : batches) {
        dev.draw_marks(dev.state, int(batch.pts.size()), batch.pts.data(), batch.style,
                       batch.type, batch.color);
        if (batch.over_color >= 0)
          dev.draw_segments(dev.state, 1, &batch.over, 3, LINE_DATA, 0, batch.over_color);
      }
      requests[fast] = NextRequest(disp) - before;
      img[fast] = read_back(w, W, H);
      // Text over them, then the last batch again.
      const MarkPoint under = batches.back().pts[0];
      dev.draw_text(dev.state, under.x, under.y, "WWWW", JUST_CENTER, TEXT_AXIS);
      Batch& last = batches.back();
      dev.draw_marks(dev.state, int(last.pts.size()), last.pts.data(), last.style, last.type,
                     last.color);
      again[fast] = read_back(w, W, H);
    }
    ASSERT_EQ(first_difference(img[0], img[1], W), "");
    ASSERT_EQ(first_difference(again[0], again[1], W), "") << "after text";
    // Plain: a context change and a drawing per marker; batched: a few
    // requests per batch and its line.
    EXPECT_GE(requests[0], 6u * 400u);
    EXPECT_LE(requests[1], 6u * 8u);
  }
  delete static_cast<XDeviceState*>(dev.state);
}

TEST(MergeVerticalRuns, KeepsWhatItCannotMergeAndMergesTheRest) {
  struct Case {
    const char* what;
    std::vector<Segment> in, out;
  };
  const Case cases[] = {
      {"one segment", {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
      {"a connected vertical run", {{5, 10, 5, 3}, {5, 3, 5, 20}, {5, 20, 5, 8}}, {{5, 3, 5, 20}}},
      {"a run between two slanted segments",
       {{0, 0, 5, 5}, {5, 5, 5, 9}, {5, 9, 5, 1}, {5, 1, 8, 2}},
       {{0, 0, 5, 5}, {5, 1, 5, 9}, {5, 1, 8, 2}}},
      {"a break in the run", {{5, 1, 5, 4}, {5, 6, 5, 9}}, {{5, 1, 5, 4}, {5, 6, 5, 9}}},
      {"another column", {{5, 1, 5, 4}, {5, 4, 6, 4}, {6, 4, 6, 0}}, {{5, 1, 5, 4}, {5, 4, 6, 4}, {6, 4, 6, 0}}},
      {"a point after its neighbour", {{0, 0, 4, 4}, {4, 4, 4, 4}, {7, 7, 9, 9}}, {{0, 0, 4, 4}, {7, 7, 9, 9}}},
      {"a point before its neighbour", {{7, 7, 7, 7}, {7, 7, 9, 9}}, {{7, 7, 9, 9}}},
      {"a point on its own stays", {{0, 0, 4, 4}, {6, 6, 6, 6}, {7, 7, 9, 9}},
       {{0, 0, 4, 4}, {6, 6, 6, 6}, {7, 7, 9, 9}}},
      {"repeated points alone", {{3, 3, 3, 3}, {3, 3, 3, 3}}, {{3, 3, 3, 3}}},
      {"points inside a run", {{2, 0, 2, 5}, {2, 5, 2, 5}, {2, 5, 2, 7}}, {{2, 0, 2, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Segment> out(c.in.size());
    out.resize(size_t(merge_vertical_runs(c.in.data(), int(c.in.size()), out.data())));
    ASSERT_EQ(out.size(), c.out.size());
    for (size_t i = 0; i < out.size(); i++)
      EXPECT_TRUE(std::memcmp(&out[i], &c.out[i], sizeof(Segment)) == 0)
          << "segment " << i << ": " << out[i].x1 << "," << out[i].y1 << " " << out[i].x2 << ","
          << out[i].y2;
    // In place, as the drawing's helper threads run it on their stretches.
    std::vector<Segment> same = c.in;
    same.resize(size_t(merge_vertical_runs(same.data(), int(same.size()), same.data())));
    ASSERT_EQ(same.size(), out.size());
    EXPECT_TRUE(std::memcmp(same.data(), out.data(), out.size() * sizeof(Segment)) == 0);
  }
}

// The merge made as a drawing makes its segments, one at a time or straight
// from the points of a polyline, is the merge of them all at once: random
// chains on a coarse grid, full of columns, repeated points and breaks.
TEST(MergeVerticalRuns, PolylinesMergeAsTheirSegmentsDo) {
  Lcg r{7};
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Segment> segs;
    std::vector<Segment> out(4000);
    RunMerger merger(out.data());
    RunPoint at{std::int16_t(r.below(4)), std::int16_t(r.below(6))};
    for (int chunk = 0, chunks = 1 + r.below(8); chunk < chunks; chunk++) {
      // From where the last chunk ended, or from elsewhere.
      if (r.below(3) == 0) at = {std::int16_t(r.below(4)), std::int16_t(r.below(6))};
      const int count = r.below(3) == 0 ? 1 : r.below(40);
      std::vector<RunPoint> pts = {at};
      for (int k = 0; k < count; k++) {
        RunPoint next = pts.back();
        if (r.below(4) == 0) next.x = std::int16_t(r.below(4));
        if (r.below(3) != 0) next.y = std::int16_t(r.below(6));
        pts.push_back(next);
        segs.push_back({pts[k].x, pts[k].y, next.x, next.y});
      }
      at = pts.back();
      if (count == 1 && r.below(2) == 0) {
        merger.push(segs.back());
      } else {
        merger.polyline(pts.data(), count);
      }
    }
    out.resize(merger.finish());
    std::vector<Segment> all(segs.size());
    all.resize(size_t(merge_vertical_runs(segs.data(), int(segs.size()), all.data())));
    ASSERT_EQ(out.size(), all.size());
    auto same = [](const Segment& a, const Segment& b) {
      return std::memcmp(&a, &b, sizeof a) == 0;
    };
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin(), same));
  }
}

// The screen's thinning of a run's markers keeps the first at each
// position, in order, and only on the fast paths.
TEST(ThinMarks, KeepsTheFirstMarkerAtEachPosition) {
  struct Case {
    const char* what;
    std::vector<MarkPoint> in, out;
  };
  const Case cases[] = {
      {"none repeated", {{1, 2}, {3, 4}, {1, 3}}, {{1, 2}, {3, 4}, {1, 3}}},
      {"repeats anywhere", {{5, 5}, {6, 5}, {5, 5}, {5, 6}, {6, 5}, {5, 5}},
       {{5, 5}, {6, 5}, {5, 6}}},
      {"a word apart and negative", {{-70, 3}, {0, 3}, {64, 3}, {-70, 3}, {0, 3}, {65, 3}},
       {{-70, 3}, {0, 3}, {64, 3}, {65, 3}}},
      {"too far apart to map", {{-30000, -30000}, {30000, 30000}, {-30000, -30000}},
       {{-30000, -30000}, {30000, 30000}, {-30000, -30000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool fast : {false, true}) {
      fast_paths = fast;
      std::vector<MarkPoint> pts = c.in;
      pts.resize(thin_marks_X(pts.data(), pts.size(), MARK_SYMBOL, 0));
      const std::vector<MarkPoint>& want = fast ? c.out : c.in;
      ASSERT_EQ(pts.size(), want.size());
      for (size_t i = 0; i < pts.size(); i++) {
        EXPECT_EQ(pts[i].x, want[i].x) << i;
        EXPECT_EQ(pts[i].y, want[i].y) << i;
      }
    }
  }
  fast_paths = true;
}

}  // namespace
