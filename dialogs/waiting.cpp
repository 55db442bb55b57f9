#include "dialogs/waiting.h"

#include <cerrno>
#include <utility>

#include "core/display.h"
#include "dialogs/dialog.h"
#include "plot/events.h"
#include "xtb/xtb.h"

namespace {

// A normal spooler takes a hardcopy at once: the box is only for one
// that does not.
constexpr auto kPatience = std::chrono::milliseconds(700);

Window cancel_button = None;

// While waiting only the windows' pictures are kept, and the Cancel button
// works: a click elsewhere (the hardcopy dialog's OK once more) would start
// what must not start in the middle of a hardcopy.
void picture_only(XEvent* ev) {
  if (ev->type == Expose && xtb_lookup(ev->xany.window)) {
    xtb_dispatch(ev);
    return;
  }
  if (ev->xany.window == cancel_button) {
    xtb_dispatch(ev);
    return;
  }
  if (EventHandler h = every_loop_events().on[ev->type]; h && ev->type == Expose) h(ev);
}

const EventTable& waiting_events() {
  static const EventTable table = [] {
    EventTable t;
    t.toolbox = false;
    for (EventHandler& h : t.on) h = picture_only;
    t.on[MappingNotify] = every_loop_events().on[MappingNotify];
    return t;
  }();
  return table;
}

}  // namespace

StallWatch::StallWatch(std::string what)
    : what_(std::move(what)), start_(std::chrono::steady_clock::now()) {}

StallWatch::~StallWatch() {
  if (box_ != None) del_msg_box(box_);
  cancel_button = None;
}

void StallWatch::serve_pending() {
  if (!disp) return;
  if (box_ == None && std::chrono::steady_clock::now() - start_ >= kPatience) {
    Window button = None;
    box_ = open_msg_box("Vorlin Hardcopy", what_.c_str(), "Cancel", &pressed_, &button);
    cancel_button = button;
  }
  while (XPending(disp) > 0) {
    XEvent ev;
    XNextEvent(disp, &ev);
    serve_event(waiting_events(), &ev);
  }
  if (pressed_ && *pressed_) cancelled_ = true;
}

bool StallWatch::wait(int fd, short events, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    serve_pending();
    if (cancelled_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (timeout_ms >= 0 && now >= until) return true;
    // Wake for the box's moment too.
    auto next = box_ == None ? start_ + kPatience : now + std::chrono::hours(1);
    if (timeout_ms >= 0 && until < next) next = until;
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
    pollfd p[2] = {{fd, events, 0}, {disp ? ConnectionNumber(disp) : -1, POLLIN, 0}};
    const int n = poll(p, 2, ms);
    if (n < 0 && errno != EINTR) return true;   // let the caller's call say why
    if (n > 0 && p[0].revents) return true;
  }
}
