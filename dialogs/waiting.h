// Waiting on a descriptor (a spooler's pipe, its exit) without freezing the
// windows: they are redrawn meanwhile, and a wait that goes on offers to
// cancel it.
#pragma once
#include <poll.h>

#include <chrono>
#include <string>

#include <X11/Xlib.h>

class StallWatch {
 public:
  // what is the box's text, shown once the watch has run for a moment.
  explicit StallWatch(std::string what);
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Waits until fd (-1: none) has one of events or timeout_ms have passed
  // (-1: no limit), serving the windows meanwhile.  False once the user
  // has cancelled.
  bool wait(int fd, short events, int timeout_ms);
  bool cancelled() const { return cancelled_; }

 private:
  void serve_pending();

  std::string what_;
  std::chrono::steady_clock::time_point start_;
  Window box_ = None;
  const int* pressed_ = nullptr;
  bool cancelled_ = false;
};
