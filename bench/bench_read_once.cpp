// One ReadData of a file, as the start of the program does it: the first
// read of a fresh process.  A read repeated in one process is a different
// case (the allocator and the kernel keep what the first one set up), so
// a figure of this is the median over several processes.
// Usage: bench_read_once FILE; prints the seconds of the read and the
// processor seconds spent in the kernel and in the program during it.
#include <sys/resource.h>

#include <cstdio>

#include "bench/timing.h"
#include "input/reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[1], "r");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const double t0 = bench::seconds_now();
  const long result = ReadData(f, argv[1]);
  const double t = bench::seconds_now() - t0;
  getrusage(RUSAGE_SELF, &after);
  std::fclose(f);
  if (result < 0) {
    std::fprintf(stderr, "ReadData failed on %s\n", argv[1]);
    return 1;
  }
  auto secs = [](const timeval& a, const timeval& b) {
    return double(b.tv_sec - a.tv_sec) + double(b.tv_usec - a.tv_usec) * 1e-6;
  };
  std::printf("%.4f %.4f %.4f\n", t, secs(before.ru_stime, after.ru_stime),
              secs(before.ru_utime, after.ru_utime));
  return 0;
}
