// Exploring a window in place, driven through XTest on a private server as
// a user would: the wheel (alone, with Shift or Control, over an axis's
// numbers), a drag with the middle button, the arrows, + and -, BackSpace
// and Home, in the first window, a rubber band's window and a window of
// live data; the views are read from the lines -db writes per redraw, and
// the pixels from the window.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plot/explore.h"

namespace {

struct Seen {
  double lo_x, hi_x, lo_y, hi_y, ms;
};

// The views of the "redraw:" lines of a standard error, in order.
std::vector<Seen> redraws(const std::string& err) {
  std::vector<Seen> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    Seen s{};
    if (std::sscanf(line.c_str(), "redraw: x %lf %lf y %lf %lf in %lf ms", &s.lo_x, &s.hi_x,
                    &s.lo_y, &s.hi_y, &s.ms) == 5)
      out.push_back(s);
  }
  return out;
}

bool near(double a, double b, double tolerance = 1e-9) {
  return std::fabs(a - b) <= tolerance * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

std::string show(const Seen& s) {
  char text[200];
  std::snprintf(text, sizeof text, "x %.10g %.10g y %.10g %.10g", s.lo_x, s.hi_x, s.lo_y, s.hi_y);
  return text;
}

// The pixels of a window, read back whole.
std::vector<unsigned long> pixels(Display* d, Window w) { return vt::window_pixels(d, w); }

class Explore : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  void TearDown() override { XCloseDisplay(d); }

  void start(std::vector<std::string> args, vt::RunOptions opts = {}) {
    args.insert(args.begin(), "-db");
    opts.display = srv.name();
    child = std::make_unique<vt::Child>(args, opts);
    win = vt::wait_for_window(d, VORLIN_BIN);
    ASSERT_NE(win, 0u) << child->err_so_far();
    ASSERT_TRUE(vt::sync_program(d, win));
    ASSERT_TRUE(wait_redraws(1));
  }

  size_t count() { return redraws(child->err_so_far()).size(); }
  bool wait_redraws(size_t n) {
    return vt::wait_until([&] { return count() >= n; });
  }
  Seen last() { return redraws(child->err_so_far()).back(); }

  // Does something that redraws the window once, and returns the view.
  template <typename Act>
  Seen after(Act act) {
    const size_t n = count();
    act();
    EXPECT_TRUE(wait_redraws(n + 1)) << child->err_so_far();
    // Nothing else redraws meanwhile.
    EXPECT_TRUE(vt::sync_program(d, win));
    return redraws(child->err_so_far())[n];
  }

  void wheel(int x, int y, int button, KeySym modifier = NoSymbol) {
    vt::move_pointer(d, win, x, y);
    const KeyCode key = modifier ? XKeysymToKeycode(d, modifier) : 0;
    if (key) XTestFakeKeyEvent(d, key, True, CurrentTime);
    vt::press_button(d, button);
    vt::release_button(d, button);
    if (key) XTestFakeKeyEvent(d, key, False, CurrentTime);
    XSync(d, False);
  }

  vt::XServer srv;
  Display* d = nullptr;
  vt::TempDir tmp;
  std::unique_ptr<vt::Child> child;
  Window win = 0;
};

// A wheel step zooms by 1.25 about the data point under the pointer, and
// the step back out returns to the view; Shift keeps y, Control keeps x,
// and over an axis's numbers only that axis zooms.
TEST_F(Explore, TheWheelZoomsAboutThePointerOnTheAxesAsked) {
  start({tmp.write("d", "\"d\"\n0 0\n100 10\n")});
  const Seen home = last();
  struct Case {
    const char* what;
    int x, y;
    KeySym modifier;
    bool zooms_x, zooms_y;
  } cases[] = {
      {"in the plot", 150, 200, NoSymbol, true, true},
      {"with Shift", 400, 450, XK_Shift_L, true, false},
      {"with Control", 300, 300, XK_Control_L, false, true},
      {"over the x axis's numbers", 300, 590, NoSymbol, true, false},
      {"over the y axis's numbers", 15, 300, NoSymbol, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen before = last();
    const Seen in = after([&] { wheel(c.x, c.y, 4, c.modifier); });
    const double fx = (before.hi_x - before.lo_x) / (in.hi_x - in.lo_x);
    const double fy = (before.hi_y - before.lo_y) / (in.hi_y - in.lo_y);
    EXPECT_TRUE(near(fx, c.zooms_x ? 1.25 : 1)) << fx;
    EXPECT_TRUE(near(fy, c.zooms_y ? 1.25 : 1)) << fy;
    // The point that stays: where the pointer is, left to right and top to
    // bottom, within the layout's margins.
    if (c.zooms_x) {
      const double px = (in.lo_x - before.lo_x / 1.25) / (1 - 1 / 1.25);
      const double at = (px - before.lo_x) / (before.hi_x - before.lo_x);
      EXPECT_NEAR(at, (c.x - 67.0) / 522, 0.03) << show(before) << " -> " << show(in);
    }
    if (c.zooms_y) {
      const double py = (in.lo_y - before.lo_y / 1.25) / (1 - 1 / 1.25);
      const double at = (before.hi_y - py) / (before.hi_y - before.lo_y);
      EXPECT_NEAR(at, (c.y - 65.0) / 511, 0.03) << show(before) << " -> " << show(in);
    }
    const Seen out = after([&] { wheel(c.x, c.y, 5, c.modifier); });
    EXPECT_TRUE(near(out.lo_x, before.lo_x) && near(out.hi_x, before.hi_x) &&
                near(out.lo_y, before.lo_y) && near(out.hi_y, before.hi_y))
        << show(before) << " -> " << show(out);
  }
  // A window that never moved keeps its first view.
  EXPECT_TRUE(near(last().lo_x, home.lo_x));
}

// The arrows pan by a tenth of the view; + and - zoom about its centre;
// BackSpace goes back one view at a time, to the very pixels it showed,
// and Home shows the whole data.
TEST_F(Explore, KeysPanZoomGoBackAndHome) {
  start({"-m", tmp.write("d", "0 0\n1 3\n2 1\n3 4\n4 2\n")});
  const Seen home = last();
  vt::move_pointer(d, win, 590, 590);   // off the plot: no read-out
  ASSERT_TRUE(vt::sync_program(d, win));
  const std::vector<unsigned long> home_pixels = pixels(d, win);
  const double wx = home.hi_x - home.lo_x, wy = home.hi_y - home.lo_y;
  Seen right = after([&] { vt::type_key(d, "Right"); });
  EXPECT_TRUE(near(right.lo_x, home.lo_x + wx / 10) && near(right.hi_x, home.hi_x + wx / 10));
  EXPECT_TRUE(near(right.lo_y, home.lo_y) && near(right.hi_y, home.hi_y));
  Seen up = after([&] { vt::type_key(d, "Up"); });
  EXPECT_TRUE(near(up.lo_y, home.lo_y + wy / 10) && near(up.lo_x, right.lo_x));
  Seen in = after([&] { vt::type_key(d, "plus"); });
  EXPECT_TRUE(near((up.hi_x - up.lo_x) / (in.hi_x - in.lo_x), 1.25));
  EXPECT_TRUE(near((in.lo_x + in.hi_x) / 2, (up.lo_x + up.hi_x) / 2));
  Seen out = after([&] { vt::type_key(d, "minus"); });
  EXPECT_TRUE(near(out.hi_x - out.lo_x, up.hi_x - up.lo_x));
  // Back through every view, then one more has nothing to go to.
  for (const Seen& was : {in, up, right, home}) {
    const Seen back = after([&] { vt::type_key(d, "BackSpace"); });
    EXPECT_EQ(show(back), show(was));
  }
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(pixels(d, win), home_pixels);
  const size_t n = count();
  vt::type_key(d, "BackSpace");
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(count(), n);
  after([&] { vt::type_key(d, "Left"); });
  after([&] { vt::type_key(d, "Left"); });
  const Seen back_home = after([&] { vt::type_key(d, "Home"); });
  EXPECT_EQ(show(back_home), show(home));
}

// Dragging with the middle button carries the view with the pointer; the
// rubber band of button 1 still opens a window, which has the controls too.
TEST_F(Explore, TheMiddleButtonDragsTheViewAndZoomWindowsHaveTheControls) {
  start({tmp.write("d", "\"d\"\n0 0\n100 10\n")});
  const Seen home = last();
  const size_t n = count();
  ASSERT_TRUE(vt::drag(d, win, 300, 300, 400, 250, 2));
  ASSERT_TRUE(wait_redraws(n + 1));
  ASSERT_TRUE(vt::sync_program(d, win));
  const Seen dragged = last();
  // Right and up by 100 and 50 pixels: the data move with the pointer, so
  // the view goes left and down by as much of the data.
  const double per_x = (home.hi_x - home.lo_x) / 522, per_y = (home.hi_y - home.lo_y) / 511;
  EXPECT_NEAR((home.lo_x - dragged.lo_x) / per_x, 100, 3) << show(dragged);
  EXPECT_NEAR((home.lo_y - dragged.lo_y) / per_y, 50, 3) << show(dragged);
  EXPECT_TRUE(near(dragged.hi_x - dragged.lo_x, home.hi_x - home.lo_x));
  // One drag is one step back.
  EXPECT_EQ(show(after([&] { vt::type_key(d, "BackSpace"); })), show(home));

  ASSERT_TRUE(vt::drag(d, win, 150, 200, 450, 300));
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  Window zoomed = 0;
  for (Window w : vt::viewable_windows(d, VORLIN_BIN))
    if (w != win) zoomed = w;
  ASSERT_NE(zoomed, 0u);
  ASSERT_TRUE(vt::sync_program(d, zoomed));
  const Seen first = last();
  win = zoomed;
  const Seen in = after([&] { wheel(300, 100, 4); });
  EXPECT_TRUE(near((first.hi_x - first.lo_x) / (in.hi_x - in.lo_x), 1.25)) << show(first);
  // Home there shows the whole data.
  const Seen whole = after([&] { vt::type_key(d, "Home"); });
  EXPECT_EQ(show(whole), show(home));
}

// The pointer's coordinates show in the top right corner while it is over
// the plot, in the time form on a time axis, and go when it leaves; the
// legend and the title stay as they were.  Button 3 marks the nearest
// point and reads it out.
TEST_F(Explore, ThePointerIsReadOutAndButtonThreeMarksTheNearestPoint) {
  start({"-tx", "-t", "T", tmp.write("d", "\"set one\"\n1767225600 0\n1767229200 10\n"
                                          "\n\"set two\"\n1767225600 5\n1767229200 6\n")});
  vt::move_pointer(d, win, 595, 595);
  ASSERT_TRUE(vt::sync_program(d, win));
  const std::vector<unsigned long> away = pixels(d, win);
  vt::move_pointer(d, win, 300, 300);
  ASSERT_TRUE(vt::sync_program(d, win));
  const std::vector<unsigned long> over = pixels(d, win);
  ASSERT_EQ(away.size(), over.size());
  XWindowAttributes a{};
  XGetWindowAttributes(d, win, &a);
  int changed = 0, outside_corner = 0;
  for (size_t i = 0; i < away.size(); i++) {
    if (away[i] == over[i]) continue;
    changed++;
    const int x = int(i % size_t(a.width)), y = int(i / size_t(a.width));
    // The corner right of the title, above the legend.
    if (x < a.width / 2 + 20 || y > 30) outside_corner++;
  }
  EXPECT_GT(changed, 50);
  EXPECT_EQ(outside_corner, 0);
  vt::move_pointer(d, win, 595, 595);
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(pixels(d, win), away);

  // Nearest on the screen: the end of set two at the right, not set one's.
  const Seen view = last();
  const size_t n = count();
  vt::click(d, win, 480, 300, 3);
  ASSERT_TRUE(wait_redraws(n + 1));
  const std::string err = child->err_so_far();
  EXPECT_NE(err.find("mark: set 1 x 1767229200 y 6\n"), std::string::npos) << err;
  EXPECT_EQ(show(last()), show(view));
}

// A live window zoomed in keeps its view while points arrive outside it;
// Home follows the data again.
TEST_F(Explore, ALiveWindowKeepsTheUsersViewUntilHome) {
  child = std::make_unique<vt::Child>(std::vector<std::string>{"-db", "-f"},
                                      vt::RunOptions{.display = srv.name(), .live_input = true});
  child->feed("0 0\n10 10\n");
  win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u);
  ASSERT_TRUE(vt::sync_program(d, win));
  ASSERT_TRUE(wait_redraws(1));
  const Seen in = after([&] { wheel(300, 300, 4); });
  auto red = [&] {
    size_t n = 0;
    for (unsigned long p : pixels(d, win)) n += (p & 0xffffff) == 0xff0000;
    return n;
  };
  const size_t before = red();
  // A point inside the view, whose line shows when it has been read, and
  // two far outside it.
  child->feed("5 5\n20 30\n40 50\n");
  ASSERT_TRUE(vt::wait_until([&] { return red() > before; })) << child->err_so_far();
  const Seen kept = after([&] { vt::type_key(d, "Right"); });
  EXPECT_TRUE(near(kept.hi_x - kept.lo_x, in.hi_x - in.lo_x)) << show(kept);
  EXPECT_LT(kept.hi_x, 15);
  const Seen home = after([&] { vt::type_key(d, "Home"); });
  EXPECT_GT(home.hi_x, 40) << show(home);
  EXPECT_GT(home.hi_y, 50) << show(home);
  child->close_input();
}

}  // namespace

namespace {

// With -last, Home goes back to the strip of the last N units of x.
TEST_F(Explore, HomeInAStripChartShowsTheStripAgain) {
  child = std::make_unique<vt::Child>(std::vector<std::string>{"-db", "-f", "-last", "10"},
                                      vt::RunOptions{.display = srv.name(), .live_input = true});
  std::string points;
  for (int x = 0; x <= 30; x++) points += std::to_string(x) + " " + std::to_string(x % 7) + "\n";
  child->feed(points);
  win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u);
  ASSERT_TRUE(vt::sync_program(d, win));
  ASSERT_TRUE(wait_redraws(1));
  const Seen out = after([&] { wheel(300, 300, 5); });
  EXPECT_GT(out.hi_x - out.lo_x, 12);
  const Seen strip = after([&] { vt::type_key(d, "Home"); });
  // The last 10 units and the usual margin of a twentieth on each side.
  EXPECT_TRUE(near(strip.lo_x, 20 - 0.5) && near(strip.hi_x, 30 + 0.5)) << show(strip);
  child->close_input();
}

}  // namespace
