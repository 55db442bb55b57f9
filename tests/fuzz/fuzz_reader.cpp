// Fuzz target: the line classifier, the whole-stream reader and the number
// scanner, which is also checked against the C library's "%lf".
//
// Built a second time with VORLIN_FUZZ_LARGE as fuzz_reader_large, which
// repeats the input's body up to a few megabytes, so that runs grow far
// past their first arrays and start the page-mapping threads, lines outgrow
// a block and the bound, and a regular file is read on several threads; it
// may also make the read fail part way.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "input/numparse.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"

// Parameter lines go to the real parameter table, which is never set up
// here: it says so on standard error (sent to /dev/null) and changes nothing.

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void reset_reader() { rdReset(); }

void check_numbers(const char* text) {
  double want = 0, got = 0;
  int want_n = -1;
  const char* end = nullptr;
  int wr = std::sscanf(text, "%lf%n", &want, &want_n);
  int gr = scan_lf(text, &got, &end);
  check(wr == gr, "scan_lf result differs from sscanf");
  if (wr == 1) {
    check(end - text == want_n, "scan_lf length differs from sscanf");
    check(same(got, want), "scan_lf value differs from sscanf");
    // Where the prefix is a complete number, strtod must agree on the value.
    std::string prefix(text, size_t(want_n));
    char* send = nullptr;
    double sv = std::strtod(prefix.c_str(), &send);
    if (*send == '\0') check(same(sv, got), "scan_lf value differs from strtod");
  }
  // The reader's shortcut for numbers that end at white space declines or
  // agrees, whatever the line ends with.
  if (wr >= 0 && !num_is_space(text[0])) {
    std::string padded = std::string(text) + std::string(8, '\0');
    double fast = 0;
    if (const char* fe = scan_lf_before_space(padded.c_str(), padded.c_str() + std::strlen(text), &fast)) {
      check(wr == 1 && fe - padded.c_str() == want_n, "scan_lf_before_space length differs");
      check(same(fast, want), "scan_lf_before_space value differs");
    }
  }
  double wx = 0, wy = 0, gx = 0, gy = 0;
  wr = std::sscanf(text, "%lf %lf", &wx, &wy);
  gr = scan_lf_lf(text, &gx, &gy);
  check(wr == gr, "scan_lf_lf result differs from sscanf");
  if (wr >= 1) check(same(gx, wx), "scan_lf_lf first value differs");
  if (wr == 2) check(same(gy, wy), "scan_lf_lf second value differs");
}

void check_parse_line(const char* text, size_t len) {
  std::vector<char> buf(text, text + len + 1);
  ParsedLine r{};
  LineKind k = parse_line(buf.data(), &r);
  check(k == r.kind, "kind returned and stored differ");
  const char* lo = buf.data();
  const char* hi = buf.data() + buf.size();
  auto inside = [&](const char* p) { return p >= lo && p < hi; };
  if (k == LINE_SETNAME) check(inside(r.text), "set name outside the buffer");
  if (k == LINE_PARAM) check(inside(r.name) && inside(r.value), "parameter outside the buffer");
  if (k == LINE_ERROR) check(r.text && *r.text, "error without message");
}

// What the sets hold, as text, with exact bits of every value.
std::string snapshot(long result) {
  std::string out = std::to_string(result) + "/" + std::to_string(rdSetCount()) + ":";
  for (int s = 0; s < MAXSETS; ++s) {
    if (!PlotData[s].runs) continue;
    out += "[" + std::to_string(s) + " " + PlotData[s].name + "]";
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      out += "(";
      for (size_t i = 0; i < run->count; ++i) {
        uint64_t bx, by;
        std::memcpy(&bx, &run->x[i], 8);
        std::memcpy(&by, &run->y[i], 8);
        if (std::isnan(run->x[i])) bx = 1;   // any NaN is the same NaN
        if (std::isnan(run->y[i])) by = 1;
        out += std::to_string(bx) + "," + std::to_string(by) + ";";
      }
      out += ")";
    }
  }
  return out;
}

// The reader without any of its shortcuts: every line, split at newlines
// and cut at an inner NUL, goes through parse_line and the reader's one
// switch of the plain grammar.  An input that the reader takes for a table
// is not compared with it.
long reference_read(const char* bytes, size_t n, const char* filename) {
  // Past the 64th set the input is still read; its points are ignored.
  InputReader in(filename, set_book().batch);
  in.start_set(filename);
  // A NUL byte in the first block: binary, and not read at all.
  if (std::memchr(bytes, '\0', std::min<size_t>(n, kReadBlock))) return -1;
  // The byte order mark before the first line is passed over, as the
  // reader does.
  size_t at = n >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < n) {
    const void* nl = std::memchr(bytes + at, '\n', n - at);
    size_t end = nl ? size_t(static_cast<const char*>(nl) - bytes) + 1 : n;
    const size_t length = end - at - (nl ? 1 : 0);
    std::string line(bytes + at, end - at);
    at = end;
    ++in.line_no;
    if (length > kMaxLine) {
      in.line_problem(in.line_no, "Line too long");
      continue;
    }
    ParsedLine pl;
    const LineKind kind = parse_line(line.data(), &pl);
    in.plain_line(kind, pl, line.data(), line.data() + line.size());
  }
  return in.errors ? -1 : rdFindMax();
}

// fn's result, with standard error sent to /dev/null meanwhile.
template <typename Fn>
long quietly(Fn fn) {
  int saved = dup(2);
  std::freopen("/dev/null", "w", stderr);
  long r = fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return r;
}

long read_quietly(FILE* f, const char* filename) {
  return quietly([&] { return ReadData(f, filename); });
}

long reference_quietly(const char* bytes, size_t n, const char* filename) {
  return quietly([&] { return reference_read(bytes, n, filename); });
}

#if defined(VORLIN_FUZZ_LARGE)
// A stream of the bytes whose reads fail with EIO once fail_at bytes have
// been read.
struct Failing {
  const char* data;
  size_t size, at, fail_at;
};

ssize_t failing_read(void* cookie, char* buf, size_t len) {
  auto* s = static_cast<Failing*>(cookie);
  if (s->at >= s->fail_at) {
    errno = EIO;
    return -1;
  }
  const size_t k = std::min({len, s->size - s->at, s->fail_at - s->at});
  std::memcpy(buf, s->data + s->at, k);
  s->at += k;
  return ssize_t(k);
}

// What the input's body grows to at most.
constexpr size_t kLargest = 3 << 20;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool named = data[0] & 1;
  // The flags' top bit reads with -bl (one blank line breaks the line, two
  // start a set), which the plain reference follows through the same
  // switch of the plain grammar.
  table_options.blank_breaks = data[0] & 0x80;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t n = size - 1;
#if defined(VORLIN_FUZZ_LARGE)
  // After the flags: two bytes of repeat count, three of the offset where
  // the read fails (when flag bit 1 is set), then the body.
  if (n < 5) return 0;
  const size_t repeat = 1 + (size_t(data[1]) | size_t(data[2]) << 8);
  const size_t fail_offset = size_t(data[3]) | size_t(data[4]) << 8 | size_t(data[5]) << 16;
  const std::string body(bytes + 5, n - 5);
  std::string large;
  for (size_t i = 0; i < repeat && !body.empty() && large.size() + body.size() <= kLargest; ++i)
    large += body;
  bytes = large.data();
  n = large.size();
  const bool fails = (data[0] & 2) && fail_offset < n;
  Failing failing{bytes, n, 0, fail_offset};
#else
  const bool fails = false;
  const size_t fail_offset = n;
#endif

  std::string text(bytes, n);   // NUL-terminated; stops at an inner NUL
  check_numbers(text.c_str());
  check_parse_line(text.c_str(), std::strlen(text.c_str()));

  reset_reader();
#if defined(VORLIN_FUZZ_LARGE)
  FILE* f = fails ? fopencookie(&failing, "r", {failing_read, nullptr, nullptr, nullptr})
          : n     ? fmemopen(const_cast<char*>(bytes), n, "r")
                  : std::tmpfile();
#else
  FILE* f = n ? fmemopen(const_cast<char*>(bytes), n, "r") : std::tmpfile();
#endif
  if (!f) return 0;
  int saved = dup(2);
  std::freopen("/dev/null", "w", stderr);
  long r = ReadData(f, named ? "fuzz" : nullptr);
  const bool as_table = rdReadAsTable();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);

  check(rdSetCount() >= 0 && rdSetCount() <= MAXSETS, "set count out of range");
  long most = -1;
  for (int s = 0; s < MAXSETS; ++s)
    for (PointRun* run = PlotData[s].runs; run; run = run->next) {
      check(s < rdSetCount(), "points in a set never started");
      check(run->count > 0 && run->count <= run->capacity, "run count out of range");
      most = std::max(most, long(run->count));
    }
  check(r == -1 || r == most, "ReadData result is not the longest run");

  // The same bytes from a regular file and through the
  // plain line-by-line grammar must give exactly the same sets.  A read
  // that fails ends the input as if it ended there, and counts as an error.
  const char* name = named ? "fuzz" : nullptr;
  std::string from_memory = snapshot(r);
  if (fails) {
    check(r == -1, "a failed read is not an error");
    if (as_table) return 0;
    reset_reader();
    reference_quietly(bytes, fail_offset, name);
    check(snapshot(-1) == from_memory, "a failed read differs from its prefix");
    return 0;
  }
  reset_reader();
#if defined(VORLIN_FUZZ_LARGE)
  // A regular file past its first block is read on several threads: in
  // stretches small enough that every kind of line meets their edges.
  read_split = ReadSplit{0, size_t(16) << ((data[0] >> 2) & 7), size_t(8) << ((data[0] >> 5) & 3), 3};
#endif
  if (FILE* t = std::tmpfile()) {
    std::fwrite(bytes, 1, n, t);
    std::rewind(t);
    long rf = read_quietly(t, name);
    std::fclose(t);
    check(snapshot(rf) == from_memory, "file read differs from stream read");
  }
  if (as_table) return 0;
  reset_reader();
  check(snapshot(reference_quietly(bytes, n, name)) == from_memory,
        "shortcuts differ from the plain grammar");
  return 0;
}
