// The data file reader: classifies lines and fills PlotData with sets of
// point runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

char* heap_copy(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) std::abort();
  std::memcpy(copy, text, n);
  return copy;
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
    run->capacity *= 2;
    run->x = static_cast<double*>(grow(run->x, size_t(run->capacity) * sizeof(double)));
    run->y = static_cast<double*>(grow(run->y, size_t(run->capacity) * sizeof(double)));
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
  std::vector<char> buf(kBlockSize + 1);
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
    if (have == buf.size() - 1) buf.resize(buf.size() * 2);  // one very long line
    size_t got = std::fread(buf.data() + have, 1, buf.size() - 1 - have, stream);
    if (got == 0) eof = true;
    size_t end = have + got;
    size_t start = 0;
    char* data = buf.data();
    for (;;) {
      void* nl = std::memchr(data + start, '\n', end - start);
      if (!nl) break;
      size_t next = size_t(static_cast<char*>(nl) - data) + 1;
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
