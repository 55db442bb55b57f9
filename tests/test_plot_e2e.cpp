// The whole program on a private X server: the first drawing, zooming,
// the window buttons, the keys and the ways the program ends.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kRed = 0xff0000;     // set 0
constexpr unsigned long kWhite = 0xffffff;   // zero lines
constexpr unsigned long kGrey = 0xc0c0c0;    // "#ccc" background on a 24-bit server
constexpr unsigned long kBlack = 0x000000;

// Set 0 is a flat line at y = 2; set 1 runs from -4 to 4 so the zero line
// crosses the middle of the plot.
const char* const kData =
    "\"flat\"\n0 2\n10 2\n\n\"rising\"\n0 -4\n10 4\n";

class PlotProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    // The program's windows and boxes come and go while the test looks at
    // them: a window that vanished between two requests is no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    file = tmp.write("plot.dat", kData);
  }
  void TearDown() override { XCloseDisplay(d); }

  // Starts the program and waits for its first window, drawn.
  void start(std::vector<std::string> extra = {}) {
    extra.push_back(file);
    child = std::make_unique<vt::Child>(
        extra, vt::RunOptions{.display = srv.name()});
    win = vt::wait_for_window(d, VORLIN_BIN);
    ASSERT_NE(win, 0u) << child->err_so_far();
    ASSERT_TRUE(vt::sync_program(d, win)) << "not drawn";
  }

  std::vector<Window> plots() { return vt::viewable_windows(d, VORLIN_BIN); }

  // Drags in the first window and returns the zoomed window it opens, or 0.
  Window drag_to_second(int x1, int y1, int x2, int y2) {
    if (!vt::drag(d, win, x1, y1, x2, y2)) return 0;
    if (!vt::wait_for_window_count(d, VORLIN_BIN, 2)) return 0;
    std::vector<Window> now = plots();
    if (now.size() != 2) return 0;
    Window zoomed = now[0] == win ? now[1] : now[0];
    return vt::sync_program(d, zoomed) ? zoomed : 0;
  }

  XWindowAttributes attrs(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return a;
  }

  // The topmost message box, or 0.
  Window top_box() { return vt::topmost_window(d, "Error Dialog"); }

  Window wait_box(double timeout = 20) {
    Window b = 0;
    vt::wait_until([&] { return (b = top_box()) != 0; }, timeout);
    return b;
  }

  size_t boxes() { return vt::viewable_windows(d, "Error Dialog").size(); }

  // Clicks the Dismiss button of a box: its button is the child made
  // second, after the title.
  void dismiss(Window box) {
    std::vector<Window> kids = vt::children(d, box);
    ASSERT_GE(kids.size(), 2u);
    vt::click_middle(d, kids[1]);
  }

  void key_in(Window w, const std::string& key, bool control) {
    XWindowAttributes a = attrs(w);
    vt::move_pointer(d, w, a.width / 2, a.height / 2);
    vt::type_key(d, key, control);
  }

  void expect_clean_end() {
    vt::RunResult r = child->wait(20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
  }

  // Rows of a column that show the colour.
  std::vector<int> rows_with(Window w, int x, unsigned long colour) {
    std::vector<int> rows;
    XWindowAttributes a = attrs(w);
    XImage* img = XGetImage(d, w, x, 0, 1, a.height, AllPlanes, ZPixmap);
    if (!img) return rows;
    for (int y = 0; y < a.height; y++)
      if ((XGetPixel(img, 0, y) & 0xffffff) == colour) rows.push_back(y);
    XDestroyImage(img);
    return rows;
  }

  vt::XServer srv{1024, 1000};
  vt::TempDir tmp;
  Display* d = nullptr;
  std::string file;
  std::unique_ptr<vt::Child> child;
  Window win = 0;
};

TEST_F(PlotProgram, FirstWindowIsDrawnWhereTheTransformSays) {
  start();
  XWindowAttributes a = attrs(win);
  EXPECT_EQ(a.width, 600);
  EXPECT_EQ(a.height, 600);
  vt::screenshot(srv.name(), win, tmp.path() + "/first.png");

  EXPECT_EQ(vt::get_pixel(d, win, 590, 300) & 0xffffff, kGrey);   // right of the plot
  // Title ink in the top band, around the centre.
  bool ink = false;
  for (int x = 240; x < 360 && !ink; x++)
    for (int y : rows_with(win, x, kBlack)) ink = ink || y < 40;
  EXPECT_TRUE(ink);

  // The flat set is one horizontal red line; the zero line is white and lies
  // below it, as larger values are drawn higher.
  for (int x : {200, 400}) {
    SCOPED_TRACE(x);
    std::vector<int> red = rows_with(win, x, kRed);
    std::vector<int> white = rows_with(win, x, kWhite);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_FALSE(white.empty());
    EXPECT_LT(red[0], white[0]);
    int zero = white[0];
    EXPECT_EQ(red[0], rows_with(win, 200, kRed).front());
    EXPECT_EQ(zero, rows_with(win, 200, kWhite).front());
  }

  key_in(win, "c", true);
  expect_clean_end();
}

TEST_F(PlotProgram, DragOpensShapedWindowThatCloseAndControlDEnd) {
  start();
  Window zoomed = drag_to_second(150, 200, 450, 300);
  ASSERT_NE(zoomed, 0u);
  XWindowAttributes a = attrs(zoomed);
  EXPECT_EQ(a.width, 600);
  EXPECT_EQ(a.height, 200);
  vt::screenshot(srv.name(), zoomed, tmp.path() + "/zoomed.png");
  // The drag began just above the flat line, so the zoomed view shows it.
  EXPECT_EQ(rows_with(zoomed, 300, kRed).size(), 1u);

  vt::press_plot_button(d, zoomed, 0);   // Close
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 1));
  EXPECT_TRUE(child->running());

  key_in(win, "d", true);
  expect_clean_end();
}

// A press released before the program has looked at it: the program is
// stopped meanwhile, so its grab comes after the release, and the drag ends
// at once where the pointer was let go.
TEST_F(PlotProgram, AClickReleasedBeforeTheGrabEndsTheDragWhereItWasLetGo) {
  start();
  auto stopped = [&] {
    std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "T";
  };
  ASSERT_EQ(kill(child->pid(), SIGSTOP), 0);
  ASSERT_TRUE(vt::wait_until(stopped));
  vt::move_pointer(d, win, 150, 200);
  vt::press_button(d);
  vt::move_pointer(d, win, 450, 300);
  vt::release_button(d);
  ASSERT_EQ(kill(child->pid(), SIGCONT), 0);
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  Window zoomed = 0;
  for (Window w : plots())
    if (w != win) zoomed = w;
  XWindowAttributes a = attrs(zoomed);
  EXPECT_EQ(a.width, 600);   // the box of the drag above: 300 by 100
  EXPECT_EQ(a.height, 200);
  key_in(win, "c", true);
  expect_clean_end();
}

TEST_F(PlotProgram, ControlCEndsWithWindowsOpen) {
  start();
  ASSERT_TRUE(vt::drag(d, win, 150, 200, 300, 400));
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  key_in(win, "c", true);
  expect_clean_end();
}

TEST_F(PlotProgram, ClosingTheLastWindowEnds) {
  start();
  vt::press_plot_button(d, win, 0);
  expect_clean_end();
}

TEST_F(PlotProgram, WindowManagerDeleteClosesTheWindow) {
  start();
  vt::send_wm_delete(d, win);
  expect_clean_end();
}

TEST_F(PlotProgram, AboutShowsOneBoxUntilDismissed) {
  start();
  Window other = drag_to_second(150, 200, 450, 300);
  ASSERT_NE(other, 0u);
  // Side by side, so that each window's button can be reached.
  XMoveWindow(d, other, 100, 720);
  XSync(d, False);
  ASSERT_TRUE(vt::sync_program(d, other));

  vt::press_plot_button(d, win, 2);   // About
  Window box = wait_box();
  ASSERT_NE(box, 0u);
  vt::screenshot(srv.name(), box, tmp.path() + "/about.png");
  // A second About, from the other window, while the box is up: nothing.
  vt::press_plot_button(d, other, 2);
  ASSERT_TRUE(vt::sync_program(d, box));
  EXPECT_EQ(boxes(), 1u);

  dismiss(box);
  EXPECT_TRUE(vt::wait_until([&] { return boxes() == 0; }));
  EXPECT_TRUE(child->running());
  key_in(win, "c", true);
  expect_clean_end();
}

TEST_F(PlotProgram, ClosingWhileAboutIsUpLeavesNothingBehind) {
  start();
  vt::press_plot_button(d, win, 2);   // About
  Window box = wait_box();
  ASSERT_NE(box, 0u);
  // The box is modal, but the window's own buttons still work.
  vt::press_plot_button(d, win, 0);
  EXPECT_TRUE(vt::wait_until([&] { return plots().empty(); }));
  dismiss(box);
  expect_clean_end();
}

TEST_F(PlotProgram, HardcopyDialogBlocksClose) {
  start();
  vt::press_plot_button(d, win, 1);   // Hardcopy
  ASSERT_NE(vt::wait_for_window(d, "Hardcopy Dialog"), 0u);
  std::vector<Window> dialogs = vt::find_windows(d, "Hardcopy Dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  Window dialog = dialogs[0];

  // Asking again for the same window opens nothing more.
  vt::press_plot_button(d, win, 1);
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(vt::find_windows(d, "Hardcopy Dialog").size(), 1u);
  EXPECT_EQ(boxes(), 0u);

  vt::press_plot_button(d, win, 0);   // Close, refused while the dialog is up
  Window refusal = wait_box();
  ASSERT_NE(refusal, 0u);
  EXPECT_EQ(plots().size(), 1u);
  dismiss(refusal);
  EXPECT_TRUE(vt::wait_until([&] { return boxes() == 0; }));
  EXPECT_EQ(attrs(dialog).map_state, IsViewable);

  // Cancel, the last button made in the dialog but for the separator.
  std::vector<Window> kids = vt::children(d, dialog);
  ASSERT_EQ(kids.size(), 24u);
  vt::click_middle(d, kids[22]);
  EXPECT_TRUE(vt::wait_until([&] { return attrs(dialog).map_state != IsViewable; }));

  // Once the dialog is gone Close works again.
  vt::press_plot_button(d, win, 0);
  expect_clean_end();
}

// Under the box that reports it, a window too small to draw is exposed by
// every Dismiss: it says so once per size and then only in the window.
TEST_F(PlotProgram, TooSmallWindowReportsOncePerSize) {
  start();
  const int sides[][2] = {{100, 100}, {90, 120}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side[0]);
    // Centred on the screen, where the box goes.
    XMoveResizeWindow(d, win, 512 - side[0] / 2, 500 - side[1] / 2, side[0], side[1]);
    XSync(d, False);
    Window box = wait_box();
    ASSERT_NE(box, 0u);
    vt::screenshot(srv.name(), box, tmp.path() + "/small.png");
    dismiss(box);
    EXPECT_TRUE(vt::wait_until([&] { return boxes() == 0; }));
    ASSERT_TRUE(vt::sync_program(d, win));
    EXPECT_EQ(boxes(), 0u) << "the redraw after Dismiss reported again";
    // The short text where the plot would be, below the buttons.
    int inked = 0;
    for (int x = 0; x < side[0]; x++)
      for (int y : rows_with(win, x, kBlack)) inked += y > side[1] / 2 - 8 && y < side[1] / 2 + 8;
    EXPECT_GT(inked, 0);
  }
  EXPECT_TRUE(child->running());
  key_in(win, "c", true);
  expect_clean_end();
}

// A window resized through many small sizes while its report is up keeps
// that one box, which goes by itself once the window is large enough.
TEST_F(PlotProgram, TooSmallWindowKeepsOneBoxThroughResizes) {
  start();
  XMoveResizeWindow(d, win, 0, 0, 100, 100);
  XSync(d, False);
  ASSERT_NE(wait_box(), 0u);
  for (int i = 0; i < 60; i++) {
    XResizeWindow(d, win, 60 + i, 120 - i);
    XSync(d, False);
  }
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(boxes(), 1u);
  XResizeWindow(d, win, 600, 600);
  XSync(d, False);
  EXPECT_TRUE(vt::wait_until([&] { return boxes() == 0; }));
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(boxes(), 0u);
  // Small again: a new report, the only one.
  XResizeWindow(d, win, 90, 90);
  XSync(d, False);
  Window box = wait_box();
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(boxes(), 1u);
  dismiss(box);
  EXPECT_TRUE(vt::wait_until([&] { return boxes() == 0; }));
  EXPECT_TRUE(child->running());
  key_in(win, "c", true);
  expect_clean_end();
}

}  // namespace
