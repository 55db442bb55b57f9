// Reader internals for the fuzz target, which reads many inputs in one
// process and must start each from empty sets, as a fresh process would.
#pragma once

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
