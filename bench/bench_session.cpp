// Times one interactive session of the program on the current display (a
// private Xvfb without a window manager):
//   first   start of the process until its first drawing is complete,
//   zoom    release of a rubber-band drag until the zoomed window is drawn,
//   resize  a resize of the first window until its redraw is complete,
//   rss     the process's peak resident memory.
// A drawing is known to be complete when the program, having drawn, takes
// the next button press: its pointer grab shows the zoom cursor, which the
// XFIXES extension reports.  The server finishes a client's drawing
// requests before it handles the grab that follows them.
// Usage: bench_session [--quick] PROGRAM DATAFILE [OPTION...]
//   --quick: first drawing and memory only; the options go to the program
//   before the file name.
// Prints "first zoom resize rss_kib" (seconds, "-" where not measured).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

Display* d;
Window root;
pid_t child_pid = -1;
int fixes_event = 0;
unsigned long arrow_serial = 0;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench_session: %s\n", what);
  if (child_pid > 0) kill(child_pid, SIGKILL);
  std::exit(1);
}

// Handles events until pred accepts one; fails after the timeout.
void wait_event(const std::function<bool(const XEvent&)>& pred, const char* what,
                double timeout = 60) {
  const double until = now() + timeout;
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (pred(ev)) return;
    }
    double left = until - now();
    if (left <= 0) fail(what);
    int fd = ConnectionNumber(d);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 2000};
    select(fd + 1, &set, nullptr, nullptr, &tv);
  }
}

Window wait_map() {
  Window w = 0;
  wait_event([&](const XEvent& ev) {
    if (ev.type != MapNotify || ev.xmap.event != root) return false;
    w = ev.xmap.window;
    return true;
  }, "no window was mapped");
  return w;
}

void wait_destroy(Window w) {
  wait_event([&](const XEvent& ev) {
    return ev.type == DestroyNotify && ev.xdestroywindow.window == w;
  }, "a window was not destroyed");
}

bool is_cursor_event(const XEvent& ev) {
  return ev.type == fixes_event + XFixesCursorNotify;
}
unsigned long serial_of(const XEvent& ev) {
  return reinterpret_cast<const XFixesCursorNotifyEvent&>(ev).cursor_serial;
}

// Waits until the program's zoom grab shows its cursor.
void wait_zoom_cursor() {
  wait_event([](const XEvent& ev) {
    return is_cursor_event(ev) && serial_of(ev) != arrow_serial;
  }, "the program never took the button press");
}

void move_to(Window w, int x, int y) {
  Window child;
  int rx, ry;
  XTranslateCoordinates(d, w, root, x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XFlush(d);
}

void button(bool down) {
  XTestFakeButtonEvent(d, 1, down, CurrentTime);
  XFlush(d);
}

void click() {
  button(true);
  button(false);
}

void key(Window w, KeySym sym, unsigned int state) {
  XEvent ev{};
  ev.xkey.type = KeyPress;
  ev.xkey.display = d;
  ev.xkey.window = w;
  ev.xkey.root = root;
  ev.xkey.time = CurrentTime;
  ev.xkey.same_screen = True;
  ev.xkey.state = state;
  ev.xkey.keycode = XKeysymToKeycode(d, sym);
  XSendEvent(d, w, True, KeyPressMask, &ev);
  XFlush(d);
}

void pause_ms(int ms) { usleep(useconds_t(ms) * 1000); }

// Opens the display and selects the events the session is timed by: new
// windows and the pointer's cursor changes.
void watch_display() {
  d = XOpenDisplay(nullptr);
  if (!d) fail("no display");
  root = DefaultRootWindow(d);
  int err = 0;
  if (!XFixesQueryExtension(d, &fixes_event, &err)) fail("no XFIXES extension");
  XSelectInput(d, root, SubstructureNotifyMask);
  XFixesSelectCursorInput(d, root, XFixesDisplayCursorNotifyMask);
  // The pointer starts away from where the window will be.
  XTestFakeMotionEvent(d, DefaultScreen(d), DisplayWidth(d, 0) - 5, DisplayHeight(d, 0) - 5,
                       CurrentTime);
  XSync(d, False);
  while (XPending(d)) {
    XEvent ev;
    XNextEvent(d, &ev);
  }
}

pid_t start_program(const char* prog, std::vector<char*>& args) {
  pid_t pid = child_pid = fork();
  if (pid == 0) {
    // Quiet: the program may report pointer events it did not expect.
    FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execv(prog, args.data());
    _exit(127);
  }
  return pid;
}

// A drag held until the program has taken it, then let go on a second
// corner: the zoomed window opens.  Returns the time from the release to
// the zoomed window's first complete drawing.
double time_zoom(Window first) {
  pause_ms(50);
  button(true);
  wait_zoom_cursor();
  move_to(first, 450, 400);
  pause_ms(50);
  const double t_release = now();
  button(false);
  Window zoomed = wait_map();
  move_to(zoomed, 300, 300);
  click();
  wait_zoom_cursor();
  const double t_zoom = now() - t_release;
  pause_ms(50);
  key(zoomed, XK_d, ControlMask);
  wait_destroy(zoomed);
  return t_zoom;
}

// The time from a resize to the window's complete drawing at its new size.
double time_resize(Window first) {
  pause_ms(50);
  const double t_start = now();
  XResizeWindow(d, first, 700, 640);
  XFlush(d);
  move_to(first, 300, 300);
  click();
  wait_zoom_cursor();
  return now() - t_start;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int a = 1;
  if (a < argc && std::strcmp(argv[a], "--quick") == 0) quick = true, a++;
  if (argc - a < 2) {
    std::fprintf(stderr, "usage: %s [--quick] PROGRAM DATAFILE [OPTION...]\n", argv[0]);
    return 2;
  }
  const char* prog = argv[a];
  const char* data = argv[a + 1];
  std::vector<char*> args{const_cast<char*>("vorlin")};
  for (int i = a + 2; i < argc; i++) args.push_back(argv[i]);
  args.push_back(const_cast<char*>(data));
  args.push_back(nullptr);

  watch_display();
  const double t0 = now();
  const pid_t pid = start_program(prog, args);
  Window first = wait_map();
  // Into the plot area: the window's own cursor shows at once.
  move_to(first, 150, 150);
  wait_event([](const XEvent& ev) {
    if (!is_cursor_event(ev)) return false;
    arrow_serial = serial_of(ev);
    return true;
  }, "no cursor change over the window");
  // A click: the program takes it once the first drawing is done, and ends
  // the drag at once since the button is already up.
  click();
  wait_zoom_cursor();
  const double t_first = now() - t0;

  double t_zoom = -1, t_resize = -1;
  if (!quick) {
    t_zoom = time_zoom(first);
    t_resize = time_resize(first);
  }
  pause_ms(50);

  key(first, XK_c, ControlMask);
  wait_destroy(first);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) fail("lost the program");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program did not end cleanly");

  auto show = [](double t) {
    if (t < 0) std::printf(" -");
    else std::printf(" %.4f", t);
  };
  std::printf("%.4f", t_first);
  show(t_zoom);
  show(t_resize);
  std::printf(" %ld\n", ru.ru_maxrss);
  XCloseDisplay(d);
  return 0;
}
