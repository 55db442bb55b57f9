// A real reparenting window manager for tests: twm on a private X server.
#pragma once
#include "tests/support/harness.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace vt {

// twm with the suite's configuration (tests/twmrc) on the server.  The
// constructor returns once twm manages the screen, that is once a client
// holds the root's substructure redirection, so a program started
// afterwards is always managed.  The destructor stops it.
class WindowManager {
 public:
  explicit WindowManager(const XServer& server, double timeout = 20);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool running();
  std::string log() const;   // what twm printed
 private:
  void stop();
  pid_t pid_ = -1;
  std::string home_, log_path_;
};

// True when some client redirects the root window's substructure, as a
// window manager does.
bool screen_managed(Display* d);

// The top-level window that holds w: the frame a reparenting window
// manager put around it, or w itself when it is not reparented.
Window frame_of(Display* d, Window w);

}  // namespace vt
