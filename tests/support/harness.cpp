#include "tests/support/harness.h"

#include "app/vorlin.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vt {
namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::vector<char*> c_argv(std::vector<std::string>& store) {
  std::vector<char*> v;
  for (auto& s : store) v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

// Sets up the child's environment and exec's the program; never returns.
[[noreturn]] void exec_vorlin(const std::vector<std::string>& args, const RunOptions& opts) {
  // The program ends with the test, and holds none of the test's other
  // descriptors (its X connections, other children's pipes).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  close_range(3, ~0u, 0);
  if (!opts.display.empty()) setenv("DISPLAY", opts.display.c_str(), 1);
  for (const auto& e : opts.env) putenv(strdup(e.c_str()));
  if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
  std::vector<std::string> store{VORLIN_BIN};
  store.insert(store.end(), args.begin(), args.end());
  auto argv = c_argv(store);
  execv(VORLIN_BIN, argv.data());
  _exit(127);
}

void fill_status(RunResult& r, int st) {
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.status = -1;
    r.signal = WTERMSIG(st);
  }
}

}  // namespace

// Starting a server has two hazards, both seen as "did not start" or "did
// not stop" under load:
// - the child inherited every descriptor of the test process (connections
//   to other servers, the pipes of programs under test), and a test
//   process that died left its server running for ever;
// - a server can give up at start-up for reasons of its own that have
//   nothing to do with the test: it compiles its keymap into a file named
//   after the display number, which a server started elsewhere on this
//   machine with that fixed number (":91") overwrites or removes under it.
// So the child gets only the pipe on which it announces its display, its
// messages go to a file that a failure quotes, it dies with the test
// process, and a server that exits during start-up is replaced by a new
// one on another display (a few times at most; the reason is printed).
namespace {

struct Started {
  pid_t pid = -1;
  std::string display;   // empty when the server did not come up
  std::string why;
};

Started start_xvfb(const std::string& geometry, const std::string& log_path, double timeout) {
  Started s;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (log < 0 || devnull < 0) throw std::runtime_error("cannot open " + log_path);
  // Everything the child needs is made before fork: it only calls
  // async-signal-safe functions afterwards.
  constexpr int kAnnounceFd = 3;
  const std::string announce = std::to_string(kAnnounceFd);
  const char* argv[] = {"Xvfb",   "-displayfd", announce.c_str(), "-screen", "0",
                        geometry.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
  pid_t parent = getpid();
  s.pid = fork();
  if (s.pid < 0) throw std::runtime_error("fork");
  if (s.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // dup2 clears close-on-exec on the copies; fds[1] may already be 3.
    if (fds[1] == kAnnounceFd) {
      fcntl(kAnnounceFd, F_SETFD, 0);
    } else {
      dup2(fds[1], kAnnounceFd);
    }
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(log, 2);
    close_range(kAnnounceFd + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execvp("Xvfb", const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[1]);
  close(log);
  close(devnull);

  std::string num;
  struct pollfd p{fds[0], POLLIN, 0};
  double end = now() + timeout;
  bool eof = false;
  while (!eof && now() < end) {
    int r = poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof = true;   // the server closed the pipe: it ended
      break;
    }
    num.append(buf, size_t(n));
    if (num.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  std::string::size_type nl = num.find('\n');
  if (nl != std::string::npos && nl > 0) {
    s.display = ":" + num.substr(0, nl);
    return s;
  }
  s.why = eof ? "it exited at start-up" : "it announced no display in time";
  return s;
}

// Stops a server: politely, then for sure.  Returns whether it needed
// SIGKILL.
bool stop_xvfb(pid_t pid) {
  kill(pid, SIGTERM);
  int st;
  if (wait_until([&] {
        pid_t r = waitpid(pid, &st, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
      }, 10))
    return false;
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return true;
}

// The resource that makes the program draw its text with the core fonts,
// as the pixel tests of the layout expect; later merges keep it.
void core_fonts_resource(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return;
  const char lines[] = "*CoreFonts:\ton\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(lines), sizeof lines - 1);
  XCloseDisplay(d);
}

}  // namespace

XServer::XServer(int width, int height, int bits, bool core_fonts) {
  const std::string geometry =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
  char tmpl[] = "/tmp/vorlin-xvfb-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  log_path_ = tmpl;
  std::string reasons;
  for (int attempt = 1; attempt <= 3; attempt++) {
    Started s = start_xvfb(geometry, log_path_, 60);
    if (!s.display.empty()) {
      pid_ = s.pid;
      name_ = s.display;
      if (core_fonts) core_fonts_resource(name_);
      return;
    }
    stop_xvfb(s.pid);
    std::string said = read_file(log_path_);
    reasons += "attempt " + std::to_string(attempt) + ": " + s.why + "; Xvfb said:\n" + said;
    std::fprintf(stderr, "vt::XServer: Xvfb did not start (%s), trying another display\n%s",
                 s.why.c_str(), said.c_str());
  }
  unlink(log_path_.c_str());
  throw std::runtime_error("Xvfb did not start\n" + reasons);
}

XServer::~XServer() {
  if (pid_ > 0 && stop_xvfb(pid_))
    std::fprintf(stderr, "vt::XServer: %s did not stop on SIGTERM and was killed\n%s",
                 name_.c_str(), read_file(log_path_).c_str());
  if (!log_path_.empty()) unlink(log_path_.c_str());
}

Display* XServer::open() const {
  Display* d = XOpenDisplay(name_.c_str());
  if (!d) throw std::runtime_error("cannot open " + name_);
  return d;
}

Display* suite_display() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) ADD_FAILURE() << "no X display: run the suite through scripts/with-xvfb";
  return d;
}

RunResult run_vorlin(const std::vector<std::string>& args, const RunOptions& opts) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    exec_vorlin(args, opts);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  RunResult r;
  size_t written = 0;
  int infd = in[1];
  if (opts.input.empty()) {
    close(infd);
    infd = -1;
  }
  bool out_open = true, err_open = true;
  double end = now() + opts.timeout;
  char buf[65536];
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out[0], POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    if (infd >= 0) fds.push_back({infd, POLLOUT, 0});
    double left = end - now();
    if (left <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR)
      break;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == infd) {
        ssize_t n = write(infd, opts.input.data() + written, opts.input.size() - written);
        if (n > 0) written += n;
        if (n < 0 && errno != EAGAIN) written = opts.input.size();
        if (written >= opts.input.size()) {
          close(infd);
          infd = -1;
        }
        continue;
      }
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        if (p.fd == out[0]) out_open = false; else err_open = false;
      } else {
        (p.fd == out[0] ? r.out : r.err).append(buf, n);
      }
    }
  }
  if (infd >= 0) close(infd);
  close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  fill_status(r, st);
  return r;
}

Child::Child(const std::vector<std::string>& args, const RunOptions& opts) {
  char tmpl[] = "/tmp/vorlin-child-XXXXXX";
  int o = mkstemp(tmpl);
  out_path_ = tmpl;
  char tmpl2[] = "/tmp/vorlin-child-XXXXXX";
  int e = mkstemp(tmpl2);
  err_path_ = tmpl2;
  int in[2];
  if (pipe(in) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(o, 1);
    dup2(e, 2);
    close(in[0]);
    close(in[1]);
    close(o);
    close(e);
    exec_vorlin(args, opts);
  }
  close(in[0]);
  signal(SIGPIPE, SIG_IGN);
  if (!opts.input.empty()) {
    ssize_t n = write(in[1], opts.input.data(), opts.input.size());
    (void)n;
  }
  if (opts.live_input)
    input_ = in[1];
  else
    close(in[1]);
  close(o);
  close(e);
}

void Child::feed(const std::string& text) {
  for (size_t done = 0; input_ >= 0 && done < text.size();) {
    ssize_t n = write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
}

void Child::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

Child::~Child() {
  close_input();
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
}

bool Child::running() {
  if (done_) return false;
  int st;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    done_ = true;
    fill_status(result_, st);
    result_.out = read_file(out_path_);
    result_.err = read_file(err_path_);
    return false;
  }
  return true;
}

RunResult Child::wait(double timeout) {
  if (!wait_until([&] { return !running(); }, timeout, 0.02)) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
    done_ = true;
    fill_status(result_, st);
    result_.timed_out = true;
    result_.out = read_file(out_path_);
    result_.err = read_file(err_path_);
  }
  return result_;
}

std::string Child::out_so_far() const { return read_file(out_path_); }
std::string Child::err_so_far() const { return read_file(err_path_); }

TempDir::TempDir() {
  char tmpl[] = "/tmp/vorlin-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  int rc = std::system(cmd.c_str());
  (void)rc;
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool pin_to_one_processor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

bool names_window(const std::string& name, const std::string& window_name) {
  if (window_name == name) return true;
  const std::string::size_type slash = name.rfind('/');
  const std::string prefix = name.substr(slash == std::string::npos ? 0 : slash + 1) + ": ";
  return window_name.compare(0, prefix.size(), prefix) == 0;
}

namespace {

void collect(Display* d, Window w, const std::string& name, std::vector<Window>& found) {
  char* wname = nullptr;
  if (XFetchName(d, w, &wname) && wname) {
    if (names_window(name, wname)) found.push_back(w);
    XFree(wname);
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; i++) collect(d, kids[i], name, found);
    if (kids) XFree(kids);
  }
}

int ignore_vanished(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool viewable(Display* d, Window w) {
  if (!w) return false;
  XSync(d, False);
  auto previous = XSetErrorHandler(ignore_vanished);
  XWindowAttributes a;
  bool ok = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  XSync(d, False);
  XSetErrorHandler(previous);
  return ok;
}

int ignore_search_errors(Display*, XErrorEvent*) { return 0; }

std::vector<Window> find_windows(Display* d, const std::string& name) {
  // Windows of the program under test come and go while we walk the tree;
  // a vanished one must not end the test with BadWindow.
  XSync(d, False);
  auto previous = XSetErrorHandler(ignore_search_errors);
  std::vector<Window> found;
  collect(d, DefaultRootWindow(d), name, found);
  XSync(d, False);
  XSetErrorHandler(previous);
  return found;
}

std::vector<Window> viewable_windows(Display* d, const std::string& name) {
  std::vector<Window> shown;
  for (Window w : find_windows(d, name))
    if (viewable(d, w)) shown.push_back(w);
  return shown;
}

Window topmost_window(Display* d, const std::string& name) {
  std::vector<Window> top = children(d, DefaultRootWindow(d));
  for (size_t i = top.size(); i-- > 0;) {
    char* wname = nullptr;
    bool named = XFetchName(d, top[i], &wname) && wname && names_window(name, wname);
    if (wname) XFree(wname);
    if (named && viewable(d, top[i])) return top[i];
  }
  return 0;
}

std::vector<Window> children(Display* d, Window w) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return {};
  std::vector<Window> out(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

Geom geometry(Display* d, Window w) {
  Window root;
  Geom g;
  unsigned depth_ignored;
  XGetGeometry(d, w, &root, &g.x, &g.y, &g.w, &g.h, &g.border, &depth_ignored);
  return g;
}

Window wait_for_window(Display* d, const std::string& name, double timeout) {
  Window found = 0;
  wait_until([&] {
    std::vector<Window> shown = viewable_windows(d, name);
    if (!shown.empty()) found = shown[0];
    return found != 0;
  }, timeout, 0.02);
  return found;
}

bool wait_for_window_count(Display* d, const std::string& name, size_t n, double timeout) {
  return wait_until([&] { return viewable_windows(d, name).size() == n; }, timeout, 0.02);
}

unsigned long get_pixel(Display* d, Window w, int x, int y) {
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0UL;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

std::vector<unsigned long> window_pixels(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  std::vector<unsigned long> px;
  if (!img) return px;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) px.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return px;
}

bool screenshot(const std::string& display, Window w, const std::string& png_path) {
  std::string cmd = "xwd -silent -display " + display + " -id " + std::to_string(w) +
                    " | convert xwd:- '" + png_path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

void move_pointer(Display* d, Window w, int x, int y) {
  Window child;
  int rx, ry;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XSync(d, False);
}

void press_button(Display* d, int button) {
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XSync(d, False);
}

void release_button(Display* d, int button) {
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

void click(Display* d, Window w, int x, int y, int button) {
  // XTest input is processed in order, and the button's release reaches the
  // window of the press through its implicit grab: no pause is needed.
  move_pointer(d, w, x, y);
  press_button(d, button);
  release_button(d, button);
}

void click_middle(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  click(d, w, a.width / 2, a.height / 2);
}

void press_plot_button(Display* d, Window plot, int index) {
  auto left = [&](Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return a.x;
  };
  std::vector<Window> row = children(d, plot);
  std::sort(row.begin(), row.end(), [&](Window a, Window b) { return left(a) < left(b); });
  ASSERT_GT(row.size(), static_cast<size_t>(index));
  click_middle(d, row[index]);
}

namespace {

// Whether the pointer is on w or its border.
bool pointer_inside(Display* d, Window w) {
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return false;
  // The confinement counts the border in.
  const int b = a.border_width;
  return wx >= -b && wy >= -b && wx < a.width + b && wy < a.height + b;
}

}  // namespace

bool drag(Display* d, Window w, int x1, int y1, int x2, int y2, int button) {
  move_pointer(d, w, x1, y1);
  press_button(d, button);
  // Until the program grabs the pointer, motion is not reported to it and a
  // release would be lost.  Its grab confines the pointer to the window, so
  // the grab is there once a move outside leaves the pointer inside.
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  int ox = -a.border_width - 10, oy = -a.border_width - 10;   // outside, above left
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
  if (rx + ox < 0 || ry + oy < 0) {
    ox = a.width + a.border_width + 10;
    oy = a.height + a.border_width + 10;
  }
  bool grabbed = wait_until([&] {
    move_pointer(d, w, ox, oy);
    return pointer_inside(d, w);
  });
  const int steps = 5;
  for (int i = 1; i <= steps; i++)
    move_pointer(d, w, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
  release_button(d, button);
  return grabbed;
}

void type_key(Display* d, const std::string& keysym, bool control) {
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  if (control) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  XSync(d, False);
}

void send_wm_delete(Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XSync(d, False);
}

namespace {

int ignore_sync_errors(Display*, XErrorEvent*) { return 0; }

// The widget whose redraw proves that the program has caught up: w itself
// when it has no children, else its first (lowest) child, which for a plot
// window is its Close button and for a message box its title.
Window sync_target(Display* d, Window w) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window target = w;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) && n > 0) target = kids[0];
  if (kids) XFree(kids);
  return target;
}

}  // namespace

bool sync_program(Display* d, Window w, double timeout) {
  XSync(d, False);
  auto previous = XSetErrorHandler(ignore_sync_errors);
  Window target = sync_target(d, w);
  // Both the button's and the label's text is drawn with its background
  // from (3, 2) and (1, 1) on: this pixel is repainted by every redraw.
  const int x = 4, y = 3;
  XWindowAttributes a{};
  bool ok = XGetWindowAttributes(d, target, &a) && a.width > x && a.height > y;
  unsigned long mark = 0;
  if (ok) {
    // A value that nothing in the widget has: neither its ink nor its
    // background.
    XImage* img = XGetImage(d, target, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    std::vector<unsigned long> seen;
    if (img) {
      for (int j = 0; j < a.height; j++)
        for (int i = 0; i < a.width; i++) seen.push_back(XGetPixel(img, i, j));
      XDestroyImage(img);
    }
    while (std::find(seen.begin(), seen.end(), mark) != seen.end()) mark++;
    GC gc = XCreateGC(d, target, 0, nullptr);
    XSetForeground(d, gc, mark);
    XDrawPoint(d, target, gc, x, y);
    XFreeGC(d, gc);
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = target;
    ev.xexpose.width = a.width;
    ev.xexpose.height = a.height;
    XSendEvent(d, target, False, ExposureMask, &ev);
    XSync(d, False);
    ok = wait_until([&] { return get_pixel(d, target, x, y) != mark; }, timeout);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return ok;
}

namespace {
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Waits for a viewable window of that name while keep_going() holds, then
// types control-C into it; returns whether a window was found.
template <typename Pred>
bool control_c_first_window(Display* d, const std::string& name, double timeout,
                            Pred keep_going) {
  Window w = 0;
  if (!d) return false;
  wait_until([&] {
    if (!keep_going()) return true;
    for (Window c : find_windows(d, name))
      if (viewable(d, c)) w = c;
    return w != 0;
  }, timeout, 0.02);
  if (!w) return false;
  // The window selected key presses before it was mapped, and the key
  // reaches it after its first exposure: no pause is needed.
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  // Away from the buttons in the top-left corner.
  move_pointer(d, w, a.width / 2, a.height / 2);
  type_key(d, "c", true);
  return true;
}

RunResult run_until_window(const XServer& server, const std::vector<std::string>& args,
                           RunOptions opts, bool* saw_window, double timeout) {
  if (saw_window) *saw_window = false;
  opts.display = server.name();
  Child child(args, opts);
  Display* d = server.open();
  // The program's windows may vanish in the middle of a search.
  auto previous = XSetErrorHandler(ignore_x_errors);
  double end = now() + timeout;
  bool seen = control_c_first_window(d, VORLIN_BIN, timeout, [&] { return child.running(); });
  if (saw_window) *saw_window = seen;
  XCloseDisplay(d);
  XSetErrorHandler(previous);
  return child.wait(std::max(1.0, end - now()));
}

bool merge_resources(const XServer& server, const std::string& lines) {
  std::string cmd = "xrdb -display " + server.name() + " -nocpp -merge";
  FILE* p = popen(cmd.c_str(), "w");
  if (!p) return false;
  std::fwrite(lines.data(), 1, lines.size(), p);
  return pclose(p) == 0;
}

int run_main_until_window(const XServer& server, const std::string& prog,
                          const std::vector<std::string>& args, double timeout) {
  pid_t parent = getpid();
  pid_t helper = fork();
  if (helper == 0) {
    Display* d = XOpenDisplay(server.name().c_str());
    XSetErrorHandler(ignore_x_errors);
    bool seen = control_c_first_window(d, prog, timeout, [&] { return getppid() == parent; });
    _exit(seen ? 0 : 1);
  }
  // ParseArgs keeps pointers into the argument strings: they stay for the
  // rest of the process.
  static std::vector<std::string> store;
  static std::vector<char*> argv;
  store = {prog, "-display", server.name()};
  store.insert(store.end(), args.begin(), args.end());
  argv = c_argv(store);
  int rc = vorlin_main(static_cast<int>(store.size()), argv.data());
  int st;
  waitpid(helper, &st, 0);
  return rc;
}

}  // namespace vt
