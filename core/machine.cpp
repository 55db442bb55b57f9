#include "core/machine.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
bool plain_asked() {
  const char* v = std::getenv("VORLIN_PLAIN_X");
  return v && *v;
}
}  // namespace

bool fast_paths = !plain_asked();

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' ||
                        s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A whole decimal number, or -1.
long long number(std::string_view s) {
  s = trim(s);
  long long v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return -1;
  return v;
}

int quota_cores(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long n = (quota + period - 1) / period;
  return n > 4096 ? 4096 : static_cast<int>(n);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int affinity_cores() {
  // Masks of more than CPU_SETSIZE processors need a larger set.
  for (int size = CPU_SETSIZE; size <= 1 << 16; size *= 4) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return n;
    }
    CPU_FREE(set);
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The tightest CPU quota on the way from this process's cgroup up to the
// root; 0 without one.  cgroup v2 keeps cpu.max in each group; v1 keeps
// cpu.cfs_quota_us in the cpu controller's hierarchy.
int cgroup_cores() {
  std::istringstream lines(read_file("/proc/self/cgroup"));
  std::string line;
  int best = 0;
  auto take = [&best](int n) {
    if (n > 0 && (best == 0 || n < best)) best = n;
  };
  while (std::getline(lines, line)) {
    // hierarchy-id:controllers:path
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    const bool v2 = controllers.empty();
    bool cpu = false;
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) cpu |= name == "cpu";
    if (!v2 && !cpu) continue;
    // Where the hierarchy is usually mounted (v2 alone, or beside v1).
    static const char* const v1_roots[] = {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"};
    static const char* const v2_roots[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
    // A path of the host's that a container does not show is walked up to
    // the container's own group at the root.
    for (;;) {
      for (const char* root : v2 ? v2_roots : v1_roots) {
        const std::string dir = root + (path == "/" ? std::string() : path);
        if (v2) {
          take(cores_of_cpu_max(read_file(dir + "/cpu.max")));
        } else {
          take(cores_of_cfs(read_file(dir + "/cpu.cfs_quota_us"),
                            read_file(dir + "/cpu.cfs_period_us")));
        }
      }
      if (path.empty() || path == "/") break;
      const size_t slash = path.rfind('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return best;
}

}  // namespace

int cores_of_cpu_max(std::string_view text) {
  text = trim(text);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view quota = text.substr(0, space);
  if (quota == "max") return 0;
  return quota_cores(number(quota), number(text.substr(space + 1)));
}

int cores_of_cfs(std::string_view quota, std::string_view period) {
  return quota_cores(number(quota), number(period));
}

int count_usable_cores() {
  int n = affinity_cores();
  const int quota = cgroup_cores();
  if (quota > 0 && quota < n) n = quota;
  return n < 1 ? 1 : n;
}

int usable_cores() {
  static const int n = count_usable_cores();
  return n;
}
