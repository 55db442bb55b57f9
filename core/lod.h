// A level-of-detail summary of each long run of points, so that a view can
// be drawn by its pixels rather than by all its points: for blocks of
// consecutive points, the lowest and highest x and y, at a few levels of
// block size.  The first and last point of a block are the run's own.
// Built from the runs as they are (after reading, and as followed runs
// grow), never by the reader itself.
#pragma once
#include <cstddef>
#include <vector>

#include "core/data.h"

// The box of one block's points; all four NaN when any of its points is
// not finite (such a block is only ever drawn point by point).
struct LodBlock {
  double lo_x, hi_x, lo_y, hi_y;
};

// Whole blocks of `points` points each, from the run's first point on.
struct LodLevel {
  std::size_t points;
  std::vector<LodBlock> blocks;
};

// The levels of one run, finest first: blocks of kLodBlock points, then
// each kLodFan times larger.  A block of a level is the union of kLodFan
// blocks of the level below; points after the last whole block of a level
// are covered by finer levels, and those after the last whole finest block
// by none.
struct RunLod {
  std::vector<LodLevel> levels;
};

constexpr std::size_t kLodBlock = 256;
constexpr std::size_t kLodFan = 16;
// Shorter runs are drawn point by point as they always were.
constexpr std::size_t kLodMinPoints = 4 * kLodBlock;

// The summary of the run, brought up to its present count (built at the
// first call, extended when the run has grown since); null for a short
// run.  Valid while the run's points stay as they are: whoever moves or
// drops points calls lod_forget_all.
const RunLod* lod_of(const PointRun* run);
// The finest level of a run's summary if one was built, without building.
const LodLevel* lod_finest(const PointRun* run);
void lod_forget_all();
// The memory all summaries take, in bytes.
std::size_t lod_bytes();

// The box of points [from, to) of a run as a block keeps it.
LodBlock lod_block(const double* xs, const double* ys, std::size_t from, std::size_t to);
