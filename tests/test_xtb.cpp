// Toolbox core and widgets on a private X server: geometry, drawing,
// pointer handling and the registry.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/toolbox_fixture.h"

#include <X11/Xutil.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "xtb/xtb.h"
#include "xtb/xtb_internal.h"

namespace {

// Total for the whole process: nothing resets it between tests, and each TearDown expects it still
// to be zero.
int x_errors = 0;
// Replaces Xlib's default error handler, which would print the error and exit. Errors come in
// asynchronously, so the count is only up to date after a round trip such as XSync.
int count_errors(Display*, XErrorEvent*) {
  x_errors++;
  return 0;
}

// One recorded callback run. Buttons and rows share the record, and record_button stores 0 in b.
struct Call {
  Window win;
  int a;   // on state, or previous index
  int b;   // new index (rows)
  void* info;
};
// Filled by the two recorders below and shared by all tests, so a test that counts calls clears it
// just before the click it measures.
std::vector<Call> calls;
// What record_button returns. A value set by one test stays for the next, so a test that checks
// the result sets its own first.
xtb_hret button_result = XTB_FINISHED;

xtb_hret record_button(Window win, int on, void* info) {
  calls.push_back({win, on, 0, info});
  return button_result;
}

// Returns XTB_FINISHED without exception, so a row that passes on its callback's result can be
// told from one that has no callback and answers XTB_CLAIMED.
xtb_hret record_row(Window win, int prev, int now, void* info) {
  calls.push_back({win, prev, now, info});
  return XTB_FINISHED;
}

// One event that pump() handed over, with the toolbox's answer to it.
struct Dispatched {
  int type;
  Window win;
  xtb_hret result;
};

class Toolbox : public vt::ToolboxFixture {
 protected:
  // The error handler is global to the process, so it can go in before the base class does its X
  // work. A fatal failure in the base SetUp only returns from that function, hence the explicit
  // check. The parent must be mapped, since XGetImage fails on windows that are not viewable.
  void SetUp() override {
    XSetErrorHandler(count_errors);
    ToolboxFixture::SetUp();
    if (HasFatalFailure()) return;
    XMapWindow(d, parent);
    XSync(d, False);
  }
  // Without a display there is nothing to check or close. The sync brings in errors from requests
  // still under way, so that they are counted before the comparison.
  void TearDown() override {
    if (!d) return;
    XSync(d, False);
    EXPECT_EQ(x_errors, 0) << "X protocol errors";
    XCloseDisplay(d);
  }

  // Hands every pending event to the toolbox.  The server has made every
  // event that the requests so far cause (XTest input included) by the time
  // it answers a round trip; handlers may cause more, so this goes on until
  // a round trip brings none.
  std::vector<Dispatched> pump() {
    std::vector<Dispatched> seen;
    for (;;) {
      XSync(d, False);
      if (XPending(d) == 0) return seen;
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        // Braced initialisers are evaluated left to right, so type and window are read from the
        // event before the handler runs.
        seen.push_back({ev.type, ev.xany.window, xtb_dispatch(&ev)});
      }
    }
  }

  // Gives the result of the first event of this type, whichever window it was for, or -1 if there
  // was none.
  static xtb_hret result_of(const std::vector<Dispatched>& seen, int type) {
    for (const Dispatched& e : seen)
      if (e.type == type) return e.result;
    return -1;
  }

  // Pixels of a window as a grid [y][x].
  std::vector<std::vector<unsigned long>> pixels(Window w) {
    Window root;
    int x, y;
    unsigned width, height, bw, dep;
    XGetGeometry(d, w, &root, &x, &y, &width, &height, &bw, &dep);
    // The size from XGetGeometry leaves out the border, and so does the image: [0][0] is the first
    // pixel inside it. ZPixmap with all planes gives whole pixel values that compare directly with
    // fg and bg.
    XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    std::vector<std::vector<unsigned long>> out(height, std::vector<unsigned long>(width));
    for (unsigned r = 0; r < height; r++)
      for (unsigned c = 0; c < width; c++) out[r][c] = XGetPixel(img, c, r);
    XDestroyImage(img);
    return out;
  }

  using Geom = vt::Geom;
  Geom geometry(Window w) { return vt::geometry(d, w); }

  // Measures with XTextExtents rather than the toolbox's own text_width, so the expected sizes do
  // not rest on the code under test. An empty label gives 0.
  int label_width(const char* s) {
    int dir, asc, desc;
    XCharStruct cs;
    XTextExtents(font, s, static_cast<int>(strlen(s)), &dir, &asc, &desc, &cs);
    return cs.width;
  }
};

// The window is the label plus 6 wide and the font height plus 5 high. The frame also counts the
// 1-pixel border on both sides: a label 30 pixels wide gives a window of 36 and a frame of 38.
TEST_F(Toolbox, ButtonGeometryFollowsFont) {
  for (const char* label : {"Close", "Hardcopy", "", "W"}) {
    XtbFrame f{};
    // Values that cannot pass for the expected 0, so the checks below show that xtb_bt_new writes
    // the position itself.
    f.x = f.y = 99;
    xtb_bt_new(parent, label, record_button, nullptr, &f);
    Geom g = geometry(f.win);
    unsigned w = static_cast<unsigned>(label_width(label) + 6);
    unsigned h = static_cast<unsigned>(font->ascent + font->descent + 5);
    EXPECT_EQ(g.w, w) << label;
    EXPECT_EQ(g.h, h) << label;
    EXPECT_EQ(g.border, 1u);
    EXPECT_EQ(f.width, w + 2);
    EXPECT_EQ(f.height, h + 2);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
  }
}

TEST_F(Toolbox, HighlightLineFollowsPointerCrossing) {
  XtbFrame f;
  xtb_bt_new(parent, "Close", record_button, nullptr, &f);
  // Moves the button away from the parent's corner, so that the point (5, 5) of the parent, used
  // below, lies outside it.
  XMoveWindow(d, f.win, 50, 50);
  pump();
  const int lw = label_width("Close");
  // The frame height includes 2 pixels of border, and the line is in the last row but one. With
  // ascent 10 and descent 3 the window is 18 high, the frame 20 and the line in row 16.
  const int ly = static_cast<int>(f.height) - 2 - 2;   // window height - 2
  // The line includes both of its end points, so it covers lw + 1 pixels, from 3 to 3 + lw. The
  // four checks after the loop show that it goes no further left or right and is one pixel thick
  // at its start.
  auto line_pixels = [&](unsigned long want) {
    auto px = pixels(f.win);
    for (int x = 3; x <= 3 + lw; x++) EXPECT_EQ(px[ly][x], want) << "x " << x;
    EXPECT_EQ(px[ly][2], bg);
    EXPECT_EQ(px[ly][4 + lw], bg);
    EXPECT_EQ(px[ly - 1][3], bg);
    EXPECT_EQ(px[ly + 1][3], bg);
  };
  line_pixels(bg);
  vt::move_pointer(d, f.win, 5, 5);
  auto seen = pump();
  EXPECT_EQ(result_of(seen, EnterNotify), XTB_CLAIMED);
  line_pixels(fg);
  vt::move_pointer(d, parent, 5, 5);
  seen = pump();
  EXPECT_EQ(result_of(seen, LeaveNotify), XTB_CLAIMED);
  line_pixels(bg);
}

TEST_F(Toolbox, OnButtonShowsLabelInReverseVideo) {
  XtbFrame f;
  xtb_bt_new(parent, "MMMM", record_button, nullptr, &f);
  pump();
  auto off = pixels(f.win);
  // Any nonzero state counts as on: 5 goes in, and both the return value here and xtb_bt_get below
  // give 1. The return value is the new state, as the button was off before.
  EXPECT_EQ(xtb_bt_set(f.win, 5, nullptr, 0), 1);
  pump();
  auto on = pixels(f.win);
  const int lw = label_width("MMMM");
  // The character cells begin at row 2 and are ascent + descent high; cell_bottom is the first row
  // below them.
  const int cell_top = 2, cell_bottom = 2 + font->ascent + font->descent;
  for (int y = 0; y < static_cast<int>(on.size()); y++) {
    for (int x = 0; x < static_cast<int>(on[y].size()); x++) {
      bool in_cells = x >= 3 && x < 3 + lw && y >= cell_top && y < cell_bottom;
      if (in_cells)
        EXPECT_NE(on[y][x], off[y][x]) << x << "," << y;   // every cell pixel inverted
      else
        EXPECT_EQ(on[y][x], bg) << x << "," << y;           // margins keep the background
    }
  }
  EXPECT_EQ(xtb_bt_get(f.win, nullptr, nullptr), 1);
  EXPECT_EQ(xtb_bt_set(f.win, 0, nullptr, 0), 0);
  pump();
  EXPECT_EQ(pixels(f.win), off);
}

// Greyed buttons, with the server's stipple and without one.
class GreyedButton : public Toolbox, public ::testing::WithParamInterface<bool> {};

TEST_P(GreyedButton, PaintsOneParityOfTheCheckerboard) {
  // Must come before the first greyed drawing, so that the button is painted without the stipple
  // from the start.
  if (!GetParam()) xtb_test_force_no_stipple();
  XtbFrame f;
  xtb_bt_new(parent, "Hardcopy", record_button, nullptr, &f);
  xtb_bt_set(f.win, 1, nullptr, 0);
  pump();
  auto before = pixels(f.win);
  xtb_bt_set(f.win, 1, nullptr, 1);
  pump();
  auto after = pixels(f.win);
  // Greying an on button paints the foreground through the pattern: only
  // pixels of one parity change, and every background pixel of that parity
  // turns foreground.
  std::set<int> parities;
  int changed = 0;
  for (size_t y = 0; y < after.size(); y++)
    for (size_t x = 0; x < after[y].size(); x++)
      if (after[y][x] != before[y][x]) {
        // Neighbours in a row or column differ in (x + y) % 2, so one colour of a checkerboard is
        // exactly one parity.
        parities.insert(static_cast<int>((x + y) % 2));
        EXPECT_EQ(after[y][x], fg);
        changed++;
      }
  // Fatal, because the next line dereferences begin(), which an empty set does not allow.
  ASSERT_EQ(parities.size(), 1u);
  int p = *parities.begin();
  // Covers the margins as well as the text. If p is 0, then (0,0) and (1,1) must be foreground,
  // while (1,0) was already shown above to be unchanged.
  for (size_t y = 0; y < after.size(); y++)
    for (size_t x = 0; x < after[y].size(); x++)
      if (static_cast<int>((x + y) % 2) == p) {
        EXPECT_EQ(after[y][x], fg) << x << "," << y;
      }
  EXPECT_GT(changed, 0);

  // Lifting the grey restores the plain look, margins included.
  xtb_bt_set(f.win, 1, nullptr, 0);
  pump();
  EXPECT_EQ(pixels(f.win), before);

  // A greyed off button dims its text: some text pixels go, none appear.
  xtb_bt_set(f.win, 0, nullptr, 0);
  pump();
  auto plain = pixels(f.win);
  xtb_bt_set(f.win, 0, nullptr, 1);
  pump();
  auto dim = pixels(f.win);
  int dimmed = 0;
  for (size_t y = 0; y < dim.size(); y++)
    for (size_t x = 0; x < dim[y].size(); x++) {
      // Dimming may only remove ink: a pixel that was background in the plain look has to stay so.
      if (plain[y][x] == bg) {
        EXPECT_EQ(dim[y][x], bg);
      }
      if (plain[y][x] == fg && dim[y][x] == bg) dimmed++;
    }
  EXPECT_GT(dimmed, 0);

  // Exposure redraws it greyed the same way.
  XClearArea(d, f.win, 0, 0, 0, 0, True);
  // Zero width and height in XClearArea reach to the window's far edges, and True asks for Expose
  // events, so this pump makes the toolbox paint the emptied window anew.
  pump();
  EXPECT_EQ(pixels(f.win), dim);
}

// Runs the test once with the server's stipple (true) and once without it (false); the lambda
// turns the flag into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Stipple, GreyedButton, ::testing::Values(true, false),
                         [](const auto& param_info) { return param_info.param ? "Server" : "Missing"; });

TEST_F(Toolbox, GreyedButtonIgnoresClicksAndCrossing) {
  calls.clear();
  XtbFrame f;
  xtb_bt_new(parent, "Close", record_button, nullptr, &f);
  XMoveWindow(d, f.win, 50, 50);
  xtb_bt_set(f.win, 0, nullptr, 1);
  pump();
  // Taken after the greying and before the pointer arrives, so any highlight drawn later would
  // show up as a difference.
  auto greyed = pixels(f.win);
  vt::click(d, f.win, 5, 5);
  auto seen = pump();
  EXPECT_TRUE(calls.empty());
  // The greyed button still claims press and release, though the callback does not run. They do
  // not fall through as XTB_UNCLAIMED.
  EXPECT_EQ(result_of(seen, ButtonRelease), XTB_CLAIMED);
  EXPECT_EQ(result_of(seen, ButtonPress), XTB_CLAIMED);
  EXPECT_EQ(pixels(f.win), greyed);   // no highlight line
  int grey = 0;
  xtb_bt_get(f.win, nullptr, &grey);
  EXPECT_EQ(grey, 1);
}

TEST_F(Toolbox, ClickRunsCallbackAndPassesItsResult) {
  int owner = 0, other = 0;
  XtbFrame f;
  xtb_bt_new(parent, "Close", record_button, &owner, &f);
  XMoveWindow(d, f.win, 50, 50);
  pump();
  // Tries two different results, so a handler that returned a fixed value would fail on one of
  // them.
  for (xtb_hret want : {XTB_FINISHED, XTB_CLAIMED}) {
    calls.clear();
    button_result = want;
    vt::click(d, f.win, 5, 5);
    auto seen = pump();
    // Fatal, since the checks that follow index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].win, f.win);
    EXPECT_EQ(calls[0].a, 0);
    EXPECT_EQ(calls[0].info, &owner);
    EXPECT_EQ(result_of(seen, ButtonRelease), want);
  }

  // A set with no info keeps the owner's value; the callback sees the on state.
  xtb_bt_set(f.win, 1, nullptr, 0);
  void* got = nullptr;
  EXPECT_EQ(xtb_bt_get(f.win, &got, nullptr), 1);
  EXPECT_EQ(got, &owner);
  // A non-null info replaces the stored pointer, whereas the null one above left it alone.
  xtb_bt_set(f.win, 1, &other, 0);
  xtb_bt_get(f.win, &got, nullptr);
  EXPECT_EQ(got, &other);
  calls.clear();
  vt::click(d, f.win, 5, 5);
  pump();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 1);
  EXPECT_EQ(calls[0].info, &other);
  EXPECT_EQ(xtb_bt_get(f.win, nullptr, nullptr), 1);   // clicking leaves the state
}

// A button press starts an automatic pointer grab in X, so the release is reported to the window
// that was pressed even when the pointer has left it. Button 3 is used here, so the callback is
// not tied to button 1.
TEST_F(Toolbox, ReleaseOutsideStillRunsCallback) {
  calls.clear();
  button_result = XTB_FINISHED;
  XtbFrame f;
  xtb_bt_new(parent, "Close", record_button, nullptr, &f);
  XMoveWindow(d, f.win, 50, 50);
  pump();
  vt::move_pointer(d, f.win, 5, 5);
  vt::press_button(d, 3);
  pump();
  vt::move_pointer(d, parent, 300, 150);
  vt::release_button(d, 3);
  auto seen = pump();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(result_of(seen, ButtonRelease), XTB_FINISHED);
}

// Buttons start 2 pixels in and are 2 pixels apart, borders included. Labels 30, 20 and 10 wide
// give outer widths 38, 28 and 18, so the buttons stand at x = 2, 42 and 72 and the row is 92
// wide.
TEST_F(Toolbox, RowLaysOutButtonsLeftToRight) {
  const char* names[] = {"To Device", "To File", "X"};
  XtbFrame f{};
  xtb_br_new(parent, 3, names, 1, record_row, nullptr, &f);
  Window root, par;
  Window* kids = nullptr;
  unsigned n = 0;
  // XQueryTree lists children from the bottom of the stack to the top. New windows go on top, so
  // the order is that of creation and kids[i] belongs to names[i].
  XQueryTree(d, f.win, &root, &par, &kids, &n);
  ASSERT_EQ(n, 3u);
  int x = 2;
  unsigned tallest = 0;
  for (unsigned i = 0; i < n; i++) {
    Geom g = geometry(kids[i]);
    EXPECT_EQ(g.x, x) << i;
    EXPECT_EQ(g.y, 2) << i;
    EXPECT_EQ(g.w, static_cast<unsigned>(label_width(names[i]) + 6));
    x += static_cast<int>(g.w + 2 * g.border) + 2;
    // The tallest button counts with both borders; the row adds 2 pixels above and 2 below it, the
    // 4 checked after the loop.
    tallest = std::max(tallest, g.h + 2 * g.border);
    EXPECT_EQ(xtb_bt_get(kids[i], nullptr, nullptr), i == 1 ? 1 : 0);
  }
  Geom rg = geometry(f.win);
  // The last pass has already added the closing 2 pixels to x, so x is now the full width of the
  // row.
  EXPECT_EQ(rg.w, static_cast<unsigned>(x));
  EXPECT_EQ(rg.h, tallest + 4);
  EXPECT_EQ(rg.border, 0u);
  EXPECT_EQ(f.width, rg.w);
  EXPECT_EQ(f.height, rg.h);
  EXPECT_EQ(xtb_br_get(f.win), 1);
  XFree(kids);
}

TEST_F(Toolbox, RowSelectionReportsPreviousAndNew) {
  const char* names[] = {"A", "B", "C"};
  int owner = 0;
  XtbFrame f{};
  xtb_br_new(parent, 3, names, 1, record_row, &owner, &f);
  XMoveWindow(d, f.win, 20, 20);
  Window root, par;
  Window* kids = nullptr;
  unsigned n = 0;
  XQueryTree(d, f.win, &root, &par, &kids, &n);
  ASSERT_EQ(n, 3u);
  // A copy, so that the list Xlib allocated can be freed at once while the window ids stay usable.
  std::vector<Window> b(kids, kids + n);
  XFree(kids);
  // Uses up the events of creation and mapping, so that each later pump shows what its click
  // caused.
  pump();

  // Each step goes on from the one before, beginning with the initial selection 1. The second step
  // clicks the button that is already selected: the callback still runs, with 2 as both previous
  // and new index, and the button stays on.
  struct Step {
    int click;
    int prev, now;
  } steps[] = {{2, 1, 2}, {2, 2, 2}, {0, 2, 0}};
  for (const Step& s : steps) {
    calls.clear();
    vt::click(d, b[s.click], 3, 3);
    auto seen = pump();
    ASSERT_EQ(calls.size(), 1u) << s.click;
    // The owner's callback is given the row's window, not that of the button clicked.
    EXPECT_EQ(calls[0].win, f.win);
    EXPECT_EQ(calls[0].a, s.prev);
    EXPECT_EQ(calls[0].b, s.now);
    EXPECT_EQ(calls[0].info, &owner);
    EXPECT_EQ(result_of(seen, ButtonRelease), XTB_FINISHED);
    EXPECT_EQ(xtb_br_get(f.win), s.now);
    // After each click exactly one button is on, the one that xtb_br_get names.
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(xtb_bt_get(b[i], nullptr, nullptr), i == s.now ? 1 : 0) << i;
  }
}

// An initial index of -1 means that no button is on. With a null callback a click still moves the
// selection, and the release is answered with XTB_CLAIMED.
TEST_F(Toolbox, RowWithoutSelectionOrCallback) {
  const char* names[] = {"A", "B"};
  XtbFrame f{};
  xtb_br_new(parent, 2, names, -1, nullptr, nullptr, &f);
  XMoveWindow(d, f.win, 20, 20);
  Window root, par;
  Window* kids = nullptr;
  unsigned n = 0;
  XQueryTree(d, f.win, &root, &par, &kids, &n);
  ASSERT_EQ(n, 2u);
  std::vector<Window> b(kids, kids + n);
  XFree(kids);
  EXPECT_EQ(xtb_br_get(f.win), -1);
  for (Window w : b) EXPECT_EQ(xtb_bt_get(w, nullptr, nullptr), 0);
  pump();
  vt::click(d, b[1], 3, 3);
  auto seen = pump();
  EXPECT_EQ(result_of(seen, ButtonRelease), XTB_CLAIMED);
  EXPECT_EQ(xtb_br_get(f.win), 1);
  EXPECT_EQ(xtb_bt_get(b[1], nullptr, nullptr), 1);
  // The row window itself has no handler.
  XEvent ev{};
  ev.type = Expose;
  ev.xany.window = f.win;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);

  // Deleting the row also takes its buttons out of the registry. The ids in b serve only as lookup
  // keys from here on, so no request names a destroyed window.
  xtb_br_del(f.win);
  for (Window w : b) EXPECT_EQ(xtb_lookup(w), nullptr);
  EXPECT_EQ(xtb_lookup(f.win), nullptr);
}

TEST_F(Toolbox, RegistryLookupDispatchUnregister) {
  XEvent ev{};
  ev.type = Expose;
  ev.xany.window = parent;
  // Nothing is registered yet in this process.
  EXPECT_EQ(xtb_lookup(parent), nullptr);
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);
  // A known address in out makes it visible whether a failed xtb_unregister writes there; it must
  // not.
  int marker = 0;
  void* out = &marker;
  EXPECT_EQ(xtb_unregister(parent, &out), 0);

  int info = 0;
  // Static because a lambda that converts to a plain function pointer cannot capture a local
  // variable.
  static Window handled = 0;
  XtbHandler h = [](XEvent* e, void*) -> xtb_hret {
    handled = e->xany.window;
    return XTB_FINISHED;
  };
  Window other = XCreateSimpleWindow(d, parent, 0, 0, 10, 10, 0, bg, bg);
  xtb_register(parent, h, &info);
  // Registered with an info but no handler: such a window can be looked up, yet its events stay
  // unclaimed.
  xtb_register(other, nullptr, &info);
  EXPECT_EQ(xtb_lookup(parent), &info);
  EXPECT_EQ(xtb_dispatch(&ev), XTB_FINISHED);
  EXPECT_EQ(handled, parent);
  ev.xany.window = other;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);   // null handler
  Window never = XCreateSimpleWindow(d, parent, 0, 0, 10, 10, 0, bg, bg);
  ev.xany.window = never;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);
  EXPECT_EQ(xtb_lookup(never), nullptr);
  EXPECT_EQ(xtb_unregister(never, &out), 0);
  EXPECT_EQ(out, &marker);

  EXPECT_EQ(xtb_unregister(parent, &out), 1);
  EXPECT_EQ(out, &info);
  // Puts the known address back, so that the second, failing unregister can again be seen to leave
  // it alone.
  out = &marker;
  EXPECT_EQ(xtb_unregister(parent, &out), 0);
  EXPECT_EQ(out, &marker);
  EXPECT_EQ(xtb_lookup(parent), nullptr);
  ev.xany.window = parent;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);
}

// Each delete call must leave a window of another kind registered and must not write to the info
// pointer; only the matching call removes it.
TEST_F(Toolbox, DeletesIgnoreWindowsOfOtherKinds) {
  XtbFrame bt, lab;
  int owner = 0;
  xtb_bt_new(parent, "B", record_button, &owner, &bt);
  xtb_to_new(parent, "L", font, &lab);
  int marker = 0;
  void* out = &marker;
  xtb_bt_del(lab.win, &out);   // a label is not a button
  EXPECT_EQ(out, &marker);
  EXPECT_NE(xtb_lookup(lab.win), nullptr);
  xtb_to_del(bt.win);          // nor is a button a label
  EXPECT_NE(xtb_lookup(bt.win), nullptr);
  xtb_br_del(bt.win);
  EXPECT_NE(xtb_lookup(bt.win), nullptr);

  xtb_bt_del(bt.win, &out);
  EXPECT_EQ(out, &owner);
  EXPECT_EQ(xtb_lookup(bt.win), nullptr);
  xtb_to_del(lab.win);
  EXPECT_EQ(xtb_lookup(lab.win), nullptr);
  // Brings in any earlier errors while count_errors is still in place, so that the swap below
  // cannot hide them.
  XSync(d, False);
  XWindowAttributes wa;
  // Asking about a destroyed window raises an error on purpose, which must not be counted.
  // XGetWindowAttributes waits for its reply, so the error has arrived before count_errors is put
  // back.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_EQ(XGetWindowAttributes(d, bt.win, &wa), 0);   // destroyed
  XSetErrorHandler(count_errors);
}

TEST_F(Toolbox, LabelSizeAndText) {
  const char* text = "Family:";
  XtbFrame f;
  xtb_to_new(parent, text, font, &f);
  XMoveWindow(d, f.win, 10, 10);
  auto seen = pump();
  EXPECT_EQ(result_of(seen, Expose), XTB_CLAIMED);
  // The text has 7 characters. One pixel on each side makes the + 2, and the height has the same
  // margin above and below.
  unsigned w = static_cast<unsigned>(XTextWidth(font, text, 7) + 2);
  unsigned h = static_cast<unsigned>(font->ascent + font->descent + 2);
  Geom g = geometry(f.win);
  EXPECT_EQ(g.w, w);
  EXPECT_EQ(g.h, h);
  EXPECT_EQ(g.border, 0u);
  EXPECT_EQ(f.width, w);
  EXPECT_EQ(f.height, h);

  // The same text drawn 1 pixel in from the left, baseline ascent + 1.
  Pixmap ref = XCreatePixmap(d, parent, w, h, DefaultDepth(d, DefaultScreen(d)));
  XGCValues v;
  v.foreground = bg;
  v.font = font->fid;
  GC gc = XCreateGC(d, ref, GCForeground | GCFont, &v);
  // A new pixmap has undefined contents, so it is filled with the background first; the GC starts
  // with bg as its foreground for this.
  XFillRectangle(d, ref, gc, 0, 0, w, h);
  XSetForeground(d, gc, fg);
  XSetBackground(d, gc, bg);
  XDrawImageString(d, ref, gc, 1, font->ascent + 1, text, 7);
  XImage* img = XGetImage(d, ref, 0, 0, w, h, AllPlanes, ZPixmap);
  auto px = pixels(f.win);
  // Counts foreground pixels, since two blank pictures would also match each other.
  int ink = 0;
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      EXPECT_EQ(px[y][x], XGetPixel(img, x, y)) << x << "," << y;
      if (px[y][x] == fg) ink++;
    }
  EXPECT_GT(ink, 0);
  XDestroyImage(img);
  XFreeGC(d, gc);
  XFreePixmap(d, ref);

  XEvent ev{};
  ev.type = ButtonPress;
  ev.xany.window = f.win;
  EXPECT_EQ(xtb_dispatch(&ev), XTB_UNCLAIMED);
}

TEST_F(Toolbox, BlockIsSolidForeground) {
  XtbFrame f;
  xtb_bk_new(parent, 30, 4, &f);
  XMoveWindow(d, f.win, 10, 10);
  EXPECT_EQ(f.width, 30u);
  EXPECT_EQ(f.height, 4u);
  EXPECT_EQ(f.x, 0);
  pump();
  auto px = pixels(f.win);
  ASSERT_EQ(px.size(), 4u);
  for (auto& row : px)
    for (unsigned long p : row) EXPECT_EQ(p, fg);
  EXPECT_EQ(xtb_lookup(f.win), nullptr);
  xtb_bk_del(f.win);

  XtbFrame empty;
  // X refuses windows of zero width or height with BadValue. Such an error would be counted by the
  // time TearDown compares.
  xtb_bk_new(parent, 0, 0, &empty);   // must not raise a protocol error
  EXPECT_EQ(empty.width, 0u);
}

TEST_F(Toolbox, SetGcFillsGreyThroughStippleOrSolid) {
  Window w = XCreateSimpleWindow(d, parent, 0, 0, 40, 40, 0, bg, bg);
  XMapWindow(d, w);
  pump();
  // set_gc hands out the same GC on both calls, as checked below, and the later call changes its
  // settings. Each fill therefore has to be issued before the next set_gc.
  GC solid = set_gc(w, fg, bg, font->fid, 0);
  XFillRectangle(d, w, solid, 0, 0, 20, 40);
  GC grey = set_gc(w, fg, bg, font->fid, 1);
  XFillRectangle(d, w, grey, 20, 0, 20, 40);
  EXPECT_EQ(solid, grey);
  auto px = pixels(w);
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 20; x++) EXPECT_EQ(px[y][x], fg);
    // Starts at 21 because each pixel is compared with its left neighbour, and column 19 belongs
    // to the solid half.
    for (int x = 21; x < 40; x++) {
      EXPECT_NE(px[y][x], px[y][x - 1]);               // alternates along a row
      if (y > 0) {
        EXPECT_NE(px[y][x], px[y - 1][x]);    // and down a column
      }
    }
  }
  EXPECT_NE(gray_map(w), 0u);
  EXPECT_EQ(gray_map(w), gray_map(parent));   // made once
}

TEST_F(Toolbox, MakeStippleFromBits) {
  Pixmap pm = make_stipple(d, parent, gray_bits.data(), 32, 32);
  ASSERT_NE(pm, 0u);
  Window root;
  int x, y;
  unsigned w, h, bw, dep;
  XGetGeometry(d, pm, &root, &x, &y, &w, &h, &bw, &dep);
  EXPECT_EQ(dep, 1u);
  XImage* img = XGetImage(d, pm, 0, 0, w, h, 1, XYPixmap);
  for (unsigned r = 0; r < h; r++)
    for (unsigned c = 0; c < w; c++) {
      // A row of 32 pixels takes 4 bytes. Pixel c = 10 in row 1 is in byte 4 + 1 = 5, at bit 2
      // counted from the low end if the image is LSBFirst, otherwise from the high end, a shift of
      // 5.
      int byte = gray_bits[r * 4 + c / 8];
      int bit = img->bitmap_bit_order == LSBFirst ? (byte >> (c % 8)) & 1
                                                  : (byte >> (7 - c % 8)) & 1;
      EXPECT_EQ(static_cast<int>(XGetPixel(img, c, r)), bit) << c << "," << r;
    }
  XDestroyImage(img);

  // A pattern smaller than what the server wants gives no stipple.
  unsigned bw3 = 0, bh3 = 0;
  // The best size depends on the server, so the expectation follows its answer: if it wants 32 by
  // 32 there must be no stipple, if 3 by 3 suffices there must be one.
  XQueryBestStipple(d, parent, 3, 3, &bw3, &bh3);
  static const unsigned char tiny[3] = {0x5, 0x2, 0x5};
  Pixmap small = make_stipple(d, parent, tiny, 3, 3);
  if (bw3 > 3 || bh3 > 3)
    EXPECT_EQ(small, 0u);
  else
    EXPECT_NE(small, 0u);
}

// The last argument limits the measurement to the first characters: 0 gives no width, and 2
// measures just "Cl".
TEST_F(Toolbox, TextWidthMatchesExtents) {
  EXPECT_EQ(text_width(font, "Close", 0), 0);
  EXPECT_EQ(text_width(font, "Close", 5), XTextWidth(font, "Close", 5));
  EXPECT_EQ(text_width(font, "Close", 2), XTextWidth(font, "Cl", 2));
}

}  // namespace
