// Time stamps: the field parser against the C library's strptime, on a file
// of 1,000,000 lines "2026-12-24T09:30:00.000,1.25" (a second apart, so the
// local zone's offset is looked up once an hour of data), each read with
// fgets and its number with strtod.  Every line must be read, or the loop
// reports an error.  The strptime loops need mktime (local
// time, as the parser reads it) or timegm (UTC) for seconds since 1970.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

#include "core/data.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/timeparse.h"

namespace {

constexpr int kLines = 1000000;

// The file VORLIN_BENCH_TIME_FILE names (scripts/bench-time's, which the
// whole programs read too), else one written once per run into /tmp.
bool own_file = false;

const std::string& data_file() {
  static const std::string path = [] {
    if (const char* given = std::getenv("VORLIN_BENCH_TIME_FILE")) return std::string(given);
    own_file = true;
    char name[] = "/tmp/vorlin-bench-time-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    FILE* f = fdopen(fd, "w");
    const std::int64_t day = days_from_civil(2026, 12, 24);
    for (int i = 0; i < kLines; i++) {
      const std::int64_t s = 9 * 3600 + 30 * 60 + i;
      std::int64_t y;
      int m, d;
      civil_from_days(day + s / 86400, &y, &m, &d);
      const int sec = static_cast<int>(s % 86400);
      std::fprintf(f, "%04lld-%02d-%02dT%02d:%02d:%02d.000,1.25\n", static_cast<long long>(y), m, d,
                   sec / 3600, sec / 60 % 60, sec % 60);
    }
    std::fclose(f);
    return std::string(name);
  }();
  return path;
}

struct Removal {
  ~Removal() {
    if (own_file) std::remove(data_file().c_str());
  }
};

template <class ReadLine>
void loop_over_file(benchmark::State& state, ReadLine read_line) {
  const std::string& path = data_file();
  static Removal removal;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "r");
    char line[120];
    double sum = 0;
    long good = 0;
    while (std::fgets(line, sizeof line, f)) good += read_line(line, &sum);
    std::fclose(f);
    if (good != kLines) state.SkipWithError("a line was not read");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_FgetsScanTimeStrtod(benchmark::State& state) {
  LocalZone zone;
  loop_over_file(state, [&](const char* line, double* sum) {
    const char* comma = std::strchr(line, ',');
    if (!comma) return 0;
    const TimeField t = parse_time_field(line, static_cast<std::size_t>(comma - line), &zone);
    if (t.form != TimeForm::kTime) return 0;
    *sum += t.seconds + std::strtod(comma + 1, nullptr);
    return 1;
  });
}

// The program's own reader on the file: time stamps and values into a set.
void BM_ReadData(benchmark::State& state) {
  const std::string& path = data_file();
  static Removal removal;
  for (auto _ : state) {
    state.PauseTiming();
    rdReset();
    state.ResumeTiming();
    FILE* f = std::fopen(path.c_str(), "r");
    const long most = ReadData(f, path.c_str());
    std::fclose(f);
    if (most != kLines) state.SkipWithError("a line was not read");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// The same loop without reading the time stamp: the floor under both.
void BM_FgetsStrtodOnly(benchmark::State& state) {
  loop_over_file(state, [&](const char* line, double* sum) {
    const char* comma = std::strchr(line, ',');
    if (!comma) return 0;
    *sum += std::strtod(comma + 1, nullptr);
    return 1;
  });
}

template <bool kLocal>
void BM_FgetsStrptimeStrtod(benchmark::State& state) {
  loop_over_file(state, [&](const char* line, double* sum) {
    std::tm tm{};
    const char* p = strptime(line, "%Y-%m-%dT%H:%M:%S", &tm);
    if (!p) return 0;
    char* end;
    const double frac = std::strtod(p, &end);   // ".000"
    if (*end != ',') return 0;
    tm.tm_isdst = -1;
    const std::time_t t = kLocal ? std::mktime(&tm) : timegm(&tm);
    *sum += static_cast<double>(t) + frac + std::strtod(end + 1, nullptr);
    return 1;
  });
}

void BM_FgetsStrptimeMktimeStrtod(benchmark::State& state) { BM_FgetsStrptimeStrtod<true>(state); }
void BM_FgetsStrptimeTimegmStrtod(benchmark::State& state) { BM_FgetsStrptimeStrtod<false>(state); }

// The field alone, without the file: one time stamp, the zone remembered.
void BM_ParseTimeField(benchmark::State& state) {
  const char field[] = "2026-12-24T09:30:00.000";
  LocalZone zone;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_time_field(field, sizeof field - 1, &zone).seconds);
  }
}

void BM_Strptime(benchmark::State& state) {
  const char field[] = "2026-12-24T09:30:00";
  for (auto _ : state) {
    std::tm tm{};
    benchmark::DoNotOptimize(strptime(field, "%Y-%m-%dT%H:%M:%S", &tm));
    benchmark::DoNotOptimize(tm);
  }
}

}  // namespace

BENCHMARK(BM_ReadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsScanTimeStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsStrptimeMktimeStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsStrptimeTimegmStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsStrtodOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTimeField);
BENCHMARK(BM_Strptime);

BENCHMARK_MAIN();
