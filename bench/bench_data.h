// The data of the drawing and hardcopy benchmarks: four sets of 250,000
// points made in memory, like a file of four damped sines read at start-up,
// with the segment buffer sized for the longest run.
#pragma once
#include <cmath>

#include "core/data.h"
#include "input/reader.h"
#include "plot/plot.h"

namespace bench {

constexpr int kSets = 4;
constexpr int kPointsPerSet = 250000;

inline void make_sets() {
  for (int s = 0; s < kSets; s++) {
    auto* run = new PointRun{};
    run->count = run->capacity = size_t(kPointsPerSet);
    run->x = new double[kPointsPerSet];
    run->y = new double[kPointsPerSet];
    for (int i = 0; i < kPointsPerSet; i++) {
      double t = i * (100.0 / kPointsPerSet);
      run->x[i] = t;
      run->y[i] = std::sin(t * (s + 1)) * std::exp(-t / 50.0) + s;
    }
    PlotData[s].runs = run;
  }
  segment_space.size = size_t(kPointsPerSet);
  segment_space.data = new Segment[kPointsPerSet];
}

}  // namespace bench
