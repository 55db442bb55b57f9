// Reader speed: ReadData on a data file against the simple way of reading
// the same file (fgets into a 120-character buffer, then sscanf "%lf %lf").
// Usage: bench_reader FILE [REPEATS]; prints both best times and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/data.h"

namespace {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double time_readdata(const char* path, int* result) {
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

  double best_read = 1e30, best_base = 1e30;
  int result = 0;
  long points = 0;
  double sum = 0;
  for (int i = 0; i < repeats; ++i) {
    double t = time_fgets_sscanf(path, &points, &sum);
    if (t < best_base) best_base = t;
    t = time_readdata(path, &result);
    if (result < 0) {
      std::fprintf(stderr, "ReadData failed on %s\n", path);
      return 1;
    }
    if (t < best_read) best_read = t;
  }
  std::printf("points read: %ld (checksum %.6g), longest run %d\n", points, sum, result);
  std::printf("ReadData:              %8.1f ms\n", best_read * 1e3);
  std::printf("fgets(120) + sscanf:   %8.1f ms\n", best_base * 1e3);
  std::printf("speed-up:              %8.1f x (target >= 10)\n", best_base / best_read);
  return 0;
}
