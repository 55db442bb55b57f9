#include "tests/support/wm.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vt {

WindowManager::WindowManager(const XServer& server, double timeout) {
  // A home of its own, so that no ~/.twmrc can take part even if the file
  // named with -f were missing.
  char tmpl[] = "/tmp/vorlin-twm-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  home_ = tmpl;
  log_path_ = home_ + "/log";
  const std::string config = std::string(VORLIN_SOURCE_DIR) + "/tests/twmrc";
  pid_ = fork();
  if (pid_ == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("HOME", home_.c_str(), 1);
    // Spares the log a warning for every font set the locale would want.
    setenv("LC_ALL", "C", 1);
    execlp("twm", "twm", "-display", server.name().c_str(), "-f", config.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  Display* d = server.open();
  bool managed = false;
  wait_until([&] { return (managed = screen_managed(d)) || !running(); }, timeout, 0.02);
  XCloseDisplay(d);
  if (managed) return;
  std::string printed = log();
  stop();
  throw std::runtime_error("twm did not manage the screen: " + printed);
}

WindowManager::~WindowManager() { stop(); }

void WindowManager::stop() {
  if (running()) {
    kill(pid_, SIGTERM);
    // Never hang a test on clean-up: a twm that does not go is killed.
    wait_until([&] { return !running(); }, 3, 0.02);
    if (running()) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
  }
  if (home_.empty()) return;
  unlink(log_path_.c_str());
  rmdir(home_.c_str());
  home_.clear();
}

bool WindowManager::running() {
  if (pid_ <= 0) return false;
  int st;
  if (waitpid(pid_, &st, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

std::string WindowManager::log() const { return read_file(log_path_); }

bool screen_managed(Display* d) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
         (a.all_event_masks & SubstructureRedirectMask);
}

Window frame_of(Display* d, Window w) {
  Window root = DefaultRootWindow(d);
  for (;;) {
    Window r, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

}  // namespace vt
