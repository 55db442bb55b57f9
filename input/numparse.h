// Number scanning with the exact behaviour of the C library's "%lf"
// conversion (glibc): same accepted prefix, same value, same result codes,
// but without the per-call cost of the formatted-input machinery.
#pragma once

// Reads one double from s like sscanf(s, "%lf", out): skips leading white
// space, then takes the longest prefix the conversion would take.  Returns 1
// on success, 0 when the text does not start a number, -1 when only white
// space is left.  On success *out is set and, if end is not null, *end
// points just past the characters consumed.
int scan_lf(const char* s, double* out, const char** end);

// Like sscanf(s, "%lf %lf", x, y): returns the number of values stored, or
// -1 when s holds only white space.
int scan_lf_lf(const char* s, double* x, double* y);

// A number that white space (or the end of the text) follows, as the
// reader's point lines have them: when it returns non-null, *out and the
// returned end are exactly what scan_lf would give for s, which must start
// at the number (no leading white space).  Returns null, *out untouched or
// not, for anything else; the caller then asks scan_lf.  Looks at nothing
// at or past end, but reads 8 bytes at a time: 8 bytes past end must be
// readable.
const char* scan_lf_before_space(const char* s, const char* end, double* out);

// True for the characters isspace() accepts in the "C" locale.
inline bool num_is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

