// The reader's sets and runs: the set slots every reader shares, the runs'
// memory, and the pages mapped ahead of the points being written.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#include "core/crew.h"
#include "core/machine.h"
#include "input/reader.h"
#include "input/mapped.h"
#include "input/reader_internal.h"

SetBook& set_book() {
  static SetBook book;
  return book;
}

namespace {

// Points mapped ahead of the writer at a time (512 KiB of each array).
constexpr size_t kPrefaultPoints = 1 << 16;

void prefault(double* array, size_t from, size_t to) {
  prefault_bytes(reinterpret_cast<char*>(array + from), reinterpret_cast<char*>(array + to));
}

// Mapping fresh pages costs more than parsing the points that fill them, so
// a task of the crew's maps the stretch of a run after the one being
// written, x and y, while the reader fills the present one.  Its
// destructor joins the task.
class PageMapper {
 public:
  PageMapper() = default;
  PageMapper(const PageMapper&) = delete;
  PageMapper& operator=(const PageMapper&) = delete;
  ~PageMapper() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    task_.join();
  }

  // Maps points [from, to) of the run's arrays in the background.
  void post(PointRun* run, size_t from, size_t to) {
    const Job job{run->x, run->y, from, to};
    if (!fast_paths || usable_cores() < 2) {
      map(job);  // no helper thread on one core
      return;
    }
    std::unique_lock lock(mutex_);
    // Without a processor or a thread to be had, the pages are mapped
    // here, and a later stretch asks again.
    if (!started_ && !(started_ = task_.start([this] { serve(); }))) {
      lock.unlock();
      map(job);
      return;
    }
    job_ = job;
    pending_ = true;
    wake_.notify_all();
  }

  // Returns once nothing is being mapped or waiting to be.
  void wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !pending_ && !busy_; });
  }

 private:
  struct Job {
    double* x;
    double* y;
    size_t from, to;
  };

  static void map(const Job& job) {
    prefault(job.x, job.from, job.to);
    prefault(job.y, job.from, job.to);
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || quit_; });
      if (quit_) return;
      const Job job = job_;
      pending_ = false;
      busy_ = true;
      lock.unlock();
      map(job);
      lock.lock();
      busy_ = false;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Job job_{};
  bool pending_ = false, busy_ = false, quit_ = false, started_ = false;
  TaskGroup task_;   // joined before the members above go
};

// Null when the block cannot be had; the old one is then unchanged.
double* grow(double* block, size_t bytes) {
  return static_cast<double*>(std::realloc(block, bytes));
}

}  // namespace

// The page mapper exists only while one input is read: with_page_mapping
// owns it on its stack, and it is joined when that returns, before the
// runs are shrunk or anyone else sees them.  While it exists, every change
// of a run's arrays goes through InputReader::resize, which waits for it
// first; so no mapper outlives the arrays it works on, nor touches an array
// that is being moved or freed.
struct Mappers {
  PageMapper pages;
};

void with_page_mapping(InputReader& in, const std::function<void()>& read) {
  Mappers mappers;
  in.mappers_ = &mappers;
  struct Forget {
    InputReader& in;
    ~Forget() { in.mappers_ = nullptr; }   // mappers is joined after this
  } forget{in};
  read();
}

// Points are written one by one into fresh pages; one request that maps a
// stretch of them at once costs less than a fault per page.  Only the
// stretch about to be written is mapped, so space that is never written is
// never made resident.
void prefault_bytes(char* from, char* to) {
#if defined(MADV_POPULATE_WRITE)
  auto first = (reinterpret_cast<uintptr_t>(from) + 4095) & ~uintptr_t(4095);
  auto last = reinterpret_cast<uintptr_t>(to) & ~uintptr_t(4095);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

// Large blocks are remapped rather than copied, so growing costs address
// space only, not memory; pages already mapped move with them.  False when
// there is no memory for it: an array that did change is kept, and the
// capacity is what both arrays hold, so it never overstates either.
bool resize_run(PointRun* run, size_t capacity) {
  if (capacity == 0) {
    // Arrays in a mapped file let go of the mapping instead.
    if (!release_mapped(run->x)) std::free(run->x);
    if (!release_mapped(run->y)) std::free(run->y);
    run->x = run->y = nullptr;
    run->capacity = 0;
    return true;
  }
  if (capacity > SIZE_MAX / sizeof(double)) return false;
  if ((is_mapped(run->x) || is_mapped(run->y)) && !own_run_arrays(run, capacity)) return false;
  const size_t bytes = capacity * sizeof(double);
  double* x = grow(run->x, bytes);
  if (!x) return false;
  run->x = x;
  run->capacity = std::min(run->capacity, capacity);
  double* y = grow(run->y, bytes);
  if (!y) return false;
  run->y = y;
  run->capacity = capacity;
  return true;
}

void InputReader::settle_mapping() {
  if (!mappers_) return;
  mappers_->pages.wait();
}

void InputReader::map_ahead(PointRun* run, size_t from, size_t to) {
  // Points added outside the reading of an input: no thread to ask, and no
  // need.
  if (!mappers_) return;
  mappers_->pages.post(run, from, to);
}

bool InputReader::resize(PointRun* run, size_t capacity) {
  settle_mapping();
  return resize_run(run, capacity);
}

void free_runs(PointRun* r) {
  std::vector<std::pair<const PointRun*, const char*>>& origins = set_book().origins;
  while (r) {
    PointRun* next = r->next;
    // Nothing may name it after it has gone.
    std::erase_if(origins, [r](const auto& origin) { return origin.first == r; });
    resize_run(r, 0);
    std::free(r);
    r = next;
  }
}

InputReader::InputReader(const char* name, ReadPlace& at, LiveSlots* live)
    : filename(name),
      place(at),
      slots(live),
      buf(kReadBlock + 1 + kSlack),
      table_reader(*this),
      table(table_options.columns_given || table_options.separator) {}

InputReader::~InputReader() = default;

int InputReader::start_set(const char* name) {
  SetBook& book = set_book();
  if (place.empty) {
    // The current set is still empty: it takes the following data, and
    // the name that the input now being read would give it.
    if (place.given && name != place.given) {
      char deflt[32];
      std::snprintf(deflt, sizeof deflt, "Set %d", place.set);
      SetName(place.set, name ? name : deflt);
      place.given = name;
    }
    return 1;
  }
  const bool reuse = slots && !slots->reuse.empty();
  if (!reuse && book.started >= MAXSETS) {
    // No slot left: what follows is ignored, but an empty set costs
    // nothing, so the report waits for a point.
    place.beyond = true;
    place.run.new_group = 1;
    return 0;
  }
  int slot = book.started;
  if (reuse) {
    slot = slots->reuse.front();
    slots->reuse.erase(slots->reuse.begin());
  }
  char deflt[32];
  std::snprintf(deflt, sizeof deflt, "Set %d", slot);
  PlotSet& set = PlotData[slot];
  // The set takes the file's name only while it still has its default one.
  place.given = nullptr;
  if (name && set.name && std::strcmp(set.name, deflt) == 0) {
    SetName(slot, name);
    place.given = name;
  }
  set.runs = nullptr;
  place.run.spot = &set.runs;
  place.run.new_group = 1;
  if (!reuse) ++book.started;
  place.set = slot;
  if (slots) slots->started.push_back(slot);
  place.empty = true;
  place.named = false;
  return 1;
}

int InputReader::fresh_set(const char* name) {
  if (set_book().started >= MAXSETS && !(slots && !slots->reuse.empty())) return -1;
  place.empty = false;
  start_set(name);
  return place.set;
}

void InputReader::name_set(const char* text) {
  // Before any set was started there is no current set to name, and an
  // ignored set has none either.
  if (place.set < 0 || place.beyond) return;
  SetName(place.set, text);
  place.given = nullptr;
  place.named = true;
}

void InputReader::ignore_point() {
  // Once per input, at the first point that finds no set slot.
  if (!place.extra_reported) {
    std::fprintf(stderr, "Warning:  too many data sets in `%s' at line %ld - extra data ignored%s\n",
                 filename ? filename : "standard input", line_no,
                 last_blank >= 0 || table_reader.blank_seen()
                     ? " (each blank line starts a set; with -bl one blank line breaks the line)"
                     : "");
    place.extra_reported = true;
  }
  ++ignored;
}

// No count of points that its arrays' sizes in bytes cannot hold: false
// when the run has room for all it can ever have.
bool InputReader::grow_run(RunCursor& c) {
  PointRun* run = c.list;
  return run->capacity <= SIZE_MAX / 2 / sizeof(double) && resize(run, run->capacity * 2);
}

void InputReader::add_point(RunCursor& c, double x, double y) {
  if (place.beyond) {
    ignore_point();
    return;
  }
  if (no_memory) return;
  if (c.new_group) {
    c.mapped = 0;
    PointRun* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
    if (!run) {
      no_memory = true;
      return;
    }
    *run = PointRun{};
    if (!resize(run, kFirstCapacity)) {
      resize(run, 0);
      std::free(run);
      no_memory = true;
      return;
    }
    set_book().origins.emplace_back(run, filename);
    *c.spot = run;
    c.list = run;
    c.spot = &run->next;
    c.new_group = 0;
    c.limit = kFirstCapacity;
  }
  PointRun* run = c.list;
  if (run->count >= c.limit) {
    // The stretch asked for last time is mapped by now (or nearly so).
    settle_mapping();
    if (run->count >= run->capacity && !grow_run(c)) {
      no_memory = true;
      return;
    }
    const size_t from = run->count;
    c.limit = std::min(run->capacity, from + kPrefaultPoints);
    if (run->capacity > kPrefaultPoints / 8) {
      if (c.mapped < c.limit) {
        prefault(run->x, std::max(from, c.mapped), c.limit);
        prefault(run->y, std::max(from, c.mapped), c.limit);
      }
      // The next stretch, in the background; the arrays grow first where
      // it would pass their end, so it is never mapped in the wait above.
      // Without memory for that, the next point's growth says so.
      if (c.limit + kPrefaultPoints > run->capacity) grow_run(c);
      c.mapped = std::min(run->capacity, c.limit + kPrefaultPoints);
      map_ahead(run, c.limit, c.mapped);
    }
  }
  run->x[run->count] = x;
  run->y[run->count] = y;
  ++run->count;
  place.empty = false;
}

// Gives back what the doubling left unused, so that each run holds its
// points and little more: large blocks shrink in place, without a copy.
// Every later point starts a new run, so nothing is given back twice.
void InputReader::shrink_runs() {
  place.run.mapped = 0;
  for (int s = 0; s < set_book().started; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next)
      // An array that cannot shrink stays as long as it is.
      if (run->count > 0 && run->capacity > run->count) resize(run, run->count);
  place.run.limit = 0;
}

void rdReset() {
  for (int s = 0; s < MAXSETS; ++s) {
    for (PointRun* r = PlotData[s].runs; r;) {
      PointRun* next = r->next;
      resize_run(r, 0);
      std::free(r);
      r = next;
    }
    PlotData[s].runs = nullptr;
    char deflt[32];
    std::snprintf(deflt, sizeof deflt, "Set %d", s);
    SetName(s, deflt);
  }
  SetBook& book = set_book();
  book.started = 0;
  book.batch = ReadPlace{};
  book.origins.clear();
  book.boxes.clear();
  XAxisShows = YAxisShows = AxisShows::kNumbers;
  x_categories().clear();
}

const std::vector<std::pair<const PointRun*, const char*>>& rdRunSources() {
  return set_book().origins;
}

int rdSetCount() { return set_book().started; }

const std::vector<KnownBox>& rdKnownBoxes() { return set_book().boxes; }

bool rdReadAsTable() { return set_book().last_as_table; }

long rdFindMax() {
  size_t most = 0;
  bool any = false;
  for (int s = 0; s < set_book().started; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      most = std::max(most, run->count);
      any = true;
    }
  return any ? long(std::min(most, size_t(LONG_MAX))) : -1;
}

long points_held() {
  long n = 0;
  for (int s = 0; s < set_book().started; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next) n += run->count;
  return n;
}
