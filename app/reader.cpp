// The data file reader: classifies lines and fills PlotData with sets of
// point runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/data.h"
#include "app/numparse.h"
#include "params/params.h"

PlotSet PlotData[MAXSETS];

// Reader state; it carries over from one input to the next.
static int setNumber = 0;
static PointRun** curSpot = nullptr;
static PointRun* curList = nullptr;
static int newGroup = 0;
static int redundant_set = 0;

namespace {

constexpr int kFirstCapacity = 128;
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kSlack = 32;

char* heap_copy(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) std::abort();
  std::memcpy(copy, text, n);
  return copy;
}

// The new upper half of a grown array will be written point by point; one
// request that maps it all at once costs less than a fault per page.
void prefault(void* block, size_t half) {
#if defined(MADV_POPULATE_WRITE)
  if (half < (1u << 16)) return;
  auto first = (reinterpret_cast<uintptr_t>(block) + half + 4095) & ~uintptr_t(4095);
  auto last = (reinterpret_cast<uintptr_t>(block) + 2 * half) & ~uintptr_t(4095);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)half;
#endif
}

void* grow(void* block, size_t bytes) {
  void* p = std::realloc(block, bytes);
  if (!p) std::abort();
  return p;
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

void report(const char* filename, int line, const char* message) {
  std::fprintf(stderr, "Error in file `%s' at line %d:\n  %s\n",
               filename ? filename : "standard input", line, message);
}

// Recognises a line of the common form "x y" followed by anything and its
// newline, with exactly the result parse_line would give; returns the start
// of the next line, or null to leave the line to the general path.  The
// caller has put a NUL after the block, which stops every scan.
const char* fast_point(const char* p, double* x, double* y) {
  while (*p == ' ' || *p == '\t') ++p;
  char c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  const char* e;
  if (!(e = scan_plain_decimal(p, x)) && scan_lf(p, x, &e) != 1) return nullptr;
  // The first word must end where the number ends, at a blank or tab; the
  // second number is then read from the character after that one.
  if (*e != ' ' && *e != '\t') return nullptr;
  p = e + 1;
  while (*p == ' ' || *p == '\t') ++p;
  c = *p;
  if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) return nullptr;
  if (!(e = scan_plain_decimal(p, y)) && scan_lf(p, y, &e) != 1) return nullptr;
  // Text after the second number is ignored; no number runs past the
  // newline, so the line's end needs no check here.
  return e;
}

// The first newline at or after p and before end, or null.  Reads 32 bytes
// at a time, so the block needs kSlack readable bytes after its end.
inline const char* find_newline(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  for (; p < end; p += 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, nl))) |
                 (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, nl))) << 16);
    if (m) {
      const char* q = p + __builtin_ctz(m);
      return q < end ? q : nullptr;
    }
  }
  return nullptr;
#else
  return static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
#endif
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
    if (n > 0 && value[n - 1] == '\n') value[n - 1] = '\0';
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
  if (redundant_set) return 1;
  if (setNumber >= MAXSETS) return 0;
  char deflt[32];
  std::snprintf(deflt, sizeof deflt, "Set %d", setNumber);
  PlotSet& set = PlotData[setNumber];
  // The set takes the file's name only while it still has its default one.
  if (filename && set.name && std::strcmp(set.name, deflt) == 0)
    set.name = const_cast<char*>(filename);
  set.runs = nullptr;
  curSpot = &set.runs;
  newGroup = 1;
  ++setNumber;
  redundant_set = 1;
  return 1;
}

void rdSetName(const char* text) {
  // Before any set was started there is no current set to name.
  if (setNumber < 1) return;
  PlotData[setNumber - 1].name = heap_copy(text);
}

void rdGroup() { newGroup = 1; }

void rdPoint(double x, double y) {
  if (newGroup) {
    PointRun* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
    if (!run) std::abort();
    run->count = 0;
    run->capacity = kFirstCapacity;
    run->x = static_cast<double*>(grow(nullptr, kFirstCapacity * sizeof(double)));
    run->y = static_cast<double*>(grow(nullptr, kFirstCapacity * sizeof(double)));
    run->next = nullptr;
    *curSpot = run;
    curList = run;
    curSpot = &run->next;
    newGroup = 0;
  }
  PointRun* run = curList;
  if (run->count >= run->capacity) {
    size_t old_bytes = size_t(run->capacity) * sizeof(double);
    run->capacity *= 2;
    run->x = static_cast<double*>(grow(run->x, size_t(run->capacity) * sizeof(double)));
    run->y = static_cast<double*>(grow(run->y, size_t(run->capacity) * sizeof(double)));
    prefault(run->x, old_bytes);
    prefault(run->y, old_bytes);
  }
  run->x[run->count] = x;
  run->y[run->count] = y;
  ++run->count;
  redundant_set = 0;
}

int rdFindMax() {
  int most = -1;
  for (int s = 0; s < setNumber; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next)
      if (run->count > most) most = run->count;
  return most;
}

int ReadData(FILE* stream, const char* filename) {
  if (!rdSet(filename)) {
    report(filename, 0, "Too many data sets - extra data ignored");
    return -1;
  }

  // Lines are read whole, however long, from large blocks; one spare byte
  // past the data terminates the line being parsed.
  // The block, its terminating NUL, and zeroed slack for 8-byte loads.
  std::vector<char> buf(kBlockSize + 1 + kSlack);
  size_t have = 0;   // bytes of unparsed data at the start of buf
  int line_no = 0;
  int errors = 0;
  bool eof = false;

  // Returns false when reading must stop (no set slot left).
  auto handle = [&](char* line) -> bool {
    ++line_no;
    ParsedLine pl;
    switch (parse_line(line, &pl)) {
      case LINE_BLANK:
        if (!rdSet(filename)) {
          report(filename, line_no, "Too many data sets - extra data ignored");
          return false;
        }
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
        param_reset(pl.name, pl.value);
        break;
      case LINE_ERROR:
        if (filename) {
          report(filename, line_no, pl.text);
          ++errors;
        }
        break;
    }
    return true;
  };

  while (!eof) {
    size_t room = buf.size() - 1 - kSlack;
    if (have == room) {   // one very long line
      buf.resize(room * 2 + 1 + kSlack);
      room = buf.size() - 1 - kSlack;
    }
    size_t got = std::fread(buf.data() + have, 1, room - have, stream);
    if (got == 0) eof = true;
    size_t end = have + got;
    size_t start = 0;
    char* data = buf.data();
    data[end] = '\0';   // stops every scan at the end of the block
    for (;;) {
      const char* nl = find_newline(data + start, data + end);
      if (!nl) break;
      size_t next = size_t(nl - data) + 1;
      // Most lines are two plain numbers: take them without the general
      // classification.  Line starts come from the newline search, so the
      // parse of one line never waits for the previous one.
      double x, y;
      if (fast_point(data + start, &x, &y)) {
        ++line_no;
        PointRun* run = curList;
        if (!newGroup && run->count < run->capacity) {   // rdPoint, inline
          run->x[run->count] = x;
          run->y[run->count] = y;
          ++run->count;
          redundant_set = 0;
        } else {
          rdPoint(x, y);
        }
        start = next;
        continue;
      }
      char saved = data[next];
      data[next] = '\0';
      if (!handle(data + start)) return -1;
      data[next] = saved;
      start = next;
    }
    if (eof && start < end) {
      // A last line without its newline.
      data[end] = '\0';
      if (!handle(data + start)) return -1;
      start = end;
    }
    have = end - start;
    if (have && start) std::memmove(data, data + start, have);
  }

  if (errors) return -1;
  return rdFindMax();
}
