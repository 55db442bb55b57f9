// Test helpers: X servers for tests, and running the built program.
#pragma once
// gtest must come before Xlib, whose Bool macro breaks gtest headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vt {

// A private Xvfb on a free display, started for one test and stopped by the
// destructor.  Tests that read back pixels or drive the pointer use one, so
// that parallel tests never see each other's windows.
class XServer {
 public:
  // With core_fonts, the server's resources ask the program for its core
  // fonts ("*CoreFonts: on"), which the layout's pixel tests compare;
  // without, it draws its text with Xft.
  explicit XServer(int width = 1024, int height = 768, int depth = 24, bool core_fonts = true);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }   // for example ":37"
  Display* open() const;                               // a new connection
 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string log_path_;   // the server's own messages
};

// The suite's display (DISPLAY, set by the test runner); fails the test when
// there is none.
Display* suite_display();

struct RunResult {
  int status = -1;        // exit status, or -1 when killed by a signal
  int signal = 0;         // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;                 // fed to standard input, then closed
  std::vector<std::string> env;      // extra NAME=VALUE entries
  std::string display;               // DISPLAY for the child; empty keeps ours
  std::string cwd;                   // working directory; empty keeps ours
  double timeout = 60;               // seconds, then SIGKILL
  bool live_input = false;           // Child: standard input stays open for feed()
};

// Runs the built program with the arguments (argv[0] is added) and waits.
RunResult run_vorlin(const std::vector<std::string>& args, const RunOptions& opts = {});

// A program started in the background, for interactive tests.
class Child {
 public:
  Child(const std::vector<std::string>& args, const RunOptions& opts = {});
  ~Child();   // kills it if still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the end; returns the result with everything it printed.
  RunResult wait(double timeout = 30);
  std::string out_so_far() const;
  std::string err_so_far() const;
  // With live_input: writes to the program's standard input (a pipe), and
  // closes it.
  void feed(const std::string& text);
  void close_input();
 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string out_path_, err_path_;
  bool done_ = false;
  RunResult result_;
};

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& content) const;
 private:
  std::string path_;
};

// Leaves this process one processor, the one it runs on, as taskset does;
// false when the system refuses.  For the statement of a death test in the
// "threadsafe" style, which runs in a fresh start of the test binary: a
// child forked from a test process would inherit its cached processor count
// and helper threads that do not exist in the child.
bool pin_to_one_processor();

// X helpers.
// Whether a window's WM_NAME is named by name: equal to it, or for a plot
// window of the program started as name (a path or a base name), its base
// name, a colon and a title ("vorlin: Vor Lin", "vorlin: Vor Lin (zoom)").
bool names_window(const std::string& name, const std::string& window_name);
// Top-level (or any) windows that name names (above), searched from root.
std::vector<Window> find_windows(Display* d, const std::string& name);
// Polls the condition every few milliseconds until it holds or the time is
// up; returns whether it held.  Tests wait this way, never for a fixed time,
// so that they are quick on an idle machine and right on a loaded one.
// A condition that acts (clicks until something happens) wants a longer
// pause, so that each action has had its effect before the next.
template <typename Pred>
bool wait_until(Pred condition, double timeout = 20, double pause = 0.005) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(
                                      std::chrono::duration<double>(timeout));
  const auto step =
      std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(pause));
  for (;;) {
    if (condition()) return true;
    if (clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
}
// Waits until the program that owns the toolbox window w (a button or a
// label, or a window whose first child is one, such as a plot window or a
// message box) has handled every event sent to it before this call: marks a
// pixel of the widget, sends it an exposure, and waits until its redraw
// covers the mark.  A program reads its events in order, so everything
// earlier is done, and drawn, by then.  Use it before asserting that an
// action did nothing, or that a window is completely drawn.  Works in the
// main loop and in modal loops that pass events to the toolbox; not during a
// zoom drag, which drops them.
bool sync_program(Display* d, Window w, double timeout = 20);
// Waits until a viewable window of that name exists; 0 on time-out.
Window wait_for_window(Display* d, const std::string& name, double timeout = 20);
// Waits until the number of viewable windows of that name is n.
bool wait_for_window_count(Display* d, const std::string& name, size_t n, double timeout = 20);
// Whether the window is viewable; false for one that is gone.
bool viewable(Display* d, Window w);
// The viewable windows of that name.
std::vector<Window> viewable_windows(Display* d, const std::string& name);
// The topmost viewable top-level window of that name, or 0.
Window topmost_window(Display* d, const std::string& name);
// The children of a window, lowest first: for windows never restacked, the
// order they were made in.  Empty for a window that is gone.
std::vector<Window> children(Display* d, Window w);
// A window's place in its parent, its size and its border (XGetGeometry).
struct Geom {
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0;
  int right() const { return x + static_cast<int>(w + 2 * border); }
  int bottom() const { return y + static_cast<int>(h + 2 * border); }
  int mid_x() const { return x + static_cast<int>(w + 2 * border) / 2; }
  int mid_y() const { return y + static_cast<int>(h + 2 * border) / 2; }
};
Geom geometry(Display* d, Window w);
// Reads one pixel of a window (XGetImage).
unsigned long get_pixel(Display* d, Window w, int x, int y);
// The pixels of the whole window as it shows now, row by row (empty when it
// cannot be read).
std::vector<unsigned long> window_pixels(Display* d, Window w);
// Writes a screenshot of a window as PNG (xwd and convert); true on success.
bool screenshot(const std::string& display, Window w, const std::string& png_path);
// Pointer and keys through XTest, coordinates relative to the window.
void move_pointer(Display* d, Window w, int x, int y);
void press_button(Display* d, int button = 1);
void release_button(Display* d, int button = 1);
void click(Display* d, Window w, int x, int y, int button = 1);
// Clicks the middle of a window.
void click_middle(Display* d, Window w);
// Clicks one of a plot window's buttons (Close, Hardcopy, About), found by
// its place in the row.
void press_plot_button(Display* d, Window plot, int index);
// A zoom drag: presses at (x1, y1), waits until the program has taken the
// pointer (its grab confines the pointer to the window), moves to (x2, y2)
// in steps and releases.  False when the program never took the pointer.
bool drag(Display* d, Window w, int x1, int y1, int x2, int y2, int button = 1);
// A key with optional control, given as a keysym name such as "d" or "h".
void type_key(Display* d, const std::string& keysym, bool control = false);
// Sends the window manager's close request (WM_DELETE_WINDOW) to a window.
void send_wm_delete(Display* d, Window w);
// Text of a file.
std::string read_file(const std::string& path);

// Runs the program on a private server until its first plot window is
// viewable, then types control-C into that window and collects the result.
// If the program ends before any window appears, that result is returned.
// *saw_window (when given) tells which of the two happened.
RunResult run_until_window(const XServer& server, const std::vector<std::string>& args,
                           RunOptions opts = {}, bool* saw_window = nullptr,
                           double timeout = 30);
// Merges X resource lines into the server's RESOURCE_MANAGER (xrdb -merge);
// true on success.
bool merge_resources(const XServer& server, const std::string& lines);

// Runs vorlin_main inside this process on a private server, as the program
// named prog, with "-display <server>" in front of args.  A helper process
// waits for the first plot window and types control-C into it, so the call
// returns once start-up has completed; the program's globals can then be
// inspected.  The argument strings are kept alive for the rest of the run.
int run_main_until_window(const XServer& server, const std::string& prog,
                          const std::vector<std::string>& args, double timeout = 30);

}  // namespace vt
