// The data file reader: classifies lines and fills PlotData with sets of
// point runs.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/crew.h"
#include "core/machine.h"
#include "input/numparse.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"
#include "input/timeparse.h"
#include "params/params.h"

void (*rdParam)(const char* name, const char* value) = param_reset;

// Reader state; it carries over from one input to the next.
static int setNumber = 0;
// The set that receives points (setNumber - 1 unless an input that is
// followed keeps its own), or -1 before the first.
static int curSet = -1;
// Slots that an input read again from its start takes back in order before
// new ones, or null.
static std::vector<int>* reuse_slots = nullptr;
// Where a followed input notes the slots it starts, or null.
static std::vector<int>* started_slots = nullptr;
static PointRun** curSpot = nullptr;
static PointRun* curList = nullptr;
static int newGroup = 0;
static int redundant_set = 0;
// A 65th set was started: its points, and those of any later set, are
// ignored (and reported once per input when the first one arrives).
static int extra_set = 0;
// The input whose file name the reader gave the current set, or null; a set
// that is still empty when the next input starts takes that input's name
// instead (or its default one back, for standard input).
static const char* given_name = nullptr;
// The input being read, for the report of ignored points.
static const char* cur_file = nullptr;
static const long* cur_line = nullptr;
static bool extra_reported = false;
// Points of curList that can be stored without growing or mapping pages
// first; never more than its capacity.
static size_t curLimit = 0;
// An allocation for points failed: no further point is stored, and the
// input being read ends at the next block.
static bool no_memory = false;
// Points met when no set slot was left.
static long ignored_points = 0;
// The current set was named by a set-name line of the data.
static bool line_named = false;
// The input each run was read from, in the order the runs were started,
// for reports that name the file after reading.
static std::vector<std::pair<const PointRun*, const char*>> run_origins;
// The boxes of the stretches read on several threads.
static std::vector<KnownBox> known_boxes;

namespace {

constexpr size_t kFirstCapacity = 128;
// Points mapped ahead of the writer at a time (512 KiB of each array).
constexpr size_t kPrefaultPoints = 1 << 16;
constexpr size_t kBlockSize = kReadBlock;
constexpr size_t kSlack = 32;
// The addresses under one page of the page table: threads that fault in
// pages under one such page take turns at its lock for every page.
constexpr size_t kTablePage = size_t(2) << 20;
// The shortest stretch of the last round of a file read on threads.
constexpr size_t kLeastStretch = size_t(16) << 10;
// Line errors reported per file; the rest are counted in one line.
constexpr int kMaxReports = 20;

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

void prefault(double* array, size_t from, size_t to) {
  prefault_bytes(reinterpret_cast<char*>(array + from), reinterpret_cast<char*>(array + to));
}

// Fresh memory that the threads of a round fill.
struct FreshRange {
  char* begin;
  size_t bytes;
};

// Thread k's share (of threads) of mapping the pages of the ranges, taken
// as one run of bytes.  Two threads that map pages under one page of the
// page table (2 MiB of addresses) take turns at its lock for every page, so
// the shares meet at such boundaries: even shares, each moved back to the
// boundary before it, or to the start of its range.
void map_share(const std::vector<FreshRange>& ranges, int k, int threads) {
  size_t total = 0;
  for (const FreshRange& r : ranges) total += r.bytes;
  auto cut = [&](int c) {
    const size_t even = c == threads ? total : total / size_t(threads) * size_t(c);
    size_t start = 0;
    for (const FreshRange& r : ranges) {
      if (even < start + r.bytes) {
        const auto begin = reinterpret_cast<uintptr_t>(r.begin);
        const uintptr_t at = begin + (even - start);
        return start + size_t(std::max(at & ~(kTablePage - 1), begin) - begin);
      }
      start += r.bytes;
    }
    return total;
  };
  const size_t from = cut(k), to = cut(k + 1);
  size_t start = 0;
  for (const FreshRange& r : ranges) {
    const size_t lo = std::max(from, start), hi = std::min(to, start + r.bytes);
    if (lo < hi) prefault_bytes(r.begin + (lo - start), r.begin + (hi - start));
    start += r.bytes;
  }
}

// Mapping fresh pages costs more than parsing the points that fill them, so
// a thread of its own maps the stretch after the one being written while
// the reader fills the present one.  Its destructor joins the thread.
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
    if (worker_.joinable()) worker_.join();
  }

  // Maps points [from, to) of the array in the background.
  void post(double* array, size_t from, size_t to) {
    if (!fast_paths || usable_cores() < 2) {
      prefault(array, from, to);  // no helper thread on one core
      return;
    }
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        lock.unlock();
        prefault(array, from, to);  // no thread to be had: map it here
        return;
      }
    }
    job_ = {array, from, to};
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
    double* array;
    size_t from, to;
  };

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || quit_; });
      if (quit_) return;
      const Job job = job_;
      pending_ = false;
      busy_ = true;
      lock.unlock();
      prefault(job.array, job.from, job.to);
      lock.lock();
      busy_ = false;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread worker_;
  Job job_{};
  bool pending_ = false, busy_ = false, quit_ = false;
};

// The mappers of the x and the y array exist only while ReadData reads one
// input: a MappingScope on its stack owns them, and they are joined when it
// ends, before the runs are shrunk or anyone else sees them.  While they
// exist, every change of a run's arrays goes through resize_run, which
// waits for them first; so no mapper outlives the arrays it works on, nor
// touches an array that is being moved or freed.
struct Mappers {
  PageMapper x, y;
};
Mappers* mappers = nullptr;

class MappingScope {
 public:
  MappingScope() { mappers = &owned_; }
  ~MappingScope() { mappers = nullptr; }   // owned_ is joined after this
  MappingScope(const MappingScope&) = delete;
  MappingScope& operator=(const MappingScope&) = delete;

 private:
  Mappers owned_;
};

// Returns once no page is being mapped or waiting to be.
void settle_mapping() {
  if (!mappers) return;
  mappers->x.wait();
  mappers->y.wait();
}

void map_ahead(PointRun* run, size_t from, size_t to) {
  if (!mappers) {
    // Points added outside ReadData: no thread to ask, and no need.
    return;
  }
  mappers->x.post(run->x, from, to);
  mappers->y.post(run->y, from, to);
}

// Points of curList whose pages are mapped or asked to be.
size_t mapped_to = 0;

// Null when the block cannot be had; the old one is then unchanged.
double* grow(double* block, size_t bytes) {
  return static_cast<double*>(std::realloc(block, bytes));
}

// The one place where a run's arrays are allocated, moved or freed (a
// capacity of 0 frees them).  Large blocks are remapped rather than copied,
// so growing costs address space only, not memory; pages already mapped
// move with them.  False when there is no memory for it: an array that did
// change is kept, and the capacity is what both arrays hold, so it never
// overstates either.
bool resize_run(PointRun* run, size_t capacity) {
  settle_mapping();
  if (capacity == 0) {
    std::free(run->x);
    std::free(run->y);
    run->x = run->y = nullptr;
    run->capacity = 0;
    return true;
  }
  if (capacity > SIZE_MAX / sizeof(double)) return false;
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

bool same_word(const char* word, const char* keyword) {
  for (; *keyword; ++word, ++keyword) {
    char c = *word;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != *keyword) return false;
  }
  return *word == '\0';
}

LineKind line_error(ParsedLine* r, const char* message) {
  r->kind = LINE_ERROR;
  r->text = const_cast<char*>(message);
  return LINE_ERROR;
}

void report(const char* filename, long line, const char* message) {
  std::fprintf(stderr, "Error in file `%s' at line %ld:\n  %s\n",
               filename ? filename : "standard input", line, message);
}

// One number of a point line: a correctly rounded conversion of a number
// that white space follows, and the full scanner for all other forms.
// line_end is the line's newline (or its end).
inline const char* line_number(const char* p, const char* line_end, double* v) {
  if (const char* e = scan_lf_before_space(p, line_end, v)) return e;
  const char* e;
  return scan_lf(p, v, &e) == 1 ? e : nullptr;
}

// Recognises a line of the common form "x y" followed by anything and its
// newline, with exactly the result parse_line would give; returns non-null
// when it took the line, null to leave it to the general path.  Every scan
// stops at the line's newline (or a NUL), and at most 8 bytes past it are
// read, which the callers keep readable.
const char* fast_point(const char* p, const char* line_end, double* x, double* y) {
  while (*p == ' ' || *p == '\t') ++p;
  char c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  const char* e = line_number(p, line_end, x);
  // The first word must end where the number ends, at a blank or tab; the
  // second number is then read from the character after that one.
  if (!e || (*e != ' ' && *e != '\t')) return nullptr;
  p = e + 1;
  while (*p == ' ' || *p == '\t') ++p;
  c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  // Text after the second number is ignored; no number runs past the
  // newline, so the line's end needs no check here.
  e = line_number(p, line_end, y);
  // Values that are not finite are counted and skipped by the general path.
  if (!e || !std::isfinite(*x) || !std::isfinite(*y)) return nullptr;
  return e;
}

#if defined(__SSE2__)
// Where the two numbers of a plain point line stand, and how to turn their
// digits into 8-digit lanes.  Consecutive lines of a data file almost
// always have the same shape, so it is worked out once and reused while
// the line's character classes stay the same.
struct LineShape {
  int len = -1;                    // characters before the newline
  uint32_t blank = 0, dot = 0, minus = 0;
  struct Num {
    int digits_at;                 // first digit
    int frac_at;                   // first fraction digit (or any byte)
    uint64_t int_mask;             // keeps the integer digits of a load
    uint64_t frac_mask;            // zero when the fraction is shifted out
    int frac_shift;                // bits the fraction moves up
    int lane_shift;                // bits that put zeros in front
  } num[2];
  __m128d scale;                   // 10 to the number of fraction digits
  __m128d sign;                    // sign bits
  // The line itself through line_class, and the bytes that must match it
  // (the line and its newline): a line matches exactly when it has the
  // same shape.
  __m128i pattern[2];
  uint32_t care;
};

// The shapes of the lines met lately, each in the slot its character classes
// choose.  Noisy data, whose numbers gain and lose digits from one line to
// the next, keeps coming back to a few dozen shapes; working one out again
// costs more than converting the line.
struct ShapeCache {
  static constexpr int kBits = 6;
  LineShape slot[1 << kBits];

  ShapeCache() {
    for (LineShape& s : slot) s.len = -1;   // matches no line
  }
  static uint32_t index(int len, uint32_t blank, uint32_t dot, uint32_t minus) {
    return ((blank ^ dot * 3 ^ minus * 5 ^ uint32_t(len)) * 0x9E3779B1u) >> (32 - kBits);
  }
};

// Every digit becomes 0, every other character a distinct nonzero byte:
// two lines of digits, blanks, points and minus signs give the same bytes
// here exactly where their character classes agree.
inline __m128i line_class(__m128i v) {
  return _mm_subs_epu8(_mm_xor_si128(v, _mm_set1_epi8('0')), _mm_set1_epi8(9));
}

// Works out the shape of a line whose characters are all digits, blanks,
// points and minus signs; false when the line is not two plain decimals
// (at most 8 digits each, a leading minus only, one point at most) followed
// by blanks or further tokens.
inline bool derive_shape(LineShape& sh, int len, uint32_t blank, uint32_t dot,
                         uint32_t minus) {
  const uint64_t stop = uint64_t(blank) | (uint64_t(1) << len);   // ends of tokens
  const int s1 = __builtin_ctzll(~uint64_t(blank));
  if (s1 >= len) return false;
  const int e1 = __builtin_ctzll(stop >> s1) + s1;
  if (e1 >= len) return false;   // one number only
  const int s2 = __builtin_ctzll(~(uint64_t(blank) >> e1)) + e1;
  if (s2 >= len) return false;
  const int e2 = __builtin_ctzll(stop >> s2) + s2;
  const int starts[2] = {s1, s2}, ends[2] = {e1, e2};
  double scale[2];
  uint64_t sign[2];
  for (int k = 0; k < 2; k++) {
    const int st = starts[k], e = ends[k];
    const uint32_t span = ((uint32_t(1) << e) - 1) & ~((uint32_t(1) << st) - 1);
    const bool neg = (minus >> st) & 1;
    if (minus & span & ~(uint32_t(1) << st)) return false;   // a minus inside
    const uint32_t dots = dot & span;
    if (dots & (dots - 1)) return false;                      // two points
    const int ds = st + neg;
    const int d = dots ? __builtin_ctz(dots) : e;
    const int n_int = d - ds;
    const int n_frac = dots ? e - d - 1 : 0;
    const int total = n_int + n_frac;
    if (total == 0 || total > 8) return false;
    LineShape::Num& n = sh.num[k];
    n.digits_at = ds;
    n.frac_at = dots ? d + 1 : ds;
    n.int_mask = n_int ? ~uint64_t(0) >> (64 - 8 * n_int) : 0;
    n.frac_mask = n_int < 8 ? ~uint64_t(0) : 0;
    n.frac_shift = n_int < 8 ? 8 * n_int : 0;
    n.lane_shift = 8 * (8 - total);
    // All eight digits may be fraction digits.
    static constexpr double kPow10[9] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    scale[k] = kPow10[n_frac];
    sign[k] = uint64_t(neg) << 63;
  }
  sh.len = len;
  sh.blank = blank;
  sh.dot = dot;
  sh.minus = minus;
  sh.scale = _mm_set_pd(scale[1], scale[0]);
  sh.sign = _mm_castsi128_pd(_mm_set_epi64x(int64_t(sign[1]), int64_t(sign[0])));
  return true;
}

// The two numbers of a line of the shape sh at p, exactly.
inline void convert_shape(const char* p, const LineShape& sh, double* x, double* y) {
  // Each number's digits side by side in one word, most significant digit
  // in the lowest byte, zeros in front.
  uint64_t lane[2];
  for (int k = 0; k < 2; k++) {
    const LineShape::Num& n = sh.num[k];
    uint64_t w, f;
    std::memcpy(&w, p + n.digits_at, 8);
    std::memcpy(&f, p + n.frac_at, 8);
    uint64_t joined = ((w & n.int_mask) | ((f & n.frac_mask) << n.frac_shift)) -
                      0x3030303030303030ULL;
    lane[k] = joined << n.lane_shift;
  }

  // Both lanes at once: digit pairs, then groups of four, then eight.
  const __m128i v = _mm_set_epi64x(int64_t(lane[1]), int64_t(lane[0]));
  const __m128i zero = _mm_setzero_si128();
  const __m128i w10 = _mm_set1_epi32((1 << 16) | 10);
  const __m128i w100 = _mm_set1_epi32((1 << 16) | 100);
  const __m128i w10000 = _mm_set1_epi32((1 << 16) | 10000);
  __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w10),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w10));
  __m128i quads = _mm_madd_epi16(pairs, w100);
  quads = _mm_packs_epi32(quads, quads);
  const __m128i mant = _mm_madd_epi16(quads, w10000);   // x, y as int32
  // Exact integers over exact powers of ten: one correctly rounded division.
  __m128d val = _mm_xor_pd(_mm_div_pd(_mm_cvtepi32_pd(mant), sh.scale), sh.sign);
  _mm_storel_pd(x, val);
  _mm_storeh_pd(y, val);
}

// The commonest line of all, two plain decimals such as "12.5 -0.25" with
// nothing else but blanks, taken from one 32-byte look at the line: all
// character classes at once, and both numbers converted together.  Any
// other line (tabs, exponents, signs other than a leading minus, more than
// 8 digits in a number, a line of 32 characters or more) is declined and
// goes to the scanners below, which decide it exactly like parse_line.  On
// success returns the line's shape (the next line starts len + 1 bytes on),
// kept in the cache.  Needs 32 readable bytes.
inline const LineShape* simd_point(const char* p, ShapeCache& cache, double* x, double* y) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto mask = [&](__m128i ch) -> uint32_t {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, ch))) |
           (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, ch))) << 16);
  };
  const uint32_t nl = mask(_mm_set1_epi8('\n'));
  if (!nl) return nullptr;
  const int len = __builtin_ctz(nl);
  const uint32_t line = (uint32_t(1) << len) - 1;   // bytes before the newline
  const __m128i zero_ch = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  auto digits = [&](__m128i v) -> uint32_t {
    __m128i t = _mm_sub_epi8(v, zero_ch);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(t, nine), nine)));
  };
  const uint32_t dig = (digits(a) | (digits(b) << 16)) & line;
  const uint32_t blank = mask(_mm_set1_epi8(' ')) & line;
  const uint32_t dot = mask(_mm_set1_epi8('.')) & line;
  const uint32_t minus = mask(_mm_set1_epi8('-')) & line;
  if ((dig | blank | dot | minus) != line) return nullptr;
  LineShape& sh = cache.slot[ShapeCache::index(len, blank, dot, minus)];
  if (len != sh.len || blank != sh.blank || dot != sh.dot || minus != sh.minus) {
    if (!derive_shape(sh, len, blank, dot, minus)) {
      sh.len = -1;
      return nullptr;
    }
    sh.pattern[0] = line_class(a);
    sh.pattern[1] = line_class(b);
    sh.care = uint32_t((uint64_t(2) << len) - 1);
  }
  convert_shape(p, sh, x, y);
  return &sh;
}
#else
struct ShapeCache {};
#endif

// The first newline at or after p and before end, or null.
inline const char* find_newline(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
}

}  // namespace

LineKind parse_line(char* buffer, ParsedLine* r) {
  char* p = buffer;
  while (num_is_space(*p)) ++p;
  if (*p == '\0') {
    r->kind = LINE_BLANK;
    return LINE_BLANK;
  }
  if (*p == '#') {
    r->kind = LINE_COMMENT;
    return LINE_COMMENT;
  }
  if (*p == '"') {
    char* name = p + 1;
    char* q = name;
    while (*q && *q != '"' && *q != '\n') ++q;
    // A line written with a carriage return before its newline: the
    // return is not part of the name.
    if (*q != '"' && q > name && q[-1] == '\r') --q;
    *q = '\0';
    r->kind = LINE_SETNAME;
    r->text = name;
    return LINE_SETNAME;
  }

  char* word = p;
  while (*p && !num_is_space(*p)) ++p;
  if (*p == '\0') return line_error(r, "Premature end of line");
  *p = '\0';
  char* rest = p + 1;
  size_t word_len = size_t(p - word);

  if (same_word(word, "move")) {
    if (scan_lf_lf(rest, &r->x, &r->y) != 2)
      return line_error(r, "Cannot read move coordinates");
    r->kind = LINE_MOVE;
    return LINE_MOVE;
  }
  if (same_word(word, "draw")) {
    if (scan_lf_lf(rest, &r->x, &r->y) != 2)
      return line_error(r, "Cannot read draw coordinates");
    r->kind = LINE_DRAW;
    return LINE_DRAW;
  }
  if (word[word_len - 1] == ':') {
    word[word_len - 1] = '\0';
    char* value = rest;
    while (num_is_space(*value)) ++value;
    size_t n = std::strlen(value);
    if (n > 0 && value[n - 1] == '\n') value[--n] = '\0';
    // Nor is the carriage return of a line written on another system.
    if (n > 0 && value[n - 1] == '\r') value[--n] = '\0';
    r->kind = LINE_PARAM;
    r->name = word;
    r->value = value;
    return LINE_PARAM;
  }
  if (scan_lf(word, &r->x, nullptr) != 1) return line_error(r, "Unknown line type");
  if (scan_lf(rest, &r->y, nullptr) != 1)
    return line_error(r, "Cannot read second coordinate");
  r->kind = LINE_DRAW;
  return LINE_DRAW;
}

int rdSet(const char* filename) {
  if (redundant_set) {
    // The current set is still empty: it takes the following data, and
    // the name that the input now being read would give it.
    if (given_name && filename != given_name) {
      char deflt[32];
      std::snprintf(deflt, sizeof deflt, "Set %d", curSet);
      SetName(curSet, filename ? filename : deflt);
      given_name = filename;
    }
    return 1;
  }
  const bool reuse = reuse_slots && !reuse_slots->empty();
  if (!reuse && setNumber >= MAXSETS) {
    // No slot left: what follows is ignored, but an empty set costs
    // nothing, so the report waits for a point.
    extra_set = 1;
    newGroup = 1;
    return 0;
  }
  int slot = setNumber;
  if (reuse) {
    slot = reuse_slots->front();
    reuse_slots->erase(reuse_slots->begin());
  }
  char deflt[32];
  std::snprintf(deflt, sizeof deflt, "Set %d", slot);
  PlotSet& set = PlotData[slot];
  // The set takes the file's name only while it still has its default one.
  given_name = nullptr;
  if (filename && set.name && std::strcmp(set.name, deflt) == 0) {
    SetName(slot, filename);
    given_name = filename;
  }
  set.runs = nullptr;
  curSpot = &set.runs;
  newGroup = 1;
  if (!reuse) ++setNumber;
  curSet = slot;
  if (started_slots) started_slots->push_back(slot);
  redundant_set = 1;
  line_named = false;
  return 1;
}

void rdSetName(const char* text) {
  // Before any set was started there is no current set to name, and an
  // ignored set has none either.
  if (curSet < 0 || extra_set) return;
  SetName(curSet, text);
  given_name = nullptr;
  line_named = true;
}

void rdGroup() { newGroup = 1; }

namespace {

// No count of points that its arrays' sizes in bytes cannot hold: false
// when the run has room for all it can ever have.
bool double_run(PointRun* run) {
  return run->capacity <= SIZE_MAX / 2 / sizeof(double) && resize_run(run, run->capacity * 2);
}

}  // namespace

namespace {

// Once per input, at the first point that finds no set slot.
void report_extra() {
  if (extra_reported) return;
  report(cur_file, cur_line ? *cur_line : 0, "Too many data sets - extra data ignored");
  extra_reported = true;
}

}  // namespace

void rdPoint(double x, double y) {
  if (extra_set) {
    report_extra();
    ++ignored_points;
    return;
  }
  if (no_memory) return;
  if (newGroup) {
    mapped_to = 0;
    PointRun* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
    if (!run) {
      no_memory = true;
      return;
    }
    *run = PointRun{};
    if (!resize_run(run, kFirstCapacity)) {
      resize_run(run, 0);
      std::free(run);
      no_memory = true;
      return;
    }
    run_origins.emplace_back(run, cur_file);
    *curSpot = run;
    curList = run;
    curSpot = &run->next;
    newGroup = 0;
    curLimit = kFirstCapacity;
  }
  PointRun* run = curList;
  if (run->count >= curLimit) {
    // The stretch asked for last time is mapped by now (or nearly so).
    settle_mapping();
    if (run->count >= run->capacity && !double_run(run)) {
      no_memory = true;
      return;
    }
    const size_t from = run->count;
    curLimit = std::min(run->capacity, from + kPrefaultPoints);
    if (run->capacity > kPrefaultPoints / 8) {
      if (mapped_to < curLimit) {
        prefault(run->x, std::max(from, mapped_to), curLimit);
        prefault(run->y, std::max(from, mapped_to), curLimit);
      }
      // The next stretch, in the background; the arrays grow first where
      // it would pass their end, so it is never mapped in the wait above.
      // Without memory for that, the next point's growth says so.
      if (curLimit + kPrefaultPoints > run->capacity) double_run(run);
      mapped_to = std::min(run->capacity, curLimit + kPrefaultPoints);
      map_ahead(run, curLimit, mapped_to);
    }
  }
  run->x[run->count] = x;
  run->y[run->count] = y;
  ++run->count;
  redundant_set = 0;
}

void rdReset() {
  mapped_to = 0;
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
  setNumber = 0;
  curSet = -1;
  reuse_slots = nullptr;
  curSpot = nullptr;
  curList = nullptr;
  newGroup = 0;
  redundant_set = 0;
  extra_set = 0;
  extra_reported = false;
  given_name = nullptr;
  curLimit = 0;
  no_memory = false;
  line_named = false;
  run_origins.clear();
  known_boxes.clear();
  XAxisShows = YAxisShows = AxisShows::kNumbers;
}

const std::vector<std::pair<const PointRun*, const char*>>& rdRunSources() {
  return run_origins;
}

int rdSetCount() { return setNumber; }

const std::vector<KnownBox>& rdKnownBoxes() { return known_boxes; }

// Whether the last input was read as a table, for the fuzz target.
static bool read_as_table = false;
bool rdReadAsTable() { return read_as_table; }

long rdFindMax() {
  size_t most = 0;
  bool any = false;
  for (int s = 0; s < setNumber; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      most = std::max(most, run->count);
      any = true;
    }
  return any ? long(std::min(most, size_t(LONG_MAX))) : -1;
}

namespace {

// Points in all runs read so far.
long points_held() {
  long n = 0;
  for (int s = 0; s < setNumber; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next) n += run->count;
  return n;
}

// Gives back what the doubling left unused, so that each run holds its
// points and little more: large blocks shrink in place, without a copy.
// Every later point starts a new run, so nothing is given back twice.
void shrink_runs() {
  mapped_to = 0;
  for (int s = 0; s < setNumber; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next)
      // An array that cannot shrink stays as long as it is.
      if (run->count > 0 && run->capacity > run->count) resize_run(run, run->count);
  curLimit = 0;
}

// rdPoint with its common case inline: the reader's inner loop.
inline void take_point(double x, double y) {
  PointRun* run = curList;
  if (!newGroup && run->count < curLimit) {
    run->x[run->count] = x;
    run->y[run->count] = y;
    ++run->count;
    redundant_set = 0;
  } else {
    rdPoint(x, y);
  }
}

#if defined(__SSE2__)
// The lines at p that have the shape sh, one after another, stored at
// xs and ys from *count on while it is below limit; consecutive lines of a
// data file mostly share their shape.  Each line is known to end where the
// shape says before it is converted, so the next line's start never waits
// for its newline to be found.  A block's terminating NUL matches no shape,
// so no line runs past the data.  Returns where the first other line
// starts.  Needs 32 readable bytes at each line.
const char* take_shaped(const char* p, const LineShape& sh, double* xs, double* ys,
                        size_t* count, size_t limit) {
  size_t n = *count;
  const size_t step = size_t(sh.len) + 1;
  while (n < limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint32_t same =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(line_class(a), sh.pattern[0]))) |
        (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(line_class(b), sh.pattern[1]))) << 16);
    if ((same & sh.care) != sh.care) break;
    convert_shape(p, sh, xs + n, ys + n);
    ++n;
    p += step;
  }
  *count = n;
  return p;
}

// The same straight into the current run while it has room; adds the lines
// taken to line_no.
const char* take_run(const char* p, const LineShape& sh, long* line_no) {
  PointRun* run = curList;
  if (newGroup || !run) return p;
  size_t count = run->count;
  const size_t first = count;
  p = take_shaped(p, sh, run->x, run->y, &count, curLimit);
  if (count != first) {
    run->count = count;
    redundant_set = 0;
    *line_no += long(count - first);
  }
  return p;
}
#endif

}  // namespace

namespace {

// Where the reader's points go: the run state, saved and restored around
// each switch of a table's column or of a followed input.
struct RunCursor {
  PointRun** spot;
  PointRun* list;
  int new_group;
  size_t limit;
  size_t mapped;
};

RunCursor save_cursor() { return {curSpot, curList, newGroup, curLimit, mapped_to}; }

void load_cursor(const RunCursor& c) {
  curSpot = c.spot;
  curList = c.list;
  newGroup = c.new_group;
  curLimit = c.limit;
  mapped_to = c.mapped;
}

// A set of its own, never the empty current one; -1 when no slot is left.
int fresh_set(const char* filename) {
  if (setNumber >= MAXSETS && !(reuse_slots && !reuse_slots->empty())) return -1;
  redundant_set = 0;
  rdSet(filename);
  return curSet;
}

std::string separator_name(char sep) {
  if (sep == '\t') return "tabs";
  if (sep == ' ') return "blanks";
  return std::string("`") + sep + "'";
}

// What a table's record must look like to be read in one pass: its
// separator, the columns wanted and which of them hold time stamps.  A copy
// of its own for each thread that reads records, for the time zone's cache.
struct RecordShape {
  static constexpr size_t kColumns = 64;
  char sep = 0;
  size_t max_col = 2;
  int xcol = 1;
  bool want[kColumns] = {};
  std::vector<char> time_col;
  LocalZone zone;
};

// A record whose chosen fields are all plain decimals or, in their
// columns, time stamps (no quotes before the last of them, no missing
// values): their values in vals, by column; false for any other record,
// which the general path then takes.  Reads nothing past the line's newline.
bool read_record(const char* p, const char* end, RecordShape& shape, double* vals) {
  const char* q = p;
  const char sep = shape.sep;
  for (size_t col = 1;; ++col) {
    if (shape.want[col] && shape.time_col[col]) {
      const char* e = q;
      while (e < end && *e != sep && *e != '\n' && *e != '\r') ++e;
      while (e > q && e[-1] == ' ') --e;
      const TimeField t = parse_time_field(q, size_t(e - q), &shape.zone);
      if (t.form != TimeForm::kTime) return false;
      vals[col] = t.seconds;
      q = e;
      while (*q == ' ' || *q == '\r') ++q;
    } else if (shape.want[col]) {
      q = plain_decimal(q, end, &vals[col]);
      if (!q) return false;
      while ((*q == ' ' && sep != ' ') || *q == '\r') ++q;
      const char c = *q;
      if (!(c == sep || c == '\n' || c == '\0' || (sep == ' ' && c == '\t'))) return false;
    } else {
      while (*q != sep && *q != '\n' && *q != '\0' && !(sep == ' ' && *q == '\t')) {
        if (*q == '"') return false;
        ++q;
      }
    }
    if (col == shape.max_col) break;
    if (sep == ' ') {
      if (*q != ' ' && *q != '\t') return false;
      while (*q == ' ' || *q == '\t') ++q;
    } else {
      if (*q != sep) return false;
      ++q;
      while (*q == ' ') ++q;
    }
  }
  return true;
}

// A file read as a table: records of fields, header lines that name the
// columns, the columns of -u (or the first two, or the only one), each
// y column filling a set of its own.  The lines that are not records
// (blank lines, comments, set names, parameters, move and draw) mean what
// they mean everywhere.
class TableReader {
 public:
  // errors counts the input's bad lines, shared with the plain reader's.
  TableReader(const char* filename, long* line_no, int* errors)
      : filename_(filename), line_no_(line_no), errors_(errors) {
    const TableOptions& o = table_options;
    if (o.columns_given) {
      k_ = int(o.columns.y.size());
      labels_.clear();
      for (const ColumnRef& r : o.columns.y)
        labels_.push_back(r.number >= 0 ? std::to_string(r.number) : r.name);
    }
    sep_ = o.separator;
    decimal_comma_ = sep_ == ';';
  }

  // Takes over the set the input's reading has made current (still empty).
  void start() { start_group(true); }

  // One line, ending at its newline or NUL.  Returns false when the input
  // cannot be read on.
  bool line(char* text, const char* end);

  // At the end of the input: the reader's own state is that of the last
  // column that has a set, which is the current one.
  void finish() {
    int last = k_ - 1;
    while (last > 0 && sets_[size_t(last)] < 0) --last;
    load_cursor(cursors_[size_t(last)]);
    if (!data_started_) report_headers();
  }

  int missing = 0, not_finite = 0;

  // Records of the fast form may be read on several threads: each point
  // lands in its own place in each column's run, and the rest of the lines
  // come here in order.  Not for y against the index, whose x the lines
  // before decide, nor while a column has no set.
  bool splittable() const {
    if (!data_started_ || !fast_ || xcol_ == 0) return false;
    for (int s : sets_)
      if (s < 0) return false;
    return true;
  }
  const RecordShape& record_shape() const { return shape_; }
  int columns() const { return int(ycols_.size()); }
  int y_column(int j) const { return ycols_[size_t(j)]; }
  // Column j's run state in the reader's, and back.
  void enter_column(int j) { load_cursor(cursors_[size_t(j)]); }
  void leave_column(int j) { cursors_[size_t(j)] = save_cursor(); }
  // n records were put in place.
  void took_records(size_t n) {
    if (n == 0) return;
    has_points_ = true;
    index_ += double(n);
  }

 private:
  // Each column's run state is kept in its cursor; the reader's own state
  // is loaded from it only around rdPoint and written back at once.
  void start_group(bool first) {
    if (!first) rdSet(filename_);
    sets_.assign(size_t(k_), -1);
    sets_[0] = extra_set ? -1 : curSet;
    cursors_.assign(size_t(k_), RunCursor{});
    cursors_[0] = save_cursor();
    for (int j = 1; j < k_; ++j) {
      sets_[size_t(j)] = fresh_set(filename_);
      cursors_[size_t(j)] = save_cursor();
    }
    has_points_ = false;
    index_ = 0;
    named_ = first && line_named;
    if (data_started_) assign_names();
  }

  void break_line(int j) { cursors_[size_t(j)].new_group = 1; }

  void store(int j, double x, double y) {
    RunCursor& c = cursors_[size_t(j)];
    has_points_ = true;
    if (!c.new_group && c.list->count < c.limit) {
      PointRun* run = c.list;
      run->x[run->count] = x;
      run->y[run->count] = y;
      ++run->count;
      redundant_set = 0;
      return;
    }
    if (sets_[size_t(j)] < 0) {
      report_extra();
      ++ignored_points;
      return;
    }
    load_cursor(c);
    rdPoint(x, y);
    c = save_cursor();
  }

  void error(const std::string& message) { error_at(*line_no_, message); }

  void error_at(long line, const std::string& message) {
    if (!filename_) return;   // standard input: skipped, as every bad line there
    if (++*errors_ <= kMaxReports) report(filename_, line, message.c_str());
  }

  void blank() {
    if (table_options.blank_breaks && last_blank_ != *line_no_ - 1) {
      for (int j = 0; j < k_; ++j) break_line(j);
    } else if (has_points_) {
      start_group(false);
    }
    last_blank_ = *line_no_;
  }

  void set_name(const char* text) {
    if (k_ == 1) {
      rdSetName(text);
    } else {
      for (int j = 0; j < k_; ++j)
        if (sets_[size_t(j)] >= 0) SetName(sets_[size_t(j)], (std::string(text) + ":" + labels_[size_t(j)]).c_str());
      given_name = nullptr;
    }
    named_ = true;
  }

  void assign_names() {
    if (named_) return;
    bool renamed = false;
    for (int j = 0; j < k_; ++j) {
      const int s = sets_[size_t(j)];
      const int col = ycols_[size_t(j)];
      if (s < 0) continue;
      if (header_ok_ && col >= 1 && size_t(col) <= header_.size() && !header_[size_t(col - 1)].empty()) {
        SetName(s, header_[size_t(col - 1)].c_str());
        renamed = true;
      } else if (table_options.columns_given && filename_) {
        SetName(s, (std::string(filename_) + ":" + std::to_string(col)).c_str());
        renamed = true;
      }
      // Otherwise the set keeps the input's name, as a plain file's does.
    }
    if (renamed) given_name = nullptr;
  }

  int find_column(const std::string& name) const {
    if (!header_ok_) return -1;
    for (size_t i = 0; i < header_.size(); ++i)
      if (header_[i] == name) return int(i) + 1;
    int found = -1;
    for (size_t i = 0; i < header_.size(); ++i)
      if (header_[i].size() == name.size() && lower_equal(header_[i].data(), header_[i].size(), lower(name).c_str())) {
        if (found >= 0) return -1;   // two that differ in case only: say so
        found = int(i) + 1;
      }
    return found;
  }

  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  }

  // The first record that is not a header: its field count decides
  // whether the header names the columns, and the columns are found.
  bool begin_data(size_t n) {
    data_started_ = true;
    // The last header line with as many fields as the data names the
    // columns; the one above it (vmstat's) is just a header.
    header_ok_ = false;
    header_.clear();
    for (const HeaderLine& h : headers_)
      if (h.fields.size() == n) {
        header_ = h.fields;
        header_ok_ = true;
      }
    if (!header_ok_ && !headers_.empty()) header_ = headers_.back().fields;
    ycols_.clear();
    const TableOptions& o = table_options;
    const char* file = filename_ ? filename_ : "standard input";
    if (!o.columns_given) {
      // One number a line is y against its index.
      xcol_ = n == 1 ? 0 : 1;
      ycols_.push_back(n == 1 ? 1 : 2);
    } else {
      auto resolve = [&](const ColumnRef& r, int* col) -> bool {
        if (r.number >= 0) {
          *col = r.number;
          return true;
        }
        *col = find_column(r.name);
        if (*col > 0) return true;
        std::fprintf(stderr, "Error: no column `%s' in `%s'\n", r.name.c_str(), file);
        if (header_.empty())
          std::fprintf(stderr, "  (it has no header line naming its columns)\n");
        else if (!header_ok_)
          std::fprintf(stderr, "  (its header line has %zu fields, its data lines %zu)\n",
                       header_.size(), n);
        return false;
      };
      if (!resolve(o.columns.x, &xcol_)) return false;
      for (const ColumnRef& r : o.columns.y) {
        int col;
        if (!resolve(r, &col)) return false;
        ycols_.push_back(col);
      }
    }
    max_col_ = size_t(xcol_);
    for (int c : ycols_) max_col_ = std::max(max_col_, size_t(c));
    find_time_columns(n);
    // Time stamps between blanks may be two words: those take the general path.
    fast_ = !decimal_comma_ && max_col_ < kFastColumns && !(any_time_ && sep_ == ' ');
    shape_ = RecordShape{};
    if (fast_) {
      shape_.sep = sep_;
      shape_.max_col = max_col_;
      shape_.xcol = xcol_;
      shape_.want[xcol_] = true;
      for (int c : ycols_) shape_.want[c] = true;
      shape_.time_col = time_col_;
    }
    ys_.resize(ycols_.size());
    kinds_.resize(ycols_.size());
    assign_names();
    // Words that name nothing are no header: the lines they stand on are
    // the errors they always were.
    if (!header_ok_) report_headers();
    return true;
  }

  // A chosen column whose field on the first data line is a time stamp is
  // read as time stamps, and its axis shows time.
  void find_time_columns(size_t n) {
    time_col_.assign(max_col_ + 1, 0);
    any_time_ = false;
    auto look = [&](int col, AxisShows* axis) {
      if (col < 1 || size_t(col) > n) return;
      const Field& f = fields_[size_t(col - 1)];
      const TimeField t = parse_time_field(f.begin, size_t(f.end - f.begin), &zone_);
      if (t.form != TimeForm::kTime) return;
      time_col_[size_t(col)] = 1;
      any_time_ = true;
      if (*axis == AxisShows::kNumbers)
        *axis = t.clock_only ? AxisShows::kClock : AxisShows::kTime;
      else if (*axis == AxisShows::kClock && !t.clock_only)
        *axis = AxisShows::kTime;
    };
    look(xcol_, &XAxisShows);
    for (int c : ycols_) look(c, &YAxisShows);
  }

  // The value of a chosen column's field; *bad is set for a time stamp
  // that is wrong (a line error with its own message).
  FieldKind value(int col, double* out, const char** bad) {
    const Field& f = fields_[size_t(col - 1)];
    if (!time_col_.empty() && time_col_[size_t(col)]) {
      if (f.begin != f.end) {
        const TimeField t = parse_time_field(f.begin, size_t(f.end - f.begin), &zone_);
        if (t.form == TimeForm::kTime) {
          *out = t.seconds;
          return FIELD_NUMBER;
        }
        if (t.form == TimeForm::kBad) {
          *bad = t.error;
          return FIELD_TEXT;
        }
      }
    }
    return field_value_fast(f, decimal_comma_, out);
  }

  void report_headers() {
    for (const HeaderLine& h : headers_) error_at(h.line, h.message);
    headers_.clear();
  }

  // What a line says as a plain file's line.
  static std::string plain_message(std::string text) {
    ParsedLine pl;
    if (parse_line(text.data(), &pl) == LINE_ERROR) return pl.text;
    return "Unknown line type";
  }

  void record(size_t n);
  bool fast_record(const char* p, const char* end);

  const char* filename_;
  long* line_no_;
  int* errors_;
  int k_ = 1;
  std::vector<std::string> labels_{"2"};
  char sep_ = 0;
  bool decimal_comma_ = false;
  bool data_started_ = false;
  bool header_ok_ = false;
  std::vector<std::string> header_;
  struct HeaderLine {
    long line;
    std::string message;
    std::vector<std::string> fields;
  };
  std::vector<HeaderLine> headers_;
  int xcol_ = 1;
  std::vector<int> ycols_{2};
  size_t max_col_ = 2;
  std::vector<Field> fields_;
  std::vector<double> ys_;
  std::vector<FieldKind> kinds_;
  std::vector<int> sets_;
  std::vector<RunCursor> cursors_;
  bool has_points_ = false;
  bool named_ = false;
  double index_ = 0;
  long last_blank_ = -2;
  bool first_record_seen_ = false;
  // Lines of plain decimals in the first columns are read in one pass.
  static constexpr size_t kFastColumns = RecordShape::kColumns;
  bool fast_ = false;
  RecordShape shape_;
  std::vector<char> time_col_;
  bool any_time_ = false;
  LocalZone zone_;
};

bool TableReader::fast_record(const char* p, const char* end) {
  double vals[kFastColumns];
  if (!read_record(p, end, shape_, vals)) return false;
  const double x = shape_.xcol ? vals[shape_.xcol] : index_;
  index_ += 1;
  const size_t k = ycols_.size();
  for (size_t j = 0; j < k; ++j) store(int(j), x, vals[ycols_[j]]);
  return true;
}

bool TableReader::line(char* text, const char* end) {
  ++*line_no_;
  char* p = text;
  while (num_is_space(*p)) ++p;
  if (*p == '\0') {
    blank();
    return true;
  }
  if (*p == '#') return true;
  if (*p == '"' && !quoted_record(p)) {
    ParsedLine pl;
    parse_line(text, &pl);
    set_name(pl.text);
    return true;
  }
  // A first word that ends in a colon is a parameter line, unless the
  // separator is in it; move and draw lines are points of the first column.
  // Neither starts like a number.
  if (data_started_ && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.' || *p == '+')) {
    if (!fast_ || !fast_record(p, end)) record(split_fields(p, sep_, max_col_, &fields_));
    return true;
  }
  char* w = p;
  while (*w && !num_is_space(*w)) ++w;
  const size_t wn = size_t(w - p);
  const bool has_sep = sep_ && sep_ != ' ' && std::memchr(p, sep_, wn);
  if (!has_sep && ((wn > 1 && p[wn - 1] == ':') || lower_equal(p, wn, "move") || lower_equal(p, wn, "draw"))) {
    ParsedLine pl;
    switch (parse_line(text, &pl)) {
      case LINE_PARAM:
        param_reset(pl.name, pl.value);
        return true;
      case LINE_MOVE:
        for (int j = 0; j < k_; ++j) break_line(j);
        [[fallthrough]];
      case LINE_DRAW:
        if (std::isfinite(pl.x) && std::isfinite(pl.y)) {
          store(0, pl.x, pl.y);
        } else {
          ++not_finite;
          break_line(0);
        }
        return true;
      default:
        error(pl.text ? pl.text : "Unknown line type");
        return true;
    }
  }

  if (!sep_) {
    sep_ = detect_separator(p);
    decimal_comma_ = sep_ == ';';
  } else if (!first_record_seen_) {
    // An explicit separator that the file does not use.
    if (sep_ != ' ' && !has_separator(p, sep_)) {
      std::vector<Field> words;
      if (detect_separator(p) != ' ' || split_fields(p, ' ', 2, &words) > 1) {
        report(filename_, *line_no_, ("Fields are not separated by " + separator_name(sep_)).c_str());
        return false;
      }
    }
  }
  first_record_seen_ = true;
  // Splitting unquotes in place; a header line may need its own text.
  std::string whole;
  if (!data_started_) whole.assign(text, size_t(end - text));
  const size_t n = split_fields(p, sep_, data_started_ ? max_col_ : SIZE_MAX, &fields_);
  if (!data_started_) {
    if (header_fields(fields_, n, decimal_comma_)) {
      HeaderLine h{*line_no_, plain_message(whole), {}};
      for (const Field& f : fields_) h.fields.emplace_back(f.begin, f.end);
      headers_.push_back(std::move(h));
      return true;
    }
    if (!begin_data(n)) return false;
  }
  record(n);
  return true;
}

void TableReader::record(size_t n) {
  const bool chosen = table_options.columns_given;
  // Without -u the messages are those of a plain file's point lines.
  auto beyond = [&](int col) {
    if (!chosen) return error(col == 2 ? "Cannot read second coordinate" : "Unknown line type");
    error("No column " + std::to_string(col) + " in this line: it has " + std::to_string(n) +
          (n == 1 ? " field" : " fields"));
  };
  auto not_number = [&](int col, bool is_x) {
    if (!chosen)
      return error(is_x || xcol_ == 0 ? "Unknown line type" : "Cannot read second coordinate");
    error("Column " + std::to_string(col) + " is not a number");
  };
  double v;
  const char* bad = nullptr;
  // A plain file's line is judged by its first word first.
  if (!chosen && xcol_ > 0 && n > 0 && value(xcol_, &v, &bad) == FIELD_TEXT)
    return bad ? error(bad) : not_number(xcol_, true);
  if (size_t(xcol_) > n) return beyond(xcol_);
  for (int c : ycols_)
    if (size_t(c) > n) return beyond(c);
  double x = index_;
  FieldKind xk = FIELD_NUMBER;
  if (xcol_ > 0) xk = value(xcol_, &x, &bad);
  if (bad) return error(bad);
  if (xk == FIELD_TEXT) return not_number(xcol_, true);
  const size_t k = ycols_.size();
  for (size_t j = 0; j < k; ++j) {
    kinds_[j] = value(ycols_[j], &ys_[j], &bad);
    if (bad) return error(bad);
    if (kinds_[j] == FIELD_TEXT) return not_number(ycols_[j], false);
  }
  index_ += 1;
  for (size_t j = 0; j < k; ++j) {
    // A point without a place: left out, and its line breaks there.
    if (xk == FIELD_MISSING || kinds_[j] == FIELD_MISSING) {
      ++missing;
      break_line(int(j));
    } else if (!std::isfinite(x) || !std::isfinite(ys_[j])) {
      ++not_finite;
      break_line(int(j));
    } else {
      store(int(j), x, ys_[j]);
    }
  }
}

// In a plain file, a bad line whose first two words are numbers or
// missing values, at least one missing, is a point left out.  The line's
// first word was cut off by parse_line; end is where the line ends.
bool missing_point(char* line, const char* end) {
  char* p = line;
  while (num_is_space(*p)) ++p;
  Field f[2];
  f[0].begin = p;
  f[0].end = p + std::strlen(p);
  if (f[0].end >= end) return false;   // no second word
  std::vector<Field> rest;
  if (split_fields(f[0].end + 1, ' ', 1, &rest) < 1) return false;
  f[1] = rest[0];
  bool any_missing = false;
  for (const Field& one : f) {
    double v;
    if (plain_missing(one)) {
      any_missing = true;
    } else if (field_value(one, false, &v) != FIELD_NUMBER) {
      return false;
    }
  }
  return any_missing;
}

}  // namespace

bool rdMissingPoint(char* line, const char* end) { return missing_point(line, end); }

namespace {

// One input being read: its block of unparsed bytes, its counts, and its
// table reader.  A file read at start-up goes through one of these from its
// start to its end; a live input (a pipe or a growing file that is
// followed) keeps one for as long as it is followed, and is fed what
// arrives, whole lines being taken as soon as their newline is there.
struct Input {
  explicit Input(const char* name)
      : filename(name),
        buf(kBlockSize + 1 + kSlack),
        table_reader(name, &line_no, &errors),
        table(table_options.columns_given || table_options.separator) {
    points_before = points_held();
    read_as_table = table;
    if (table) table_reader.start();
    first_list = curList;
    first_count = curList ? curList->count : 0;
    first_ignored = ignored_points;
  }

  // Where the next bytes go, at least one byte of room: the block grows for
  // one very long line.
  char* room(size_t* n) {
    size_t space = buf.size() - 1 - kSlack;
    if (have == space) {
      buf.resize(space * 2 + 1 + kSlack);
      space = buf.size() - 1 - kSlack;
    }
    *n = space - have;
    return buf.data() + have;
  }

  // A bad line of a named file is reported (the first few of them) and
  // counted; on standard input it is passed over.
  void line_problem(long line, const char* message) {
    if (!filename) return;
    if (++errors <= kMaxReports) report(filename, line, message);
  }

  // No point line of this input met yet.
  bool before_points() const {
    return curList == first_list && (!curList || curList->count == first_count) &&
           ignored_points == first_ignored;
  }

  // Returns false when reading must stop.
  bool handle(char* line, const char* end) {
    if (table) return table_reader.line(line, end);
    ++line_no;
    // parse_line cuts the line up; a table needs it whole.
    std::string whole;
    const bool header_region = before_points();
    if (header_region) {
      whole.assign(line, size_t(end - line));
      whole.append(kSlack, '\0');   // read ahead of like a block
    }
    ParsedLine pl;
    const LineKind kind = parse_line(line, &pl);
    if (header_region &&
        ((kind == LINE_ERROR && whole.find('\0') == size_t(end - line) &&
          starts_table(whole.data())) ||
         ((kind == LINE_ERROR || kind == LINE_DRAW) && starts_with_time(whole.c_str())) ||
         (kind == LINE_SETNAME && quoted_record(whole.c_str())))) {
      table = true;
      read_as_table = true;
      table_reader.start();
      --line_no;   // counted again as the table's
      return table_reader.line(whole.data(), whole.data() + (end - line));
    }
    if ((kind == LINE_DRAW || kind == LINE_MOVE) &&
        (!std::isfinite(pl.x) || !std::isfinite(pl.y))) {
      // A point without a place: left out, and the line breaks there.
      ++not_finite;
      rdGroup();
      return true;
    }
    switch (kind) {
      case LINE_BLANK:
        if (table_options.blank_breaks && last_blank != line_no - 1)
          rdGroup();
        else
          rdSet(filename);
        last_blank = line_no;
        break;
      case LINE_COMMENT:
        break;
      case LINE_SETNAME:
        rdSetName(pl.text);
        break;
      case LINE_DRAW:
        rdPoint(pl.x, pl.y);
        break;
      case LINE_MOVE:
        rdGroup();
        rdPoint(pl.x, pl.y);
        break;
      case LINE_PARAM:
        rdParam(pl.name, pl.value);
        break;
      case LINE_ERROR:
        if (missing_point(line, end)) {
          ++missing;
          rdGroup();
        } else {
          line_problem(line_no, pl.text);
        }
        break;
    }
    return true;
  }

  // Takes every whole line of the block, the got bytes just added included;
  // at the end of the input (eof) the last line too, with or without its
  // newline.  What is left is the start of a line still to come.
  void take(size_t got) {
    cur_file = filename;
    cur_line = &line_no;
    struct Forget {
      ~Forget() { cur_line = nullptr; }
    } forget;
    if (binary || stopped || no_memory) {
      eof = true;
      return;
    }
    size_t end = have + got;
    size_t start = 0;
    char* data = buf.data();
    data[end] = '\0';   // stops every scan at the end of the block
    if (first_block && std::memchr(data, '\0', end)) {
      // Not text: said once, and none of it is read.
      binary = true;
      eof = true;
      return;
    }
    // The byte order mark that spreadsheets put before UTF-8 text is no
    // part of the first line.
    if (first_block && end >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) start = 3;
    if (end > 0) first_block = false;
    if (skipping) {
      const char* nl = static_cast<const char*>(std::memchr(data, '\n', end));
      start = nl ? size_t(nl - data) + 1 : end;
      skipping = !nl;
    }
    for (;;) {
      double x, y;
#if defined(__SSE2__)
      if (const LineShape* sh = table ? nullptr : simd_point(data + start, shapes, &x, &y);
          sh && start + size_t(sh->len) < end) {
        ++line_no;
        take_point(x, y);
        start = size_t(take_run(data + start + sh->len + 1, *sh, &line_no) - data);
        continue;
      }
#endif
      const char* nl = find_newline(data + start, data + end);
      if (!nl) break;
      size_t next = size_t(nl - data) + 1;
      if (next - 1 - start > kMaxLine) {
        // Whether its newline came in the same block or not.
        ++line_no;
        line_problem(line_no, "Line too long");
        start = next;
        continue;
      }
      // Most other point lines are still simple: take them without the
      // general classification.
      if (!table && fast_point(data + start, nl, &x, &y)) {
        ++line_no;
        take_point(x, y);
        start = next;
        continue;
      }
      char saved = data[next];
      data[next] = '\0';
      if (!handle(data + start, data + next)) {
        stopped = true;
        eof = true;
        return;
      }
      data[next] = saved;
      start = next;
    }
    if (end - start > kMaxLine) {
      // No newline within the bound: the line is passed over up to its
      // newline, in blocks.
      ++line_no;
      line_problem(line_no, "Line too long");
      skipping = true;
      start = end;
    }
    if (eof && start < end) {
      // A last line without its newline (or the part of a line that was
      // read before a read error).
      data[end] = '\0';
      if (!handle(data + start, data + end)) stopped = true;
      start = end;
      cut_line = true;
    }
    have = end - start;
    if (have && start) std::memmove(data, data + start, have);
    if (no_memory) eof = true;
  }

  // Takes n bytes as if they had been read.
  void feed(const char* bytes, size_t n) {
    while (n > 0 && !eof) {
      size_t space = 0;
      char* to = room(&space);
      const size_t k = std::min(space, n);
      std::memcpy(to, bytes, k);
      take(k);
      bytes += k;
      n -= k;
    }
  }

  // The reports at the end of the input; ReadData's result.  A followed
  // input leaves the runs' room alone (shrink false): the runs of the
  // inputs still followed keep growing.
  long finish(bool shrink = true) {
    if (table) table_reader.finish();
    if (stopped) {
      if (shrink) shrink_runs();
      return -1;
    }
    not_finite += table_reader.not_finite;
    missing += table_reader.missing;
    if (errors > kMaxReports)
      std::fprintf(stderr, "  ... and %d more %s in `%s'\n", errors - kMaxReports,
                   errors - kMaxReports == 1 ? "error" : "errors", filename);
    if (binary) {
      report(filename, 0, "Binary data - file not read");
      ++errors;
    }
    if (no_memory) {
      // What was read stands, as after a read error, and the input ends.
      char text[64];
      std::snprintf(text, sizeof text, "out of memory after %ld points",
                    points_held() - points_before);
      report(filename, line_no, text);
      ++errors;
      no_memory = false;
    }
    if (read_errno) {
      // Counted like a bad line, at the line that could not be read whole.
      report(filename, cut_line ? line_no : line_no + 1, std::strerror(read_errno));
      ++errors;
    }
    if (not_finite)
      std::fprintf(stderr,
                   "Warning:  %d points with values that are not finite skipped in `%s'\n",
                   not_finite, filename ? filename : "standard input");
    if (missing)
      std::fprintf(stderr, "Warning:  %d points with missing values left out in `%s'\n", missing,
                   filename ? filename : "standard input");
    if (shrink) shrink_runs();
    if (errors) return -1;
    const long most = rdFindMax();
    // Otherwise the run would stop with no word of why.
    if (most < 0)
      std::fprintf(stderr, "Warning:  no data in `%s'\n", filename ? filename : "standard input");
    return most;
  }

  const char* filename;
  // The block, its terminating NUL, and zeroed slack for 8-byte loads.
  std::vector<char> buf;
  [[maybe_unused]] ShapeCache shapes;
  size_t have = 0;   // bytes of unparsed data at the start of buf
  long line_no = 0;
  int errors = 0;
  int not_finite = 0;
  int missing = 0;
  long last_blank = -2;
  int read_errno = 0;
  long points_before = 0;
  // Without a column choice or a separator a file is read as plain points
  // until a line before its first point says it is a table (a header, a
  // record with separators, a single number); from then on it is one.
  TableReader table_reader;
  bool table;
  PointRun* first_list = nullptr;
  size_t first_count = 0;
  long first_ignored = 0;
  bool eof = false;
  bool cut_line = false;
  bool first_block = true;
  bool binary = false;
  bool skipping = false;   // passing over a line that is too long
  bool stopped = false;    // a table whose columns are not there
};

}  // namespace

ReadSplit read_split;

namespace {

// The newlines in [p, end).
size_t count_lines(const char* p, const char* end) {
  size_t n = 0;
#if defined(__SSE2__)
  // Byte counters that take at most 255 blocks before they are summed.
  const __m128i nl = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i counts = _mm_setzero_si128();
    for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16)
      counts = _mm_sub_epi8(
          counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), nl));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

// One thread's stretch of a large file in one round: the whole lines that
// begin in it, read into a block of its own, and what was made of them.
struct Stretch {
  // A line that is not a point the threads take: the block reader takes it
  // in its place, after the points before it.
  struct Gap {
    size_t line;          // its index among the stretch's lines
    size_t begin, end;    // its bytes in buf, with its newline
  };
  char* buf = nullptr;        // the bytes read, then a NUL and zeroed slack
  off_t from = 0;             // the file offset of buf[0]
  size_t begin = 0, end = 0;  // its lines, [begin, end) of buf
  bool whole = false;         // end is where the next stretch begins
  size_t lines = 0;           // newlines in [begin, end)
  std::vector<Gap> gaps;
  // The box of each column's points before each gap and after the last,
  // column by column: those of the stretch between gaps g - 1 and g are
  // boxes[g * columns, (g + 1) * columns).
  std::vector<PointBox> boxes;
  RecordShape shape;          // the thread's own, for a table's records
  [[maybe_unused]] ShapeCache shapes;   // and for plain point lines
};

// Reads stretch k of the round that starts at pos (a line's start): its
// lines are those that begin at or after pos + k * size and before
// pos + (k + 1) * size; so that it knows where they begin, it reads from one
// byte before.  A stretch whose last line does not end within the lookahead
// (a long line, the end of the file, a failed read) is not whole: it keeps
// the lines it has whole.
void read_stretch(Stretch& s, int fd, off_t pos, int k, size_t size, size_t lookahead) {
  s.from = k ? pos + off_t(size_t(k) * size) - 1 : pos;
  const size_t want = size + lookahead + (k ? 1 : 0);
  char* b = s.buf;
  size_t got = 0;
  while (got < want) {
    const ssize_t r = pread(fd, b + got, want - got, s.from + off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;   // the end, or an error the block reader meets again
    got += size_t(r);
  }
  std::memset(b + got, 0, 1 + kSlack);
  s.gaps.clear();
  s.boxes.clear();
  s.whole = false;
  s.begin = 0;
  bool begun = true;
  if (k) {
    const char* nl = static_cast<const char*>(std::memchr(b, '\n', got));
    begun = nl != nullptr;
    s.begin = nl ? size_t(nl - b) + 1 : got;
  }
  // The stretch's last byte: its lines end at the first newline from there.
  const size_t edge = k ? size : size - 1;
  s.end = s.begin;
  if (begun && s.begin > edge) {
    s.whole = true;   // its first line began before it and reaches past it
  } else if (begun && edge < got) {
    if (const char* nl = static_cast<const char*>(std::memchr(b + edge, '\n', got - edge))) {
      s.end = size_t(nl - b) + 1;
      s.whole = true;
    }
  }
  if (!s.whole && begun && got > s.begin)
    if (const char* nl = static_cast<const char*>(memrchr(b + s.begin, '\n', got - s.begin)))
      s.end = size_t(nl - b) + 1;
  s.lines = count_lines(b + s.begin, b + s.end);
}

// Where the threads put one column's points: line i of stretch k of the
// round at xs[at[k] + i], ys[at[k] + i].
struct ColumnPlace {
  double* xs;
  double* ys;
};

// The stretch's lines, each in its own place: line i at xs[i] and ys[i]
// when it is a point that the block reader takes without the general
// classification, else a gap that the block reader fills in order, since it
// alone knows what such a line means where it stands.
void parse_stretch(Stretch& s, double* xs, double* ys) {
  char* b = s.buf;
  const char saved = b[s.end];
  b[s.end] = '\0';   // no line shape matches past the stretch
  const char* p = b + s.begin;
  const char* const end = b + s.end;
  size_t n = 0, since = 0;
  while (p < end) {
    double x, y;
#if defined(__SSE2__)
    if (const LineShape* sh = simd_point(p, s.shapes, &x, &y); sh && p + sh->len < end) {
      xs[n] = x;
      ys[n] = y;
      ++n;
      p = take_shaped(p + sh->len + 1, *sh, xs, ys, &n, s.lines);
      continue;
    }
#endif
    const char* nl = find_newline(p, end);
    if (size_t(nl - p) <= kMaxLine && fast_point(p, nl, &x, &y)) {
      xs[n] = x;
      ys[n] = y;
    } else {
      s.gaps.push_back({n, size_t(p - b), size_t(nl - b) + 1});
      s.boxes.push_back(points_box(xs + since, ys + since, n - since));
      since = n + 1;
    }
    ++n;
    p = nl + 1;
  }
  b[s.end] = saved;
  s.boxes.push_back(points_box(xs + since, ys + since, n - since));
}

// The same for a table's records of the fast form, whose x goes to every
// column and whose chosen y columns each to their own.
void parse_records(Stretch& s, const std::vector<int>& ycols, const ColumnPlace* cols) {
  char* b = s.buf;
  const char* p = b + s.begin;
  const char* const end = b + s.end;
  const size_t k = ycols.size();
  double vals[RecordShape::kColumns];
  size_t n = 0, since = 0;
  auto boxes = [&](size_t upto) {
    for (size_t j = 0; j < k; ++j)
      s.boxes.push_back(points_box(cols[j].xs + since, cols[j].ys + since, upto - since));
  };
  while (p < end) {
    char* nl = const_cast<char*>(find_newline(p, end));
    // The line ends at its newline, as the block reader hands it over.
    const char after = nl[1];
    nl[1] = '\0';
    const char* q = p;
    while (num_is_space(*q)) ++q;
    const char c = *q;
    const bool number = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+';
    if (size_t(nl - p) <= kMaxLine && number && read_record(q, nl + 1, s.shape, vals)) {
      const double x = vals[s.shape.xcol];
      for (size_t j = 0; j < k; ++j) {
        cols[j].xs[n] = x;
        cols[j].ys[n] = vals[ycols[j]];
      }
    } else {
      s.gaps.push_back({n, size_t(p - b), size_t(nl - b) + 1});
      boxes(n);
      since = n + 1;
    }
    nl[1] = after;
    ++n;
    p = nl + 1;
  }
  boxes(n);
}

// The threads a large input is read with, or 0 when it is read in blocks.
int split_threads(FILE* stream, const char* filename, int* fd, off_t* size) {
  // Standard input stays one stream, read in order.
  if (!filename || !fast_paths) return 0;
  const int threads = read_split.threads > 0 ? read_split.threads : std::min(usable_cores(), 16);
  if (threads < 2) return 0;
  *fd = fileno(stream);
  struct stat st;
  if (*fd < 0 || fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ftello(stream);
  if (at < 0 || st.st_size - at < off_t(read_split.min_bytes)) return 0;
  *size = st.st_size;
  return threads;
}

// Room for a point a line in the run that the next point goes to; a fresh
// run when the next point starts one.  Null without
// memory for it.
PointRun* reserve_points(size_t lines) {
  if (newGroup) {
    auto* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
    if (!run) return nullptr;
    *run = PointRun{};
    if (!resize_run(run, std::max(kFirstCapacity, lines))) {
      resize_run(run, 0);
      std::free(run);
      return nullptr;
    }
    run_origins.emplace_back(run, cur_file);
    *curSpot = run;
    curList = run;
    curSpot = &run->next;
    newGroup = 0;
    return run;
  }
  PointRun* run = curList;
  if (run->capacity - run->count < lines) {
    const size_t need = run->count + lines;
    const size_t more = run->capacity <= SIZE_MAX / 2 ? std::max(need, run->capacity * 2) : need;
    if (!resize_run(run, more) && !resize_run(run, need)) return nullptr;
  }
  settle_mapping();   // no mapper is at work on pages the threads write
  return run;
}

// Copies n points of src from `from` on into another run at `first`.
// Filling fresh pages costs several times the copy itself, so a large copy
// goes on the threads, in pieces that each lie under one page of the page
// table (2 MiB of addresses): no two threads then wait on one table's lock.
void copy_points(PointRun* run, size_t first, const PointRun* src, size_t from, size_t n,
                 int threads) {
  const size_t bytes = n * sizeof(double);
  if (threads < 2 || bytes < (size_t(256) << 10)) {
    std::memcpy(run->x + first, src->x + from, bytes);
    std::memcpy(run->y + first, src->y + from, bytes);
    return;
  }
  struct Piece {
    char* to;
    const char* from;
    size_t bytes;
  };
  std::vector<Piece> pieces;
  auto cut = [&](double* to, const double* at) {
    char* t = reinterpret_cast<char*>(to);
    const char* f = reinterpret_cast<const char*>(at);
    for (size_t left = bytes; left;) {
      const uintptr_t end = (reinterpret_cast<uintptr_t>(t) & ~(kTablePage - 1)) + kTablePage;
      const size_t b = std::min(left, size_t(end - reinterpret_cast<uintptr_t>(t)));
      pieces.push_back({t, f, b});
      t += b;
      f += b;
      left -= b;
    }
  };
  cut(run->x + first, src->x + from);
  cut(run->y + first, src->y + from);
  const int parts = std::min(threads, int(pieces.size()));
  crew().run(parts, [&](int k) {
    for (size_t i = size_t(k); i < pieces.size(); i += size_t(parts)) {
      const Piece& p = pieces[i];
      prefault_bytes(p.to, p.to + p.bytes);
      std::memcpy(p.to, p.from, p.bytes);
    }
  });
}

// Points [from, from + n) of src, which the threads wrote, become the
// next points of the current run: in place when they are already there,
// else copied (after a line that started a new run or set, or a gap that
// took no place).  box is theirs.
void append_points(PointRun* src, size_t from, size_t n, const PointBox& box, int threads) {
  if (n == 0) return;
  PointRun* run = reserve_points(n);
  if (!run) {
    no_memory = true;
    return;
  }
  const size_t first = run->count;
  if (run != src) {
    copy_points(run, first, src, from, n, threads);
  } else if (first != from) {
    std::memmove(run->x + first, src->x + from, n * sizeof(double));
    std::memmove(run->y + first, src->y + from, n * sizeof(double));
  }
  run->count += n;
  redundant_set = 0;
  if (!known_boxes.empty() && known_boxes.back().run == run && known_boxes.back().to == first) {
    widen_box(known_boxes.back().box, box);
    known_boxes.back().to = run->count;
  } else {
    known_boxes.push_back({run, first, run->count, box});
  }
  // The block reader's next point finds its room afresh.
  curLimit = run->count;
  mapped_to = run->count;
}

// The blocks of the threads' stretches, of at least the given bytes each.
// They are allocated here, before the threads start: a thread's first
// allocation of its own sets up an arena with calls that hold the whole
// address space, and the first reads of all would wait on them.  Blocks
// the size of a real stretch are one allocation, each under pages of the
// page table of its own (2 MiB of addresses), where no other thread's
// faults take the table's lock.  Null without memory for them.
std::unique_ptr<char, decltype(&std::free)> thread_blocks(std::vector<Stretch>& st,
                                                          size_t bytes) {
  const size_t align = bytes >= (size_t(64) << 10) ? kTablePage : 64;
  std::unique_ptr<char, decltype(&std::free)> blocks(nullptr, &std::free);
  if (bytes > SIZE_MAX / 2 / st.size()) return blocks;
  const size_t block = (bytes + align - 1) / align * align;
  blocks.reset(static_cast<char*>(std::aligned_alloc(align, block * st.size())));
  if (!blocks) return blocks;
  for (size_t k = 0; k < st.size(); ++k) {
    st[k].buf = blocks.get() + block * k;
    st[k].gaps.reserve(64);
    st[k].boxes.reserve(256);
  }
  return blocks;
}

// Reads the input from offset pos on (a line's start; the block reader may
// hold the bytes from there to the end of its block), round after round,
// with the given threads; each stretch's lines of points go straight into the current run,
// in order, and the first line of another kind and what follows it in the
// round go through the input's block reader, in order too.  Returns the
// offset at which the block reader goes on: the end of the last round.
off_t read_rounds(Input& in, int fd, off_t pos, off_t size, int threads) {
  // A file of a few rounds gets shorter stretches, so that the blocks the
  // threads read into stay small beside the points they hold.
  const size_t fair = size_t(size - pos) / (size_t(threads) * 4);
  const size_t stretch =
      std::max<size_t>(std::min(read_split.stretch, std::max(fair, read_split.stretch / 16)), 1);
  std::vector<Stretch> st(static_cast<size_t>(threads));
  std::unique_ptr<char, decltype(&std::free)> blocks(nullptr, &std::free);
  std::vector<size_t> at(static_cast<size_t>(threads));
  std::vector<ColumnPlace> places;
  TableReader& table = in.table_reader;
  for (;;) {
    // The end of the file, short of a round, is shared out in shorter
    // stretches, unless only a few lines are left.
    const size_t left = size > pos ? size_t(size - pos) : 0;
    const size_t now = left / size_t(threads) < stretch ? left / size_t(threads) + 1 : stretch;
    // What the block reader must decide itself, and the last few bytes.
    if ((in.table && !table.splittable()) || in.eof || in.skipping || no_memory || extra_set ||
        now < std::min(stretch, kLeastStretch))
      return pos;
    if (!blocks && !(blocks = thread_blocks(st, stretch + read_split.lookahead + 2 + kSlack)))
      return pos;   // no memory for them: the block reader goes on
    const bool records = in.table;
    if (records)
      for (Stretch& s : st) s.shape = table.record_shape();
    crew().run(threads, [&](int k) {
      read_stretch(st[size_t(k)], fd, pos, k, now, read_split.lookahead);
    });
    int last = 0;
    size_t lines = 0;
    for (;; ++last) {
      lines += st[size_t(last)].lines;
      if (!st[size_t(last)].whole || last == threads - 1) break;
    }
    const off_t round_end = st[size_t(last)].from + off_t(st[size_t(last)].end);
    if (round_end <= pos) return pos;   // not one whole line
    // The start of a line that the block reader holds is read again here.
    in.have = 0;
    at[0] = 0;
    for (int k = 1; k <= last; ++k) at[size_t(k)] = at[size_t(k - 1)] + st[size_t(k - 1)].lines;

    // Each column's points go into its current run, or into a run of the
    // threads' own when its next point starts a new one (they are then
    // copied out); a plain file has one column, the reader's own.
    const int columns = records ? table.columns() : 1;
    std::vector<int> ycols;
    for (int j = 0; records && j < columns; ++j) ycols.push_back(table.y_column(j));
    struct Column {
      PointRun own{};
      PointRun* dest = nullptr;
      size_t base = 0;
    };
    std::vector<Column> col(static_cast<size_t>(columns));
    auto enter = [&](int j) {
      if (records) table.enter_column(j);
    };
    auto leave = [&](int j) {
      if (records) table.leave_column(j);
    };
    auto free_own = [&] {
      for (Column& c : col) resize_run(&c.own, 0);
    };
    for (int j = 0; j < columns && lines; ++j) {
      Column& c = col[size_t(j)];
      enter(j);
      if (newGroup) {
        c.dest = resize_run(&c.own, lines) ? &c.own : nullptr;
      } else {
        c.dest = reserve_points(lines);
        if (c.dest) c.base = c.dest->count;
      }
      leave(j);
      if (!c.dest) {
        free_own();
        no_memory = true;
        return pos;
      }
    }
    // The points' room that the round fills, column by column.
    std::vector<FreshRange> fresh;
    for (const Column& c : col)
      if (c.dest) {
        fresh.push_back({reinterpret_cast<char*>(c.dest->x + c.base), lines * sizeof(double)});
        fresh.push_back({reinterpret_cast<char*>(c.dest->y + c.base), lines * sizeof(double)});
      }
    places.clear();
    for (int k = 0; k <= last && lines; ++k)
      for (const Column& c : col)
        places.push_back(
            {c.dest->x + c.base + at[size_t(k)], c.dest->y + c.base + at[size_t(k)]});
    if (lines)
      crew().run(last + 1, [&](int k) {
        // One request per thread maps the pages the round fills: far less
        // than a fault each, most of all where few processors share the work.
        map_share(fresh, k, last + 1);
        Stretch& s = st[size_t(k)];
        if (!s.lines) return;
        const ColumnPlace* place = places.data() + size_t(k) * size_t(columns);
        if (records)
          parse_records(s, ycols, place);
        else
          parse_stretch(s, place[0].xs, place[0].ys);
      });

    // In order: the points up to each gap, then the gap's line.  Should a
    // line change how the rest must be read (a table's columns, a set
    // beyond the last, no memory left), the rest of the round goes line by
    // line.  The points between two gaps, across stretches, are taken at
    // once: after a line that starts a new run they are one copy, not one
    // for each stretch.
    size_t pending_from = 0, pending = 0;
    std::vector<PointBox> pending_box(static_cast<size_t>(columns));
    auto take = [&](int k, size_t from, size_t n, size_t box) {
      if (n == 0) return;
      if (pending == 0) {
        pending_from = at[size_t(k)] + from;
        for (int j = 0; j < columns; ++j)
          pending_box[size_t(j)] = st[size_t(k)].boxes[box * size_t(columns) + size_t(j)];
      } else {
        for (int j = 0; j < columns; ++j)
          widen_box(pending_box[size_t(j)], st[size_t(k)].boxes[box * size_t(columns) + size_t(j)]);
      }
      pending += n;
    };
    auto flush = [&] {
      if (pending == 0) return;
      for (int j = 0; j < columns; ++j) {
        const Column& c = col[size_t(j)];
        enter(j);
        append_points(c.dest, c.base + pending_from, pending, pending_box[size_t(j)], threads);
        leave(j);
      }
      if (records) table.took_records(pending);
      in.line_no += long(pending);
      pending = 0;
    };
    bool split = true;
    for (int k = 0; k <= last && split; ++k) {
      Stretch& s = st[size_t(k)];
      if (!s.lines) continue;
      size_t line = 0, box = 0;
      for (const Stretch::Gap& g : s.gaps) {
        take(k, line, g.line - line, box++);
        flush();
        in.feed(s.buf + g.begin, g.end - g.begin);
        line = g.line + 1;
        if (in.table != records || (records && !table.splittable()) || in.eof || extra_set ||
            no_memory) {
          split = false;
          in.feed(s.buf + g.end, s.end - g.end);
          for (int j = k + 1; j <= last && !in.eof; ++j)
            in.feed(st[size_t(j)].buf + st[size_t(j)].begin,
                    st[size_t(j)].end - st[size_t(j)].begin);
          break;
        }
      }
      if (split) take(k, line, s.lines - line, box);
    }
    flush();
    free_own();
    pos = round_end;
  }
}

}  // namespace

long ReadData(FILE* stream, const char* filename) {
  // Beyond the 64th set the input is still read, for its parameter lines
  // and errors; its points are ignored with one report.
  rdSet(filename);
  extra_reported = false;
  no_memory = false;

  // Lines are read whole, however long, from large blocks; one spare byte
  // past the data terminates the line being parsed.
  Input in(filename);
  std::optional<MappingScope> mapping(std::in_place);
  // Every input, a regular file too, is read in blocks: a mapped file that
  // another program truncates would kill the reader with SIGBUS, and a
  // read that fails must say so rather than pass for the end of the file.
  // A large file is read on several threads once its first block has been
  // read here, where a NUL byte makes it binary and a header makes it a table.
  int fd = -1;
  off_t size = 0;
  const int threads = split_threads(stream, filename, &fd, &size);
  off_t next_split = 0;
  while (!in.eof) {
    size_t room = 0;
    char* to = in.room(&room);
    errno = 0;
    size_t got = std::fread(to, 1, room, stream);
    if (got < room && std::ferror(stream)) {
      // What was read stands; the input ends here as if it were complete.
      in.read_errno = errno ? errno : EIO;
      in.eof = true;
    }
    if (got == 0) in.eof = true;
    in.take(got);
    if (!threads || in.eof || in.skipping) continue;
    // Where the line that the block holds the start of begins.
    const off_t pos = ftello(stream) - off_t(in.have);
    if (pos < next_split) continue;
    const off_t end = read_rounds(in, fd, pos, size, threads);
    if (end != pos) {
      if (fseeko(stream, end, SEEK_SET) != 0) {
        in.read_errno = errno ? errno : EIO;
        in.eof = true;
      }
    } else {
      // Nothing to split here (a long line, a stretch the blocks must take):
      // tried again after the blocks have passed a round's worth.
      next_split = pos + off_t(read_split.stretch) * threads;
    }
  }
  mapping.reset();   // the mappers are joined before the runs shrink
  return in.finish();
}
namespace {

// Where a followed input's points go: the reader's state for the current
// set, kept apart for each such input while another one is read.
struct ReadPlace {
  RunCursor run;
  int set;
  bool named;
  int redundant, extra;
  const char* given;
  bool reported;
};

ReadPlace save_place() {
  return {save_cursor(), curSet,   line_named, redundant_set,
          extra_set,     given_name, extra_reported};
}

void load_place(const ReadPlace& c) {
  // The run may have been shrunk meanwhile: the next point checks its room.
  RunCursor run = c.run;
  run.limit = 0;
  run.mapped = 0;
  load_cursor(run);
  curSet = c.set;
  line_named = c.named;
  redundant_set = c.redundant;
  extra_set = c.extra;
  given_name = c.given;
  extra_reported = c.reported;
}

void free_runs(PointRun* r) {
  while (r) {
    PointRun* next = r->next;
    // Nothing may name it after it has gone.
    std::erase_if(run_origins, [r](const auto& origin) { return origin.first == r; });
    resize_run(r, 0);
    std::free(r);
    r = next;
  }
}

}  // namespace

struct LiveInput {
  explicit LiveInput(const char* name) : filename(name) {}
  const char* filename;
  std::unique_ptr<Input> in;   // made once the input's first set is there
  ReadPlace cursor{};
  std::vector<int> slots;   // the sets it started, in order
  std::vector<int> reuse;   // its sets, to be taken again after a restart

  // Runs fn with the reader in this input's place.
  template <typename Fn>
  void within(Fn fn) {
    load_place(cursor);
    started_slots = &slots;
    reuse_slots = &reuse;
    {
      // Mappers for what arrives now, joined before the next input (whose
      // points may not be in this run) is read.
      MappingScope mapping;
      fn();
    }
    cursor = save_place();
    started_slots = nullptr;
    reuse_slots = nullptr;
  }

  // Starts the input's first set: a set of its own, even when the one
  // before is still empty, since that one may belong to another input.
  void start() {
    redundant_set = 0;
    started_slots = &slots;
    reuse_slots = &reuse;
    rdSet(filename);
    extra_reported = false;
    // Its first point starts a run of its own; the run before may be
    // another input's, or gone (after a restart).
    curList = nullptr;
    in = std::make_unique<Input>(filename);
    cursor = save_place();
    started_slots = nullptr;
    reuse_slots = nullptr;
  }
};

LiveInput* rdOpen(const char* filename) {
  known_boxes.clear();
  auto* live = new LiveInput(filename);
  live->start();
  return live;
}

void rdFeed(LiveInput* live, const char* bytes, size_t n) {
  known_boxes.clear();
  live->within([&] { live->in->feed(bytes, n); });
}

long rdClose(LiveInput* live, int read_errno) {
  long result = -1;
  live->within([&] {
    live->in->read_errno = read_errno;
    live->in->eof = true;
    live->in->take(0);
    result = live->in->finish(false);
  });
  delete live;
  return result;
}

void rdForget(LiveInput* live) { delete live; }

void rdRestart(LiveInput* live) {
  known_boxes.clear();
  // No mapper runs between two feeds: the runs are this thread's alone.
  for (int slot : live->slots) {
    free_runs(PlotData[slot].runs);
    PlotData[slot].runs = nullptr;
  }
  live->reuse = live->slots;
  live->slots.clear();
  live->start();
}

bool rdTrim(LiveInput* live, double x_min) {
  known_boxes.clear();
  // No mapper runs between two feeds: the runs are this thread's alone.
  bool changed = false;
  for (int slot : live->slots) {
    for (PointRun** link = &PlotData[slot].runs; *link;) {
      PointRun* run = *link;
      // The first point at or past the edge, and the one before it, which
      // the line enters the window from, are kept.
      size_t keep = 0;
      while (keep < run->count && !(run->x[keep] >= x_min)) keep++;
      const bool current = run == live->cursor.run.list;
      if (keep == run->count && !current) {
        // Wholly before the window, and never to grow again.
        *link = run->next;
        if (live->cursor.run.spot == &run->next) live->cursor.run.spot = link;
        run->next = nullptr;
        free_runs(run);
        changed = true;
        continue;
      }
      const size_t drop = keep > 0 ? keep - 1 : 0;
      // Moved down only once the dropped points are half the run, so that
      // every point is moved a bounded number of times.
      if (drop > 0 && 2 * drop >= run->count) {
        const size_t left = run->count - drop;
        std::memmove(run->x, run->x + drop, left * sizeof(double));
        std::memmove(run->y, run->y + drop, left * sizeof(double));
        // The room stays: a table's other columns keep their own count of
        // it, and the run fills it again.
        run->count = left;
        changed = true;
      }
      link = &run->next;
    }
  }
  return changed;
}
