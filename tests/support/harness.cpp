#include "tests/support/harness.h"

#include "app/vorlin.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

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

XServer::XServer(int width, int height, int depth) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    std::string geom = std::to_string(width) + "x" + std::to_string(height) + "x" +
                       std::to_string(depth);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geom.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string num;
  char c;
  struct pollfd p{fds[0], POLLIN, 0};
  double end = now() + 20;
  while (now() < end) {
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    num += c;
  }
  close(fds[0]);
  if (num.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + num;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A server that does not go within a few seconds is killed: a test must
  // never hang on its own clean-up.
  int st;
  for (int i = 0; i < 150; i++) {
    if (waitpid(pid_, &st, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &st, 0);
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
  close(in[1]);
  close(o);
  close(e);
}

Child::~Child() {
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
  double end = now() + timeout;
  while (running()) {
    if (now() > end) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
      done_ = true;
      fill_status(result_, st);
      result_.timed_out = true;
      result_.out = read_file(out_path_);
      result_.err = read_file(err_path_);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

namespace {

void collect(Display* d, Window w, const std::string& name, std::vector<Window>& found) {
  char* wname = nullptr;
  if (XFetchName(d, w, &wname) && wname) {
    if (name == wname) found.push_back(w);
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

bool viewable(Display* d, Window w) {
  XSync(d, False);
  auto previous = XSetErrorHandler(ignore_vanished);
  XWindowAttributes a;
  bool ok = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  XSync(d, False);
  XSetErrorHandler(previous);
  return ok;
}

}  // namespace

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

Window wait_for_window(Display* d, const std::string& name, double timeout) {
  double end = now() + timeout;
  while (now() < end) {
    for (Window w : find_windows(d, name))
      if (viewable(d, w)) return w;
    settle(0.05);
  }
  return 0;
}

bool wait_for_window_count(Display* d, const std::string& name, size_t n, double timeout) {
  double end = now() + timeout;
  while (now() < end) {
    size_t count = 0;
    for (Window w : find_windows(d, name))
      if (viewable(d, w)) count++;
    if (count == n) return true;
    settle(0.05);
  }
  return false;
}

unsigned long get_pixel(Display* d, Window w, int x, int y) {
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0UL;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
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
  move_pointer(d, w, x, y);
  settle(0.05);
  press_button(d, button);
  settle(0.05);
  release_button(d, button);
}

void drag(Display* d, Window w, int x1, int y1, int x2, int y2, int button) {
  move_pointer(d, w, x1, y1);
  settle(0.05);
  press_button(d, button);
  settle(0.1);
  const int steps = 5;
  for (int i = 1; i <= steps; i++) {
    move_pointer(d, w, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    settle(0.03);
  }
  settle(0.05);
  release_button(d, button);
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

void settle(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Waits for a viewable window of that name while keep_going() holds, then
// types control-C into it; returns whether a window was found.
template <typename Pred>
bool control_c_first_window(Display* d, const std::string& name, double timeout,
                            Pred keep_going) {
  double end = now() + timeout;
  Window w = 0;
  while (d && !w && now() < end && keep_going()) {
    for (Window c : find_windows(d, name))
      if (viewable(d, c)) w = c;
    if (!w) settle(0.05);
  }
  if (!w) return false;
  settle(0.1);
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  // Away from the buttons in the top-left corner.
  move_pointer(d, w, a.width / 2, a.height / 2);
  settle(0.05);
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
  // ParseArgs keeps pointers into the argument strings.
  auto* store = new std::vector<std::string>{prog, "-display", server.name()};
  store->insert(store->end(), args.begin(), args.end());
  auto* argv = new std::vector<char*>(c_argv(*store));
  int rc = vorlin_main(static_cast<int>(store->size()), argv->data());
  int st;
  waitpid(helper, &st, 0);
  return rc;
}

}  // namespace vt
