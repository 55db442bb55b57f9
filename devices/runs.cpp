#include "devices/runs.h"

int merge_vertical_runs(const Segment* in, int count, Segment* out) {
  RunMerger merger(out);
  for (int i = 0; i < count; i++) merger.push(in[i]);
  return int(merger.finish());
}
