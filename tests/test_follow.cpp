// Live data (-f) on a private X server: a pipe fed in steps, a file that
// grows, is cut short or is replaced, the window's answers while the input
// is silent, the sliding x range, and an idle program that uses no CPU.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/vorlin.h"
#include "core/data.h"

namespace {

constexpr unsigned long kRed = 0xff0000;   // set 0

// The columns of one window's lower half that hold red, as runs [from, to].
// Data kept in the lower half of the plot stay clear of the legend's red
// sample line in the top corner.
using Runs = std::vector<std::pair<int, int>>;

Runs red_runs(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return {};
  const int top = a.height / 2;
  XImage* img = XGetImage(d, w, 0, top, a.width, a.height - top, AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<bool> red(size_t(a.width), false);
  for (int y = 0; y < a.height - top; y++)
    for (int x = 0; x < a.width; x++)
      if ((XGetPixel(img, x, y) & 0xffffff) == kRed) red[size_t(x)] = true;
  XDestroyImage(img);
  Runs runs;
  for (int x = 0; x < a.width; x++) {
    if (!red[size_t(x)]) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

size_t red_pixels(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  const int top = a.height / 2;
  XImage* img = XGetImage(d, w, 0, top, a.width, a.height - top, AllPlanes, ZPixmap);
  if (!img) return 0;
  size_t n = 0;
  for (int y = 0; y < a.height - top; y++)
    for (int x = 0; x < a.width; x++) n += (XGetPixel(img, x, y) & 0xffffff) == kRed;
  XDestroyImage(img);
  return n;
}

std::string show(const Runs& runs) {
  std::string s;
  for (auto [a, b] : runs) s += "[" + std::to_string(a) + "," + std::to_string(b) + "] ";
  return s;
}

class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    d = srv.open();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  void TearDown() override {
    if (HasFailure() && child) ADD_FAILURE() << "program's standard error:\n" << child->err_so_far();
    XCloseDisplay(d);
  }

  // Starts vorlin -f with the arguments, standard input a pipe of ours.
  void start(std::vector<std::string> args) {
    args.insert(args.begin(), "-f");
    child = std::make_unique<vt::Child>(
        args, vt::RunOptions{.display = srv.name(), .live_input = true});
    win = vt::wait_for_window(d, VORLIN_BIN);
    ASSERT_NE(win, 0u) << child->err_so_far();
    ASSERT_TRUE(vt::sync_program(d, win));
  }

  // Waits until the window's red runs satisfy the condition.
  template <typename Cond>
  bool shows(Cond cond, Runs* last = nullptr) {
    Runs runs;
    bool ok = vt::wait_until([&] { return cond(runs = red_runs(d, win)); }, 10);
    if (last) *last = runs;
    if (!ok) ADD_FAILURE() << "red columns: " << show(runs);
    return ok;
  }

  // Closes the windows with their Close buttons, newest first (a zoomed
  // window opens over the first one), and expects a clean end.
  void close_and_expect_status_0(std::vector<Window> windows = {}) {
    windows.push_back(win);
    for (Window w : windows) {
      vt::press_plot_button(d, w, 0);
      EXPECT_TRUE(vt::wait_until([&] { return !vt::viewable(d, w); }));
    }
    vt::RunResult r = child->wait(20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
  }

  vt::XServer srv;
  vt::TempDir tmp;
  Display* d = nullptr;
  std::unique_ptr<vt::Child> child;
  Window win = 0;
};

bool covers(const Runs& runs, int a, int b) {
  for (auto [x, y] : runs)
    if (x <= a && b <= y) return true;
  return false;
}

TEST_F(Follow, APipeFedInStepsDrawsEachStepAndKeepsWhatWasDrawn) {
  // A fixed box: each step's segment has its own place.
  start({"-lx", "0,10", "-ly", "0,10"});
  EXPECT_TRUE(red_runs(d, win).empty());
  child->feed("1 2\n3 2\n");
  Runs first;
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }, &first));
  child->feed("6 2\n");
  Runs second;
  ASSERT_TRUE(shows([&](const Runs& r) { return r.size() == 1 && r[0].second > first[0].second + 50; },
                    &second));
  EXPECT_TRUE(covers(second, first[0].first, first[0].second)) << show(second);
  // A run of its own, with a gap before it.
  child->feed("move 8 2\n9 2\n");
  Runs third;
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 2; }, &third));
  EXPECT_TRUE(covers(third, first[0].first, second[0].second)) << show(third);
  // A line cut short arrives whole later.
  child->feed("9.5 ");
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(red_runs(d, win), third);
  child->feed("2\n");
  ASSERT_TRUE(shows([&](const Runs& r) { return r.size() == 2 && r[1].second > third[1].second; }));
  close_and_expect_status_0();
}

// A table with a header, as vmstat writes it: the header arrives first, and
// the column chosen by its name is drawn from the rows that follow.
TEST_F(Follow, AColumnOfATableChosenByItsHeader) {
  start({"-u", "0:id", "-ly", "0,100"});
  child->feed("procs ---cpu---\n r  b us id\n");
  ASSERT_TRUE(vt::sync_program(d, win));
  child->feed(" 1  0  5 20\n");
  child->feed(" 2  0  7 25\n 0  1  3 22\n");
  Runs runs;
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1 && r[0].second - r[0].first > 200; },
                    &runs));
  EXPECT_EQ(child->err_so_far().find("Error"), std::string::npos) << child->err_so_far();
  close_and_expect_status_0();
}

TEST_F(Follow, TheBoxGrowsWhenAPointLeavesIt) {
  // y fixed, x found from the data: one line across the whole plot.
  start({"-ly", "0,10"});
  child->feed("0 2\n1 2\n");
  Runs before;
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }, &before));
  // Far to the right, after a gap: without a larger box it would not show.
  child->feed("move 3 2\n4 2\n");
  Runs after;
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 2; }, &after));
  EXPECT_LT(after[0].second - after[0].first, (before[0].second - before[0].first) / 2)
      << show(before) << " then " << show(after);
  close_and_expect_status_0();
}

// The whole window as it shows now.
std::vector<unsigned long> picture(Display* d, Window w) { return vt::window_pixels(d, w); }

// A window redrawn for a larger box shows what an exposure draws.
TEST_F(Follow, ARedrawForTheBoxIsThePictureOfAnExposure) {
  start({"-m"});
  child->feed("0 0\n1 1\n");
  ASSERT_TRUE(shows([](const Runs& r) { return !r.empty(); }));
  const std::vector<unsigned long> small = picture(d, win);
  child->feed("2 5\n3 -1\n");
  std::vector<unsigned long> grown;
  // The new points drawn, and settled: two looks a sync apart agree.  The
  // program takes the new lines at its next frame, so the picture of the
  // first points alone may settle first.
  ASSERT_TRUE(vt::wait_until([&] {
    std::vector<unsigned long> a = picture(d, win);
    if (!vt::sync_program(d, win)) return false;
    grown = picture(d, win);
    return a == grown && grown != small && red_pixels(d, win) > 0;
  }));
  // Covered and uncovered: the program draws it whole on the window.
  XWindowAttributes a{};
  XGetWindowAttributes(d, win, &a);
  XSetWindowAttributes sa{};
  sa.override_redirect = True;
  Window cover = XCreateWindow(d, DefaultRootWindow(d), a.x, a.y, unsigned(a.width),
                               unsigned(a.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &sa);
  XMapRaised(d, cover);
  XSync(d, False);
  XDestroyWindow(d, cover);
  XSync(d, False);
  std::vector<unsigned long> exposed;
  EXPECT_TRUE(vt::wait_until([&] {
    return vt::sync_program(d, win) && (exposed = picture(d, win)) == grown;
  }, 5));
  size_t diffs = 0, first = 0;
  for (size_t i = 0; i < exposed.size() && i < grown.size(); i++)
    if (exposed[i] != grown[i] && diffs++ == 0) first = i;
  EXPECT_EQ(diffs, 0u) << "first at (" << first % size_t(a.width) << ", " << first / size_t(a.width)
                       << ") " << std::hex << grown[first] << " then " << exposed[first];
  close_and_expect_status_0();
}

TEST_F(Follow, TheWindowAnswersWhileThePipeIsSilentAndEndsWithItOpen) {
  start({"-ly", "0,10"});
  child->feed("0 2\n10 2\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));
  // An exposure is redrawn, and a drag opens a zoomed window.
  ASSERT_TRUE(vt::sync_program(d, win));
  EXPECT_EQ(red_runs(d, win).size(), 1u);
  ASSERT_TRUE(vt::drag(d, win, 150, 150, 450, 500));
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  // New points show in the zoomed window too, which keeps its rectangle.
  Window zoomed = 0;
  for (Window w : vt::viewable_windows(d, VORLIN_BIN))
    if (w != win) zoomed = w;
  ASSERT_TRUE(vt::sync_program(d, zoomed));
  const size_t before = red_pixels(d, zoomed);
  ASSERT_GT(before, 0u);
  child->feed("move 4 3\n6 2.2\n");
  EXPECT_TRUE(vt::wait_until([&] { return red_pixels(d, zoomed) > before + 20; }));
  close_and_expect_status_0({zoomed});
}

// A parameter line that arrives later changes what may still change; one
// whose setting was taken once at start-up is reported once.
TEST_F(Follow, LateParameterLinesApplyOrAreReportedOnce) {
  start({"-ly", "0,10"});
  child->feed("0 2\n10 2\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));
  child->feed("LogX: on\nLogX: on\nNoLines: on\n");
  // Without lines, the points of the one run are not drawn at all.
  ASSERT_TRUE(shows([](const Runs& r) { return r.empty(); }));
  const std::string err = child->err_so_far();
  const std::string report = "parameter `LogX' cannot change while following (line ignored)";
  ASSERT_NE(err.find(report), std::string::npos) << err;
  EXPECT_EQ(err.find(report), err.rfind(report)) << err;
  close_and_expect_status_0();
}

// As at start-up, the command line has the last word over a data file.
TEST_F(Follow, TheCommandLineStillWinsOverLateParameterLines) {
  start({"-m", "-lx", "0,10", "-ly", "0,10"});
  child->feed("1 2\n9 2\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));
  // Lines go, as the data asks; the markers of -m stay, whatever it asks.
  child->feed("NoLines: on\nMarkers: off\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 2; }));
  close_and_expect_status_0();
}

// A file that is followed: its growth is drawn, and a file cut short or
// replaced is read again from its start.
TEST_F(Follow, AFileThatGrowsIsCutShortOrReplaced) {
  const std::string path = tmp.write("log.dat", "0 2\n10 2\n");
  child = std::make_unique<vt::Child>(std::vector<std::string>{"-f", "-ly", "0,10", path},
                                      vt::RunOptions{.display = srv.name()});
  win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u) << child->err_so_far();
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));

  {
    std::ofstream grow(path, std::ios::app);
    grow << "move 30 2\n40 2\n";
  }
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 2; }));

  // Shorter than what was read: read again, and only the new lines show.
  {
    std::ofstream cut(path, std::ios::trunc);
    cut << "5 2\n6 2\n";
  }
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));
  vt::wait_until([&] { return child->err_so_far().find("cut short") != std::string::npos; }, 5);
  EXPECT_NE(child->err_so_far().find("`" + path + "' was cut short"), std::string::npos);

  // Replaced by rename, as editors and log rotation do.
  const std::string next = tmp.write("log.new", "0 2\n1 2\nmove 2 2\n3 2\nmove 4 2\n5 2\n");
  ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 3; }));
  EXPECT_NE(child->err_so_far().find("was replaced"), std::string::npos);

  // For a moment a folder of that name: what was shown stays, and the
  // file made after it is read.  The name is looked at four times a
  // second; the pause gives it time to see the folder.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 3; }));
  ASSERT_EQ(rmdir(path.c_str()), 0);
  tmp.write("log.dat", "0 2\n1 2\nmove 3 2\n4 2\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 2; }));
  EXPECT_EQ(child->err_so_far().find("Is a directory"), std::string::npos) << child->err_so_far();
  close_and_expect_status_0();
}

// A file that does not exist yet is waited for, as tail -F waits, and
// drawn once it is there.
TEST_F(Follow, AFileThatDoesNotExistYetIsWaitedFor) {
  const std::string path = tmp.path() + "/later.dat";
  child = std::make_unique<vt::Child>(std::vector<std::string>{"-f", "-ly", "0,10", path},
                                      vt::RunOptions{.display = srv.name()});
  win = vt::wait_for_window(d, VORLIN_BIN);
  ASSERT_NE(win, 0u) << child->err_so_far();
  EXPECT_NE(child->err_so_far().find("`" + path + "' does not exist yet; waiting for it"),
            std::string::npos);
  tmp.write("later.dat", "0 2\n10 2\n");
  ASSERT_TRUE(shows([](const Runs& r) { return r.size() == 1; }));
  close_and_expect_status_0();
}

// With nothing arriving for a second the program waits without using the
// processor: no busy loop, and no wake-up but a followed file's checks.
TEST_F(Follow, AnIdleProgramUsesAlmostNoCpu) {
  const std::string path = tmp.write("quiet.dat", "0 0\n1 1\n");
  const struct {
    const char* what;
    bool file;
  } cases[] = {{"pipe", false}, {"file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-f"};
    if (c.file) args.push_back(path);
    child = std::make_unique<vt::Child>(
        args, vt::RunOptions{.display = srv.name(), .live_input = !c.file});
    if (!c.file) child->feed("0 0\n1 1\n");
    win = vt::wait_for_window(d, VORLIN_BIN);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(shows([](const Runs& r) { return !r.empty(); }));
    auto cpu = [&] {
      std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
      std::string field;
      long ticks = 0;
      for (int i = 1; i <= 15 && stat >> field; i++)
        if (i == 14 || i == 15) ticks += std::stol(field);
      return double(ticks) / double(sysconf(_SC_CLK_TCK));
    };
    const double before = cpu();
    // The span measured is the point of this test: a second of silence.
    const auto start_time = std::chrono::steady_clock::now();
    vt::wait_until([&] { return std::chrono::steady_clock::now() - start_time >= std::chrono::seconds(1); },
                   5, 0.05);
    EXPECT_LT(cpu() - before, 0.05);
    close_and_expect_status_0();
  }
}

// -last keeps only what the x range shows from a pipe: ten windows' worth
// of points leave about one.
TEST(FollowLast, TheSlidingRangeKeepsMemoryBounded) {
  vt::XServer srv;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t feeder = fork();
  if (feeder == 0) {
    close(fds[0]);
    Display* d = XOpenDisplay(srv.name().c_str());
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!vt::wait_for_window(d, "strip")) _exit(1);
    std::string lines;
    for (int i = 0; i < 1000; i++) lines += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
    for (size_t done = 0; done < lines.size();) {
      ssize_t n = write(fds[1], lines.data() + done, lines.size() - done);
      if (n <= 0) _exit(1);
      done += size_t(n);
    }
    // Everything read (and so taken in) before the key ends the program.
    vt::wait_until([&] {
      int left = 0;
      return ioctl(fds[1], FIONREAD, &left) == 0 && left == 0;
    });
    Window w = vt::wait_for_window(d, "strip");
    vt::move_pointer(d, w, 300, 300);
    vt::type_key(d, "c", true);
    XCloseDisplay(d);
    _exit(0);
  }
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  static std::vector<std::string> store = {"strip", "-display", srv.name(), "-f", "-last", "100"};
  static std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  EXPECT_EQ(vorlin_main(int(store.size()), argv.data()), 0);
  int st = 0;
  waitpid(feeder, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  long kept = 0;
  double lowest = 1e9;
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next) {
      kept += run->count;
      for (size_t i = 0; i < run->count; i++) lowest = std::min(lowest, run->x[i]);
    }
  // The range holds 101 points; points are moved down once half a run has
  // left it, so at most about twice that stay.
  EXPECT_GE(kept, 101);
  EXPECT_LE(kept, 2 * 101 + 1);
  EXPECT_GE(lowest, 999 - 2 * 101);
}

TEST(FollowOptions, BatchOutputCannotFollow) {
  vt::RunResult r = vt::run_vorlin({"-f", "-o", "out.ps"}, {.input = "0 0\n1 1\n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: -f: cannot follow the input when writing a file with -o"),
            std::string::npos)
      << r.err;
  r = vt::run_vorlin({"-last", "10"}, {.input = "0 0\n1 1\n"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: -last: a sliding x range needs -f"), std::string::npos) << r.err;
}

}  // namespace
