// What the program shows for settings and data that once made the picture
// wrong or invisible: reverse video, colours and widths that do not
// convert, bar graphs, huge ranges and zooms below the values' precision.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kRed = 0xff0000;     // set 0
constexpr unsigned long kGrey = 0xc0c0c0;    // "#ccc" on a 24-bit server
constexpr unsigned long kBlack = 0x000000;

// Polls until the condition holds or the time is up; the condition reads
// the server, so each round starts with the server's answers up to date.
bool wait_until(Display* d, const std::function<bool()>& ok, double timeout = 20) {
  return vt::wait_until(
      [&] {
        XSync(d, False);
        return ok();
      },
      timeout, 0.02);
}

// A window's pixels, 24 bits each.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned long> px;
  unsigned long at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  size_t count(unsigned long colour) const {
    size_t n = 0;
    for (unsigned long p : px) n += p == colour;
    return n;
  }
};

Picture grab(Display* d, Window w) {
  Picture pic;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return pic;
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return pic;
  pic.width = a.width;
  pic.height = a.height;
  pic.px.reserve(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) pic.px.push_back(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return pic;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A box may go away while its windows are looked at.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    d = srv.open();
  }
  void TearDown() override {
    for (auto& c : children) {
      if (!c->running()) continue;
      for (Window w : vt::find_windows(d, VORLIN_BIN)) {
        vt::move_pointer(d, w, 300, 300);
        vt::type_key(d, "c", true);
        break;
      }
      c->wait(10);
    }
    XCloseDisplay(d);
  }

  // Starts the program and waits until its first window shows set 0's
  // colour: data are drawn last, so the whole plot is there.
  Window start(std::vector<std::string> args, unsigned long data_colour = kRed) {
    children.push_back(std::make_unique<vt::Child>(
        args, vt::RunOptions{.env = {"ASAN_OPTIONS=detect_leaks=0"}, .display = srv.name()}));
    Window w = vt::wait_for_window(d, VORLIN_BIN);
    if (!w) return 0;
    if (!wait_until(d, [&] { return grab(d, w).count(data_colour) > 0; })) return 0;
    return w;
  }

  // Ends the last program started with control-C and returns its result.
  vt::RunResult finish(Window w) {
    vt::move_pointer(d, w, 300, 300);
    vt::type_key(d, "c", true);
    return children.back()->wait(20);
  }

  std::string data(const std::string& text) { return tmp.write("plot.dat", text); }

  vt::XServer srv{800, 800};
  vt::TempDir tmp;
  Display* d = nullptr;
  std::vector<std::unique_ptr<vt::Child>> children;
};

const char* const kLine = "0 0\n5 4\n10 -2\n";

TEST_F(Pictures, ReverseVideoKeepsTheDataColours) {
  Window w = start({"-rv", data(kLine)});
  ASSERT_NE(w, 0u) << children.back()->err_so_far();
  Picture pic = grab(d, w);
  EXPECT_GT(pic.count(kRed), 100u);
  EXPECT_EQ(pic.at(pic.width - 3, pic.height / 2), kBlack);   // the background
  // The zero lines, white like the foreground (their own colour would be the
  // background's): solid, unlike the dotted grid, for long stretches.
  int longest = 0;
  for (int y = 0; y < pic.height; y++)
    for (int x = 0, run = 0; x < pic.width; x++) {
      run = pic.at(x, y) == 0xffffff ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  EXPECT_GT(longest, pic.width / 3);
  EXPECT_EQ(finish(w).status, 0);
}

// The zoom's box is drawn by XOR in the zero lines' colour; under -rv that
// is the background's, and XOR with the background itself changed nothing.
TEST_F(Pictures, ReverseVideoShowsTheZoomBox) {
  Window w = start({"-rv", data(kLine)});
  ASSERT_NE(w, 0u) << children.back()->err_so_far();
  const Picture before = grab(d, w);
  vt::move_pointer(d, w, 150, 200);
  vt::press_button(d);
  vt::move_pointer(d, w, 300, 350);
  // The box's top edge runs along row 200 from x = 150 to 300: every pixel
  // of it changes.
  EXPECT_TRUE(wait_until(d, [&] {
    const Picture now = grab(d, w);
    for (int x = 160; x < 290; x++)
      if (now.at(x, 200) == before.at(x, 200)) return false;
    return true;
  }));
  vt::release_button(d);
  EXPECT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  EXPECT_EQ(finish(w).status, 0);
}

TEST_F(Pictures, ColoursThatDoNotConvertFallBackToTheirDefaults) {
  Window w = start({"-fg", "nosuch", "-bg", "#zzz", data(kLine)});
  ASSERT_NE(w, 0u) << children.back()->err_so_far();
  Picture pic = grab(d, w);
  EXPECT_EQ(pic.at(pic.width - 3, pic.height / 2), kGrey);
  EXPECT_GT(pic.count(kBlack), 500u);   // text and grid
  vt::RunResult r = finish(w);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Parameter Foreground: can't translate `nosuch' into a color "
                       "(defaulting to `black')\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Parameter Background: can't translate `#zzz' into a color "
                       "(defaulting to `#ccc')\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Pictures, NegativeWidthsAreReportedAndDrawnAsZero) {
  const std::string file = data(kLine);
  Window w = start({file});
  ASSERT_NE(w, 0u);
  const Picture plain = grab(d, w);
  ASSERT_EQ(finish(w).status, 0);
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 0));

  w = start({"-lw", "-5", "-gw", "-3", "-zw", "-1", file});
  ASSERT_NE(w, 0u);
  const Picture negative = grab(d, w);
  EXPECT_TRUE(negative.px == plain.px);
  vt::RunResult r = finish(w);
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"Parameter LineWidth: can't translate `-5' into a width (defaulting "
                           "to `0')\n",
                           "Parameter GridSize: can't translate `-3' into a width (defaulting "
                           "to `0')\n",
                           "Parameter ZeroWidth: can't translate `-1' into a width (defaulting "
                           "to `0')\n"}) {
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "reported once: " << r.err;
  }
}

TEST_F(Pictures, BarGraphWithTheDefaultWidthShowsEveryBar) {
  Window w = start({"-bar", "-nl", std::string(VORLIN_SOURCE_DIR) + "/examples/bars.dat"});
  ASSERT_NE(w, 0u);
  const Picture pic = grab(d, w);
  // A row just above the base crosses every bar once: twelve months, one
  // a month apart, none squeezed against the edge of the plot.
  std::vector<int> best;
  for (int y = pic.height / 2; y < pic.height - 30; y++) {
    std::vector<int> bars;
    for (int x = 1; x < pic.width; x++)
      if (pic.at(x, y) == kRed && pic.at(x - 1, y) != kRed) bars.push_back(x);
    if (bars.size() > best.size()) best = bars;
  }
  ASSERT_EQ(best.size(), 12u);
  const double month = (best.back() - best.front()) / 11.0;
  for (size_t i = 1; i < best.size(); i++) EXPECT_NEAR(best[i] - best[i - 1], month, 1.0) << i;
  EXPECT_EQ(finish(w).status, 0);
}

TEST_F(Pictures, RangesNearTheLargestDoublesAreDrawn) {
  for (const char* text : {"1e308 1e308\n1.7e308 1.7e308\n", "-1.7e308 -1.7e308\n1.7e308 1.7e308\n"}) {
    SCOPED_TRACE(text);
    Window w = start({data(text)});
    ASSERT_NE(w, 0u) << children.back()->err_so_far();
    // A diagonal across the plot, and the grid and numbers in black.
    const Picture pic = grab(d, w);
    EXPECT_GT(pic.count(kRed), 400u);
    EXPECT_GT(pic.count(kBlack), 1000u);
    EXPECT_EQ(finish(w).status, 0);
    ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 0));
  }
}

TEST_F(Pictures, ZoomBelowThePrecisionOfTheValuesIsRefused) {
  // A window 1e-12 wide around 1e6 (after its margin a little more): any
  // rectangle dragged inside it is narrower than 1e-12 of the values.
  Window w = start({"-lx", "1e6,1.000000000001e6", data("1e6 0\n1.000000000001e6 1\n")});
  ASSERT_NE(w, 0u) << children.back()->err_so_far();
  vt::drag(d, w, 200, 200, 400, 400);
  auto shown_box = [&]() -> Window {
    std::vector<Window> shown = vt::viewable_windows(d, "Error Dialog");
    return shown.empty() ? 0 : shown[0];
  };
  Window box = 0;
  ASSERT_TRUE(wait_until(d, [&] { return (box = shown_box()) != 0; }));
  EXPECT_EQ(vt::find_windows(d, VORLIN_BIN).size(), 1u);
  // Its Dismiss button is the child made second, after the text.
  std::vector<Window> kids = vt::children(d, box);
  ASSERT_GE(kids.size(), 2u);
  vt::click(d, kids[1], 5, 5);
  ASSERT_TRUE(wait_until(d, [&] { return shown_box() == 0; }));
  vt::RunResult r = finish(w);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(vt::find_windows(d, VORLIN_BIN).size(), 0u);
}

}  // namespace
