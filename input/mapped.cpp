// The mapped files that runs' arrays point into, with how many users each
// has.
#include "input/mapped.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/data.h"

namespace {

// Keeps one list of private file mappings for the whole program, each with a count of its users,
// so that mapped memory is told by its address alone. map_file adds an entry with one user,
// hold_mapped and release_mapped raise and lower the count, and the last release unmaps the file.
// own_run_arrays takes a run out of a mapping by copying its points first and letting go after.
// One mutex guards both the list and the counts.
struct Mapping {
  char* base;
  size_t size;
  long users;
};

// Made at first use and not destroyed, like the list below, so a release while the program exits
// still finds both.
std::mutex& lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<Mapping>& mappings() {
  static auto* all = new std::vector<Mapping>;
  return *all;
}

// Call with the lock held: the result points into the vector and is stale once an entry is added
// or erased.
Mapping* find(const void* p) {
  const auto* c = static_cast<const char*>(p);
  for (Mapping& m : mappings())
    if (c >= m.base && c < m.base + m.size) return &m;
  return nullptr;
}

}  // namespace

char* map_file(int fd, size_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  void* p = mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  *size = size_t(st.st_size);
  std::lock_guard<std::mutex> hold(lock());
  mappings().push_back({static_cast<char*>(p), *size, 1});
  return static_cast<char*>(p);
}

void hold_mapped(const void* p) {
  std::lock_guard<std::mutex> hold(lock());
  if (Mapping* m = find(p)) m->users++;
}

bool release_mapped(const void* p) {
  if (!p) return false;
  std::lock_guard<std::mutex> hold(lock());
  Mapping* m = find(p);
  if (!m) return false;
  if (--m->users == 0) {
    munmap(m->base, m->size);
    mappings().erase(mappings().begin() + (m - mappings().data()));
  }
  return true;
}

bool is_mapped(const void* p) {
  if (!p) return false;
  std::lock_guard<std::mutex> hold(lock());
  return find(p) != nullptr;
}

bool own_run_arrays(PointRun* run, size_t capacity) {
  capacity = std::max(capacity, run->count);
  double* arrays[2] = {run->x, run->y};
  double* own[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; i++) {
    if (!is_mapped(arrays[i])) continue;
    own[i] = static_cast<double*>(std::malloc(std::max<size_t>(capacity, 1) * sizeof(double)));
    if (!own[i]) {
      // The run is not touched until both copies exist, so a failed second one only gives back the
      // first.
      std::free(own[0]);
      return false;
    }
    if (run->count) std::memcpy(own[i], arrays[i], run->count * sizeof(double));
  }
  for (int i = 0; i < 2; i++) {
    if (!own[i]) continue;
    release_mapped(arrays[i]);
    (i == 0 ? run->x : run->y) = own[i];
  }
  // The mapped arrays held exactly their points.
  run->capacity = run->count;
  return true;
}
