// Times exploring a window in place on the current display (a private Xvfb
// without a window manager): wheel steps into a day of time-stamped data
// down to about a second and back out, and drags with the middle button
// along it, each redraw timed by the program itself (-db writes "redraw: x
// X1 X2 y Y1 Y2 in T ms" per redraw: the time from the event to the last
// request the server carried out).  The next event is sent once a redraw's
// line has come, so that every redraw is timed alone.
// Usage: bench_explore --make N FILE       writes N points of one day
//        bench_explore PROGRAM FILE [OPTION...]
// Prints the median and 99th percentile of the wheel steps' and the drags'
// redraws, each redraw ("redraw wheel T", "redraw drag T"), the views of the
// wheel steps ("view X1 X2 Y1 Y2 T") for the peer to draw the same, and the
// program's line on the size of its summaries.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* d;
pid_t child_pid = -1;
int err_fd = -1;
int fixes_event = 0;
std::string pending;   // standard error of the program not yet taken

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench_explore: %s\n", what);
  if (child_pid > 0) kill(child_pid, SIGKILL);
  std::exit(1);
}

// One day from 2026-12-24 00:00 UTC, evenly spaced: a daily swing, a slow
// random walk and noise, as a logger of one sensor writes it.
int make(long n, const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return 1;
  std::uint64_t s = 88172645463325252ull;
  auto next = [&] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return double(s >> 11) * (1.0 / 9007199254740992.0);
  };
  const double t0 = 1798070400, step = 86400.0 / double(n);
  double walk = 0;
  std::vector<char> buf(1 << 20);
  size_t used = 0;
  for (long i = 0; i < n; i++) {
    walk += (next() - 0.5) * 0.01;
    const double t = t0 + double(i) * step;
    const double y = 10 + 5 * std::sin(6.283185307179586 * double(i) / double(n)) + walk +
                     (next() - 0.5);
    if (buf.size() - used < 64) {
      std::fwrite(buf.data(), 1, used, f);
      used = 0;
    }
    char* p = buf.data() + used;
    p = std::to_chars(p, p + 32, t, std::chars_format::fixed, 6).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 32, y, std::chars_format::fixed, 4).ptr;
    *p++ = '\n';
    used = size_t(p - buf.data());
  }
  std::fwrite(buf.data(), 1, used, f);
  return std::fclose(f) == 0 ? 0 : 1;
}

struct Redraw {
  double lo_x, hi_x, lo_y, hi_y, ms;
};

// The next "redraw:" line of the program, waited for up to the timeout.
Redraw next_redraw(double timeout) {
  const double until = now() + timeout;
  for (;;) {
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      Redraw r{};
      if (std::sscanf(line.c_str(), "redraw: x %lf %lf y %lf %lf in %lf ms", &r.lo_x, &r.hi_x,
                      &r.lo_y, &r.hi_y, &r.ms) == 5)
        return r;
      if (line.rfind("summaries:", 0) == 0) std::printf("%s\n", line.c_str());
    }
    const double left = until - now();
    if (left <= 0) fail("no redraw in time");
    pollfd p{err_fd, POLLIN, 0};
    if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t got = read(err_fd, buf, sizeof buf);
    if (got <= 0) fail("the program ended");
    pending.append(buf, size_t(got));
  }
}

// The plot window of the child: the top-level window with its process id.
Window find_window() {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Window root_ret, parent;
  Window* kids = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &kids, &n);
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, kids[i], pid_atom, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && *reinterpret_cast<long*>(data) == child_pid)
      found = kids[i];
    if (data) XFree(data);
  }
  if (kids) XFree(kids);
  return found;
}

void move_to(Window w, int x, int y) {
  int rx, ry;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XFlush(d);
}

void button(unsigned b, bool down) {
  XTestFakeButtonEvent(d, b, down, CurrentTime);
  XFlush(d);
}

// Waits for the next change of the cursor shown.
void wait_cursor(const char* what) {
  for (double until = now() + 10;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == fixes_event + XFixesCursorNotify) return;
    }
    if (now() > until) fail(what);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 100);
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
  return v[i];
}

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%-12s %4zu redraws  median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.99),
              ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return make(std::atol(argv[2]), argv[3]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_explore PROGRAM FILE [OPTION...]\n");
    return 2;
  }
  d = XOpenDisplay(nullptr);
  if (!d) fail("no display");
  int fixes_error = 0;
  if (!XFixesQueryExtension(d, &fixes_event, &fixes_error)) fail("no XFIXES extension");
  int fds[2];
  if (pipe(fds) != 0) fail("pipe");
  child_pid = fork();
  if (child_pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args{argv[1], const_cast<char*>("-db")};
    for (int i = 3; i < argc; i++) args.push_back(argv[i]);
    args.push_back(argv[2]);
    args.push_back(nullptr);
    // The parameter dump of -db goes nowhere.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[1], args.data());
    _exit(127);
  }
  close(fds[1]);
  err_fd = fds[0];
  const double started = now();
  const Redraw first = next_redraw(600);
  std::printf("first drawing after %.2f s (%.1f ms for the drawing)\n", now() - started, first.ms);
  Window w = 0;
  for (double until = now() + 10; !w && now() < until;) w = find_window();
  if (!w) fail("no window");
  XFixesSelectCursorInput(d, DefaultRootWindow(d), XFixesDisplayCursorNotifyMask);

  // About a second of the day, from the pointer at a third of the width.
  const int px = 230, py = 300;
  move_to(w, px, py);
  std::vector<double> wheel, drag;
  std::vector<Redraw> views;
  for (int k = 0; k < 51; k++) {
    button(4, true);
    button(4, false);
    const Redraw r = next_redraw(60);
    wheel.push_back(r.ms);
    views.push_back(r);
  }
  // Drags along the data at that depth, and at halfway.
  auto drag_along = [&](int steps, int dx) {
    button(2, true);
    // The program grabs the pointer for the drag with a cursor of its own:
    // motion before that would not move the view.
    wait_cursor("the drag did not start");
    for (int i = 1; i <= steps; i++) {
      move_to(w, px + (i * dx) % 300, py);
      drag.push_back(next_redraw(60).ms);
    }
    button(2, false);
    // Its cursor goes with the grab.
    wait_cursor("the drag did not end");
    move_to(w, px, py);
  };
  drag_along(40, 7);
  drag_along(40, -7);
  for (int k = 0; k < 25; k++) {
    button(5, true);
    button(5, false);
    const Redraw r = next_redraw(60);
    wheel.push_back(r.ms);
    views.push_back(r);
  }
  drag_along(40, 9);
  for (int k = 0; k < 26; k++) {
    button(5, true);
    button(5, false);
    const Redraw r = next_redraw(60);
    wheel.push_back(r.ms);
    views.push_back(r);
  }
  report("wheel steps", wheel);
  report("drags", drag);
  std::vector<double> all = wheel;
  all.insert(all.end(), drag.begin(), drag.end());
  report("all", all);
  for (double ms : wheel) std::printf("redraw wheel %.3f\n", ms);
  for (double ms : drag) std::printf("redraw drag %.3f\n", ms);
  for (const Redraw& r : views)
    std::printf("view %.17g %.17g %.17g %.17g %.2f\n", r.lo_x, r.hi_x, r.lo_y, r.hi_y, r.ms);
  kill(child_pid, SIGTERM);
  waitpid(child_pid, nullptr, 0);
  return 0;
}
