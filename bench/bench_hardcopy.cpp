// A hardcopy of a window holding 1,000,000 points (4 sets of 250,000) to a
// file, for each device: median time of five runs, output size and output
// megabytes per second.  Needs a display for the parameter table.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/settings.h"
#include "app/vorlin.h"
#include "bench/bench_data.h"
#include "devices/hpgl.h"
#include "devices/ps.h"
#include "dialogs/hardcopy.h"
#include "input/reader.h"
#include "plot/plot.h"

namespace {

constexpr int kRuns = 5;

// The first window's record over the data, as the screen sizes it.
PlotWin make_window() {
  PlotWin wi{};
  wi.limit_lo_x = -5;
  wi.limit_hi_x = 105;
  wi.limit_lo_y = -1.5;
  wi.limit_hi_y = 4.5;
  wi.device.area_width = 600;
  wi.device.area_height = 600;
  return wi;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  disp = XOpenDisplay(nullptr);
  if (!disp) {
    std::fprintf(stderr, "bench_hardcopy: no display\n");
    return 1;
  }
  InitSets();
  bench::make_sets();
  const PlotWin wi = make_window();
  int status = 0;
  for (int r = 0; r < hard_count; r++) {
    const HardcopyDevice& d = hard_devices[r];
    const std::string file = folder + "/bench-hardcopy-" + d.name;
    const HardcopyJob job = hard_job(d, file.c_str(), 0);
    std::vector<double> seconds;
    for (int i = 0; i < kRuns; i++) {
      std::string error;
      const auto start = std::chrono::steady_clock::now();
      const int ok = hardcopy_write(&wi, job, &error);
      const auto end = std::chrono::steady_clock::now();
      if (!ok) {
        std::fprintf(stderr, "bench_hardcopy: %s", error.c_str());
        return 1;
      }
      seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    struct stat st {};
    stat(file.c_str(), &st);
    const double median = seconds[kRuns / 2];
    const double mb = st.st_size / 1e6;
    const double rate = mb / median;
    // The rate target is for the two text formats; the cairo rows write
    // compressed or binary output and are measured against gnuplot by
    // scripts/bench-cairo.
    const bool text = d.init == psInit || d.init == hpglInit;
    std::printf("%-10s 1,000,000 points: median %.3f s of %d (%.3f .. %.3f), %.1f MB, %.0f MB/s%s\n",
                d.name, median, kRuns, seconds.front(), seconds.back(), mb, rate,
                text ? " (target >= 150 MB/s)" : "");
    if (text && rate < 150) std::printf("%-10s below the 150 MB/s target\n", d.name);
    unlink(file.c_str());
  }
  return status;
}
