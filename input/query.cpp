// Queries as inputs.  The user's query is wrapped, never edited: it becomes
// the common table expression vorlin_q, whose columns are renamed c0, c1, ...
// so that any names (even two alike) can be referred to.
//
// A query ordered by its first column is aggregated in the database, per
// view.  The points of a pixel column of the view are drawn as vertical
// segments in that column, whose union runs from the column's lowest to its
// highest point; what joins the column to its neighbours is the segment from
// the column's first point and the one to its last.  So the first, last,
// lowest and highest point of each column (and of each run there: a NULL
// breaks the line) draw exactly the pixels that all its points draw.  Left
// and right of the view all points fall into one group each: only the last
// point before the view and the first after it are drawn (clipped).  The
// column is worked out in SQL with the transform's own arithmetic, on the
// view's numbers bound as doubles, so that the database puts each point into
// the column the drawing would.
#include "input/query.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/lod.h"
#include "input/db.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/timeparse.h"
#include "params/params.h"

QueryLimits query_limits;

namespace {

constexpr size_t kKeptViews = 16;   // views kept in memory per query

// The sets of one view: the head of each set's run list.
struct ViewData {
  QueryView view;
  bool failed = false;
  std::vector<PointRun*> heads;
};

struct Query {
  std::string text;      // as given, less a final semicolon
  std::string grouped;   // as aggregates read it: without a final ORDER BY
  const char* source;
  std::unique_ptr<DbConnection> db;
  std::vector<DbColumn> columns;
  std::vector<int> slots;          // set slot of each y column (columns 1..)
  bool aggregated = false;
  std::vector<bool> has_nulls;     // per y column: runs are needed
  std::vector<DbType> read_as;     // per column, once the values told
  std::vector<std::unique_ptr<ViewData>> views;
  ViewData* current = nullptr;
  std::vector<PointRun*> whole;    // read whole: the head of each set's runs
  std::vector<bool> broken;        // live: the next point of a set starts a run
  double last_x = -std::numeric_limits<double>::infinity();
  bool live_error_shown = false;
};

// Lives to the end, as everything read does: the sets point into its runs.
std::vector<Query>& queries = *new std::vector<Query>;

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool debug() { return param_bool("Debug"); }

// Runs a statement, reporting its rows and time under -db.
bool run(Query& q, const std::string& sql, const std::vector<double>& params,
         const RowSink& row, std::string* error) {
  const double t0 = now_ms();
  const std::uint64_t bytes0 = q.db->bytes_received;
  long rows = 0;
  const bool ok = q.db->run(sql, params, [&](const DbRow& r) {
    ++rows;
    return row(r);
  }, error);
  if (debug())
    std::fprintf(stderr, "query: %ld rows in %.0f ms (%llu bytes)\n", rows, now_ms() - t0,
                 static_cast<unsigned long long>(q.db->bytes_received - bytes0));
  return ok;
}

// The query's words at the top level (outside brackets, strings and
// comments), for finding its ORDER BY.
struct Word {
  std::string text;
  bool quoted;
  size_t at;   // where it starts in the query
};

std::vector<Word> top_level_words(const std::string& s) {
  std::vector<Word> words;
  int depth = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\'') {
      for (i++; i < s.size(); i++)
        if (s[i] == '\'' && !(i + 1 < s.size() && s[i + 1] == '\'' && ++i)) break;
      i++;
      words.push_back({"'", false, i});
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? s.size() : end + 2;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t from = i;
      std::string name;
      for (i++; i < s.size(); i++) {
        if (s[i] == close) {
          if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
            name += close;
            i++;
            continue;
          }
          break;
        }
        name += s[i];
      }
      i++;
      if (depth == 0) words.push_back({name, true, from});
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      i++;
      if (depth == 0 && c == ')') words.push_back({")", false, i - 1});
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
      const size_t from = i;
      while (i < s.size() &&
             (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$'))
        i++;
      if (depth == 0) words.push_back({s.substr(from, i - from), false, from});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      i++;
    } else {
      if (depth == 0) words.push_back({std::string(1, c), false, i});
      i++;
    }
  }
  return words;
}

bool is(const Word& w, const char* keyword) {
  return !w.quoted && strcasecmp(w.text.c_str(), keyword) == 0;
}

bool same_name(const Word& w, const std::string& name) {
  return w.quoted ? w.text == name : strcasecmp(w.text.c_str(), name.c_str()) == 0;
}

// Whether the query's rows come in ascending order of its first column: its
// last ORDER BY at the top level starts with that column (by its name, as
// table.name, or as 1), ascending.  *unordered: the query without that
// ORDER BY when nothing but its keys follows it (no LIMIT), which an
// aggregate that groups by x anyway need not wait for a sort of.
bool ordered_by_x(const std::string& query, const std::string& x_name, std::string* unordered) {
  const std::vector<Word> w = top_level_words(query);
  *unordered = query;
  size_t at = w.size();
  for (size_t i = 0; i + 1 < w.size(); i++)
    if (is(w[i], "ORDER") && is(w[i + 1], "BY")) at = i + 2;
  if (at >= w.size()) return false;
  bool limited = false;
  for (size_t i = at; i < w.size(); i++)
    limited = limited || is(w[i], "LIMIT") || is(w[i], "OFFSET") || is(w[i], "FETCH");
  if (!limited) *unordered = query.substr(0, w[at - 2].at);
  size_t i = at;
  if (!w[i].quoted && w[i].text == "1") {
    i++;
  } else {
    while (i + 2 < w.size() && w[i + 1].text == "." && !w[i + 1].quoted) i += 2;
    if (!same_name(w[i], x_name)) return false;
    i++;
  }
  if (i < w.size() && is(w[i], "ASC")) i++;
  if (i + 1 < w.size() && is(w[i], "NULLS")) i += 2;
  return i == w.size() || (w[i].text == "," && !w[i].quoted) || is(w[i], "LIMIT") ||
         is(w[i], "OFFSET") || is(w[i], "FETCH") || is(w[i], "FOR");
}

std::string col(size_t i) { return "c" + std::to_string(i); }

// The column's number in SQL, or the column itself where only its text tells.
std::string number_of(const Query& q, size_t i) {
  const std::string& t = q.columns[i].number_sql;
  if (t.empty()) return col(i);
  std::string out;
  for (char c : t) out += c == '@' ? col(i) : std::string(1, c);
  return out;
}

std::string cte(const Query& q, bool grouped = false) {
  std::string s = "WITH vorlin_q(";
  for (size_t i = 0; i < q.columns.size(); i++) s += (i ? ", " : "") + col(i);
  // The newline ends a comment that the query may end with.
  return s + ") AS (\n" + (grouped ? q.grouped : q.text) + "\n)";
}

size_t sets_of(const Query& q) { return q.columns.size() - 1; }

// The converted columns, x first and y1, y2, ... after it, and the run of
// each point in the sets that have NULLs: the count of NULLs before it.
std::string converted(const Query& q, bool runs) {
  std::string s = cte(q, runs) + ", vorlin_v AS (SELECT " + number_of(q, 0) + " AS x";
  for (size_t j = 1; j <= sets_of(q); j++) s += ", " + number_of(q, j) + " AS y" + std::to_string(j);
  for (size_t j = 1; runs && j <= sets_of(q); j++)
    if (q.has_nulls[j - 1])
      s += ", sum(CASE WHEN " + number_of(q, j) + " IS NULL THEN 1 ELSE 0 END) OVER (ORDER BY " +
           number_of(q, 0) + " ROWS UNBOUNDED PRECEDING) AS r" + std::to_string(j);
  return s + " FROM vorlin_q WHERE " + number_of(q, 0) + " IS NOT NULL)";
}

// ---- Runs ----

// Runs are made, grown and freed by the reader's own functions, the one
// place where a run's arrays are allocated.
[[noreturn]] void out_of_memory() {
  std::fputs("vorlin: out of memory\n", stderr);
  std::exit(1);
}

PointRun* new_run(size_t capacity) {
  auto* r = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
  if (!r) out_of_memory();
  *r = PointRun{};
  if (!resize_run(r, std::max<size_t>(capacity, 4))) out_of_memory();
  return r;
}

void append(PointRun* r, double x, double y) {
  if (r->count == r->capacity && !resize_run(r, r->capacity * 2)) out_of_memory();
  r->x[r->count] = x;
  r->y[r->count] = y;
  r->count++;
}

PointRun* last_run(PointRun* r) {
  while (r && r->next) r = r->next;
  return r;
}

// Appends a point to a list of runs, or breaks it (a missing value): the
// next point then starts a run.
void add_point(PointRun** head, bool broken, double x, double y) {
  PointRun* last = last_run(*head);
  if (!last || broken) {
    PointRun* r = new_run(64);
    if (last)
      last->next = r;
    else
      *head = r;
    last = r;
  }
  append(last, x, y);
}

// ---- Values ----

// A field as a number, by the column's kind as its values showed it: the
// reader's rules for time stamps, else a number; anything else is missing.
bool value_of(Query& q, size_t i, const DbRow& row, double* v) {
  if (row.null(i)) return false;
  if (row.number(int(i), v)) {
    if (q.read_as[i] == DbType::kText) q.read_as[i] = DbType::kNumber;
    return std::isfinite(*v);
  }
  const std::string_view t = row.text(int(i));
  if (q.read_as[i] != DbType::kNumber) {
    const TimeField f = parse_time_field(t.data(), t.size());
    if (f.form == TimeForm::kTime) {
      if (q.read_as[i] == DbType::kText || q.read_as[i] == DbType::kTimestamp)
        q.read_as[i] = f.clock_only ? DbType::kClock : DbType::kTimestamp;
      *v = f.seconds;
      return true;
    }
  }
  const std::string s(t);
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(*v)) return false;
  if (q.read_as[i] == DbType::kText) q.read_as[i] = DbType::kNumber;
  return true;
}

void settle_axes(const Query& q) {
  auto shows = [](DbType t) {
    return t == DbType::kTimestamp ? AxisShows::kTime
           : t == DbType::kClock   ? AxisShows::kClock
                                   : AxisShows::kNumbers;
  };
  if (shows(q.read_as[0]) != AxisShows::kNumbers) XAxisShows = shows(q.read_as[0]);
  for (size_t i = 1; i < q.read_as.size(); i++)
    if (shows(q.read_as[i]) != AxisShows::kNumbers) YAxisShows = shows(q.read_as[i]);
}

// ---- Reading whole ----

bool read_whole(Query& q, std::string* error) {
  std::string sql = cte(q) + " SELECT ";
  // SQLite's values come as they are stored (a number, or text that the
  // reader's rules read); the server's as numbers where their type is one.
  for (size_t i = 0; i < q.columns.size(); i++)
    sql += (i ? ", " : "") + (q.db->postgres() ? number_of(q, i) : col(i));
  const long limit = query_limits.max_rows;
  sql += " FROM vorlin_q LIMIT " + std::to_string(limit + 1);
  long rows = 0;
  bool over = false;
  q.whole.assign(sets_of(q), nullptr);
  q.broken.assign(sets_of(q), false);
  const bool ok = run(q, sql, {}, [&](const DbRow& row) {
    if (rows++ >= limit) {
      over = true;
      return false;
    }
    double x;
    if (!value_of(q, 0, row, &x)) {
      q.broken.assign(q.broken.size(), true);
      return true;
    }
    q.last_x = std::max(q.last_x, x);
    for (size_t j = 0; j < sets_of(q); j++) {
      double y;
      if (!value_of(q, j + 1, row, &y)) {
        q.broken[j] = true;
        continue;
      }
      if (q.slots[j] >= 0) add_point(&q.whole[j], q.broken[j], x, y);
      q.broken[j] = false;
    }
    return true;
  }, error);
  if (!ok) return false;
  if (over)
    std::fprintf(stderr,
                 "vorlin: query read whole: its first %ld rows are shown, the rest is left out "
                 "(QueryRows sets the limit)\n",
                 limit);
  for (size_t j = 0; j < sets_of(q); j++)
    if (q.slots[j] >= 0) PlotData[q.slots[j]].runs = q.whole[j];
  settle_axes(q);
  return true;
}

// ---- Aggregated ----

// The box, the rows, and which sets have NULLs (and, in SQLite, whether any
// value is text, which only a whole read can take).
bool ask_box(Query& q, bool* any_rows, bool* texts, std::string* error) {
  const std::string x = number_of(q, 0);
  std::string any_y = "(";
  for (size_t j = 1; j <= sets_of(q); j++)
    any_y += (j > 1 ? " OR " : "") + number_of(q, j) + " IS NOT NULL";
  any_y += ")";
  const bool sqlite = !q.db->postgres();
  std::string sql = cte(q, true) + " SELECT min(CASE WHEN " + any_y + " THEN " + x +
                    " END), max(CASE WHEN " + any_y + " THEN " + x + " END)";
  for (size_t j = 1; j <= sets_of(q); j++) {
    const std::string y = number_of(q, j), where = x + " IS NOT NULL";
    // SQLite must see every row for its text check; the server needs only
    // the rows with an x, and is spared the conditions on each.
    if (sqlite)
      sql += ", min(CASE WHEN " + where + " THEN " + y + " END), max(CASE WHEN " + where +
             " THEN " + y + " END), sum(CASE WHEN " + where + " AND " + y +
             " IS NULL THEN 1 ELSE 0 END)";
    else
      sql += ", min(" + y + "), max(" + y + "), count(*) - count(" + y + ")";
  }
  for (size_t i = 0; sqlite && i < q.columns.size(); i++)
    sql += ", max(typeof(" + col(i) + ") IN ('text', 'blob'))";
  sql += " FROM vorlin_q";
  if (!sqlite) sql += " WHERE " + x + " IS NOT NULL";
  *any_rows = false;
  *texts = false;
  q.has_nulls.assign(sets_of(q), false);
  PointBox box = empty_box();
  std::vector<double> lows(sets_of(q), NAN);
  const bool ok = run(q, sql, {}, [&](const DbRow& row) {
    double lo, hi;
    if (!row.number(0, &lo) || !row.number(1, &hi)) return false;
    *any_rows = true;
    box.lo_x = lo;
    box.hi_x = hi;
    for (size_t j = 0; j < sets_of(q); j++) {
      double ylo, yhi, nulls = 0;
      row.number(int(2 + 3 * j + 2), &nulls);
      q.has_nulls[j] = nulls > 0;
      if (!row.number(int(2 + 3 * j), &ylo) || !row.number(int(3 + 3 * j), &yhi)) continue;
      lows[j] = ylo;
      box.lo_y = std::min(box.lo_y, ylo);
      box.hi_y = std::max(box.hi_y, yhi);
    }
    for (size_t i = 0; sqlite && i < q.columns.size(); i++) {
      double t = 0;
      row.number(int(2 + 3 * sets_of(q) + i), &t);
      if (t > 0) *texts = true;
    }
    return false;
  }, error);
  if (!ok || !*any_rows || *texts) return ok;
  q.last_x = box.hi_x;
  llx = std::min(llx, box.lo_x);
  urx = std::max(urx, box.hi_x);
  lly = std::min(lly, box.lo_y);
  ury = std::max(ury, box.hi_y);
  // Until a view is asked for, each set that has points holds one of its
  // box's corners, so that the legend (and with it the layout) is that of
  // the picture to come.
  q.whole.assign(sets_of(q), nullptr);
  for (size_t j = 0; j < sets_of(q); j++) {
    if (q.slots[j] < 0 || std::isnan(lows[j])) continue;
    add_point(&q.whole[j], false, box.lo_x, lows[j]);
    PlotData[q.slots[j]].runs = q.whole[j];
  }
  for (size_t i = 0; i < q.columns.size(); i++)
    if (q.read_as[i] == DbType::kText) q.read_as[i] = DbType::kNumber;
  settle_axes(q);
  return true;
}

// One point of an aggregate, with where it came from: its run, and whether
// it is a group's first (0), lowest or highest (1) or last (2) point.
struct Found {
  long run;
  double x, y;
  int order;
};

std::string view_sql(const Query& q) {
  const bool pg = q.db->postgres();
  const std::string lo = pg ? "$1" : "?1", hi = pg ? "$2" : "?2", per = pg ? "$3" : "?3";
  const std::string column =
      "CASE WHEN x < " + lo + " THEN -1 WHEN x > " + hi + " THEN -2 ELSE " +
      (pg ? "floor((x - " + lo + ") / " + per + " + 0.5)"
          : "CAST((x - " + lo + ") / " + per + " + 0.5 AS INTEGER)") +
      " END";
  std::string sql = converted(q, true) + " SELECT ";
  std::string group = column;
  for (size_t j = 1; j <= sets_of(q); j++) {
    const std::string r = q.has_nulls[j - 1] ? "r" + std::to_string(j) : "0";
    const std::string y = "y" + std::to_string(j);
    if (j > 1) sql += ", ";
    sql += r;
    if (r != "0") group += ", " + r;
    if (pg) {
      const std::string f = " FILTER (WHERE " + y + " IS NOT NULL)";
      sql += ", min(ARRAY[x, " + y + "])" + f + ", max(ARRAY[x, " + y + "])" + f + ", min(" + y +
             "), max(" + y + ")";
    } else {
      sql += ", vorlin_m4(x, " + y + ")";
    }
  }
  return sql + " FROM vorlin_v GROUP BY " + group;
}

// "{1.5,2}" as two numbers.
bool pair_of(std::string_view t, double* a, double* b) {
  const std::string s(t);
  if (s.size() < 5 || s.front() != '{') return false;
  char* end = nullptr;
  *a = std::strtod(s.c_str() + 1, &end);
  if (*end != ',') return false;
  *b = std::strtod(end + 1, &end);
  return *end == '}';
}

void read_group(const Query& q, const DbRow& row, std::vector<std::vector<Found>>& found) {
  const bool pg = q.db->postgres();
  int f = 0;
  for (size_t j = 0; j < sets_of(q); j++) {
    double run = 0;
    row.number(f, &run);
    const long r = long(run);
    if (pg) {
      // The lowest and highest y are drawn at the first point's x: any x of
      // the column gives their vertical segment, and min and max of plain
      // numbers cost the server far less than of arrays.
      double fx, fy, lx, ly, lo, hi;
      if (!row.null(f + 1) && pair_of(row.text(f + 1), &fx, &fy) && !row.null(f + 2) &&
          pair_of(row.text(f + 2), &lx, &ly) && row.number(f + 3, &lo) && row.number(f + 4, &hi)) {
        found[j].push_back({r, fx, fy, 0});
        found[j].push_back({r, fx, lo, 1});
        found[j].push_back({r, fx, hi, 1});
        found[j].push_back({r, lx, ly, 2});
      }
      f += 5;
    } else {
      const std::string_view blob = row.null(f + 1) ? std::string_view() : row.text(f + 1);
      if (blob.size() == 8 * sizeof(double)) {
        double p[8];
        std::memcpy(p, blob.data(), sizeof p);
        static const int order[4] = {0, 2, 1, 1};
        for (int k = 0; k < 4; k++) found[j].push_back({r, p[2 * k], p[2 * k + 1], order[k]});
      }
      f += 2;
    }
  }
}

// The runs of one set from the points of its groups: in order of run and
// x, each point once.
PointRun* runs_of(std::vector<Found>& pts) {
  std::sort(pts.begin(), pts.end(), [](const Found& a, const Found& b) {
    if (a.run != b.run) return a.run < b.run;
    if (a.x != b.x) return a.x < b.x;
    if (a.order != b.order) return a.order < b.order;
    return a.y < b.y;
  });
  PointRun* head = nullptr;
  PointRun* last = nullptr;
  for (size_t i = 0; i < pts.size(); i++) {
    const Found& p = pts[i];
    if (i > 0 && pts[i - 1].run == p.run && pts[i - 1].x == p.x && pts[i - 1].y == p.y) continue;
    if (!last || pts[i - 1].run != p.run) {
      PointRun* r = new_run(16);
      if (last)
        last->next = r;
      else
        head = r;
      last = r;
    }
    append(last, p.x, p.y);
  }
  return head;
}

bool fetch_view(Query& q, ViewData* v, std::string* error) {
  std::vector<std::vector<Found>> found(sets_of(q));
  const QueryView& w = v->view;
  const bool ok = run(q, view_sql(q), {w.lo_x, w.hi_x, w.per_pixel}, [&](const DbRow& row) {
    read_group(q, row, found);
    return true;
  }, error);
  if (!ok) return false;
  v->heads.assign(sets_of(q), nullptr);
  for (size_t j = 0; j < sets_of(q); j++)
    if (q.slots[j] >= 0) v->heads[j] = runs_of(found[j]);
  return true;
}

bool same_view(const QueryView& a, const QueryView& b) {
  return a.lo_x == b.lo_x && a.hi_x == b.hi_x && a.per_pixel == b.per_pixel && a.wide == b.wide;
}

// Keeps the latest views; the one the sets hold stays.
void forget_old_views(Query& q) {
  while (q.views.size() > kKeptViews) {
    auto it = std::find_if(q.views.begin(), q.views.end(),
                           [&](const auto& v) { return v.get() != q.current; });
    for (PointRun* h : (*it)->heads) free_runs(h);
    q.views.erase(it);
    // A run made later may take a freed one's address.
    lod_forget_all();
  }
}

bool open_one(Query& q, long* longest, std::string* error) {
  DbLimits limits;
  limits.timeout_seconds = query_limits.timeout_seconds;
  q.db = db_open(q.source, limits, error);
  if (!q.db) return false;
  if (!q.db->describe(q.text, &q.columns, error)) return false;
  if (q.columns.size() < 2) {
    *error = "the query gives " + std::to_string(q.columns.size()) +
             " column: x and at least one column of y values are needed";
    return false;
  }
  q.read_as.clear();
  for (const DbColumn& c : q.columns) q.read_as.push_back(c.type);
  // A set for each y column, named after it, taken in turn with the sets
  // of every other input; the query fills its runs itself.
  ReadPlace place;
  InputReader sets(nullptr, place);
  for (size_t j = 1; j < q.columns.size(); j++) {
    const int slot = sets.fresh_set(nullptr);
    q.slots.push_back(slot);
    if (slot < 0) {
      std::fprintf(stderr, "vorlin: too many data sets: column `%s' of the query is left out\n",
                   q.columns[j].name.c_str());
      continue;
    }
    char deflt[32];
    std::snprintf(deflt, sizeof deflt, "Set %d", slot);
    if (PlotData[slot].name && std::strcmp(PlotData[slot].name, deflt) == 0)
      SetName(slot, q.columns[j].name.c_str());
  }
  bool numbers = true;
  for (const DbColumn& c : q.columns) numbers = numbers && !c.number_sql.empty();
  const bool shapes = !param_bool("LogX") && !param_bool("LogY") && !param_bool("Markers") &&
                      !param_bool("StyleMarkers") && !param_bool("PixelMarkers") &&
                      !param_bool("LargePixels") &&
                      !(param_bool("BarGraph") && param_dbl("BarWidth") > 0);
  const bool ordered = ordered_by_x(q.text, q.columns[0].name, &q.grouped);
  if (!ordered)
    std::fprintf(stderr,
                 "vorlin: the query is not ordered by its first column (%s): it is read whole\n",
                 q.columns[0].name.c_str());
  q.aggregated = ordered && numbers && shapes && query_limits.aggregate;
  // Marks, wide bars, a logarithmic scale and the derived kinds need every
  // point (or its logarithm), and so does a column of text.
  if (ordered && !q.aggregated)
    std::fprintf(stderr, "vorlin: the query is read whole: %s\n",
                 !numbers ? "a column is not a number or a time"
                 : !shapes ? "markers, wide bars and logarithmic axes need every row"
                           : "histograms, steps, error bars and a right axis need every row");
  if (q.aggregated) {
    bool any_rows = false, texts = false;
    if (!ask_box(q, &any_rows, &texts, error)) return false;
    if (!any_rows && !query_limits.allow_empty) {
      *error = "no rows";
      return false;
    }
    if (texts) {
      std::fprintf(stderr, "vorlin: the query gives text values: it is read whole\n");
      q.aggregated = false;
    }
  }
  if (!q.aggregated && !read_whole(q, error)) return false;
  q.broken.assign(sets_of(q), false);
  *longest = std::max(*longest, query_longest_run());
  return true;
}

}  // namespace

void query_add(const char* query, const char* source) {
  Query q;
  q.text = query;
  while (!q.text.empty() &&
         (std::isspace(static_cast<unsigned char>(q.text.back())) || q.text.back() == ';'))
    q.text.pop_back();
  q.source = source;
  queries.push_back(std::move(q));
}

bool query_any() { return !queries.empty(); }

bool query_open_all(long* longest) {
  for (Query& q : queries) {
    std::string error;
    if (!open_one(q, longest, &error)) {
      std::fprintf(stderr, "vorlin: query on %s: %s\n",
                   db_is_sqlite(q.source) ? q.source : "the PostgreSQL server", error.c_str());
      return false;
    }
  }
  return true;
}

bool query_view(const QueryView& view, bool* changed, std::string* error) {
  *changed = false;
  bool ok = true;
  for (Query& q : queries) {
    if (!q.aggregated) continue;
    auto it = std::find_if(q.views.begin(), q.views.end(),
                           [&](const auto& v) { return same_view(v->view, view); });
    ViewData* v = it == q.views.end() ? nullptr : it->get();
    if (!v) {
      q.views.push_back(std::make_unique<ViewData>());
      v = q.views.back().get();
      v->view = view;
      if (!fetch_view(q, v, error)) {
        v->failed = true;
        ok = false;
      }
      forget_old_views(q);
    }
    if (v->failed || v == q.current) continue;
    q.current = v;
    for (size_t j = 0; j < sets_of(q); j++)
      if (q.slots[j] >= 0) PlotData[q.slots[j]].runs = v->heads[j];
    *changed = true;
  }
  return ok;
}

bool query_poll(bool* arrived, std::string* error) {
  *arrived = false;
  bool ok = true;
  for (Query& q : queries) {
    // Text read as time stamps has no order in SQL.
    if (q.columns[0].number_sql.empty()) continue;
    const std::string sql = converted(q, false) + " SELECT * FROM vorlin_v WHERE x > " +
                            (q.db->postgres() ? "$1" : "?1") + " ORDER BY x LIMIT " +
                            std::to_string(query_limits.max_rows);
    std::string why;
    const bool done = run(q, sql, {q.last_x}, [&](const DbRow& row) {
      double x;
      if (!row.number(0, &x)) return true;
      q.last_x = std::max(q.last_x, x);
      *arrived = true;
      for (size_t j = 0; j < sets_of(q); j++) {
        double y;
        const bool has = row.number(int(j + 1), &y) && std::isfinite(y);
        if (!has) {
          q.broken[j] = true;
          continue;
        }
        if (q.slots[j] < 0) continue;
        // The same point goes to every view kept (a view's runs end where
        // the data ended), and to what is read whole.
        const bool was_broken = q.broken[j];
        if (!q.aggregated) add_point(&q.whole[j], was_broken, x, y);
        for (auto& v : q.views)
          if (!v->failed) add_point(&v->heads[j], was_broken, x, y);
        q.broken[j] = false;
        PlotData[q.slots[j]].runs = q.aggregated ? (q.current ? q.current->heads[j] : q.whole[j])
                                                 : q.whole[j];
      }
      return true;
    }, &why);
    if (done) {
      q.live_error_shown = false;
    } else if (!q.live_error_shown) {
      q.live_error_shown = true;
      *error = why;
      ok = false;
    }
  }
  return ok;
}

long query_longest_run() {
  size_t most = 0;
  for (const Query& q : queries)
    for (int s : q.slots)
      if (s >= 0)
        for (const PointRun* r = PlotData[s].runs; r; r = r->next) most = std::max(most, r->count);
  return long(most);
}

void query_close_all() {
  for (Query& q : queries) q.db.reset();
}
