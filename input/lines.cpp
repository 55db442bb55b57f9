// The reader's line grammar and its block reader: what each line of the
// plain grammar means, and how an input is taken in blocks, line by line,
// with the packed shortcuts for the commonest point lines.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "input/numparse.h"
#include "input/packed.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"
#include "params/params.h"

void (*rdParam)(const char* name, const char* value) = param_reset;
namespace {
bool (*param_made)(const char* name) = nullptr;
}  // namespace

void rdKnownParams(bool (*known)(const char* name)) { param_made = known; }

namespace {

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

void report(const char* filename, long line, const char* message) {
  std::fprintf(stderr, "Error in file `%s' at line %ld:\n  %s\n",
               filename ? filename : "standard input", line, message);
}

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

void InputReader::begin() {
  points_before = points_held();
  set_book().last_as_table = table;
  if (table) table_reader.start();
  first_list_ = place.run.list;
  first_count_ = first_list_ ? first_list_->count : 0;
  first_ignored_ = ignored;
}

char* InputReader::room(size_t* n) {
  size_t space = buf.size() - 1 - kSlack;
  if (have == space) {
    buf.resize(space * 2 + 1 + kSlack);
    space = buf.size() - 1 - kSlack;
  }
  *n = space - have;
  return buf.data() + have;
}

void InputReader::line_problem(long line, const char* message) {
  if (!filename) return;
  if (++errors <= kMaxReports) report(filename, line, message);
}

void InputReader::param_line(const char* name, const char* value) {
  if (param_text(name) || (param_made && param_made(name))) {
    rdParam(name, value);
    return;
  }
  // A million of them would otherwise print a million lines.
  if (++unknown_params <= kMaxReports)
    std::fprintf(stderr, "Cannot reset unknown parameter `%s'\n", name);
}

// No point line of this input met yet.
bool InputReader::before_points() const {
  const PointRun* list = place.run.list;
  return list == first_list_ && (!list || list->count == first_count_) &&
         ignored == first_ignored_;
}

void InputReader::plain_line(LineKind kind, const ParsedLine& pl, char* line, const char* end) {
  if ((kind == LINE_DRAW || kind == LINE_MOVE) &&
      (!std::isfinite(pl.x) || !std::isfinite(pl.y))) {
    // A point without a place: left out, and the line breaks there.
    ++not_finite;
    break_line();
    return;
  }
  switch (kind) {
    case LINE_BLANK:
      if (table_options.blank_breaks && last_blank != line_no - 1)
        break_line();
      else
        start_set(filename);
      last_blank = line_no;
      break;
    case LINE_COMMENT:
      break;
    case LINE_SETNAME:
      name_set(pl.text);
      break;
    case LINE_DRAW:
      add_point(pl.x, pl.y);
      break;
    case LINE_MOVE:
      break_line();
      add_point(pl.x, pl.y);
      break;
    case LINE_PARAM:
      param_line(pl.name, pl.value);
      break;
    case LINE_ERROR:
      if (missing_point(line, end)) {
        ++missing;
        break_line();
      } else {
        line_problem(line_no, pl.text);
      }
      break;
  }
}

#if defined(__SSE2__)
const char* InputReader::take_run(const char* p, const LineShape& sh) {
  RunCursor& c = place.run;
  PointRun* run = c.list;
  if (c.new_group || !run) return p;
  size_t count = run->count;
  const size_t first = count;
  p = take_shaped(p, sh, run->x, run->y, &count, c.limit);
  if (count != first) {
    run->count = count;
    place.empty = false;
    line_no += long(count - first);
  }
  return p;
}
#endif

// One line that no shortcut took.  Returns false when reading must stop.
bool InputReader::handle(char* line, const char* end) {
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
    set_book().last_as_table = true;
    table_reader.start();
    --line_no;   // counted again as the table's
    return table_reader.line(whole.data(), whole.data() + (end - line));
  }
  plain_line(kind, pl, line, end);
  return true;
}

// The whole lines of data from *start to end, the shortcuts first; *start
// is left at the first line without its newline.  Returns false when
// reading must stop.
bool InputReader::take_lines(char* data, size_t* at, size_t end) {
  size_t start = *at;
  for (;;) {
    double x, y;
#if defined(__SSE2__)
    if (const LineShape* sh = table ? nullptr : simd_point(data + start, shapes, &x, &y);
        sh && start + size_t(sh->len) < end) {
      ++line_no;
      take_point(x, y);
      start = size_t(take_run(data + start + sh->len + 1, *sh) - data);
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
    ahead = data + next;
    ahead_end = data + end;
    ahead_first = saved;
    const bool go_on = handle(data + start, data + next);
    ahead = nullptr;
    if (!go_on) return false;
    data[next] = saved;
    start = next;
  }
  *at = start;
  return true;
}

void InputReader::take(size_t got) {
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
  if (!take_lines(data, &start, end)) {
    stopped = true;
    eof = true;
    return;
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

void InputReader::feed(const char* bytes, size_t n) {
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

namespace {

const char* input_name(const char* filename) { return filename ? filename : "standard input"; }

}  // namespace

std::vector<std::string> InputReader::lines_ahead(size_t n) const {
  std::vector<std::string> lines;
  if (!ahead) return lines;
  const char* p = ahead;
  std::string line;
  bool first = true;
  while (p < ahead_end && lines.size() < n) {
    const char c = first ? ahead_first : *p;
    first = false;
    ++p;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\0') {
      line += c;
    }
  }
  return lines;
}

long InputReader::finish(bool shrink) {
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
  if (unknown_params > kMaxReports)
    std::fprintf(stderr, "  ... and %ld more unknown %s in `%s'\n", unknown_params - kMaxReports,
                 unknown_params - kMaxReports == 1 ? "parameter" : "parameters",
                 filename ? filename : "standard input");
  if (binary) {
    // Passed over: the other inputs are drawn.
    std::fprintf(stderr, "Warning:  `%s' holds binary data, not text: not read\n",
                 input_name(filename));
    if (shrink) shrink_runs();
    return std::max(rdFindMax(), 0L);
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
  if (read_errno || !read_problem.empty()) {
    // Counted like a bad line, at the line that could not be read whole.
    report(filename, cut_line ? line_no : line_no + 1,
           read_errno ? std::strerror(read_errno) : read_problem.c_str());
    ++errors;
  }
  if (not_finite)
    std::fprintf(stderr,
                 "Warning:  %d points with values that are not finite skipped in `%s'\n",
                 not_finite, input_name(filename));
  if (missing)
    std::fprintf(stderr, "Warning:  %d points with missing values left out in `%s'\n", missing,
                 input_name(filename));
  if (table_reader.left_out) {
    const std::string& why = table_reader.first_left_why;
    std::fprintf(stderr, "Warning:  %ld record%s left out in `%s' (first at line %ld: `%s'%s%s)%s\n",
                 table_reader.left_out, table_reader.left_out == 1 ? "" : "s",
                 input_name(filename), table_reader.first_left_line,
                 table_reader.first_left_text.c_str(), why.empty() ? "" : ": ", why.c_str(),
                 table_reader.separator_hint().c_str());
  }
  if (shrink) shrink_runs();
  if (errors) return -1;
  const long most = rdFindMax();
  // Otherwise the run would stop with no word of why.
  if (most < 0) std::fprintf(stderr, "Warning:  no data in `%s'\n", input_name(filename));
  return most;
}

namespace {

// The blocks of one input, with its rounds on threads once its first
// block has been read here, where a NUL byte makes it binary and a header
// makes it a table.
void read_blocks(InputReader& in, FILE* stream) {
  int fd = -1;
  off_t size = 0;
  const int threads = split_threads(stream, in.filename, &fd, &size);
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
}

}  // namespace

long ReadData(FILE* stream, const char* filename) {
  // Beyond the 64th set the input is still read, for its parameter lines
  // and errors; its points are ignored with one report.
  InputReader in(filename, set_book().batch);
  in.start_set(filename);
  in.place.extra_reported = false;
  // Lines are read whole, however long, from large blocks; one spare byte
  // past the data terminates the line being parsed.
  in.begin();
  // Every input, a regular file too, is read in blocks: a mapped file that
  // another program truncates would kill the reader with SIGBUS, and a
  // read that fails must say so rather than pass for the end of the file.
  // The page mappers are joined before the runs shrink.
  with_page_mapping(in, [&] { read_blocks(in, stream); });
  return in.finish();
}
