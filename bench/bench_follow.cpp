// Live data benchmark: feeds points through a pipe at a steady rate into
// `vorlin -f`, or into gnuplot redrawing everything in a replot loop, and
// measures on the screen how long a point takes from being written to being
// drawn, and the CPU time the plotter used.
//
// Every tenth of a second the feed carries a spike: a vertical line from the
// data's band (y 0.4 to 0.6) up to 0.95.  The driver watches a band of rows
// that only spikes cross (about y 0.75 to 0.9 of the fixed range 0..1) and
// notes when the number of red columns there grows: spike k is drawn when k
// columns are red.  Both plotters draw in red in a 600 by 600 window.
//
// Usage: bench_follow vorlin|gnuplot PROGRAM [seconds] [points per second]
// (on a display, as scripts/with-xvfb gives one).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of a process and its threads (user and system).
double cpu_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; i++)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> kids;
  for (pid_t k; f >> k;) kids.push_back(k);
  return kids;
}

Window find_named(Display* d, Window w, const std::string& prefix) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = std::string(name).rfind(prefix, 0) == 0;
    XFree(name);
    XWindowAttributes a;
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; i++) found = find_named(d, kids[i], prefix);
    if (kids) XFree(kids);
  }
  return found;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Red columns in the rows [top, bottom) of the window.
int red_columns(Display* d, Window w, int width, int top, int bottom) {
  XImage* img = XGetImage(d, w, 0, top, unsigned(width), unsigned(bottom - top), AllPlanes, ZPixmap);
  if (!img) return -1;
  int n = 0;
  for (int x = 0; x < width; x++)
    for (int y = 0; y < bottom - top; y++)
      if ((XGetPixel(img, x, y) & 0xffffff) == 0xff0000) {
        n++;
        break;
      }
  XDestroyImage(img);
  return n;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// Starts the plotter with its standard input on a pipe; returns the pipe's
// writing end.
FILE* start_plotter(const char* program, bool gnuplot, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  *pid = fork();
  if (*pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (gnuplot) {
      execlp(program, program, nullptr);
    } else {
      execl(program, program, "-f", "-lx", "0,10", "-ly", "0,1", "=600x600+0+0", nullptr);
    }
    _exit(127);
  }
  close(fds[0]);
  FILE* out = fdopen(fds[1], "w");
  if (gnuplot) {
    std::fprintf(out,
                 "set terminal x11 size 600,600\nset xrange [0:10]\nset yrange [0:1]\n"
                 "plot '-' with lines lc rgb '#ff0000' notitle\n0 0.5\ne\n");
    std::fflush(out);
  }
  return out;
}

// The spikes written and seen, and the band of the window they cross.
struct Watch {
  Display* d = nullptr;
  Window win = 0;
  int width = 0, top = 0, bottom = 0;
  int base_columns = 0;
  std::vector<double> written;   // when each spike was written
  std::vector<double> delays;
  size_t seen = 0;

  // Notes the delay of every spike that has shown since the last look.
  void look() {
    const int cols = red_columns(d, win, width, top, bottom) - base_columns;
    const double seen_at = now();
    while (seen < written.size() && written[seen] >= 0 && int(seen) < cols) {
      delays.push_back(seen_at - written[seen]);
      seen++;
    }
  }
};

// One batch of the feed's points, with a spike every tenth batch.
std::string make_batch(int per_batch, double rate, long* points, unsigned* seed, Watch* watch) {
  std::string batch;
  char line[64];
  for (int i = 0; i < per_batch; i++) {
    const double x = double(*points) / rate;
    *seed = *seed * 1103515245u + 12345u;
    const double y = 0.4 + 0.2 * double((*seed >> 8) & 0xffff) / 65535.0;
    std::snprintf(line, sizeof line, "%.6f %.4f\n", x, y);
    batch += line;
    ++*points;
  }
  if ((*points / per_batch) % 10 == 0) {
    const double x = double(*points) / rate;
    std::snprintf(line, sizeof line, "%.6f 0.5\n%.6f 0.95\n%.6f 0.5\n", x, x + 1e-6, x + 2e-6);
    batch += line;
    *points += 3;
    watch->written.push_back(-1);   // stamped when it reaches the plotter
  }
  return batch;
}

void stamp_written(Watch* watch) {
  for (double& w : watch->written)
    if (w < 0) w = now();
}

// The feed: batches every 10 ms for the given seconds, watched on the
// window all the while.  Returns the points written.
long feed(FILE* out, bool gnuplot, double seconds, double rate, Watch* watch, double* elapsed) {
  const double batch_period = 0.01;
  const int per_batch = std::max(1, int(rate * batch_period));
  std::string all;               // gnuplot gets everything again each frame
  const double start = now();
  double next_batch = start, next_frame = start;
  long points = 0;
  unsigned seed = 1;
  while (now() - start < seconds) {
    const double t = now();
    if (t >= next_batch) {
      next_batch += batch_period;
      const std::string batch = make_batch(per_batch, rate, &points, &seed, watch);
      if (!gnuplot) {
        stamp_written(watch);
        if (std::fwrite(batch.data(), 1, batch.size(), out) != batch.size()) break;
        std::fflush(out);
      } else {
        all += batch;
      }
    }
    if (gnuplot && t >= next_frame) {
      // The replot loop: every frame sends every point again.
      next_frame = t + 0.1;
      stamp_written(watch);
      std::fprintf(out, "plot '-' with lines lc rgb '#ff0000' notitle\n");
      std::fwrite(all.data(), 1, all.size(), out);
      std::fprintf(out, "e\n");
      std::fflush(out);
    }
    watch->look();
    usleep(500);
  }
  *elapsed = now() - start;
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_follow vorlin|gnuplot PROGRAM [seconds] [rate]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const char* program = argv[2];
  const double seconds = argc > 3 ? std::atof(argv[3]) : 10;
  const double rate = argc > 4 ? std::atof(argv[4]) : 100000;
  const bool gnuplot = mode == "gnuplot";
  signal(SIGPIPE, SIG_IGN);

  pid_t pid = -1;
  FILE* out = start_plotter(program, gnuplot, &pid);
  if (!out) return 1;

  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XSetErrorHandler(ignore_errors);
  Window win = 0;
  // The plot window's name starts with the program's own name.
  const char* slash = std::strrchr(program, '/');
  const std::string name = gnuplot ? "Gnuplot" : slash ? slash + 1 : program;
  for (double end = now() + 20; !win && now() < end; usleep(20000))
    win = find_named(d, DefaultRootWindow(d), name);
  if (!win) {
    std::fprintf(stderr, "bench_follow: no window of %s\n", program);
    kill(pid, SIGKILL);
    return 1;
  }
  XWindowAttributes a;
  XGetWindowAttributes(d, win, &a);
  Watch watch;
  watch.d = d;
  watch.win = win;
  watch.width = a.width;
  watch.top = a.height * 21 / 100;
  watch.bottom = a.height * 33 / 100;
  usleep(300000);   // the first drawing settles
  const double cpu_before = cpu_of(pid);
  std::vector<pid_t> helpers = children_of(pid);   // gnuplot_x11
  double helper_before = 0;
  for (pid_t h : helpers) helper_before += cpu_of(h);
  watch.base_columns = std::max(0, red_columns(d, win, watch.width, watch.top, watch.bottom));

  double elapsed = 0;
  const long points = feed(out, gnuplot, seconds, rate, &watch, &elapsed);
  // What was written last is given time to show before the CPU is read.
  for (double end = now() + 5; watch.seen < watch.written.size() && now() < end; usleep(1000))
    watch.look();
  double cpu = cpu_of(pid) - cpu_before;
  for (pid_t h : helpers) cpu += cpu_of(h);
  cpu -= helper_before;
  std::fclose(out);
  kill(pid, SIGTERM);
  for (pid_t h : helpers) kill(h, SIGTERM);
  int st;
  waitpid(pid, &st, 0);
  XCloseDisplay(d);

  std::printf("%-8s %8.0f points/s fed for %.1f s: delay median %7.1f ms, 99th %7.1f ms "
              "(%zu of %zu spikes seen), CPU %.2f s\n",
              mode.c_str(), double(points) / elapsed, elapsed, 1e3 * percentile(watch.delays, 0.5),
              1e3 * percentile(watch.delays, 0.99), watch.delays.size(), watch.written.size(), cpu);
  return 0;
}
