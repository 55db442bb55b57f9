// Cost of drawing a million points, without any X server round trips: the
// device only counts what it is given.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "bench/bench_data.h"
#include "devices/vorlinX_internal.h"
#include "input/reader.h"
#include "plot/plot.h"

namespace {

using bench::kSets;
using bench::kPointsPerSet;

struct Counts {
  long texts = 0;
  long segment_calls = 0;
  long segments = 0;
  long marks = 0;
};

void count_text(void* state, int, int, const char*, int, int) {
  static_cast<Counts*>(state)->texts++;
}

void count_segments(void* state, int count, Segment* segs, int, int, int, int) {
  auto* c = static_cast<Counts*>(state);
  c->segment_calls++;
  c->segments += count;
  benchmark::DoNotOptimize(segs[count - 1]);
}

void count_mark(void* state, int, int, int, int, int) {
  static_cast<Counts*>(state)->marks++;
}

// Parameters need a display for their colours and fonts; the data are made
// in memory once, like a file of four sets read at start-up.
bool setup() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  disp = XOpenDisplay(nullptr);
  if (!disp) {
    ready = 0;
    return false;
  }
  InitSets();
  bench::make_sets();
  ready = 1;
  return true;
}

// A window record as the screen device would fill it, over the given range.
PlotWin make_window(Counts* counts, double lo_x, double hi_x, double lo_y, double hi_y) {
  PlotWin wi{};
  wi.limit_lo_x = lo_x;
  wi.limit_hi_x = hi_x;
  wi.limit_lo_y = lo_y;
  wi.limit_hi_y = hi_y;
  OutDevice& d = wi.device;
  d.flags = DEVICE_COLOR;
  d.area_width = d.area_height = 600;
  d.border_pad = 2;
  d.axis_pad = 10;
  d.tick_length = 5;
  d.axis_char_width = 7;
  d.axis_char_height = 15;
  d.title_char_width = 10;
  d.title_char_height = 21;
  d.max_segments = 1000;
  d.draw_text = count_text;
  d.draw_segments = count_segments;
  d.draw_lines = lines_in_batches<count_segments>;
  d.draw_mark = count_mark;
  d.draw_marks = marks_one_by_one<count_mark>;
  d.state = counts;
  TransformCompute(&wi);
  return wi;
}

void report(benchmark::State& state, const Counts& c) {
  state.SetItemsProcessed(state.iterations() * kSets * kPointsPerSet);
  state.counters["segments"] = static_cast<double>(c.segments) / state.iterations();
  state.counters["calls"] = static_cast<double>(c.segment_calls) / state.iterations();
}

void BM_DrawData_AllVisible(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no X display for the parameters");
    return;
  }
  Counts c;
  PlotWin wi = make_window(&c, -5, 105, -2, 5);
  for (auto _ : state) DrawData(&wi);
  report(state, c);
}
BENCHMARK(BM_DrawData_AllVisible)->Unit(benchmark::kMillisecond);

// A zoomed view: most segments are rejected or clipped.
void BM_DrawData_Zoomed(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no X display for the parameters");
    return;
  }
  Counts c;
  PlotWin wi = make_window(&c, 40, 45, 0.5, 1.5);
  for (auto _ : state) DrawData(&wi);
  report(state, c);
}
BENCHMARK(BM_DrawData_Zoomed)->Unit(benchmark::kMillisecond);

void BM_DrawWindow(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no X display for the parameters");
    return;
  }
  Counts c;
  PlotWin wi = make_window(&c, -5, 105, -2, 5);
  for (auto _ : state) DrawWindow(&wi);
  report(state, c);
}
BENCHMARK(BM_DrawWindow)->Unit(benchmark::kMillisecond);

// 10^7 points of noisy data (four damped sines with 5 % noise, rounded to
// six digits as written), drawn as the screen draws them: the device thins
// each stretch as the screen device does.  Its processors are the
// process's: under taskset -c 0,1 this is the drawing on two.
struct NoisySets {
  PointRun runs[kSets];
  PointRun* saved[kSets];

  NoisySets() {
    constexpr size_t per_set = 2500000;
    std::mt19937_64 random(24);
    std::normal_distribution<double> noise(0, 0.05);
    char text[32];
    auto six = [&](double v) {
      std::snprintf(text, sizeof text, "%.6g", v);
      return std::strtod(text, nullptr);
    };
    for (int s = 0; s < kSets; s++) {
      PointRun& run = runs[s];
      run = PointRun{};
      run.count = run.capacity = per_set;
      run.x = new double[per_set];
      run.y = new double[per_set];
      for (size_t i = 0; i < per_set; i++) {
        const double t = double(i) * 100.0 / double(per_set);
        run.x[i] = six(t);
        run.y[i] = six(std::sin(t * (s + 1)) * std::exp(-t / 50) + s + noise(random));
      }
    }
    if (segment_space.size < per_set) {
      delete[] segment_space.data;
      segment_space.data = new Segment[per_set];
      segment_space.size = per_set;
    }
  }
  void swap_in() {
    for (int s = 0; s < kSets; s++) {
      saved[s] = PlotData[s].runs;
      PlotData[s].runs = &runs[s];
    }
  }
  void swap_out() {
    for (int s = 0; s < kSets; s++) PlotData[s].runs = saved[s];
  }
};

void draw_noisy(benchmark::State& state, double lo_x, double hi_x, double lo_y, double hi_y) {
  if (!setup()) {
    state.SkipWithError("no X display for the parameters");
    return;
  }
  static NoisySets sets;
  sets.swap_in();
  Counts c;
  PlotWin wi = make_window(&c, lo_x, hi_x, lo_y, hi_y);
  wi.device.thin_segments = thin_segments_X;
  wi.device.thin_marks = thin_marks_X;
  wi.device.merges_runs = merges_runs_X;
  for (auto _ : state) DrawData(&wi);
  sets.swap_out();
  state.SetItemsProcessed(state.iterations() * long(kSets) * long(sets.runs[0].count));
  state.counters["segments"] = static_cast<double>(c.segments) / state.iterations();
  state.counters["calls"] = static_cast<double>(c.segment_calls) / state.iterations();
}
void BM_DrawData_Noisy1e7(benchmark::State& state) { draw_noisy(state, -5, 105, -2, 5); }
BENCHMARK(BM_DrawData_Noisy1e7)->Unit(benchmark::kMillisecond);

// Zoomed into a part of the second set: most blocks lie beyond an edge,
// and many cross one.
void BM_DrawData_Noisy1e7_Zoomed(benchmark::State& state) { draw_noisy(state, 40, 45, 0.5, 1.5); }
BENCHMARK(BM_DrawData_Noisy1e7_Zoomed)->Unit(benchmark::kMillisecond);

// What the screen device does to each batch of solid thin lines before it
// sends it: the segments of the visible drawing, merged batch by batch.
void BM_MergeVerticalRuns(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no X display for the parameters");
    return;
  }
  static std::vector<Segment> all;
  struct Keep {
    static void segments(void*, int count, Segment* segs, int, int, int, int) {
      all.insert(all.end(), segs, segs + count);
    }
    static void lines(void*, size_t count, Segment* segs, int, int, int, int, int) {
      all.insert(all.end(), segs, segs + count);
    }
  };
  Counts c;
  PlotWin wi = make_window(&c, -5, 105, -2, 5);
  wi.device.draw_segments = Keep::segments;
  wi.device.draw_lines = Keep::lines;
  all.clear();
  DrawData(&wi);
  std::vector<Segment> out(1000);
  long sent = 0;
  for (auto _ : state) {
    sent = 0;
    for (size_t i = 0; i < all.size(); i += 1000) {
      const int n = int(std::min<size_t>(1000, all.size() - i));
      sent += merge_vertical_runs(all.data() + i, n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * long(all.size()));
  state.counters["segments"] = double(all.size());
  state.counters["sent"] = double(sent);
}
BENCHMARK(BM_MergeVerticalRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
