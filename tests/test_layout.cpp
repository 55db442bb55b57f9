// The frame layout: positions and sizes of rows and columns, nesting, the
// child limit and its fatal message, and moving the windows.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "xtb/xtb.h"

namespace {

// Checks where the layout puts each leaf and how large the whole tree becomes, by building small
// trees around frames held in local variables. The layout writes positions into those frames, so
// results can be read after the tree is freed. Frames start at -7, a position no case expects, so
// a leaf that was skipped would show. Trees that must end the process run in a forked child, whose
// signal and output come back to the test. The last test uses real windows, because the layout
// only computes and a separate call moves them.
XtbFrame frame(unsigned w, unsigned h) { return XtbFrame{0, -7, -7, w, h}; }

struct Size {
  int w, h;
};

Size lay_out(XtbFmtNode* top) {
  Size s{};
  EXPECT_EQ(xtb_fmt_do(top, &s.w, &s.h), top);
  xtb_fmt_free(top);
  return s;
}

TEST(Layout, RowsAndColumnsOfTheWorkedExamples) {
  struct Case {
    const char* name;
    int direction, just;
    std::array<XtbFrame, 2> leaves;
    // Sizes are a padding of 2 at both ends, the leaves, and a gap of 4 between them. The column
    // is 2 + 100 + 2 = 104 wide and 2 + 20 + 4 + 30 + 2 = 58 high. Centring its 60 wide leaf gives
    // x 2 + (100 - 60) / 2 = 22, and centring the 11 high leaf of the row gives y 2 + 9 / 2 = 6,
    // rounded down.
    int x0, y0, x1, y1, w, h;
  } cases[] = {
      {"column left", XTB_VERTICAL, XTB_JUST_LEFT, {frame(100, 20), frame(60, 30)},
       2, 2, 2, 26, 104, 58},
      {"column centre", XTB_VERTICAL, XTB_JUST_CENTRE, {frame(100, 20), frame(60, 30)},
       2, 2, 22, 26, 104, 58},
      {"column right", XTB_VERTICAL, XTB_JUST_RIGHT, {frame(100, 20), frame(60, 30)},
       2, 2, 42, 26, 104, 58},
      {"column top centres", XTB_VERTICAL, XTB_JUST_TOP, {frame(100, 20), frame(60, 30)},
       2, 2, 22, 26, 104, 58},
      {"row centre", XTB_HORIZONTAL, XTB_JUST_CENTRE, {frame(50, 20), frame(30, 11)},
       2, 2, 56, 6, 88, 24},
      {"row left centres", XTB_HORIZONTAL, XTB_JUST_LEFT, {frame(50, 20), frame(30, 11)},
       2, 2, 56, 6, 88, 24},
      {"row top", XTB_HORIZONTAL, XTB_JUST_TOP, {frame(50, 20), frame(30, 11)},
       2, 2, 56, 2, 88, 24},
      {"row bottom", XTB_HORIZONTAL, XTB_JUST_BOTTOM, {frame(50, 20), frame(30, 11)},
       2, 2, 56, 11, 88, 24},
      {"row unknown code centres", XTB_HORIZONTAL, 99, {frame(50, 20), frame(30, 11)},
       2, 2, 56, 6, 88, 24},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    XtbFrame* a = &c.leaves[0];
    XtbFrame* b = &c.leaves[1];
    XtbFmtNode* top = c.direction == XTB_VERTICAL
                          ? xtb_vert(c.just, 2, 4, xtb_w(a), xtb_w(b), nullptr)
                          : xtb_hort(c.just, 2, 4, xtb_w(a), xtb_w(b), nullptr);
    Size s = lay_out(top);
    EXPECT_EQ(a->x, c.x0);
    EXPECT_EQ(a->y, c.y0);
    EXPECT_EQ(b->x, c.x1);
    EXPECT_EQ(b->y, c.y1);
    EXPECT_EQ(s.w, c.w);
    EXPECT_EQ(s.h, c.h);
  }
}

TEST(Layout, NestedBranchTakesItsParentsOffset) {
  XtbFrame tall = frame(100, 100), a = frame(50, 20), b = frame(30, 11);
  // The inner row starts at x 2 and y 2 + 100 + 4 = 106 and adds its own padding of 2, so a lands
  // at (4, 108). b follows at x 4 + 50 + 4 = 58, centred at y 108 + 9 / 2 = 112.
  XtbFmtNode* top =
      xtb_vert(XTB_JUST_LEFT, 2, 4, xtb_w(&tall),
               xtb_hort(XTB_JUST_CENTRE, 2, 4, xtb_w(&a), xtb_w(&b), nullptr), nullptr);
  int w = 0, h = 0;
  ASSERT_EQ(xtb_fmt_do(top, &w, &h), top);
  EXPECT_EQ(tall.x, 2);
  EXPECT_EQ(tall.y, 2);
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(a.y, 108);
  EXPECT_EQ(b.x, 58);
  EXPECT_EQ(b.y, 112);

  // Laying out again starts from scratch, not from the old positions.
  xtb_fmt_do(top, &w, &h);
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(a.y, 108);
  EXPECT_EQ(w, 104);
  EXPECT_EQ(h, 2 + 100 + 4 + 24 + 2);
  xtb_fmt_free(top);
  // Freeing the tree leaves the frames where they are.
  EXPECT_EQ(b.x, 58);
  EXPECT_EQ(b.y, 112);
}

// Builds a row of n leaves 10 x 5, through the variadic form.
template <size_t... I>
XtbFmtNode* row_of(std::array<XtbFrame, sizeof...(I)>& leaves, std::index_sequence<I...>) {
  return xtb_hort(XTB_JUST_CENTRE, 0, 1, xtb_w(&leaves[I])..., nullptr);
}

TEST(Layout, FiftyChildrenFit) {
  std::array<XtbFrame, 50> leaves;
  leaves.fill(frame(10, 5));
  Size s = lay_out(row_of(leaves, std::make_index_sequence<50>{}));
  EXPECT_EQ(s.w, 50 * 10 + 49);
  EXPECT_EQ(s.h, 5);
  EXPECT_EQ(leaves[49].x, 49 * 11);
}

TEST(Layout, ChildrenEndAtTheFirstNull) {
  XtbFrame a = frame(10, 5), b = frame(10, 5);
  b.x = 77;
  // Kept in a variable because the null before it ends the argument list: the tree never owns this
  // node, so the test has to free it.
  XtbFmtNode* bnode = xtb_w(&b);
  Size s = lay_out(xtb_hort(XTB_JUST_CENTRE, 0, 0, xtb_w(&a), nullptr, bnode, nullptr));
  EXPECT_EQ(s.w, 10);
  EXPECT_EQ(b.x, 77);   // not in the tree
  xtb_fmt_free(bnode);
}

struct Ended {
  int signal = 0;
  std::string out;   // standard output
  std::string err;   // standard error
};

std::string drain(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the body in a child process and returns how it ended and what it
// wrote (a few lines, which the pipes hold until the child has ended).
Ended in_child(const std::function<void()>& body) {
  int out[2], err[2];
  if (pipe(out) != 0) return {};
  if (pipe(err) != 0) return {};
  // Text still buffered here would be copied by the fork and could be written again into the
  // child's pipe.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    dup2(out[1], 1);
    dup2(err[1], 2);
    body();
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  Ended e;
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFSIGNALED(st)) e.signal = WTERMSIG(st);
  e.out = drain(out[0]);
  e.err = drain(err[0]);
  return e;
}

TEST(Layout, BrokenTreesStopWithTheirMessage) {
  Ended many = in_child([] {
    std::array<XtbFrame, 51> leaves;
    leaves.fill(frame(10, 5));
    row_of(leaves, std::make_index_sequence<51>{});
  });
  EXPECT_EQ(many.signal, SIGABRT);
  EXPECT_EQ(many.out, "");
  EXPECT_EQ(many.err, "too many branches\n\n");

  Ended direction = in_child([] {
    XtbFrame a = frame(1, 1);
    XtbFmtNode* top = xtb_hort(XTB_JUST_CENTRE, 0, 0, xtb_w(&a), nullptr);
    // The tree is built correctly and damaged afterwards, so that xtb_fmt_do is the call that
    // meets the bad value.
    top->direction = 2;
    int w, h;
    xtb_fmt_do(top, &w, &h);
  });
  EXPECT_EQ(direction.signal, SIGABRT);
  EXPECT_EQ(direction.out, "");
  EXPECT_EQ(direction.err, "bad direction\n");

  Ended type = in_child([] {
    XtbFrame a = frame(1, 1);
    XtbFmtNode* leaf = xtb_w(&a);
    XtbFmtNode* top = xtb_vert(XTB_JUST_CENTRE, 0, 0, leaf, nullptr);
    leaf->type = 5;
    int w, h;
    xtb_fmt_do(top, &w, &h);
  });
  EXPECT_EQ(type.signal, SIGABRT);
  EXPECT_EQ(type.out, "");
  EXPECT_EQ(type.err, "bad type\n");
}

TEST(Layout, MoveFramesMovesEachWindow) {
  vt::XServer srv;
  Display* d = srv.open();
  int s = DefaultScreen(d);
  xtb_init(d, s, BlackPixel(d, s), WhitePixel(d, s), nullptr);
  Window parent = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, 300, 300, 0, 0, 0);
  XtbFrame frames[3];
  for (int i = 0; i < 3; i++) {
    // The window is 10 wide with a border of 1 on each side, so the frame holds the outer size of
    // 12. In the column each window is therefore 12 + 5 = 17 below the one before, starting at the
    // padding of 3.
    frames[i] = XtbFrame{XCreateSimpleWindow(d, parent, 0, 0, 10, 10, 1, 0, 0), 0, 0, 12, 12};
  }
  XtbFmtNode* top = xtb_vert(XTB_JUST_LEFT, 3, 5, xtb_w(&frames[0]), xtb_w(&frames[1]),
                             xtb_w(&frames[2]), nullptr);
  lay_out(top);
  xtb_mv_frames(0, frames);   // nothing
  XSync(d, False);
  auto at = [&](Window w) {
    Window root;
    int x, y;
    unsigned ww, hh, bw, dep;
    XGetGeometry(d, w, &root, &x, &y, &ww, &hh, &bw, &dep);
    return std::pair{x, y};
  };
  EXPECT_EQ(at(frames[2].win), std::pair(0, 0));
  xtb_mv_frames(3, frames);
  XSync(d, False);
  for (int i = 0; i < 3; i++) EXPECT_EQ(at(frames[i].win), std::pair(3, 3 + 17 * i)) << i;
  XCloseDisplay(d);
}

}  // namespace
