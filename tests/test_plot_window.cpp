// Plot windows made and deleted in the test process, and the rubber-band
// zoom driven from a second process.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "core/data.h"
#include "devices/vorlinX_internal.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/plot.h"
#include "tests/support/recording_device.h"
#include "xtb/xtb.h"

namespace {

class PlotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv.open();
    InitSets();
    xtb_init(disp, screen, param_pixel("Foreground"), param_pixel("Background"),
             param_font("LabelFont"));
    llx = 0;
    urx = 100;
    lly = -10;
    ury = 10;
  }

  static PlotWin* record(Window w) {
    XPointer p = nullptr;
    if (!plot_windows.context || XFindContext(disp, w, plot_windows.context, &p) != 0)
      return nullptr;
    return reinterpret_cast<PlotWin*>(p);
  }

  static bool is_top_level(Window w) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    XQueryTree(disp, DefaultRootWindow(disp), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; i++) found = found || kids[i] == w;
    if (kids) XFree(kids);
    return found;
  }

  static vt::Geom geometry(Window w) { return vt::geometry(disp, w); }

  // Every plot window is of the program's class, whatever its name.
  static void expect_vorlin_class(Window w) {
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(disp, w, &cls));
    EXPECT_STREQ(cls.res_name, "vorlin");
    EXPECT_STREQ(cls.res_class, "Vorlin");
    XFree(cls.res_name);
    XFree(cls.res_class);
  }

  // The window and icon names, read in UTF-8 from the old and the new
  // properties.
  static void expect_names(Window w, const std::string& want) {
    ASSERT_NE(w, 0u);
    auto utf8 = [&](const char* atom) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      std::string out;
      if (XGetWindowProperty(disp, w, XInternAtom(disp, atom, False), 0, 1024, False,
                             XInternAtom(disp, "UTF8_STRING", False), &type, &format, &items,
                             &after, &data) == Success && data)
        out.assign(reinterpret_cast<char*>(data), items);
      if (data) XFree(data);
      return out;
    };
    auto legacy = [&](Status (*get)(Display*, Window, XTextProperty*)) {
      XTextProperty prop{};
      std::string out;
      char** list = nullptr;
      int n = 0;
      if (get(disp, w, &prop) &&
          Xutf8TextPropertyToTextList(disp, &prop, &list, &n) >= Success && n > 0)
        out = list[0];
      if (list) XFreeStringList(list);
      if (prop.value) XFree(prop.value);
      return out;
    };
    EXPECT_EQ(utf8("_NET_WM_NAME"), want);
    EXPECT_EQ(utf8("_NET_WM_ICON_NAME"), want);
    EXPECT_EQ(legacy(XGetWMName), want);
    EXPECT_EQ(legacy(XGetWMIconName), want);
  }

  vt::XServer srv;
};

struct LimitCase {
  const char* what;
  double data_lo, data_hi;      // extent of the data on this axis
  double req_lo, req_hi;        // limits asked for
  double want_lo, want_hi;      // limits of the window
};

TEST_F(PlotWindowTest, LimitsFallBackPadAndGetMargin) {
  const LimitCase cases[] = {
      {"all points at zero", 0, 0, 1, 0, -0.55, 0.55},
      {"all points at ten", 10, 10, 1, 0, 4.5, 15.5},
      {"all points at minus ten", -10, -10, 1, 0, -15.5, -4.5},
      {"a small constant pads at least one half", 0.2, 0.2, 1, 0, -0.35, 0.75},
      {"inverted request uses the data", 0, 100, 5, 2, -5, 105},
      {"equal request uses the data", 0, 100, 3, 3, -5, 105},
      {"valid request ignores the data", 0, 100, 2, 4, 1.9, 4.1},
      {"request of zero width is kept and not padded", 0, 100, 2, 2.0000001, 2 - 5e-9,
       2.0000001 + 5e-9},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same case on x, and on y while x uses fixed limits, so each axis
    // is shown to be chosen on its own.
    llx = c.data_lo;
    urx = c.data_hi;
    lly = -1;
    ury = 1;
    Window w = NewWindow("limits", c.req_lo, 1, c.req_hi, 0, 1.0);
    ASSERT_NE(w, 0u);
    PlotWin* wi = record(w);
    ASSERT_NE(wi, nullptr);
    EXPECT_NEAR(wi->limit_lo_x, c.want_lo, 1e-12);
    EXPECT_NEAR(wi->limit_hi_x, c.want_hi, 1e-12);
    EXPECT_DOUBLE_EQ(wi->limit_lo_y, -1.1);
    EXPECT_DOUBLE_EQ(wi->limit_hi_y, 1.1);

    llx = 0;
    urx = 100;
    lly = c.data_lo;
    ury = c.data_hi;
    w = NewWindow("limits", 20, c.req_lo, 30, c.req_hi, 1.0);
    ASSERT_NE(w, 0u);
    wi = record(w);
    ASSERT_NE(wi, nullptr);
    EXPECT_DOUBLE_EQ(wi->limit_lo_x, 19.5);
    EXPECT_DOUBLE_EQ(wi->limit_hi_x, 30.5);
    EXPECT_NEAR(wi->limit_lo_y, c.want_lo, 1e-12);
    EXPECT_NEAR(wi->limit_hi_y, c.want_hi, 1e-12);
  }
}

TEST_F(PlotWindowTest, SizeFollowsAspectWithMinimumAndFixedPlace) {
  struct {
    double aspect;
    unsigned width, height;
  } cases[] = {
      {1.0, 600, 600}, {4.0, 600, 150},  {0.5, 300, 600},  {2.5, 600, 240},
      {0.01, 100, 600}, {10.0, 600, 100}, {0.02, 100, 600}, {1.5, 600, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    Window w = NewWindow("size", 1, 1, 0, 0, c.aspect);
    ASSERT_NE(w, 0u);
    vt::Geom g = geometry(w);
    EXPECT_EQ(g.w, c.width);
    EXPECT_EQ(g.h, c.height);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.border, 2u);
  }
}

// The first window is made where and as big as the geometry says, so the
// setting works with and without a window manager; the hints tell which
// parts the user chose.  On the 1024 by 768 server with the 2-pixel border
// a negative offset is measured to the outer edge.
TEST_F(PlotWindowTest, FirstWindowTakesTheGeometry) {
  struct {
    const char* geometry;
    long flags;   // of PPosition, USPosition, PSize, USSize, PWinGravity
    int gravity;  // when PWinGravity is given
    int x, y;
    unsigned width, height;
  } cases[] = {
      {"", PPosition | PSize, 0, 100, 100, 600, 600},
      {"800x300+10+20", USPosition | USSize | PWinGravity, NorthWestGravity, 10, 20, 800, 300},
      {"=800x300+10+20", USPosition | USSize | PWinGravity, NorthWestGravity, 10, 20, 800, 300},
      {"+10+20", USPosition | PSize | PWinGravity, NorthWestGravity, 10, 20, 600, 600},
      {"+10", USPosition | PSize | PWinGravity, NorthWestGravity, 10, 100, 600, 600},
      {"300x200", PPosition | USSize, 0, 100, 100, 300, 200},
      {"300", PPosition | USSize, 0, 100, 100, 300, 600},
      {"50x0", PPosition | USSize, 0, 100, 100, 100, 100},
      {"300x200-0-0", USPosition | USSize | PWinGravity, SouthEastGravity, 720, 564, 300, 200},
      {"300x200-10+5", USPosition | USSize | PWinGravity, NorthEastGravity, 710, 5, 300, 200},
      {"300x200+5-10", USPosition | USSize | PWinGravity, SouthWestGravity, 5, 554, 300, 200},
      {"-0-0", USPosition | PSize | PWinGravity, SouthEastGravity, 420, 164, 600, 600},
      {"+-20+-30", USPosition | PSize | PWinGravity, NorthWestGravity, -20, -30, 600, 600},
      // Beyond what the protocol carries.
      {"99999x99999", PPosition | USSize, 0, 100, 100, 32767, 32767},
      {"+-99999-99999", USPosition | PSize | PWinGravity, SouthWestGravity, -32768, -32768, 600,
       600},
  };
  const long mask = PPosition | USPosition | PSize | USSize | PWinGravity;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.geometry);
    param_reset("Geometry", c.geometry);
    char prog[] = "vorlin";
    char* argv[] = {prog, nullptr};
    FirstWindow first{1, argv};
    Window w = NewWindow("geometry", 1, 1, 0, 0, 1.0, &first);
    ASSERT_NE(w, 0u);
    vt::Geom g = geometry(w);
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.w, c.width);
    EXPECT_EQ(g.h, c.height);
    // Without a window manager the window sits on the root where it was made.
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(disp, w, DefaultRootWindow(disp), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, c.x + 2);
    EXPECT_EQ(ry, c.y + 2);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(disp, w, &hints, &supplied));
    EXPECT_EQ(hints.flags & mask, c.flags);
    if (c.flags & PWinGravity) {
      EXPECT_EQ(hints.win_gravity, c.gravity);
    }
    EXPECT_EQ(hints.x, c.x);
    EXPECT_EQ(hints.y, c.y);
    EXPECT_EQ(hints.width, static_cast<int>(c.width));
    EXPECT_EQ(hints.height, static_cast<int>(c.height));
    XDestroyWindow(disp, w);
  }
}

TEST_F(PlotWindowTest, GeometryThatDoesNotParseIsReportedAndIgnored) {
  param_reset("Geometry", "800x300x10");
  char prog[] = "vorlin";
  char* argv[] = {prog, nullptr};
  FirstWindow first{1, argv};
  testing::internal::CaptureStderr();
  Window w = NewWindow("geometry", 1, 1, 0, 0, 1.0, &first);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(err,
            "Parameter Geometry: can't translate `800x300x10' into a geometry (ignoring it)\n");
  vt::Geom g = geometry(w);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 100);
  EXPECT_EQ(g.w, 600u);
  EXPECT_EQ(g.h, 600u);
}

// A zoomed window keeps the shape of its dragged box and leaves its place to
// the window manager, whatever the geometry says.
TEST_F(PlotWindowTest, ZoomedWindowIgnoresTheGeometry) {
  param_reset("Geometry", "800x300-10-20");
  testing::internal::CaptureStderr();
  Window w = NewWindow("zoomed", 1, 1, 0, 0, 4.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(w, 0u);
  vt::Geom g = geometry(w);
  EXPECT_EQ(g.w, 600u);
  EXPECT_EQ(g.h, 150u);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(disp, w, &hints, &supplied));
  EXPECT_EQ(hints.flags & (PPosition | USPosition | PSize | USSize | PWinGravity), PSize);
  EXPECT_EQ(hints.width, 600);
  EXPECT_EQ(hints.height, 150);
}

TEST_F(PlotWindowTest, WindowManagerPropertiesAndEvents) {
  Window w = NewWindow("/usr/local/bin/vorlin", 1, 1, 0, 0, 1.0);
  ASSERT_NE(w, 0u);
  XSync(disp, False);

  // A window without the first window's command line is a zoomed one.
  expect_names(w, "vorlin: Vor Lin (zoom)");

  XWMHints* wm = XGetWMHints(disp, w);
  ASSERT_NE(wm, nullptr);
  EXPECT_TRUE(wm->flags & InputHint);
  EXPECT_TRUE(wm->input);
  EXPECT_TRUE(wm->flags & StateHint);
  EXPECT_EQ(wm->initial_state, NormalState);
  XFree(wm);

  expect_vorlin_class(w);

  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(disp, w, &machine));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);

  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(disp, w, XInternAtom(disp, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data),
            Success);
  ASSERT_EQ(items, 1u);
  EXPECT_EQ(format, 32);
  EXPECT_EQ(*reinterpret_cast<long*>(data), static_cast<long>(getpid()));
  XFree(data);

  // Only the first window carries the command line.
  char** command = nullptr;
  int words = 0;
  EXPECT_FALSE(XGetCommand(disp, w, &command, &words) && words > 0);

  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(disp, w, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(disp, "WM_DELETE_WINDOW", False));
  XFree(protocols);

  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(disp, w, &a));
  // Motion and leaving for the pointer's read-out.
  EXPECT_EQ(a.your_event_mask, ExposureMask | KeyPressMask | ButtonPressMask | PointerMotionMask |
                                   LeaveWindowMask);
  EXPECT_NE(a.map_state, IsUnmapped);
}

TEST_F(PlotWindowTest, FirstWindowCarriesTheCommandLine) {
  std::vector<std::string> words = {"/opt/bin/vorlin", "-t", "two words", "=300x200", "data"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  FirstWindow first{static_cast<int>(words.size()), argv.data()};
  Window w = NewWindow("/opt/bin/vorlin", 1, 1, 0, 0, 1.0, &first);
  ASSERT_NE(w, 0u);
  char** command = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetCommand(disp, w, &command, &count));
  ASSERT_EQ(count, static_cast<int>(words.size()));
  for (int i = 0; i < count; i++) EXPECT_EQ(command[i], words[i]);
  XFreeStringList(command);
  expect_vorlin_class(w);
  expect_names(w, "vorlin: Vor Lin");
}

// Window lists tell plots apart by their titles, whatever the title holds.
TEST_F(PlotWindowTest, WindowsAreNamedByTheProgramAndTheTitle) {
  param_reset("TitleText", "Damped oscillators °C");
  char prog[] = "/home/me/build/vorlin";
  char* argv[] = {prog, nullptr};
  FirstWindow first{1, argv};
  expect_names(NewWindow(prog, 1, 1, 0, 0, 1.0, &first), "vorlin: Damped oscillators °C");
  expect_names(NewWindow(prog, 1, 1, 0, 0, 2.0), "vorlin: Damped oscillators °C (zoom)");
  expect_names(NewWindow("vorlin", 1, 1, 0, 0, 2.0), "vorlin: Damped oscillators °C (zoom)");
}

TEST_F(PlotWindowTest, ButtonsSitInARowAndCarryTheWindow) {
  Window w = NewWindow("buttons", 1, 1, 0, 0, 1.0);
  ASSERT_NE(w, 0u);
  PlotWin* wi = record(w);
  ASSERT_NE(wi, nullptr);
  ASSERT_NE(wi->device.state, nullptr);
  EXPECT_EQ(static_cast<XDeviceState*>(wi->device.state)->win, w);

  const Window buttons[] = {wi->close_button, wi->hardcopy_button, wi->about_button};
  int expected_x = 1;
  for (Window b : buttons) {
    SCOPED_TRACE(b);
    ASSERT_NE(b, 0u);
    ASSERT_NE(xtb_lookup(b), nullptr);
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(disp, b, &root, &parent, &kids, &n);
    if (kids) XFree(kids);
    EXPECT_EQ(parent, w);
    vt::Geom g = geometry(b);
    EXPECT_EQ(g.x, expected_x);
    EXPECT_EQ(g.y, 1);
    // Each frame starts 3 pixels after the previous one ends.
    expected_x += static_cast<int>(g.w + 2 * g.border) + 3;
    void* info = nullptr;
    xtb_bt_get(b, &info, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info), static_cast<std::uintptr_t>(w));
  }
}

// In a narrow window the buttons take their short labels and lie whole
// inside it, in one row; a wide window gets the full labels back.
TEST_F(PlotWindowTest, ButtonsFitANarrowWindow) {
  Window w = NewWindow("buttons", 1, 1, 0, 0, 1.0);
  ASSERT_NE(w, 0u);
  PlotWin* wi = record(w);
  ASSERT_NE(wi, nullptr);
  const Window buttons[] = {wi->close_button, wi->hardcopy_button, wi->about_button};
  for (int width : {100, 600}) {
    SCOPED_TRACE(width);
    // What every redraw does first.
    FitButtons(w, wi, width);
    XSync(disp, False);
    int right = 0;
    for (Window b : buttons) {
      const vt::Geom g = geometry(b);
      EXPECT_EQ(g.y, 1);
      EXPECT_GT(g.x, right);
      right = g.x + static_cast<int>(g.w + 2 * g.border);
      EXPECT_LE(right, width);
    }
    EXPECT_EQ(wi->button_right, right);
    // The full row is wider than 100 pixels.
    if (width == 600) {
      EXPECT_GT(right, 100);
    }
  }
}

TEST_F(PlotWindowTest, DeleteRemovesWindowButtonsAndCount) {
  Window first = NewWindow("del", 1, 1, 0, 0, 1.0);
  Window second = NewWindow("del", 1, 1, 0, 0, 1.0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  plot_windows.count = 2;
  PlotWin* wi = record(second);
  ASSERT_NE(wi, nullptr);
  const Window buttons[] = {wi->close_button, wi->hardcopy_button, wi->about_button};

  DelWindow(second, wi);
  XSync(disp, False);
  EXPECT_EQ(plot_windows.count, 1);
  EXPECT_EQ(record(second), nullptr);
  EXPECT_FALSE(is_top_level(second));
  for (Window b : buttons) EXPECT_EQ(xtb_lookup(b), nullptr);
  // The other window is untouched.
  EXPECT_NE(record(first), nullptr);
  EXPECT_TRUE(is_top_level(first));

  DelWindow(first, record(first));
  EXPECT_EQ(plot_windows.count, 0);
}

// The zoom grabs the pointer and reads it with its own connection, so the
// pointer is moved by a second process.  That process waits until the box
// echo shows at the anchor, which means the grab is held.
class ZoomTest : public PlotWindowTest {
 protected:
  void SetUp() override {
    PlotWindowTest::SetUp();
    win = NewWindow("zoom", 1, 1, 0, 0, 1.0);
    ASSERT_NE(win, 0u);
    wi = record(win);
    // Its first exposure, taken here: a drag serves the exposures it defers,
    // and a redraw would replace the transform set below.
    XEvent ev;
    do XWindowEvent(disp, win, ExposureMask, &ev);
    while (ev.xexpose.count > 0);
    // A transform chosen by hand: 0.5 x units and 0.25 y units per pixel.
    wi->plot_left = 50;
    wi->plot_top = 40;
    wi->user_lo_x = 0;
    wi->user_hi_y = 100;
    wi->x_units_per_pixel = 0.5;
    wi->y_units_per_pixel = 0.25;
    // Mapped, and so painted with its background by the server.
    XSync(disp, False);
  }

  // The press that starts a drag, as the event loop hands it to HandleZoom.
  XButtonPressedEvent press_at(int x, int y) {
    XButtonPressedEvent press{};
    press.type = ButtonPress;
    press.display = disp;
    press.window = win;
    press.x = x;
    press.y = y;
    press.button = Button1;
    return press;
  }

  // Drags from (x1, y1) to (x2, y2) in the window and returns HandleZoom's result.
  int zoom(int x1, int y1, int x2, int y2) {
    // Off the anchor, so that the first echo is a box with a visible top
    // edge (corners may be drawn twice and vanish under exclusive-or).
    vt::move_pointer(disp, win, x1 + 4, y1 + 4);
    // Held down as in a real drag; its press event, still queued, reaches
    // the drag as an unexpected event.
    vt::press_button(disp);
    const unsigned long bg = param_pixel("Background");
    XButtonPressedEvent press = press_at(x1, y1);
    pid_t pid = fork();
    if (pid == 0) {
      Display* d = XOpenDisplay(srv.name().c_str());
      if (!d) _exit(2);
      // The first echo shows that the drag has the pointer.
      vt::wait_until([&] { return vt::get_pixel(d, win, x1 + 2, y1) != bg; });
      // Motion comes as hints that the drag answers by asking where the
      // pointer is, so it ends at the last position whatever the timing.
      vt::move_pointer(d, win, (x1 + x2) / 2, (y1 + y2) / 2);
      vt::move_pointer(d, win, x2, y2);
      vt::release_button(d);
      XCloseDisplay(d);
      _exit(0);
    }
    int made = HandleZoom("zoomed", &press, wi, None);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    return made;
  }

  std::vector<Window> zoomed() { return vt::find_windows(disp, "zoomed"); }

  Window win = 0;
  PlotWin* wi = nullptr;
};

TEST_F(ZoomTest, DragOpensWindowOnTheDraggedDataInEitherDirection) {
  // The press that starts a drag is reported as dropped, with -db only and
  // on standard error.
  struct {
    const char* what;
    int x1, y1, x2, y2;
    bool debug;
  } drags[] = {
      {"top-left to bottom-right", 150, 140, 450, 240, false},
      {"bottom-right to top-left", 450, 240, 150, 140, true},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.what);
    size_t before = zoomed().size();
    param_reset("Debug", d.debug ? "on" : "off");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zoom(d.x1, d.y1, d.x2, d.y2), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err.find("unknown event: 4\n") != std::string::npos, d.debug) << err;
    std::vector<Window> now = zoomed();
    ASSERT_EQ(now.size(), before + 1);
    Window z = now.back();
    PlotWin* zi = record(z);
    ASSERT_NE(zi, nullptr);
    // x 50..200 and y 50..75, each widened by 5 percent on both sides.
    EXPECT_DOUBLE_EQ(zi->limit_lo_x, 42.5);
    EXPECT_DOUBLE_EQ(zi->limit_hi_x, 207.5);
    EXPECT_DOUBLE_EQ(zi->limit_lo_y, 48.75);
    EXPECT_DOUBLE_EQ(zi->limit_hi_y, 76.25);
    vt::Geom g = geometry(z);
    EXPECT_EQ(g.w, 600u);
    EXPECT_EQ(g.h, 200u);
  }
  // The echo was erased: the anchor shows the background again.
  for (Window z : zoomed()) XUnmapWindow(disp, z);
  XSync(disp, False);
  EXPECT_EQ(vt::get_pixel(disp, win, 152, 140), param_pixel("Background"));
}

TEST_F(ZoomTest, ThinDragGivesMinimumWidth) {
  EXPECT_EQ(zoom(200, 100, 201, 150), 1);
  std::vector<Window> now = zoomed();
  ASSERT_EQ(now.size(), 1u);
  vt::Geom g = geometry(now[0]);
  EXPECT_EQ(g.w, 100u);
  EXPECT_EQ(g.h, 600u);
}

TEST_F(ZoomTest, ClickOrFlatDragOpensNothing) {
  EXPECT_EQ(zoom(200, 200, 200, 200), 0);
  EXPECT_EQ(zoom(200, 200, 300, 200), 0);
  EXPECT_EQ(zoom(200, 200, 200, 300), 0);
  EXPECT_TRUE(zoomed().empty());
}

// A click or flick whose release comes before the drag takes the grab: the
// drag ends at once where the pointer is, and no release is left over.
TEST_F(ZoomTest, ReleaseBeforeTheGrabEndsTheDrag) {
  struct {
    const char* what;
    int to_x, to_y;
    int made;
  } cases[] = {{"click", 200, 200, 0}, {"flick", 300, 260, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt::move_pointer(disp, win, 200, 200);
    vt::press_button(disp);
    vt::move_pointer(disp, win, c.to_x, c.to_y);
    vt::release_button(disp);
    XEvent ev;
    while (XCheckTypedEvent(disp, ButtonPress, &ev)) {
    }
    XButtonPressedEvent press = press_at(200, 200);
    EXPECT_EQ(HandleZoom("zoomed", &press, wi, None), c.made);
    XSync(disp, False);
    EXPECT_FALSE(XCheckTypedEvent(disp, ButtonRelease, &ev));
  }
  std::vector<Window> now = zoomed();
  ASSERT_EQ(now.size(), 1u);
  vt::Geom g = geometry(now[0]);
  EXPECT_EQ(g.w, 600u);
  EXPECT_EQ(g.h, 360u);
}

TEST_F(ZoomTest, RefusedGrabOpensNothing) {
  Display* other = srv.open();
  ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  XButtonPressedEvent press = press_at(200, 200);
  EXPECT_EQ(HandleZoom("zoomed", &press, wi, None), 0);
  EXPECT_TRUE(zoomed().empty());
  XCloseDisplay(other);
}

// Dragging a few pixels of an axis of days opens a window whose time axis
// counts minutes: its labels, as any device of that window draws them.
TEST_F(ZoomTest, ZoomFromDaysIntoMinutesShowsMinuteLabels) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  XAxisShows = AxisShows::kTime;
  // 2026-12-24 09:30 local at the plot's left edge, three days over 500 pixels.
  wi->user_lo_x = 1798101000;
  wi->x_units_per_pixel = 3 * 86400 / 500.0;
  EXPECT_EQ(zoom(200, 140, 203, 240), 1);
  std::vector<Window> now = zoomed();
  ASSERT_EQ(now.size(), 1u);
  PlotWin copy = *record(now[0]);
  // The zoomed window shows 2026-12-25 06:58 to 07:28 local.
  vt::RecordingDevice rec;
  rec.attach(&copy.device);
  DrawWindow(&copy);
  std::vector<std::string> labels;
  for (const vt::DrawCall* c : rec.texts())
    if (c->just == JUST_CENTER_LOWER && c->y == copy.device.area_height - copy.device.border_pad)
      labels.push_back(c->text);
  ASSERT_GE(labels.size(), 2u);
  for (const std::string& l : labels) EXPECT_TRUE(std::regex_match(l, std::regex("07:[0-5][05]"))) << l;
  EXPECT_NE(rec.find_text("X, 25 Dec 2026"), nullptr);
}

}  // namespace
