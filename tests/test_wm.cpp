// The whole program under a real reparenting window manager (twm, started
// on each test's private server): the geometry takes effect, and the
// buttons, the rubber band, the keys and the window manager's own requests
// keep working.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/wm.h"

#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kRed = 0xff0000;   // set 0

// Set 0 is a flat line at y = 2 across the whole x range.
const char* const kData = "\"flat\"\n0 2\n10 2\n\n\"rising\"\n0 -4\n10 4\n";

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Placement;

class UnderTwm : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    file = tmp.write("plot.dat", kData);
  }
  void TearDown() override { XCloseDisplay(d); }

  // Starts the program and returns its first window once twm has framed it
  // and it is drawn.
  Window start(std::vector<std::string> args = {}) {
    args.push_back(file);
    child = std::make_unique<vt::Child>(
        args, vt::RunOptions{.display = srv.name()});
    Window w = vt::wait_for_window(d, VORLIN_BIN);
    if (!w) {
      ADD_FAILURE() << "no window: " << child->err_so_far();
      return 0;
    }
    EXPECT_TRUE(vt::wait_until([&] { return framed(w) && drawn(w); }))
        << "framed " << framed(w) << ", twm: " << wm.log();
    return w;
  }

  std::vector<Window> plots() { return vt::viewable_windows(d, VORLIN_BIN); }

  // The window of the program other than w, once there are exactly two.
  Window second_to(Window w) {
    Window other = 0;
    vt::wait_until([&] {
      std::vector<Window> now = plots();
      if (now.size() != 2) return false;
      other = now[0] == w ? now[1] : now[0];
      return framed(other) && drawn(other);
    });
    return other;
  }

  bool framed(Window w) { return vt::frame_of(d, w) != w; }

  XWindowAttributes attrs(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return a;
  }

  // The inside of a window, on the root.
  Rect inside(Window w) {
    XWindowAttributes a = attrs(w);
    Rect r{0, 0, a.width, a.height};
    Window child_ignored;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child_ignored);
    return r;
  }

  // The outer edges of a top-level window (a frame), border included.
  Rect outside(Window top) {
    XWindowAttributes a = attrs(top);
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  }

  // Rows of a column that show the colour.
  std::vector<int> rows_with(Window w, int x, unsigned long colour) {
    std::vector<int> rows;
    XWindowAttributes a = attrs(w);
    if (x >= a.width) return rows;
    XImage* img = XGetImage(d, w, x, 0, 1, a.height, AllPlanes, ZPixmap);
    if (!img) return rows;
    for (int y = 0; y < a.height; y++)
      if ((XGetPixel(img, 0, y) & 0xffffff) == colour) rows.push_back(y);
    XDestroyImage(img);
    return rows;
  }

  // The flat set shows as one red row halfway across.
  bool drawn(Window w) { return rows_with(w, attrs(w).width / 2, kRed).size() == 1; }

  // Types a key with the pointer in the middle of the window, once the
  // keyboard reaches it: twm gives the focus to the window the pointer
  // enters.
  void key_in(Window w, const std::string& key, bool control = false) {
    XWindowAttributes a = attrs(w);
    vt::move_pointer(d, w, a.width / 2, a.height / 2);
    EXPECT_TRUE(vt::wait_until([&] {
      Window focus;
      int revert;
      XGetInputFocus(d, &focus, &revert);
      return focus == w || focus == PointerRoot;
    }));
    vt::type_key(d, key, control);
  }

  void expect_placed(Window w, const Placement& c);

  void expect_clean_end() {
    vt::RunResult r = child->wait(20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    // Nothing a window manager sends may show up as an unknown event.
    EXPECT_EQ(r.err, "");
  }

  vt::XServer srv{1024, 768};
  vt::WindowManager wm{srv};
  vt::TempDir tmp;
  Display* d = nullptr;
  std::string file;
  std::unique_ptr<vt::Child> child;
};

struct Placement {
  const char* geometry;
  int width, height;
  bool from_right, from_bottom;
  int x, y;   // offsets of the frame from the edges they count from
};

// twm puts the frame where the window itself is: its outer top-left corner
// at a positive offset, its outer bottom-right corner at a negative one.
void UnderTwm::expect_placed(Window w, const Placement& c) {
  EXPECT_TRUE(vt::wait_until([&] {
    Rect in = inside(w);
    return in.width == c.width && in.height == c.height;
  }));
  Rect in = inside(w);
  EXPECT_EQ(in.width, c.width);
  EXPECT_EQ(in.height, c.height);
  Rect out = outside(vt::frame_of(d, w));
  const int screen_w = DisplayWidth(d, DefaultScreen(d));
  const int screen_h = DisplayHeight(d, DefaultScreen(d));
  EXPECT_EQ(c.from_right ? screen_w - (out.x + out.width) : out.x, c.x);
  EXPECT_EQ(c.from_bottom ? screen_h - (out.y + out.height) : out.y, c.y);
  // The window sits inside its frame.
  EXPECT_GE(in.x, out.x);
  EXPECT_GE(in.y, out.y);
  EXPECT_LE(in.x + in.width, out.x + out.width);
  EXPECT_LE(in.y + in.height, out.y + out.height);
}

TEST_F(UnderTwm, GeometryGivesTheSizeAndPlace) {
  const Placement cases[] = {
      {"800x300+10+20", 800, 300, false, false, 10, 20},
      {"300x200-0-0", 300, 200, true, true, 0, 0},
      {"+30+40", 600, 600, false, false, 30, 40},
      {"400x250-15+25", 400, 250, true, false, 15, 25},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.geometry);
    const std::string option = std::string("=") + c.geometry;
    Window w = start({option});
    ASSERT_NE(w, 0u);
    expect_placed(w, c);
    // The command line, for a session manager to start the program again.
    char** command = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetCommand(d, w, &command, &count));
    EXPECT_EQ(std::vector<std::string>(command, command + count),
              (std::vector<std::string>{VORLIN_BIN, option, file}));
    XFreeStringList(command);
    vt::send_wm_delete(d, w);
    expect_clean_end();
  }
}

TEST_F(UnderTwm, GeometryFromTheResourceDatabase) {
  ASSERT_TRUE(vt::merge_resources(srv, "vorlin.Geometry: 350x220-5-10\n"));
  Window w = start();
  ASSERT_NE(w, 0u);
  expect_placed(w, {"350x220-5-10", 350, 220, true, true, 5, 10});
  vt::send_wm_delete(d, w);
  expect_clean_end();
}

TEST_F(UnderTwm, ZoomCloseControlDAndTheWindowManagersClose) {
  Window first = start();
  ASSERT_NE(first, 0u);

  // The drag starts just above the flat line, so the zoomed view shows it:
  // the rubber band works in the window's own coordinates, whatever the
  // frame around it.
  vt::drag(d, first, 150, 200, 450, 300);
  Window zoomed = second_to(first);
  ASSERT_NE(zoomed, 0u);
  EXPECT_EQ(attrs(zoomed).width, 600);
  EXPECT_EQ(attrs(zoomed).height, 200);
  EXPECT_EQ(rows_with(zoomed, 300, kRed).size(), 1u);

  vt::press_plot_button(d, zoomed, 0);   // Close
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 1));
  EXPECT_TRUE(child->running());

  // twm's own close (F4, see tests/twmrc) sends the close request.
  vt::drag(d, first, 150, 200, 450, 300);
  zoomed = second_to(first);
  ASSERT_NE(zoomed, 0u);
  key_in(zoomed, "F4");
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 1));
  EXPECT_TRUE(child->running());

  key_in(first, "d", true);
  expect_clean_end();
}

TEST_F(UnderTwm, WindowManagersCloseOfTheLastWindowEnds) {
  Window w = start();
  ASSERT_NE(w, 0u);
  key_in(w, "F4");
  expect_clean_end();
}

// Resizes and moves through the window manager reach the window as
// exposures, and the plot is laid out anew for the new size.
TEST_F(UnderTwm, ResizedOrMovedFrameIsDrawnAnew) {
  Window w = start();
  ASSERT_NE(w, 0u);
  // Column 780 is red only once the plot is drawn for the new width.
  XResizeWindow(d, w, 900, 500);
  XSync(d, False);
  EXPECT_TRUE(vt::wait_until([&] {
    XWindowAttributes a = attrs(w);
    return a.width == 900 && a.height == 500 && rows_with(w, 780, kRed).size() == 1;
  }));

  // Half off the screen and back: the part that was off comes back as an
  // exposure and is drawn again.
  XMoveWindow(d, w, -400, 60);
  XSync(d, False);
  ASSERT_TRUE(vt::wait_until([&] { return inside(w).x < -300; }));
  XMoveWindow(d, w, 50, 60);
  XSync(d, False);
  EXPECT_TRUE(vt::wait_until([&] {
    return inside(w).x > 0 && rows_with(w, 200, kRed).size() == 1 &&
           rows_with(w, 780, kRed).size() == 1;
  }));

  key_in(w, "c", true);
  expect_clean_end();
}

}  // namespace
