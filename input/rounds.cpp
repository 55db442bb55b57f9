// The reader's threaded rounds: a large regular file, once its first block
// is read, goes in rounds of one stretch per thread, each read and parsed by
// its own thread into the points' places, with the pages those fill mapped
// by the same threads; the block reader takes in order what the threads
// leave (lines of other kinds).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/crew.h"
#include "core/machine.h"
#include "input/numparse.h"
#include "input/packed.h"
#include "input/reader.h"
#include "input/reader_internal.h"

ReadSplit read_split;

namespace {

// The shortest stretch of the last round of a file read on threads.
constexpr size_t kLeastStretch = size_t(16) << 10;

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

// Room for a point a line in the run that c's next point goes to; a fresh
// run when the next point starts one.  Null without memory for it.
PointRun* reserve_points(InputReader& in, RunCursor& c, size_t lines) {
  if (c.new_group) {
    auto* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
    if (!run) return nullptr;
    *run = PointRun{};
    if (!in.resize(run, std::max(kFirstCapacity, lines))) {
      in.resize(run, 0);
      std::free(run);
      return nullptr;
    }
    set_book().origins.emplace_back(run, in.filename);
    *c.spot = run;
    c.list = run;
    c.spot = &run->next;
    c.new_group = 0;
    return run;
  }
  PointRun* run = c.list;
  if (run->capacity - run->count < lines) {
    const size_t need = run->count + lines;
    const size_t more = run->capacity <= SIZE_MAX / 2 ? std::max(need, run->capacity * 2) : need;
    if (!in.resize(run, more) && !in.resize(run, need)) return nullptr;
  }
  in.settle_mapping();   // no mapper is at work on pages the threads write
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
// next points of c's run: in place when they are already there, else
// copied (after a line that started a new run or set, or a gap that took
// no place).  box is theirs.
void append_points(InputReader& in, RunCursor& c, PointRun* src, size_t from, size_t n,
                   const PointBox& box, int threads) {
  if (n == 0) return;
  PointRun* run = reserve_points(in, c, n);
  if (!run) {
    in.no_memory = true;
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
  in.place.empty = false;
  std::vector<KnownBox>& known = set_book().boxes;
  if (!known.empty() && known.back().run == run && known.back().to == first) {
    widen_box(known.back().box, box);
    known.back().to = run->count;
  } else {
    known.push_back({run, first, run->count, box});
  }
  // The block reader's next point finds its room afresh.
  c.limit = run->count;
  c.mapped = run->count;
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
// One input's rounds: the threads' stretches and their blocks, kept from
// one round to the next, and the columns that a round's points go to.
class Rounds {
 public:
  Rounds(InputReader& in, int fd, off_t size, int threads)
      : in_(in), table_(in.table_reader), fd_(fd), size_(size), threads_(threads),
        st_(static_cast<size_t>(threads)), at_(static_cast<size_t>(threads)) {}

  // Reads rounds from offset pos on; returns where the block reader goes on.
  off_t run(off_t pos);

 private:
  // Each column's points go into its current run, or into a run of the
  // threads' own when its next point starts a new one (they are then
  // copied out); a plain file has one column, the reader's own.
  struct Column {
    PointRun own{};
    PointRun* dest = nullptr;
    size_t base = 0;
  };

  bool block_reader_decides() const {
    return (in_.table && !table_.splittable()) || in_.eof || in_.skipping || in_.no_memory ||
           in_.place.beyond;
  }
  // After a line that changes how the rest must be read (a table's
  // columns, a set beyond the last, no memory left).
  bool read_changed() const {
    return in_.table != records_ || (records_ && !table_.splittable()) || in_.eof ||
           in_.place.beyond || in_.no_memory;
  }
  RunCursor& cursor(int j) { return records_ ? table_.column(j) : in_.place.run; }
  off_t read_round(off_t pos, size_t now);
  bool place_columns();
  void parse_round();
  void take_round();
  void gather(int k, size_t from, size_t n, size_t box);
  void flush();
  void free_own() {
    for (Column& c : col_) in_.resize(&c.own, 0);
  }

  InputReader& in_;
  TableReader& table_;
  const int fd_;
  const off_t size_;
  const int threads_;
  size_t stretch_ = 0;
  std::vector<Stretch> st_;
  std::unique_ptr<char, decltype(&std::free)> blocks_{nullptr, &std::free};
  // Where each stretch's lines start among the round's.
  std::vector<size_t> at_;
  std::vector<ColumnPlace> places_;
  // The round's: whether it reads a table's records, the stretches that
  // hold its lines [0, last_], its lines, and where their points go.
  bool records_ = false;
  int columns_ = 1;
  int last_ = 0;
  size_t lines_ = 0;
  std::vector<int> ycols_;
  std::vector<Column> col_;
  // Points gathered for one append, across stretches, and their boxes.
  size_t pending_from_ = 0, pending_ = 0;
  std::vector<PointBox> pending_box_;
};

// Reads the round's stretches on the threads; returns the end of its last
// whole line (pos when there is none).
off_t Rounds::read_round(off_t pos, size_t now) {
  crew().run(threads_, [&](int k) {
    read_stretch(st_[size_t(k)], fd_, pos, k, now, read_split.lookahead);
  });
  last_ = 0;
  lines_ = 0;
  for (;; ++last_) {
    lines_ += st_[size_t(last_)].lines;
    if (!st_[size_t(last_)].whole || last_ == threads_ - 1) break;
  }
  at_[0] = 0;
  for (int k = 1; k <= last_; ++k) at_[size_t(k)] = at_[size_t(k - 1)] + st_[size_t(k - 1)].lines;
  return st_[size_t(last_)].from + off_t(st_[size_t(last_)].end);
}

// Room for a point a line in each column; false without memory for it.
bool Rounds::place_columns() {
  columns_ = records_ ? table_.columns() : 1;
  ycols_.clear();
  for (int j = 0; records_ && j < columns_; ++j) ycols_.push_back(table_.y_column(j));
  col_.assign(static_cast<size_t>(columns_), Column{});
  for (int j = 0; j < columns_ && lines_; ++j) {
    Column& c = col_[size_t(j)];
    RunCursor& cur = cursor(j);
    if (cur.new_group) {
      c.dest = in_.resize(&c.own, lines_) ? &c.own : nullptr;
    } else {
      c.dest = reserve_points(in_, cur, lines_);
      if (c.dest) c.base = c.dest->count;
    }
    if (!c.dest) {
      free_own();
      in_.no_memory = true;
      return false;
    }
  }
  return true;
}

// Each thread maps its share of the pages the round fills and parses its
// stretch into the points' places.
void Rounds::parse_round() {
  std::vector<FreshRange> fresh;
  for (const Column& c : col_)
    if (c.dest) {
      fresh.push_back({reinterpret_cast<char*>(c.dest->x + c.base), lines_ * sizeof(double)});
      fresh.push_back({reinterpret_cast<char*>(c.dest->y + c.base), lines_ * sizeof(double)});
    }
  places_.clear();
  for (int k = 0; k <= last_ && lines_; ++k)
    for (const Column& c : col_)
      places_.push_back(
          {c.dest->x + c.base + at_[size_t(k)], c.dest->y + c.base + at_[size_t(k)]});
  if (!lines_) return;
  crew().run(last_ + 1, [&](int k) {
    // One request per thread maps the pages the round fills: far less
    // than a fault each, most of all where few processors share the work.
    map_share(fresh, k, last_ + 1);
    Stretch& s = st_[size_t(k)];
    if (!s.lines) return;
    const ColumnPlace* place = places_.data() + size_t(k) * size_t(columns_);
    if (records_)
      parse_records(s, ycols_, place);
    else
      parse_stretch(s, place[0].xs, place[0].ys);
  });
}

// The n points from line `from` of stretch k on, before its gap number
// box, join the points gathered for the next append.
void Rounds::gather(int k, size_t from, size_t n, size_t box) {
  if (n == 0) return;
  const Stretch& s = st_[size_t(k)];
  for (int j = 0; j < columns_; ++j) {
    const PointBox& b = s.boxes[box * size_t(columns_) + size_t(j)];
    if (pending_ == 0)
      pending_box_[size_t(j)] = b;
    else
      widen_box(pending_box_[size_t(j)], b);
  }
  if (pending_ == 0) pending_from_ = at_[size_t(k)] + from;
  pending_ += n;
}

void Rounds::flush() {
  if (pending_ == 0) return;
  for (int j = 0; j < columns_; ++j) {
    const Column& c = col_[size_t(j)];
    append_points(in_, cursor(j), c.dest, c.base + pending_from_, pending_,
                  pending_box_[size_t(j)], threads_);
  }
  if (records_) table_.took_records(pending_);
  in_.line_no += long(pending_);
  pending_ = 0;
}

// In order: the points up to each gap, then the gap's line.  Should a line
// change how the rest must be read, the rest of the round goes line by
// line.  The points between two gaps, across stretches, are taken at once:
// after a line that starts a new run they are one copy, not one for each
// stretch.
void Rounds::take_round() {
  pending_from_ = pending_ = 0;
  pending_box_.assign(static_cast<size_t>(columns_), PointBox{});
  for (int k = 0; k <= last_; ++k) {
    Stretch& s = st_[size_t(k)];
    if (!s.lines) continue;
    size_t line = 0, box = 0;
    for (const Stretch::Gap& g : s.gaps) {
      gather(k, line, g.line - line, box++);
      flush();
      in_.feed(s.buf + g.begin, g.end - g.begin);
      line = g.line + 1;
      if (read_changed()) {
        in_.feed(s.buf + g.end, s.end - g.end);
        for (int j = k + 1; j <= last_ && !in_.eof; ++j)
          in_.feed(st_[size_t(j)].buf + st_[size_t(j)].begin,
                   st_[size_t(j)].end - st_[size_t(j)].begin);
        flush();
        return;
      }
    }
    gather(k, line, s.lines - line, box);
  }
  flush();
}

off_t Rounds::run(off_t pos) {
  // A file of a few rounds gets shorter stretches, so that the blocks the
  // threads read into stay small beside the points they hold.
  const size_t fair = size_t(size_ - pos) / (size_t(threads_) * 4);
  stretch_ =
      std::max<size_t>(std::min(read_split.stretch, std::max(fair, read_split.stretch / 16)), 1);
  for (;;) {
    // The end of the file, short of a round, is shared out in shorter
    // stretches, unless only a few lines are left.
    const size_t left = size_ > pos ? size_t(size_ - pos) : 0;
    const size_t now =
        left / size_t(threads_) < stretch_ ? left / size_t(threads_) + 1 : stretch_;
    // What the block reader must decide itself, and the last few bytes.
    if (block_reader_decides() || now < std::min(stretch_, kLeastStretch)) return pos;
    if (!blocks_ && !(blocks_ = thread_blocks(st_, stretch_ + read_split.lookahead + 2 + kSlack)))
      return pos;   // no memory for them: the block reader goes on
    records_ = in_.table;
    if (records_)
      for (Stretch& s : st_) s.shape = table_.record_shape();
    const off_t round_end = read_round(pos, now);
    if (round_end <= pos) return pos;   // not one whole line
    // The start of a line that the block reader holds is read again here.
    in_.have = 0;
    if (!place_columns()) return pos;
    parse_round();
    take_round();
    free_own();
    pos = round_end;
  }
}

}  // namespace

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


off_t read_rounds(InputReader& in, int fd, off_t pos, off_t size, int threads) {
  return Rounds(in, fd, size, threads).run(pos);
}
