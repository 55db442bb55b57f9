// Queries (-q) in the program.  A window's view is known only once its
// layout is: every drawing asks for the sets of its own view through the
// plot windows' view hook, so that the first window, a zoom, a resize, a
// hardcopy at its device's resolution and a batch output each get the
// points that their pixels need.
#include "app/queries.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options.h"
#include "app/vorlin.h"
#include "core/display.h"
#include "input/query.h"
#include "params/params.h"
#include "plot/kinds.h"
#include "plot/plot.h"

namespace {

double next_poll = 0;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The drawing buffer holds the longest run.
void fit_segments() {
  const size_t most = size_t(query_longest_run());
  if (most <= segment_space.size) return;
  const size_t size = std::max(most, 2 * segment_space.size);
  delete[] segment_space.data;
  segment_space.data = new Segment[size];
  segment_space.size = size;
}

void report(const std::string& error) {
  const std::string text = "Query failed: " + error;
  // A batch output has no one to show a box to.
  if (command_line().output_file) {
    std::fprintf(stderr, "%s: %s\n", program_name(), text.c_str());
    std::exit(1);
  }
  plot_hooks.error(text.c_str());
}

bool window_view(PlotWin* wi) {
  // An error box shows over the windows, whose exposures draw them again
  // while it is up: they draw what they hold.
  static bool busy = false;
  if (busy) return false;
  busy = true;
  const QueryView view{wi->user_lo_x, wi->user_hi_x, wi->x_units_per_pixel,
                       wi->plot_right - wi->plot_left};
  bool changed = false;
  std::string error;
  const bool ok = query_view(view, &changed, &error);
  fit_segments();
  if (!ok) report(error);
  busy = false;
  return changed;
}

}  // namespace

bool open_queries(long* count) {
  query_limits.timeout_seconds = param_dbl("QueryTimeout");
  query_limits.max_rows = std::max(1, param_int("QueryRows"));
  query_limits.allow_empty = command_line().follow;
  query_limits.aggregate = !kinds_active();
  long longest = 0;
  if (!query_open_all(&longest)) return false;
  *count = std::max(*count, longest);
  view_data_hook = window_view;
  next_poll = now() + command_line().follow_every;
  return true;
}

int queries_due_ms() {
  if (!query_any()) return -1;
  return std::max(0, int(std::ceil((next_poll - now()) * 1000)));
}

bool queries_poll() {
  next_poll = now() + command_line().follow_every;
  bool arrived = false;
  std::string error;
  const bool ok = query_poll(&arrived, &error);
  fit_segments();
  if (!ok) report(error);
  return arrived;
}
