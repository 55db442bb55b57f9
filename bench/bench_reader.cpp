// Reader speed: ReadData on a data file against the simple ways of reading
// the same file (fgets into a 120-character buffer, then sscanf "%lf %lf",
// or two strtod calls).  Usage: bench_reader FILE [REPEATS]; prints the
// median of each, run in turn, and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/timing.h"
#include "input/reader.h"

namespace {

using bench::median;
using bench::seconds_now;

double time_readdata(const char* path, long* result) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::perror(path);
    std::exit(2);
  }
  double t0 = seconds_now();
  *result = ReadData(f, path);
  double t = seconds_now() - t0;
  std::fclose(f);
  return t;
}

double time_fgets_sscanf(const char* path, long* points, double* sum) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::perror(path);
    std::exit(2);
  }
  double t0 = seconds_now();
  char line[120];
  long n = 0;
  double s = 0;
  while (std::fgets(line, sizeof line, f)) {
    double x, y;
    if (std::sscanf(line, "%lf %lf", &x, &y) == 2) {
      ++n;
      s += x + y;
    }
  }
  double t = seconds_now() - t0;
  std::fclose(f);
  *points = n;
  *sum = s;
  return t;
}

double time_fgets_strtod(const char* path, long* points, double* sum) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::perror(path);
    std::exit(2);
  }
  double t0 = seconds_now();
  char line[120];
  long n = 0;
  double s = 0;
  while (std::fgets(line, sizeof line, f)) {
    char* e1;
    char* e2;
    double x = std::strtod(line, &e1);
    double y = std::strtod(e1, &e2);
    if (e1 != line && e2 != e1) {
      ++n;
      s += x + y;
    }
  }
  double t = seconds_now() - t0;
  std::fclose(f);
  *points = n;
  *sum = s;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  // Each ReadData call adds the file's sets to the table, so the number of
  // repeats is bounded by the 64 set slots.
  int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (repeats < 1) repeats = 1;

  std::vector<double> reads, scanfs, strtods;
  long result = 0;
  long points = 0, points2 = 0;
  double sum = 0, sum2 = 0;
  for (int i = 0; i < repeats; ++i) {
    scanfs.push_back(time_fgets_sscanf(path, &points, &sum));
    strtods.push_back(time_fgets_strtod(path, &points2, &sum2));
    reads.push_back(time_readdata(path, &result));
    if (result < 0) {
      std::fprintf(stderr, "ReadData failed on %s\n", path);
      return 1;
    }
  }
  const double r = median(reads), a = median(scanfs), b = median(strtods);
  std::printf("points read: %ld (checksum %.6g), longest run %ld; medians of %d\n", points, sum,
              result, repeats);
  std::printf("ReadData:              %8.1f ms\n", r * 1e3);
  std::printf("fgets(120) + sscanf:   %8.1f ms   (%.1f x slower)\n", a * 1e3, a / r);
  std::printf("fgets(120) + strtod:   %8.1f ms   (%.1f x slower)\n", b * 1e3, b / r);
  return 0;
}
