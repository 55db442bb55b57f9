// The data drawing's test knobs, for the tests and benchmarks that compare
// its ways of drawing; nothing else sets them.
#pragma once
#include <cstddef>

// Whether the data drawing works out its points two at a time; on unless a
// test or benchmark turns it off to compare the two ways, which must agree.
extern bool packed_points;
// Whether long runs of lines are drawn from their summaries (core/lod.h)
// where the device merges vertical runs; on unless a test turns it off to
// look at the other paths, which give the same pixels.
extern bool draw_by_summaries;
// Points a thread takes at least when a long run is drawn as lines in
// stretches on several threads; a test lowers it to compare with one pass.
extern int stretch_points;
// Points a drawing in parts draws at a time (DrawDataUntil); a test lowers
// it so that small data are drawn in many parts.
extern size_t piece_points;
