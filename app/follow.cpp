// Live data (-f): after the window has opened, the inputs are read as they
// grow, while the window goes on answering its user.  Every loop waits in
// follow_wait, which polls the X connection and the inputs together: new
// lines go through the reader like the lines read at start-up, new points
// are drawn on their own while the box holds them, and the box grows (or
// slides, with -last) with a full redraw at most 30 times a second.
#include "app/follow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/options.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/vorlin.h"
#include "core/data.h"
#include "core/display.h"
#include "core/lod.h"
#include "input/query.h"
#include "input/reader.h"
#include "params/params.h"
#include "plot/events.h"
#include "plot/explore.h"
#include "plot/kinds.h"
#include "plot/plot.h"

namespace {

constexpr double kFrame = 1.0 / 30;    // at most 30 drawings a second
constexpr int kFileCheckMs = 250;      // a followed file is looked at this often
constexpr size_t kChunk = 1 << 16;     // bytes read at a time
// A file is read at most this much at one wake, so that a huge file that
// appears at once does not keep the window from its events.
constexpr size_t kFileBurst = 1 << 22;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Source {
  const char* name = nullptr;   // null: standard input
  int fd = -1;
  bool file = false;            // a regular file: followed as it grows
  dev_t dev = 0;
  ino_t ino = 0;
  off_t offset = 0;             // bytes of a file read so far
  LiveInput* live = nullptr;    // null once the input has ended
};

std::vector<Source> sources;

// What each window shows: how many points of each run it has drawn.
struct Shown {
  bool whole = false;   // drawn whole at least once
  bool redraw = false;  // to be drawn whole again
  std::unordered_map<const PointRun*, size_t> upto;
};
std::unordered_map<Window, Shown> shown;

// Points of each run already on the plotted (logarithmic) scale.
std::unordered_map<const PointRun*, size_t> scaled;

Window first_window = 0;
bool fresh = false;           // points arrived that are not drawn yet
double last_draw = -1e9;
double x_max = -std::numeric_limits<double>::infinity();   // for -last
double next_check = 0;
bool refit = false;           // the box is taken afresh: a file was read again

// The counts of every run that exists now.
std::unordered_map<const PointRun*, size_t> counts() {
  std::unordered_map<const PointRun*, size_t> c;
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next) c[run] = run->count;
  return c;
}

// Forgets runs that are gone (a file read again, points dropped by -last),
// whose addresses a new run may take.
void prune(std::unordered_map<const PointRun*, size_t>& map) {
  std::unordered_set<const PointRun*> alive;
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next) alive.insert(run);
  for (auto it = map.begin(); it != map.end();)
    it = alive.count(it->first) ? std::next(it) : map.erase(it);
}

void redraw_all() {
  for (auto& [win, s] : shown) s.redraw = true;
}

void forget_gone_runs() {
  // The runs' summaries count points that moved or went.
  lod_forget_all();
  prune(scaled);
  for (auto& [win, s] : shown) prune(s.upto);
  redraw_all();
}

void end_source(Source& s, int err) {
  rdClose(s.live, err);
  s.live = nullptr;
  if (s.fd > 0) close(s.fd);
  s.fd = -1;
  fresh = true;
}

// Reads what the source holds now.  A pipe is read once (poll said it has
// data, so the read does not wait); a file up to its present end.
void pull(Source& s, size_t limit) {
  char buf[kChunk];
  size_t total = 0;
  // A file that does not exist yet has nothing to give.
  while (s.live && s.fd >= 0 && total < limit) {
    ssize_t n = read(s.fd, buf, sizeof buf);
    if (n > 0) {
      rdFeed(s.live, buf, size_t(n));
      s.offset += n;
      total += size_t(n);
      fresh = true;
      if (!s.file) return;
      continue;
    }
    if (n == 0) {
      // The end of a file is only where it stands now.
      if (!s.file) end_source(s, 0);
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) end_source(s, errno);
    return;
  }
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

void restart(Source& s, const char* why) {
  std::fprintf(stderr, "%s: `%s' %s; reading it again from its start\n", program_name(), s.name,
               why);
  rdRestart(s.live);
  forget_gone_runs();
  s.offset = 0;
  // The box of what is left, and of what the file gives again.
  llx = lly = std::numeric_limits<double>::infinity();
  urx = ury = -std::numeric_limits<double>::infinity();
  Traverse(0);
  x_max = urx;
  refit = true;
  fresh = true;
}

// A followed file that was cut short is read again, and so is one that was
// replaced (renamed over, or removed and made again).  Only a file takes
// its place: while the name is something else (a folder for a moment), the
// old file is kept and the name looked at again, as while it is missing.
void check_file(Source& s) {
  if (!s.live) return;
  struct stat st;
  if (s.fd < 0) {
    // Waited for, as tail -F waits: read from its start once it is there.
    if (!s.name || stat(s.name, &st) != 0) return;
    const int fd = open(s.name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    s.fd = fd;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    std::fprintf(stderr, "%s: `%s' has appeared; following it\n", program_name(), s.name);
  } else if (s.name && stat(s.name, &st) == 0 && S_ISREG(st.st_mode) &&
             (st.st_dev != s.dev || st.st_ino != s.ino)) {
    int fd = open(s.name, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(s.fd);
      s.fd = fd;
      s.dev = st.st_dev;
      s.ino = st.st_ino;
      restart(s, "was replaced");
    }
  } else if (fstat(s.fd, &st) == 0 && st.st_size < s.offset) {
    lseek(s.fd, 0, SEEK_SET);
    restart(s, "was cut short");
  }
  pull(s, kFileBurst);
}

bool any_files() {
  for (const Source& s : sources)
    if (s.live && s.file) return true;
  return false;
}

// New points on the plotted scale: logarithms where asked for.  A value
// that has none is left out of the line, with one warning.
void scale_new_points() {
  const bool log_x = param_bool("LogX");
  static bool warned = false;
  for (int s = 0; s < MAXSETS; s++) {
    const bool log_y = param_bool("LogY") && kinds_log_raw_y(s);
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      size_t& done = scaled[run];
      for (size_t i = done; (log_x || log_y) && i < run->count; i++) {
        double& x = run->x[i];
        double& y = run->y[i];
        if ((log_x && !(x > 0)) || (log_y && !(y > 0))) {
          if (!warned)
            std::fprintf(stderr,
                         "%s: points that are not positive on a logarithmic axis left out\n",
                         program_name());
          warned = true;
          x = y = std::numeric_limits<double>::quiet_NaN();
          continue;
        }
        if (log_x) x = std::log10(x);
        if (log_y) y = std::log10(y);
      }
      for (size_t i = done; i < run->count; i++) {
        const double x = run->x[i], y = run->y[i];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        llx = std::min(llx, x);
        urx = std::max(urx, x);
        lly = std::min(lly, y);
        ury = std::max(ury, y);
        x_max = std::max(x_max, x);
      }
      done = run->count;
    }
  }
}

// With -last, what left the window for good goes (from pipes; a file keeps
// its points), and the box is that of the points in the window.
void slide() {
  if (!(command_line().follow_last > 0) || !std::isfinite(x_max)) return;
  const double edge = x_max - command_line().follow_last;
  bool dropped = false;
  for (Source& s : sources)
    if (s.live && !s.file) dropped |= rdTrim(s.live, edge);
  if (dropped) forget_gone_runs();
  lly = std::numeric_limits<double>::infinity();
  ury = -std::numeric_limits<double>::infinity();
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next)
      for (size_t i = 0; i < run->count; i++) {
        const double x = run->x[i], y = run->y[i];
        if (!(x >= edge) || !std::isfinite(y)) continue;
        lly = std::min(lly, y);
        ury = std::max(ury, y);
      }
  llx = edge;
  urx = x_max;
}

// The drawing buffer holds the longest run.
void fit_segments() {
  const long most = rdFindMax();
  if (most <= 0 || size_t(most) <= segment_space.size) return;
  const size_t size = std::max(size_t(most), 2 * segment_space.size);
  delete[] segment_space.data;
  segment_space.data = new Segment[size];
  segment_space.size = size;
}

// The first window follows the data: when the points leave its box, it
// takes the box of all points again, with room to grow on the side they
// left by, so that a steady stream redraws the window ever more rarely.
void autoscale() {
  if (!first_window) return;
  PlotWin* wi = plot_record(first_window);
  if (!wi) {
    first_window = 0;
    return;
  }
  // A view the user chose stays until Home.
  if (UserView(first_window)) return;
  const double lo_x = param_dbl("XLowLimit"), hi_x = param_dbl("XHighLimit");
  const double lo_y = param_dbl("YLowLimit"), hi_y = param_dbl("YHighLimit");
  if (command_line().follow_last > 0 && std::isfinite(x_max)) {
    PlotLimits(wi, llx, lo_y, urx, hi_y);
    shown[first_window].redraw = true;
    return;
  }
  if (!(llx <= urx) || !(lly <= ury)) return;
  const bool out_x = llx < wi->limit_lo_x || urx > wi->limit_hi_x;
  const bool out_y = lly < wi->limit_lo_y || ury > wi->limit_hi_y;
  if (!out_x && !out_y && !refit) return;
  const bool again = refit;
  refit = false;
  const double was_lo_x = wi->limit_lo_x, was_hi_x = wi->limit_hi_x;
  const double was_lo_y = wi->limit_lo_y, was_hi_y = wi->limit_hi_y;
  const bool first_box = again || !std::isfinite(was_lo_x) || !std::isfinite(was_lo_y);
  PlotLimits(wi, lo_x, lo_y, hi_x, hi_y);
  if (!first_box) {
    // Limits given on the command line stay as given.
    auto room = [](double& lo, double& hi, double old_lo, double old_hi, bool given) {
      if (given || !std::isfinite(hi - lo)) return;
      const double grow = (hi - lo) / 4;
      if (lo < old_lo) lo -= grow;
      if (hi > old_hi) hi += grow;
    };
    room(wi->limit_lo_x, wi->limit_hi_x, was_lo_x, was_hi_x, hi_x > lo_x);
    room(wi->limit_lo_y, wi->limit_hi_y, was_lo_y, was_hi_y, hi_y > lo_y);
  }
  shown[first_window].redraw = true;
}

std::string legend_now();
std::string legend_drawn;   // as the last whole drawing showed it

void record_whole(Window win) {
  legend_drawn = legend_now();
  Shown& s = shown[win];
  s.whole = true;
  s.redraw = false;
  s.upto = counts();
}

// What the legend shows: the sets that have points, and their names.  A
// set that gets its first point, or a new name, needs the legend redrawn.
std::string legend_now() {
  std::string key;
  for (const PlotSet& set : PlotData) {
    if (!set.runs) continue;
    key += set.name ? set.name : "";
    key += '\n';
  }
  return key;
}

// A window redrawn up to 30 times a second must not flicker between its
// background and its picture: it is drawn into a pixmap and copied on.
void redraw_unseen(Window win, PlotWin* wi) { RedrawWindowUnseen(win, wi); }

void draw_frame() {
  last_draw = now();
  fresh = false;
  if (legend_now() != legend_drawn) redraw_all();
  for (Window win : plot_windows.all) {
    PlotWin* wi = plot_record(win);
    if (!wi) continue;
    Shown& s = shown[win];
    // A window not yet exposed is drawn whole when it is.
    if (!s.whole) continue;
    // A window that draws the points of a query's view draws them whole
    // when another window's view took the sets meanwhile.
    if (s.redraw || (view_data_hook && view_data_hook(wi))) {
      redraw_unseen(win, wi);
      continue;
    }
    DrawDataFrom(wi, [&](const PointRun* run) {
      auto it = s.upto.find(run);
      return it == s.upto.end() ? size_t(0) : it->second;
    });
    s.upto = counts();
  }
  // Windows that were closed.
  for (auto it = shown.begin(); it != shown.end();)
    it = plot_record(it->first) ? std::next(it) : shown.erase(it);
  XFlush(disp);
}

// Everything that follows new lines: the scale, -last, the buffer, the box.
void absorb() {
  scale_new_points();
  slide();
  fit_segments();
  if (kinds_active()) {
    // What is drawn is derived from all the points: drawn whole, in its
    // own box.
    kinds_changed();
    const bool sliding = command_line().follow_last > 0 && std::isfinite(x_max);
    const double edge = llx, end = urx;
    kinds_take_box();
    if (sliding && !plot_kinds.histogram) {
      llx = edge;
      urx = end;
    }
    if (plot_kinds.histogram) {
      // Room for the outer bars, as at start-up.
      const double width = param_dbl("BarWidth");
      llx -= width;
      urx += width;
      lly = std::min(lly, param_dbl("BarBase"));
    }
    redraw_all();
  }
  autoscale();
}

// Settings that were taken once at start-up; a parameter line that changes
// one of them later is reported once and ignored.
bool fixed_setting(const char* name) {
  static const char* const fixed[] = {"LogX",       "LogY",      "ReverseVideo", "Geometry",
                                      "Debug",      "BorderSize", "Border",      "Background",
                                      "Foreground", "LabelFont",  "TitleFont"};
  for (const char* f : fixed)
    if (strcasecmp(name, f) == 0) return true;
  // The slots' colours and dashes, made once for the screen.
  const char* dot = std::strchr(name, '.');
  return dot && dot > name && (strcasecmp(dot, ".Color") == 0 || strcasecmp(dot, ".Style") == 0) &&
         std::strspn(name, "0123456789") == size_t(dot - name);
}

int saved_argc = 0;
char** saved_argv = nullptr;
bool following = false;

void live_param(const char* name, const char* value) {
  if (!following) {
    SetDataParam(name, value);
    return;
  }
  static std::vector<std::string> reported;
  if (fixed_setting(name)) {
    for (const std::string& r : reported)
      if (strcasecmp(r.c_str(), name) == 0) return;
    reported.push_back(name);
    std::fprintf(stderr, "%s: parameter `%s' cannot change while following (line ignored)\n",
                 program_name(), name);
    return;
  }
  SetDataParam(name, value);
  // As at start-up, the command line has the last word.
  ParseArgs(saved_argc, saved_argv, 1);
  redraw_all();
  fresh = true;
}

void follow_wait() {
  // A plot window's note whose time is up goes, as in the loops' own wait.
  const int note = NoteMillisecondsLeft();
  if (note == 0) {
    ExpireNote();
    return;
  }
  // Sending what is buffered may read events as well (the connection reads
  // while it writes): those must be served, not waited for on the socket.
  if (XPending(disp) > 0) return;
  std::vector<pollfd> fds;
  fds.push_back({ConnectionNumber(disp), POLLIN, 0});
  std::vector<Source*> polled;
  for (Source& s : sources)
    if (s.live && !s.file) {
      fds.push_back({s.fd, POLLIN, 0});
      polled.push_back(&s);
    }
  const double t = now();
  int timeout = -1;
  // During a drag nothing is drawn: its release wakes the wait.
  if (fresh && !loop_state.dragging)
    timeout = std::max(0, int(std::ceil((last_draw + kFrame - t) * 1000)));
  if (note > 0) timeout = timeout < 0 ? note : std::min(timeout, note);
  if (any_files()) {
    const int check = std::max(0, int(std::ceil((next_check - t) * 1000)));
    timeout = timeout < 0 ? check : std::min(timeout, check);
  }
  const int query = queries_due_ms();
  if (query >= 0) timeout = timeout < 0 ? query : std::min(timeout, query);
  if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
  bool arrived = false;
  if (queries_due_ms() == 0 && !loop_state.dragging && queries_poll()) {
    fresh = true;
    arrived = true;
  }
  for (size_t i = 1; i < fds.size(); i++)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
      pull(*polled[i - 1], kChunk);
      arrived = true;
    }
  if (any_files() && now() >= next_check) {
    next_check = now() + kFileCheckMs / 1000.0;
    for (Source& s : sources)
      if (s.file) check_file(s);
    arrived = true;
  }
  if (arrived) absorb();
  if (fresh && !loop_state.dragging && now() >= last_draw + kFrame) draw_frame();
}

void after_redraw(Window win, PlotWin*) { record_whole(win); }

// Home in a window of live data: the first window follows the data again
// (their box, or the -last strip); any other shows them whole.
void follow_home(Window win, PlotWin* wi) {
  if (win != first_window) {
    PlotLimits(wi, param_dbl("XLowLimit"), param_dbl("YLowLimit"), param_dbl("XHighLimit"),
               param_dbl("YHighLimit"));
    return;
  }
  refit = true;
  autoscale();
}

}  // namespace

long follow_open(int* problems) {
  rdParam = live_param;
  auto add = [&](const char* name, int fd) {
    Source s;
    s.name = name;
    s.fd = fd;
    struct stat st;
    if (fstat(fd, &st) == 0) {
      s.file = S_ISREG(st.st_mode);
      s.dev = st.st_dev;
      s.ino = st.st_ino;
    }
    s.live = rdOpen(name);
    sources.push_back(s);
  };
  if (command_line().files.empty()) {
    if (!query_any()) add(nullptr, 0);
  } else {
    int opened = 0;
    for (const char* name : command_line().files) {
      if (std::strcmp(name, "-") == 0) {
        opened++;
        add(nullptr, 0);
        continue;
      }
      int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) {
        // A log that a program is about to start writing.
        std::fprintf(stderr, "%s: `%s' does not exist yet; waiting for it\n", program_name(),
                     name);
        opened++;
        Source s;
        s.name = name;
        s.file = true;
        s.live = rdOpen(s.name);
        sources.push_back(s);
        continue;
      }
      if (fd < 0) {
        std::fprintf(stderr, "Warning:  cannot open file `%s': %s\n", name,
                     std::strerror(errno));
        continue;
      }
      opened++;
      add(name, fd);
    }
    if (opened == 0) (*problems)++;
  }
  // What the inputs hold now; a pipe that keeps writing is read for a
  // moment only, and the rest comes once the window is up.
  const double until = now() + 0.2;
  for (Source& s : sources) {
    if (s.file) {
      pull(s, std::numeric_limits<size_t>::max());
      continue;
    }
    while (s.live && now() < until && readable(s.fd)) pull(s, kChunk);
  }
  return std::max(rdFindMax(), 0L);
}

void follow_stop() {
  loop_state.idle_wait = nullptr;
  loop_state.redraw_hook = nullptr;
  explore_hooks.home = nullptr;
  rdParam = param_reset;
  for (Source& s : sources) {
    if (s.live) rdForget(s.live);
    if (s.fd > 0) close(s.fd);
  }
  sources.clear();
  shown.clear();
  scaled.clear();
  following = false;
}

void follow_start(Window first, int argc, char** argv) {
  saved_argc = argc;
  saved_argv = argv;
  following = true;
  first_window = first;
  // What start-up read is drawn whole at the first exposure, on its scale.
  for (const PlotSet& set : PlotData)
    for (const PointRun* run = set.runs; run; run = run->next) scaled[run] = run->count;
  if (std::isfinite(urx)) x_max = urx;
  if (command_line().follow_last > 0) {
    slide();
    autoscale();
  }
  next_check = now() + kFileCheckMs / 1000.0;
  loop_state.redraw_hook = after_redraw;
  explore_hooks.home = follow_home;
  loop_state.idle_wait = follow_wait;
}
