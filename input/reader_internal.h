// The reader's own pieces, shared by its files (lines.cpp: the grammar and
// the block reader; sets.cpp: the sets, their runs and the pages mapped
// ahead; table_reader.cpp; rounds.cpp: the threaded rounds; live.cpp:
// followed inputs) and used by the tests, the fuzz target and the
// benchmarks.  Nothing here is for the rest of the program.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/data.h"
#include "input/packed.h"
#include "input/reader.h"
#include "input/table.h"
#include "input/timeparse.h"

class InputReader;

// ---- The line grammar

enum LineKind {
  LINE_BLANK,
  LINE_COMMENT,
  LINE_SETNAME,
  LINE_DRAW,
  LINE_MOVE,
  LINE_PARAM,
  LINE_ERROR
};

struct ParsedLine {
  LineKind kind;
  char* text;       // set name or error message
  double x, y;      // draw and move points
  char* name;       // parameter name
  char* value;      // parameter value
};

// Classifies one line (up to its newline or NUL), cutting it up in place.
LineKind parse_line(char* buffer, ParsedLine* result);

// Error in file `name' at line n, on standard error.
void report(const char* filename, long line, const char* message);

// ---- Sizes and test knobs

// The reader's block: a NUL byte in an input's first block makes it binary,
// and it is not read.
constexpr unsigned long kReadBlock = 256 * 1024;
// The longest line taken, before its newline; a longer one is a line error
// ("Line too long") and is passed over up to its newline, so that no input
// needs more memory for its lines than about twice this.
constexpr unsigned long kMaxLine = 1ul << 20;
// Zeroed bytes after a block's terminating NUL, for the shortcuts' loads.
constexpr size_t kSlack = 32;
// A fresh run's first room, in points.
constexpr size_t kFirstCapacity = 128;
// Line errors reported per file; the rest are counted in one line.
constexpr int kMaxReports = 20;
// The addresses under one page of the page table: threads that fault in
// pages under one such page take turns at its lock for every page.
constexpr size_t kTablePage = size_t(2) << 20;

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

// ---- What every reader shares (sets.cpp)

// Frees every run and forgets every set; each set gets its default name
// back and the reader its starting state.
void rdReset();
// How many set slots have been started so far.
int rdSetCount();
// Whether the last input was read as a table (a header, separators, a
// single column, time stamps) rather than as lines of the plain grammar.
bool rdReadAsTable();

// Where a reader's points go next: the link that a new run is hung on, and
// the run being filled.
struct RunCursor {
  PointRun** spot = nullptr;
  PointRun* list = nullptr;
  int new_group = 0;   // the next point starts a run
  // Points of list that can be stored without growing or mapping pages
  // first; never more than its capacity.
  size_t limit = 0;
  size_t mapped = 0;   // points of list whose pages are mapped or asked to be
};

// A reader's place in the sets.  Inputs read one after another share one
// (a set still empty at the end of one takes the next one's points); each
// followed input has its own.
struct ReadPlace {
  RunCursor run;
  // The set that receives points, or -1 before the first.
  int set = -1;
  // The current set has no point yet.
  bool empty = false;
  // A 65th set was started: its points, and those of any later set, are
  // ignored (and reported once per input when the first one arrives).
  bool beyond = false;
  // The input whose file name the reader gave the current set, or null; a
  // set that is still empty when the next input starts takes that input's
  // name instead (or its default one back, for standard input).
  const char* given = nullptr;
  // The current set was named by a set-name line of the data.
  bool named = false;
  bool extra_reported = false;
};

// The sets started by every reader, and what they know of the runs.
struct SetBook {
  int started = 0;   // set slots handed out so far, in order
  // The input each run was read from, in the order the runs were started,
  // for reports that name the file after reading.
  std::vector<std::pair<const PointRun*, const char*>> origins;
  // The boxes of the stretches read on several threads.
  std::vector<KnownBox> boxes;
  // Where inputs read one after another go on.
  ReadPlace batch;
  bool last_as_table = false;
};
SetBook& set_book();

// The one place where a run's arrays are allocated, moved or freed (a
// capacity of 0 frees them), when no page mapper is at work on them.
bool resize_run(PointRun* run, size_t capacity);
// Frees a chain of runs, and forgets where they came from.
void free_runs(PointRun* r);
// Points in all runs read so far.
long points_held();

// Points are written one by one into fresh pages; one request that maps a
// stretch of them at once costs less than a fault per page.
void prefault_bytes(char* from, char* to);
// Runs read with the input's page mapper at work beside it, and joins the
// mapper before it returns (sets.cpp).
struct Mappers;
void with_page_mapping(InputReader& in, const std::function<void()>& read);

// The slots a followed input starts, and those it takes back in order
// after a restart (before new ones).
struct LiveSlots {
  std::vector<int> started;
  std::vector<int> reuse;
};

// ---- The table reader (table_reader.cpp)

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
  std::vector<TimeStyle> time_style;   // per column, as time_col
  LocalZone zone;
};

// A record whose chosen fields are all plain decimals or, in their
// columns, time stamps (no quotes before the last of them, no missing
// values): their values in vals, by column; false for any other record,
// which the general path then takes.  Reads nothing past the line's newline.
bool read_record(const char* p, const char* end, RecordShape& shape, double* vals);

// A file read as a table: records of fields, header lines that name the
// columns, the columns of -u (or the first two, or the only one), each
// y column filling a set of its own.  The lines that are not records
// (blank lines, comments, set names, parameters, move and draw) mean what
// they mean everywhere.
class TableReader {
 public:
  // in is the reader whose input this is; its bad lines are counted with
  // the plain reader's.
  explicit TableReader(InputReader& in);

  // Takes over the set the input's reading has made current (still empty).
  void start() { start_group(true); }

  // One line, ending at its newline or NUL.  Returns false when the input
  // cannot be read on.
  bool line(char* text, const char* end);

  // At the end of the input: the reader's place is that of the last
  // column that has a set, which is the current one.
  void finish();

  int missing = 0, not_finite = 0;
  // Records that could not be read (a chosen field of text, a record too
  // short), left out: their count, and the first one's line and text.
  long left_out = 0;
  long first_left_line = 0;
  std::string first_left_text;
  std::string first_left_why;   // a bad time stamp's reason, or empty
  // What the warning of records left out adds when most were too short.
  std::string separator_hint() const;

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
  bool blank_seen() const { return last_blank_ >= 0; }
  int columns() const { return int(ycols_.size()); }
  int y_column(int j) const { return ycols_[size_t(j)]; }
  // Where column j's points go.
  RunCursor& column(int j) { return cursors_[size_t(j)]; }
  // Every column's, for trimming the runs they point into.
  std::vector<RunCursor>& cursors() { return cursors_; }
  // n records were put in place.
  void took_records(size_t n) {
    if (n == 0) return;
    has_points_ = true;
    index_ += double(n);
  }

 private:
  struct HeaderLine {
    long line;
    std::string message;
    std::vector<std::string> fields;
  };

  void start_group(bool first);
  void break_line(int j) { cursors_[size_t(j)].new_group = 1; }
  void store(int j, double x, double y);
  void error(const std::string& message);
  void error_at(long line, const std::string& message);
  void blank();
  void set_name(const char* text);
  void assign_names();
  int find_column(const std::string& name) const;
  bool begin_data(size_t n);
  bool resolve(const ColumnRef& r, size_t n, int* col) const;
  void find_time_columns(size_t n);
  FieldKind value(int col, double* out, const char** bad);
  void report_headers();
  bool special_line(char* text);
  bool check_separator(char* p);
  void record(size_t n);
  void strict_record(size_t n);
  bool fast_record(const char* p, const char* end);
  void leave_out(const Field* f, const char* why = nullptr);
  void settle_separator(char* p);
  void find_date_order(int col);
  double category(const Field& f);

  InputReader& in_;
  int k_ = 1;
  std::vector<std::string> labels_{"2"};
  char sep_ = 0;
  bool decimal_comma_ = false;
  bool data_started_ = false;
  bool header_ok_ = false;
  std::vector<std::string> header_;
  std::vector<HeaderLine> headers_;
  int xcol_ = 1;
  std::vector<int> ycols_{2};
  size_t max_col_ = 2;
  std::vector<Field> fields_;
  std::vector<double> ys_;
  std::vector<FieldKind> kinds_;
  std::vector<int> sets_;
  // Each column's place in its set.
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
  // How each time column's stamps are read (the order of a slash date's
  // day and month, a -timefmt form).
  std::vector<TimeStyle> time_style_;
  // The x column holds text: each text is a category, x its number in
  // the order met.
  bool categories_ = false;
  long short_records_ = 0;   // left out for want of a chosen column
  std::vector<std::string> category_names_;
  std::unordered_map<std::string, int> category_index_;
  // The unit each chosen column's values carry ("" once they differ).
  std::unordered_map<int, std::string> units_;
  // The line being read, for its whole text and what follows it in the
  // block (the separator and a date's order are decided from the first
  // lines together).
  const char* line_ = nullptr;
  const char* line_end_ = nullptr;
};

// ---- The reader: one per input

// One input being read: its place in the sets, its block of unparsed
// bytes, its counts, and its table reader.  A file read at start-up goes
// through one of these from its start to its end; a followed input (a pipe
// or a growing file) keeps one for as long as it is followed, and is fed
// what arrives, whole lines being taken as soon as their newline is there.
class InputReader {
 public:
  // place is where the input goes on in the sets (the batch place for
  // files read one after another, a followed input's own place); a
  // followed input notes the slots it starts in slots.
  InputReader(const char* filename, ReadPlace& place, LiveSlots* slots = nullptr);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // ---- Sets and points (sets.cpp)
  // Starts a set for what follows (or keeps the current one while it is
  // empty); 0 when no slot is left.
  int start_set(const char* filename);
  // A set of its own, never the empty current one; -1 when no slot is left.
  int fresh_set(const char* filename);
  // Names the current set from a set-name line.
  void name_set(const char* text);
  // The next point starts a run.
  void break_line() { place.run.new_group = 1; }
  // A point at the end of the run c fills.
  void add_point(RunCursor& c, double x, double y);
  void add_point(double x, double y) { add_point(place.run, x, y); }
  // add_point with its common case inline: the reader's inner loop.
  void take_point(double x, double y) {
    RunCursor& c = place.run;
    PointRun* run = c.list;
    if (!c.new_group && run->count < c.limit) {
      run->x[run->count] = x;
      run->y[run->count] = y;
      ++run->count;
      place.empty = false;
    } else {
      add_point(c, x, y);
    }
  }
#if defined(__SSE2__)
  // The lines of the shape sh from p on, straight into the current run
  // while it has room; adds the lines taken to line_no.
  const char* take_run(const char* p, const LineShape& sh);
#endif
  // A point met when no set slot was left: counted, and reported once.
  void ignore_point();
  // Returns once this input's page mappers have nothing mapped or waiting.
  void settle_mapping();
  // resize_run, once this input's page mappers are done.
  bool resize(PointRun* run, size_t capacity);
  // Gives back what the doubling left unused in every run.
  void shrink_runs();

  // ---- Lines and blocks (lines.cpp)
  // Begins the input in the set its start has made current.
  void begin();
  // Where the next bytes go, at least one byte of room: the block grows for
  // one very long line.
  char* room(size_t* n);
  // Takes every whole line of the block, the got bytes just added included;
  // at the end of the input (eof) the last line too, with or without its
  // newline.  What is left is the start of a line still to come.
  void take(size_t got);
  // Takes n bytes as if they had been read.
  void feed(const char* bytes, size_t n);
  // What a line of the plain grammar means, once parse_line has cut it up
  // (line to end); the one switch of the plain grammar.
  void plain_line(LineKind kind, const ParsedLine& pl, char* line, const char* end);
  // A bad line of a named file is reported (the first few of them) and
  // counted; on standard input it is passed over.
  void line_problem(long line, const char* message);
  // A parameter line: set, or, for a name no setting has, reported like a
  // bad line (the first few, then a count at the end).
  void param_line(const char* name, const char* value);
  // The reports at the end of the input; ReadData's result.  A followed
  // input leaves the runs' room alone (shrink false): the runs of the
  // inputs still followed keep growing.
  long finish(bool shrink = true);

  const char* const filename;
  ReadPlace& place;
  LiveSlots* const slots;
  // An allocation for points failed: no further point is stored, and the
  // input ends at the next block.
  bool no_memory = false;
  long ignored = 0;   // points met when no set slot was left
  // The block, its terminating NUL, and zeroed slack for 8-byte loads.
  std::vector<char> buf;
  [[maybe_unused]] ShapeCache shapes;
  size_t have = 0;   // bytes of unparsed data at the start of buf
  long line_no = 0;
  int errors = 0;
  long unknown_params = 0;
  int not_finite = 0;
  int missing = 0;
  long last_blank = -2;
  int read_errno = 0;
  // What else ended the read early (corrupt compressed data), reported as
  // a read error is.
  std::string read_problem;
  long points_before = 0;
  // Without a column choice or a separator a file is read as plain points
  // until a line before its first point says it is a table (a header, a
  // record with separators, a single number); from then on it is one.
  TableReader table_reader;
  bool table;
  bool eof = false;
  bool cut_line = false;
  bool first_block = true;
  bool binary = false;
  bool skipping = false;   // passing over a line that is too long
  // The lines after the one being handled, in the block (the first of
  // their bytes is ahead_first: the block holds a NUL there meanwhile).
  const char* ahead = nullptr;
  const char* ahead_end = nullptr;
  char ahead_first = 0;
  // Up to n lines after the one being handled that the block holds.
  std::vector<std::string> lines_ahead(size_t n) const;
  bool stopped = false;    // a table whose columns are not there

 private:
  bool before_points() const;
  bool handle(char* line, const char* end);
  bool take_lines(char* data, size_t* start, size_t end);
  bool grow_run(RunCursor& c);
  void map_ahead(PointRun* run, size_t from, size_t to);

  friend void with_page_mapping(InputReader& in, const std::function<void()>& read);
  Mappers* mappers_ = nullptr;
  PointRun* first_list_ = nullptr;
  size_t first_count_ = 0;
  long first_ignored_ = 0;
};

// ---- The threaded rounds (rounds.cpp)

// The threads a large input is read with, or 0 when it is read in blocks.
int split_threads(FILE* stream, const char* filename, int* fd, off_t* size);
// Reads the input from offset pos on (a line's start; the block reader may
// hold the bytes from there to the end of its block), round after round,
// with the given threads.  Returns the offset at which the block reader
// goes on: the end of the last round.
off_t read_rounds(InputReader& in, int fd, off_t pos, off_t size, int threads);
