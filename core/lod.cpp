// Level-of-detail summaries of long runs, made on the crew's threads.
#include "core/lod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/crew.h"
#include "core/machine.h"

namespace {

struct Entry {
  RunLod lod;
  std::size_t covered = 0;   // points of the run the finest level was built over
};
std::unordered_map<const PointRun*, Entry> summaries;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

LodBlock join(const LodBlock* kids, std::size_t n) {
  LodBlock b{kids[0]};
  for (std::size_t i = 1; i < n; i++) {
    const LodBlock& k = kids[i];
    if (std::isnan(b.lo_x) || std::isnan(k.lo_x)) return {kNaN, kNaN, kNaN, kNaN};
    b.lo_x = std::min(b.lo_x, k.lo_x);
    b.hi_x = std::max(b.hi_x, k.hi_x);
    b.lo_y = std::min(b.lo_y, k.lo_y);
    b.hi_y = std::max(b.hi_y, k.hi_y);
  }
  return b;
}

// The finest blocks from block `first` to the run's last whole block.
void build_finest(const PointRun* run, LodLevel& level, std::size_t first) {
  const std::size_t whole = run->count / kLodBlock;
  level.blocks.resize(whole);
  if (whole <= first) return;
  const std::size_t todo = whole - first;
  // A few thousand blocks a part: a short extension stays on this thread.
  const int parts = int(std::min<std::size_t>({std::size_t(std::min(16, usable_cores())),
                                               todo / 4096 + 1}));
  const double* xs = run->x;
  const double* ys = run->y;
  LodBlock* out = level.blocks.data();
  auto part = [&](int t) {
    const std::size_t from = first + todo * std::size_t(t) / std::size_t(parts);
    const std::size_t to = first + todo * std::size_t(t + 1) / std::size_t(parts);
    for (std::size_t b = from; b < to; b++)
      out[b] = lod_block(xs, ys, b * kLodBlock, (b + 1) * kLodBlock);
  };
  if (parts < 2 || !fast_paths) {
    part(0);
    for (int t = 1; t < parts; t++) part(t);
  } else {
    crew().run(parts, part);
  }
}

}  // namespace

LodBlock lod_block(const double* xs, const double* ys, std::size_t from, std::size_t to) {
  double lo_x = xs[from], hi_x = lo_x, lo_y = ys[from], hi_y = lo_y;
  bool finite = true;
  for (std::size_t i = from; i < to; i++) {
    const double x = xs[i], y = ys[i];
    // Finite, in one test: the difference of an infinity or a NaN with
    // itself is NaN.
    finite &= (x - x == 0) & (y - y == 0);
    lo_x = x < lo_x ? x : lo_x;
    hi_x = x > hi_x ? x : hi_x;
    lo_y = y < lo_y ? y : lo_y;
    hi_y = y > hi_y ? y : hi_y;
  }
  if (!finite) return {kNaN, kNaN, kNaN, kNaN};
  return {lo_x, hi_x, lo_y, hi_y};
}

const RunLod* lod_of(const PointRun* run) {
  if (run->count < kLodMinPoints) return nullptr;
  Entry& e = summaries[run];
  if (run->count < e.covered) e = Entry{};
  if (e.lod.levels.empty()) e.lod.levels.push_back({kLodBlock, {}});
  const std::size_t whole = run->count / kLodBlock;
  if (whole * kLodBlock == e.covered) return &e.lod;
  const std::size_t first = e.covered / kLodBlock;
  build_finest(run, e.lod.levels[0], first);
  e.covered = whole * kLodBlock;
  // Each coarser level from the one below, as far as it has whole blocks;
  // one that has fewer than two is no use.
  for (std::size_t l = 1;; l++) {
    const std::size_t below_points = e.lod.levels[l - 1].points;
    const std::size_t n = e.lod.levels[l - 1].blocks.size() / kLodFan;
    if (n < 2) {
      e.lod.levels.resize(l);
      break;
    }
    if (e.lod.levels.size() <= l) e.lod.levels.push_back({below_points * kLodFan, {}});
    LodLevel& level = e.lod.levels[l];
    // Blocks made before hold only points that were there then.
    const std::size_t from =
        std::min(level.blocks.size(), first / (below_points / kLodBlock) / kLodFan);
    level.blocks.resize(n);
    for (std::size_t b = from; b < n; b++)
      level.blocks[b] = join(&e.lod.levels[l - 1].blocks[b * kLodFan], kLodFan);
  }
  return &e.lod;
}

const LodLevel* lod_finest(const PointRun* run) {
  auto it = summaries.find(run);
  if (it == summaries.end() || it->second.lod.levels.empty()) return nullptr;
  return &it->second.lod.levels[0];
}

void lod_forget_all() { summaries.clear(); }

std::size_t lod_bytes() {
  std::size_t bytes = 0;
  for (const auto& [run, e] : summaries)
    for (const LodLevel& l : e.lod.levels) bytes += l.blocks.capacity() * sizeof(LodBlock);
  return bytes;
}
