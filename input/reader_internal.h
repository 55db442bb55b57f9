// Reader internals for the fuzz target, which reads many inputs in one
// process and must start each from empty sets, as a fresh process would.
#pragma once
#include <cstddef>

// Frees every run and forgets every set; each set gets its default name
// back and the reader its starting state.
void rdReset();
// How many set slots have been started so far.
int rdSetCount();
// Whether the last input was read as a table (a header, separators, a
// single column, time stamps) rather than as lines of the plain grammar.
bool rdReadAsTable();
// Whether a line of the plain grammar that parse_line has just cut up (and
// found in error) is a point with a missing value, which breaks the line
// instead; end is the line's end.
bool rdMissingPoint(char* line, const char* end);

// The reader's block: a NUL byte in an input's first block makes it binary,
// and it is not read.
constexpr unsigned long kReadBlock = 256 * 1024;
// The longest line taken, before its newline; a longer one is a line error
// ("Line too long") and is passed over up to its newline, so that no input
// needs more memory for its lines than about twice this.
constexpr unsigned long kMaxLine = 1ul << 20;

// How a large regular file is read on several threads: once the first block
// is read, the rest, when at least min_bytes are left, goes in rounds of one
// stretch of stretch bytes (and whole lines) per thread, each read and parsed
// by its own thread; a stretch's last line may reach lookahead bytes past it.
// threads 0 means one per usable core (no split on one core).  Tests and the
// fuzzer make them small, to split small inputs everywhere.
struct ReadSplit {
  size_t min_bytes = size_t(4) << 20;
  size_t stretch = size_t(1) << 20;
  size_t lookahead = size_t(64) << 10;
  int threads = 0;
};
extern ReadSplit read_split;
