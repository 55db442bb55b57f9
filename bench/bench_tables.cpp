// Table reading speed: ReadData on a CSV file with a column choice against
// the simple way of reading the same columns (fgets, strtok at the commas,
// strtod on each field).  Usage: bench_tables FILE COLUMNS [REPEATS];
// COLUMNS as -u takes them.  Prints the median of each, run in turn, and
// the ratio.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"

namespace {

using bench::median;
using bench::seconds_now;

FILE* open_or_die(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::perror(path);
    std::exit(2);
  }
  return f;
}

double time_readdata(const char* path, int* result, long* points) {
  rdReset();
  FILE* f = open_or_die(path);
  double t0 = seconds_now();
  *result = ReadData(f, path);
  double t = seconds_now() - t0;
  std::fclose(f);
  long n = 0;
  for (const PlotSet& s : PlotData)
    for (const PointRun* r = s.runs; r; r = r->next) n += r->count;
  *points = n;
  return t;
}

// The columns by number, x first; every point kept like the reader keeps
// it (x and y arrays per set), so that both do the same work.
double time_strtok(const char* path, const std::vector<int>& cols, long* points, double* sum) {
  FILE* f = open_or_die(path);
  const size_t k = cols.size() - 1;
  std::vector<std::vector<double>> xs(k), ys(k);
  double t0 = seconds_now();
  char line[1024];
  int most = 0;
  for (int c : cols) most = std::max(most, c);
  std::vector<double> v(size_t(most) + 1);
  std::vector<char> have(size_t(most) + 1);
  double s = 0;
  while (std::fgets(line, sizeof line, f)) {
    std::fill(have.begin(), have.end(), 0);
    int col = 1;
    for (char* tok = std::strtok(line, ",\n"); tok && col <= most; tok = std::strtok(nullptr, ",\n"), ++col) {
      char* end;
      v[size_t(col)] = std::strtod(tok, &end);
      have[size_t(col)] = end != tok;
    }
    if (!have[size_t(cols[0])]) continue;   // the header
    const double x = v[size_t(cols[0])];
    for (size_t j = 0; j < k; ++j) {
      if (!have[size_t(cols[j + 1])]) continue;
      xs[j].push_back(x);
      ys[j].push_back(v[size_t(cols[j + 1])]);
      s += v[size_t(cols[j + 1])];
    }
  }
  double t = seconds_now() - t0;
  std::fclose(f);
  long n = 0;
  for (const auto& one : xs) n += long(one.size());
  *points = n;
  *sum = s;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Every repeat frees what the one before read; without this the C
  // library would take later large blocks from the heap instead of mapping
  // them, and growing them would copy, which one run of the program never
  // meets.  Both readers get the same allocator.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE COLUMNS [REPEATS]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  std::string why;
  if (!parse_column_choice(argv[2], &table_options.columns, &why)) {
    std::fprintf(stderr, "bad columns: %s\n", why.c_str());
    return 2;
  }
  table_options.columns_given = true;
  std::vector<int> cols{table_options.columns.x.number};
  for (const ColumnRef& r : table_options.columns.y) cols.push_back(r.number);
  for (int c : cols)
    if (c < 1) {
      std::fprintf(stderr, "columns by number from 1 only\n");
      return 2;
    }
  int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
  if (repeats < 1) repeats = 1;

  std::vector<double> reads, loops;
  int result = 0;
  long points = 0, loop_points = 0;
  double sum = 0;
  for (int i = 0; i < repeats; ++i) {
    loops.push_back(time_strtok(path, cols, &loop_points, &sum));
    reads.push_back(time_readdata(path, &result, &points));
    if (result < 0) {
      std::fprintf(stderr, "ReadData failed on %s\n", path);
      return 1;
    }
  }
  if (points != loop_points) {
    std::fprintf(stderr, "ReadData kept %ld points, the loop %ld\n", points, loop_points);
    return 1;
  }
  const double r = median(reads), a = median(loops);
  std::printf("points read: %ld in %zu sets (checksum %.6g); medians of %d\n", points,
              cols.size() - 1, sum, repeats);
  std::printf("ReadData -u %s:      %8.1f ms\n", argv[2], r * 1e3);
  std::printf("fgets + strtok + strtod: %8.1f ms   (%.1f x slower)\n", a * 1e3, a / r);
  return 0;
}
