// The data drawing's test knobs, for the tests and benchmarks that compare
// its ways of drawing; nothing else sets them.
#pragma once
#include <cstddef>

struct DrawKnobs {
  // Whether the data drawing works out its points two at a time; on unless
  // a test or benchmark turns it off to compare the two ways, which must
  // agree.
  bool packed_points = true;
  // Whether long runs of lines are drawn from their summaries (core/lod.h)
  // where the device merges vertical runs; on unless a test turns it off to
  // look at the other paths, which give the same pixels.
  bool draw_by_summaries = true;
  // Points a thread takes at least when a long run is drawn as lines in
  // stretches on several threads; a test lowers it to compare with one pass.
  int stretch_points = 1 << 15;
  // Points a drawing in parts draws at a time (DrawDataUntil); a test lowers
  // it so that small data are drawn in many parts.
  size_t piece_points = size_t(1) << 18;
};
extern DrawKnobs draw_knobs;
