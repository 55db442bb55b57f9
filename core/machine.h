// What the machine lets the program use, and the switch that takes every
// fast path's plain twin.
#pragma once
#include <string_view>

// Every fast path of drawing (the packed two-point arithmetic, the helper
// threads of drawing and reading, the screen device's merged and batched
// requests, the hardcopies' merged vertical runs and their zlib level) has
// a plain twin that gives the same pixels (within anti-aliasing noise for
// the hardcopies); the tests compare the two and the benchmarks time both.
// On unless VORLIN_PLAIN_X is set (and not empty) in the environment.
extern bool fast_paths;

// The number of processors this process may run on: those of its affinity
// mask (taskset, cpusets), fewer when a cgroup CPU quota allows less time
// (a container's --cpus), and at least 1.  Counted once.
int usable_cores();
// The same, counted afresh.
int count_usable_cores();

// The processors a CPU quota allows, rounded up, from cgroup v2's cpu.max
// text ("max 100000", "150000 100000"); 0 when there is no limit or the
// text cannot be read.
int cores_of_cpu_max(std::string_view text);
// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts.
int cores_of_cfs(std::string_view quota, std::string_view period);
