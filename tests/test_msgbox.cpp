// The message box: line splitting, layout, and the modal loop ended by
// Dismiss, driven from a helper process on the same private server.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "dialogs/dialog.h"
#include "params/params.h"
#include "xtb/xtb.h"

namespace {

// Checks the message box from the splitting of its text up to its modal loop. The splitter and the
// layout are tested by direct calls, the layout by asking the X server for the geometry of the
// windows that were made. do_error and msg_box block until Dismiss is clicked, so their tests
// first fork a helper with its own connection, then enter the loop, and afterwards collect through
// a pipe what the helper saw. The helper finds the box by its window name and the button by its
// border.
std::vector<std::string> split(const char* text) {
  std::vector<std::string> lines;
  const char* cursor = text;
  // A stale value, so that a next_line that appended to it, or left it alone for an empty line,
  // would show in the result.
  std::string line = "left over";
  while (next_line(&cursor, &line)) lines.push_back(line);
  return lines;
}

TEST(MsgBoxLines, SplitsAtNewlines) {
  const std::string longline(600, 'x');
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Can't close window while\nhardcopy dialog is posted.\n",
       {"Can't close window while", "hardcopy dialog is posted."}},
      {"one", {"one"}},
      {"", {}},
      {"a\n\nb", {"a", "", "b"}},   // an empty line keeps its row
      {"a\nb\nc\nd\ne", {"a", "b", "c", "d", "e"}},
      {longline.c_str(), {longline}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text), c.lines) << c.text;

  // A null cursor counts as no text: the call reports no line and leaves the cursor null.
  const char* cursor = nullptr;
  std::string line;
  EXPECT_FALSE(next_line(&cursor, &line));
  EXPECT_EQ(cursor, nullptr);
  const char* text = "ab";
  cursor = text;
  EXPECT_TRUE(next_line(&cursor, &line));
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(cursor, text + 2);
  EXPECT_FALSE(next_line(&cursor, &line));
  EXPECT_EQ(cursor, text + 2);   // left at the end
}

using vt::children;
using vt::Geom;
using vt::geometry;


class MsgBox : public ::testing::Test {
 protected:
  void SetUp() override {
    disp = srv.open();
    ASSERT_NE(disp, nullptr);
    // The parameters must exist before xtb_init, whose colours and font are looked up in them.
    InitSets();
    xtb_init(disp, screen, param_pixel("Foreground"), param_pixel("Background"),
             param_font("LabelFont"));
  }
  // Runs before srv is destroyed, so the connection is closed while its server still exists.
  void TearDown() override { XCloseDisplay(disp); }

  // Wide enough for the long lines of the layout's cases to stay whole.
  vt::XServer srv{8192, 768};
};

TEST_F(MsgBox, LayoutCentresTitleAndButtonAndStacksLines) {
  const std::string wide(300, 'W');
  const std::string many = "first\nsecond line\n\nfourth " + wide + "\nfifth";
  struct Case {
    const char* title;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Vorlin Error", "Can't close window while\nhardcopy dialog is posted.\n",
       {"Can't close window while", "hardcopy dialog is posted."}},
      {"A title far wider than the message itself", "short", {"short"}},
      {"T", "", {}},   // the button is the widest part
      {"VorLin", many, {"first", "second line", "", "fourth " + wide, "fifth"}},
  };
  XFontStruct* tf = param_font("TitleFont");
  XFontStruct* lf = param_font("LabelFont");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    XtbFrame frame;
    Window box = make_msg_box(c.text.c_str(), c.title, &frame);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(frame.win, box);
    auto kids = children(disp, box);
    // Made in order: title, button, then one label per line.
    ASSERT_EQ(kids.size(), 2 + c.lines.size());
    Geom title = geometry(disp, kids[0]);
    Geom button = geometry(disp, kids[1]);
    EXPECT_EQ(title.w, static_cast<unsigned>(
                           XTextWidth(tf, c.title, static_cast<int>(strlen(c.title))) + 2));
    EXPECT_EQ(button.border, 1u);

    // The width the server reports for the button excludes its border of 1 on either side, hence
    // the + 2.
    unsigned widest = std::max(title.w, button.w + 2);
    // Rows start below the padding of 3 and are 1 apart. An empty line still takes a full row: its
    // label is only 0 + 2 wide but as high as the others.
    int y = 3 + static_cast<int>(title.h) + 1;
    for (size_t i = 0; i < c.lines.size(); i++) {
      Geom g = geometry(disp, kids[2 + i]);
      const std::string& s = c.lines[i];
      EXPECT_EQ(g.w, static_cast<unsigned>(
                         XTextWidth(lf, s.c_str(), static_cast<int>(s.size())) + 2))
          << i;
      EXPECT_EQ(g.h, static_cast<unsigned>(lf->ascent + lf->descent + 2));
      EXPECT_EQ(g.x, 3) << i;
      EXPECT_EQ(g.y, y) << i;
      y += static_cast<int>(g.h) + 1;
      widest = std::max(widest, g.w);
    }
    Geom b = geometry(disp, box);
    int W = static_cast<int>(widest) + 6;
    EXPECT_EQ(static_cast<int>(b.w), W);
    EXPECT_EQ(b.border, 2u);
    // Both halves are rounded down before the subtraction, which differs from halving the
    // difference: W = 100 and a title of 51 give 50 - 25 = 25, where 49 / 2 would be 24.
    EXPECT_EQ(title.x, W / 2 - static_cast<int>(title.w) / 2);
    EXPECT_EQ(title.y, 3);
    EXPECT_EQ(button.x, W / 2 - static_cast<int>(button.w + 2) / 2);
    EXPECT_EQ(button.y, y);
    EXPECT_EQ(static_cast<int>(b.h), y + static_cast<int>(button.h + 2) + 3);
    EXPECT_EQ(frame.width, b.w + 4);
    EXPECT_EQ(frame.height, b.h + 4);

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(disp, box, &name));
    EXPECT_STREQ(name, "Error Dialog");
    XFree(name);
    XWindowAttributes wa;
    XGetWindowAttributes(disp, box, &wa);
    EXPECT_TRUE(wa.override_redirect);
    EXPECT_TRUE(wa.save_under);
    EXPECT_EQ(wa.map_state, IsUnmapped);
    Window transient = 0;
    EXPECT_TRUE(XGetTransientForHint(disp, box, &transient));
    EXPECT_EQ(transient, RootWindow(disp, screen));
    EXPECT_NE(xtb_lookup(box), nullptr);

    // The children are destroyed with the box, so their entries must go too. Their ids come from
    // kids, since the server can no longer list them.
    del_msg_box(box);
    EXPECT_EQ(xtb_lookup(box), nullptr);
    for (Window k : kids) EXPECT_EQ(xtb_lookup(k), nullptr);
    del_msg_box(box);   // no longer registered: nothing happens
  }
}

// A line wider than the screen (an error about a long path) is wrapped,
// at the path's slashes where it can be, so that the box stays on the
// screen; nothing of the text is lost.
TEST(MsgBoxWrap, LongLinesWrapToTheScreensWidth) {
  vt::XServer narrow(640, 480);
  Display* d = narrow.open();
  ASSERT_NE(d, nullptr);
  disp = d;
  InitSets();
  xtb_init(d, screen, param_pixel("Foreground"), param_pixel("Background"),
           param_font("LabelFont"));
  std::string path;
  for (int i = 0; i < 60; i++) path += "/folder" + std::to_string(i);
  const std::string unbroken(400, 'x');
  struct Case {
    std::string what, line;
    bool at_slashes;
  } cases[] = {
      {"a long path", "Unable to open file `" + path + "/plot.ps'", true},
      {"no place to break", unbroken, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XtbFrame frame;
    Window box = make_msg_box((c.line + "\nsecond line\n").c_str(), "Vorlin Error", &frame);
    auto kids = children(d, box);
    // Title, button, the pieces, the second line.
    EXPECT_LE(frame.width, 640u);
    // The pieces are the line's, in order, each within the screen.
    XFontStruct* lf = param_font("LabelFont");
    const std::vector<std::string> pieces = wrap_line(c.line, lf, 640 - 26);
    ASSERT_EQ(kids.size(), 2 + pieces.size() + 1);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); i++) {
      joined += pieces[i];
      if (c.at_slashes && i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].back(), '/') << pieces[i];
      }
      const Geom g = geometry(d, kids[2 + i]);
      EXPECT_EQ(g.w, static_cast<unsigned>(XTextWidth(lf, pieces[i].data(),
                                                      static_cast<int>(pieces[i].size())) + 2));
      EXPECT_LE(g.right() + 3 + 4, 640) << i;
    }
    EXPECT_EQ(joined, c.line);
    del_msg_box(box);
  }
  XCloseDisplay(d);
}

TEST_F(MsgBox, DismissButtonFinishes) {
  XtbFrame frame;
  Window box = make_msg_box("text", "title", &frame);
  Window button = children(disp, box)[1];
  EXPECT_EQ(dismiss_pressed(button, 0, nullptr), XTB_FINISHED);
  EXPECT_EQ(xtb_bt_get(button, nullptr, nullptr), 0);   // back off
  del_msg_box(box);
}

// What the helper saw: the box's position and outer size.
struct Seen {
  int x, y;
  unsigned w, h;
  // Stays 0 if no connection or box was found, and is cleared by the reader if the record did not
  // arrive whole.
  int ok;
};

// Runs in a child process with a connection of its own: waits for the box,
// optionally types into another window, then clicks Dismiss.
[[noreturn]] void dismiss_helper(const std::string& display, Window plain, int fd) {
  Seen seen{};
  Display* d = XOpenDisplay(display.c_str());
  Window box = d ? vt::wait_for_window(d, "Error Dialog") : 0;
  if (box) {
    // The box is placed before it is mapped: its geometry is final.
    Geom g = geometry(d, box);
    seen = {g.x, g.y, g.w + 2 * g.border, g.h + 2 * g.border, 1};
    // A plain of 0 skips this part. Otherwise it causes a key press, a button press and, through
    // the True given to XClearArea, an Expose event for the whole window: one of each kind the
    // test selects.
    if (plain) {
      vt::move_pointer(d, plain, 10, 10);
      vt::type_key(d, "h");
      vt::click(d, plain, 10, 10);
      XClearArea(d, plain, 0, 0, 0, 0, True);
      // These events reach the program before the click on Dismiss below.
      XSync(d, False);
    }
    for (Window k : children(d, box)) {
      Geom kg = geometry(d, k);
      if (kg.border == 1) vt::click(d, k, 3, 3);   // the only bordered child
    }
    XSync(d, False);
  }
  if (write(fd, &seen, sizeof seen) != sizeof seen) _exit(2);
  _exit(0);
}

struct Helper {
  pid_t pid;
  int fd;
};

Helper start_helper(const std::string& display, Window plain) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dismiss_helper(display, plain, fds[1]);
  }
  // With the parent's write end closed, a helper that dies early gives finish_helper an end of
  // file, not an endless wait.
  close(fds[1]);
  return {pid, fds[0]};
}

Seen finish_helper(Helper h) {
  Seen seen{};
  if (read(h.fd, &seen, sizeof seen) != sizeof seen) seen.ok = 0;
  close(h.fd);
  int status = 0;
  waitpid(h.pid, &status, 0);
  return seen;
}

TEST_F(MsgBox, ShowsCentredAndReturnsAfterDismiss) {
  // Must come first, because do_error does not return until something clicks Dismiss.
  Helper h = start_helper(srv.name(), 0);
  ASSERT_GT(h.pid, 0);
  do_error("Can't close window while\nhardcopy dialog is posted.\n");
  Seen seen = finish_helper(h);
  ASSERT_TRUE(seen.ok);
  Geom root = geometry(disp, RootWindow(disp, screen));
  EXPECT_EQ(seen.x, static_cast<int>(root.w) / 2 - static_cast<int>(seen.w) / 2);
  EXPECT_EQ(seen.y, static_cast<int>(root.h) / 2 - static_cast<int>(seen.h) / 2);
  XSync(disp, False);
  EXPECT_TRUE(vt::find_windows(disp, "Error Dialog").empty());   // destroyed
}

TEST_F(MsgBox, EventsOfOtherWindowsAreConsumed) {
  Window plain = XCreateSimpleWindow(disp, RootWindow(disp, screen), 0, 0, 100, 100, 0,
                                     param_pixel("Foreground"), param_pixel("Background"));
  XSelectInput(disp, plain, ExposureMask | KeyPressMask | ButtonPressMask);
  XMapWindow(disp, plain);
  XSync(disp, False);
  // Key events follow the focus, so plain needs it for the helper's key to become an event that
  // the loop has to consume.
  XSetInputFocus(disp, plain, RevertToParent, CurrentTime);
  XSync(disp, False);

  Helper h = start_helper(srv.name(), plain);
  ASSERT_GT(h.pid, 0);
  msg_box("VorLin", "Version 1.0\n");
  Seen seen = finish_helper(h);
  ASSERT_TRUE(seen.ok);
  XSync(disp, False);
  XEvent ev;
  // Looks for an event without waiting for one, so the XSync before it is needed to bring in
  // whatever the server still had for this connection.
  EXPECT_FALSE(XCheckWindowEvent(disp, plain, ExposureMask | KeyPressMask | ButtonPressMask,
                                 &ev))
      << "event type " << ev.type << " was left for the plot window";

  // The same input with no box up does reach the window.
  vt::move_pointer(disp, plain, 10, 10);
  vt::type_key(disp, "h");
  // Events that the server made before answering are read with the answer.
  XSync(disp, False);
  EXPECT_TRUE(XCheckWindowEvent(disp, plain, KeyPressMask, &ev));
}

}  // namespace
