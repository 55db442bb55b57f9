// Queries as inputs (-q), against a real PostgreSQL server (the one the
// suite started, VORLIN_PG_DIR, else one of this test's own) and real SQLite
// files: the aggregated pictures against the same rows read from a text
// file, pixel for pixel in PostScript and on the screen (also zoomed and
// live), the rows a view costs on a table of 10^7 rows, reading whole, time
// axes, and the errors of queries, sources and servers.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/render.h"

#include <X11/Xutil.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes a command and a folder, as in "start <folder>" and "stop <folder>". It goes into the shell
// lines unquoted, so the path of the source tree must hold no spaces.
const std::string kScript = std::string(VORLIN_SOURCE_DIR) + "/scripts/pg-test-server";

// A server in a folder of its own under /tmp (the server's user must reach
// it), stopped at the end.
class PgServer {
 public:
  PgServer() {
    // mkdtemp writes the folder's final name over the X's, so this must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/vorlin-pg-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    // A failed start doesn't throw. It is kept in started_, which a test that needs its own server
    // asserts before using it.
    started_ = vt::run_shell(kScript + " start " + dir_).status == 0;
  }
  // The server is stopped before its folder is deleted, as it still has files open there. After a
  // test has called stop() itself, the script is run a second time, and its status is ignored.
  ~PgServer() {
    vt::run_shell(kScript + " stop " + dir_);
    vt::run_shell("rm -rf " + vt::sh_quote(dir_));
  }
  bool started() const { return started_; }
  const std::string& dir() const { return dir_; }
  void stop() { vt::run_shell(kScript + " stop " + dir_); }

 private:
  std::string dir_;
  bool started_ = false;
};

// Returns the folder of the server that the tests share. Without VORLIN_PG_DIR the first call
// starts a server, and the static pointer keeps it for later calls and stops it when the program
// exits. Whether the start worked is not checked here: a failure shows in the status of the first
// psql.
std::string suite_dir() {
  static std::unique_ptr<PgServer> own;
  if (const char* d = std::getenv("VORLIN_PG_DIR")) return d;
  if (!own) own = std::make_unique<PgServer>();
  return own->dir();
}

// A host that begins with a slash is to libpq the folder of a Unix socket, so the connection goes
// through the server's folder and needs no port on the network.
std::string conninfo(const std::string& dir) { return "host=" + dir + " user=vorlin dbname=postgres"; }
std::string pg() { return conninfo(suite_dir()); }

// Runs the SQL and gives plain rows: -X ignores the user's psqlrc, -A and -t leave fields joined
// by '|' with no header or padding, and a NULL prints as nothing. as_text_file relies on this
// form. The default for info is evaluated at each call that omits it, so the first such call may
// start the server.
vt::ShellResult psql(const std::string& sql, const std::string& info = pg()) {
  return vt::run_shell("psql -X -q -A -t -v ON_ERROR_STOP=1 " + vt::sh_quote(info) + " -c " +
                       vt::sh_quote(sql));
}

// A table of noisy waves with NULLs in y (its line breaks there), named for
// the test so that tests running at once keep apart.
std::string wave_table(const std::string& name, int rows) {
  // The product i * 7919 is in 32-bit integers, so i may go up to 271181; the largest table made
  // here has 200000 rows. The noise lies between 0 and 0.333: i = 1 gives 919 / 3000 = 0.306, i =
  // 2 gives 838 / 3000 = 0.279. y is NULL at rows 17, 7936, 15855 and so on, z at rows 3, 5006 and
  // so on, so the two lines break at different places.
  const std::string sql =
      "DROP TABLE IF EXISTS " + name + "; CREATE TABLE " + name +
      " AS SELECT i::float8 AS x, CASE WHEN i % 7919 = 17 THEN NULL ELSE sin(i / 1000.0) + "
      "((i * 7919) % 1000) / 3000.0 END AS y, CASE WHEN i % 5003 = 3 THEN NULL ELSE cos(i / "
      "3000.0) END AS z FROM generate_series(0, " +
      std::to_string(rows - 1) + ") i";
  const vt::ShellResult r = psql(sql);
  // ASSERT_EQ can't be used in a function that returns a value, so a failure is recorded and the
  // test goes on.
  EXPECT_EQ(r.status, 0) << r.output;
  return name;
}

// The rows of a query as a text file of the reader's own format: a set per
// y column named after it, a NULL breaking its line ("move").
std::string as_text_file(const vt::TempDir& tmp, const std::string& query,
                         const std::vector<std::string>& names) {
  // The query must return x first and then one column for each of the names, in their order.
  const vt::ShellResult r = psql(query);
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      fields.push_back(line.substr(from, bar - from));
    // What follows the last bar is a field too, even when empty. A row with NULL in its last
    // column, "17|", becomes {"17", ""}, so f[j + 1] below exists for it.
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  std::string text;
  for (size_t j = 0; j < names.size(); j++) {
    // The text so far ends in a line break, so the extra one before a later set makes the blank
    // line that separates the sets.
    text += (j ? "\n\"" : "\"") + names[j] + "\"\n";
    // Remembers a NULL until the next row that has a value. Rows 16, 17 (NULL) and 18 give "16 y"
    // and then "move 18 y"; several NULLs in a row still give a single "move".
    bool broken = false;
    for (const auto& f : rows) {
      if (f[j + 1].empty()) {
        broken = true;
        continue;
      }
      text += (broken ? "move " : "") + f[0] + " " + f[j + 1] + "\n";
      broken = false;
    }
  }
  // The name is the same for each call, so a test keeps one such file in its TempDir.
  return tmp.write("rows.txt", text);
}

// Pixels that differ between two pictures (ImageMagick's count).
long differing_pixels(const std::string& a, const std::string& b) {
  // compare prints the count as its metric, and "null:" throws away the picture of differences it
  // would otherwise write.
  const vt::ShellResult r =
      vt::run_shell("compare -metric AE " + vt::sh_quote(a) + " " + vt::sh_quote(b) + " null:");
  // No output at all counts as -1, so that it can't pass for 0 differing pixels.
  return r.output.empty() ? -1 : std::atol(r.output.c_str());
}

// PostScript of both, rendered at a resolution finer than the window's
// pixels, compared.
void expect_same_postscript(const vt::TempDir& tmp, const std::vector<std::string>& query_args,
                            const std::vector<std::string>& file_args) {
  // A failed ASSERT in this function returns from here only. The calling test goes on with its
  // next view or source.
  const std::string a = tmp.path() + "/query.ps", b = tmp.path() + "/file.ps";
  std::vector<std::string> qa = {"-o", a};
  qa.insert(qa.end(), query_args.begin(), query_args.end());
  std::vector<std::string> fa = {"-o", b};
  fa.insert(fa.end(), file_args.begin(), file_args.end());
  // The empty DISPLAY keeps both runs away from an X server, and so from resources that a test has
  // merged into one.
  const vt::RunResult rq = vt::run_vorlin(qa, {.env = {"DISPLAY="}});
  ASSERT_EQ(rq.status, 0) << rq.err;
  const vt::RunResult rf = vt::run_vorlin(fa, {.env = {"DISPLAY="}});
  ASSERT_EQ(rf.status, 0) << rf.err;
  // At 72 dpi a pixel is one point. 200 dpi brings out differences that the coarse picture would
  // swallow.
  for (const char* dpi : {"72", "200"}) {
    SCOPED_TRACE(dpi);
    const std::string pa = a + dpi + ".png", pb = b + dpi + ".png";
    for (const auto& [ps, png] : {std::pair{a, pa}, std::pair{b, pb}})
      ASSERT_EQ(vt::run_shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" +
                              std::string(dpi) + " -sOutputFile=" + png + " " + ps)
                    .status,
                0);
    EXPECT_EQ(differing_pixels(pa, pb), 0);
  }
}

// The rows each statement received, from -db's reports.
std::vector<long> rows_received(const std::string& err) {
  // The counts come in the order of the reports in err, so callers can tell statements apart by
  // index. A statement without a report adds nothing.
  std::vector<long> rows;
  static const std::regex report("query: ([0-9]+) rows in [0-9]+ ms");
  for (std::sregex_iterator it(err.begin(), err.end(), report), end; it != end; ++it)
    rows.push_back(std::stol((*it)[1]));
  return rows;
}

// A real SQLite file, made by the library itself.
std::string sqlite_file(const vt::TempDir& tmp, const std::string& sql) {
  // A fixed name: a second call with the same TempDir would open the first call's file, where the
  // tables already exist. Each test calls this once per folder.
  const std::string path = tmp.path() + "/data.sqlite";
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  // The message is allocated by SQLite and must be freed by it; a null pointer is allowed, so
  // success needs no case of its own.
  sqlite3_free(msg);
  // Closed before the path is handed out, so the program under test finds a finished file without
  // a second connection on it.
  sqlite3_close(db);
  return path;
}

// The SQLite twin of wave_table, with the same values.
std::string wave_sqlite(const vt::TempDir& tmp, int rows) {
  // The recursion counts from 0 and stops after rows - 1, like generate_series in wave_table.
  // SQLite's integers have 64 bits, so the product in the noise needs no limit on the rows here.
  return sqlite_file(
      tmp, "CREATE TABLE w(x REAL, y REAL, z REAL);"
           "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < " +
               std::to_string(rows - 1) +
               ") INSERT INTO w SELECT i, CASE WHEN i % 7919 = 17 THEN NULL ELSE sin(i / 1000.0) "
               "+ ((i * 7919) % 1000) / 3000.0 END, CASE WHEN i % 5003 = 3 THEN NULL ELSE "
               "cos(i / 3000.0) END FROM s;");
}

TEST(Query, AggregatedPostScriptIsThatOfAllRows) {
  vt::TempDir tmp;
  const std::string t = wave_table("ps_wave", 200000);
  // One text file, taken from the PostgreSQL table, is the reference for both sources, which works
  // because the SQLite file holds the same values.
  const std::string rows = as_text_file(tmp, "SELECT x, y FROM " + t + " ORDER BY x", {"y"});
  const std::string sqlite = "sqlite:" + wave_sqlite(tmp, 200000);
  // The whole table; a view whose edges cut the line (the points beyond
  // them are drawn only as far as the edge); a time axis.
  const struct {
    std::vector<std::string> options;
  } views[] = {{{}}, {{"-lx", "51234.5,97000.25", "-ly", "-0.5,0.9"}}, {{"-tx"}}};
  // The second view's x edges fall between rows: 51234.5 lies halfway from row 51234 to row 51235,
  // and 97000.25 just past row 97000. A query that fetched just the rows inside the view would
  // lose the pieces of line that reach the edges.
  for (const auto& v : views) {
    SCOPED_TRACE(v.options.empty() ? "whole" : v.options[0]);
    std::vector<std::string> file_args = v.options;
    file_args.push_back(rows);
    for (const std::string& source : {pg(), sqlite}) {
      SCOPED_TRACE(source);
      std::vector<std::string> q = v.options;
      // The same data has a different table name in each source: the test's own name on the
      // server, w in the SQLite file.
      q.insert(q.end(), {"-q", "SELECT x, y FROM " + std::string(source == pg() ? t : "w") +
                                   " ORDER BY x", source});
      expect_same_postscript(tmp, q, file_args);
    }
  }
}

TEST(Query, ATableOfTenMillionRowsCostsAFewThousandRows) {
  vt::TempDir tmp;
  // The cast to bigint is needed at this size: 10000000 * 7919 is about 7.9 * 10^10, far beyond a
  // 32-bit integer, and the statement would fail.
  const vt::ShellResult made = psql(
      "DROP TABLE IF EXISTS big; CREATE TABLE big AS SELECT i::float8 AS x, "
      "sin(i / 100000.0) + ((i::bigint * 7919) % 1000) / 5000.0 AS y FROM generate_series(1, 10000000) i");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string out = tmp.path() + "/big.ps";
  const vt::RunResult r = vt::run_vorlin(
      {"-db", "-o", out, "-q", "SELECT x, y FROM big ORDER BY x", pg()}, {.env = {"DISPLAY="}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<long> rows = rows_received(r.err);
  // The box, then the view at the PostScript device's resolution.
  ASSERT_EQ(rows.size(), 2u) << r.err;
  // The range of the data comes back as a single row, computed by the server.
  EXPECT_EQ(rows[0], 1);
  // The lower bound catches a view that came back nearly empty, the upper one a view that was
  // hardly reduced: 20000 rows are 1 in 500 of the table.
  EXPECT_GT(rows[1], 1000);
  EXPECT_LT(rows[1], 20000);
}

// The window's pixels (XGetImage), for comparing two windows.
std::vector<unsigned long> pixels(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  std::vector<unsigned long> px;
  // This reads the screen's contents, so a window must be viewable and not covered by another one.
  // On a null image the result is empty, which callers have to tell from a picture.
  XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return px;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) px.push_back(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return px;
}

size_t differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  // Pictures of different sizes give the larger size, which is above 0, so they can't pass as
  // equal. Two empty ones do give 0, which is why the tests check for empty pictures themselves.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
  return n;
}

// The program's first window, and the zoomed window that a drag opens.
struct Shown {
  // Each stays empty when its window did not appear.
  std::vector<unsigned long> first, zoom;
  std::string err;
};

// Runs the program on the arguments, takes the first window's pixels, drags a zoom open, takes
// that window's pixels and ends the program with a key. Both pictures are taken before the key is
// sent, and err is complete as it is read after the exit.
Shown show_and_zoom(const vt::XServer& srv, const std::vector<std::string>& args) {
  Shown s;
  Display* d = srv.open();
  vt::Child child(args, {.display = srv.name()});
  Window win = vt::wait_for_window(d, VORLIN_BIN);
  EXPECT_NE(win, 0u) << child.err_so_far();
  if (!win) return s;
  EXPECT_TRUE(vt::sync_program(d, win));
  s.first = pixels(d, win);
  EXPECT_TRUE(vt::drag(d, win, 180, 150, 420, 470));
  EXPECT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2));
  // The zoomed window is recognised as the one that isn't the first; the count of 2 was waited for
  // above, so it should be among the viewable ones.
  Window zoom = 0;
  for (Window w : vt::viewable_windows(d, VORLIN_BIN))
    if (w != win) zoom = w;
  if (zoom) {
    EXPECT_TRUE(vt::sync_program(d, zoom));
    s.zoom = pixels(d, zoom);
  }
  // The pointer goes back into the first window before the key is typed, as the drag has opened
  // another window since.
  vt::move_pointer(d, win, 300, 300);
  vt::type_key(d, "c", true);
  const vt::RunResult r = child.wait(20);
  EXPECT_EQ(r.status, 0) << r.err;
  s.err = r.err;
  XCloseDisplay(d);
  return s;
}

TEST(Query, ScreenAndZoomAreThoseOfAllRows) {
  vt::XServer srv;
  vt::TempDir tmp;
  const std::string t = wave_table("screen_wave", 100000);
  const std::string rows =
      as_text_file(tmp, "SELECT x, y, z FROM " + t + " ORDER BY x", {"y", "z"});
  const Shown file = show_and_zoom(srv, {rows});
  // Empty pictures would compare equal to empty ones from the queries, so the reference must have
  // content before anything is compared.
  ASSERT_FALSE(file.first.empty());
  ASSERT_FALSE(file.zoom.empty());
  const std::string sqlite = "sqlite:" + wave_sqlite(tmp, 100000);
  for (const auto& [query, source] :
       {std::pair{"SELECT x, y, z FROM " + t + " ORDER BY x", pg()},
        std::pair{std::string("SELECT x, y, z FROM w ORDER BY 1"), sqlite}}) {
    SCOPED_TRACE(source);
    const Shown q = show_and_zoom(srv, {"-db", "-q", query, source});
    EXPECT_EQ(differing(q.first, file.first), 0u);
    EXPECT_EQ(differing(q.zoom, file.zoom), 0u);
    // The box, the first window's view, and the zoom's own.
    const std::vector<long> asked = rows_received(q.err);
    // One statement serves both y columns: three reports in all, not three for y and three for z.
    ASSERT_EQ(asked.size(), 3u) << q.err;
    // Each view is to cost fewer than 5000 of the 100000 rows. asked[0], the box, is left out of
    // this bound.
    for (long n : {asked[1], asked[2]}) EXPECT_LT(n, 5000);
  }
}

TEST(Query, LiveRowsAreDrawnAsAFollowedFileDrawsThem) {
  vt::XServer srv;
  vt::TempDir tmp;
  const std::string t = wave_table("live_wave", 20000);
  const std::string rows = as_text_file(tmp, "SELECT x, y FROM " + t + " ORDER BY x", {"y"});
  Display* d = srv.open();
  // Side by side, so that neither hides part of the other.
  vt::Child file({"=480x480+0+0", "-f", rows}, {.display = srv.name()});
  vt::Child query({"=480x480+520+0", "-f", "-every", "0.2", "-db", "-q",
                   "SELECT x, y FROM " + t + " ORDER BY x", pg()},
                  {.display = srv.name()});
  // Both programs must have their windows up before rows are added. Otherwise the new rows could
  // be part of the first reading, and nothing would be followed.
  ASSERT_TRUE(vt::wait_for_window_count(d, VORLIN_BIN, 2)) << query.err_so_far();
  // More rows, in the table and in the file.
  ASSERT_EQ(psql("INSERT INTO " + t +
                 " SELECT i, 2 + sin(i / 700.0), NULL FROM generate_series(20000, 29999) i")
                .status,
            0);
  std::string more;
  // The new rows are read back from the server instead of being computed again, so the file gets
  // the same digits. Their y is 2 + sin(...), never NULL, so no line needs a "move".
  const vt::ShellResult added = psql("SELECT x, y FROM " + t + " WHERE x >= 20000 ORDER BY x");
  std::istringstream in(added.output);
  for (std::string line; std::getline(in, line);) {
    const size_t bar = line.find('|');
    more += line.substr(0, bar) + " " + line.substr(bar + 1) + "\n";
  }
  // Appending leaves the start of the file as it was, so that the program run with -f sees it
  // grow.
  FILE* f = std::fopen(rows.c_str(), "a");
  ASSERT_TRUE(f);
  std::fputs(more.c_str(), f);
  std::fclose(f);
  std::vector<Window> wins = vt::viewable_windows(d, VORLIN_BIN);
  ASSERT_EQ(wins.size(), 2u);
  // Equal pictures alone prove nothing, as the windows also match before the new rows arrive. The
  // report of 10000 rows (20000 to 29999) shows that the query has fetched the addition, and just
  // the addition rather than all 30000. The order of the two windows doesn't matter to the
  // comparison.
  const bool same = vt::wait_until(
      [&] {
        const auto a = pixels(d, wins[0]), b = pixels(d, wins[1]);
        return !a.empty() && differing(a, b) == 0 &&
               query.err_so_far().find("query: 10000 rows") != std::string::npos;
      },
      30, 0.05);
  EXPECT_TRUE(same) << query.err_so_far();
  for (Window w : wins) {
    vt::move_pointer(d, w, 300, 300);
    vt::type_key(d, "c", true);
  }
  EXPECT_EQ(query.wait(20).status, 0);
  EXPECT_EQ(file.wait(20).status, 0);
  XCloseDisplay(d);
}

TEST(Query, ReadWholeWhenNotOrderedByXAndUpToItsRowLimit) {
  vt::XServer srv;
  vt::TempDir tmp;
  const std::string t = wave_table("whole_wave", 3000);
  const std::string rows = as_text_file(tmp, "SELECT x, y FROM " + t + " ORDER BY x", {"y"});
  // Without ORDER BY x the rows come as the server sends them, and are
  // joined in that order, as a text file's lines are.
  const std::string ps = tmp.path() + "/q.ps";
  vt::RunResult r = vt::run_vorlin({"-db", "-o", ps, "-q", "SELECT x, y FROM " + t, pg()},
                                   {.env = {"DISPLAY="}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("not ordered by its first column (x): it is read whole"), std::string::npos);
  // A single count: no statement for the box comes first. The 3000 include row 17, whose y is
  // NULL.
  EXPECT_EQ(rows_received(r.err), std::vector<long>{3000});
  // A row limit from the resources.
  ASSERT_TRUE(vt::merge_resources(srv, "vorlin*QueryRows: 1000\n"));
  // This run needs the X server, as the limit of 1000 is in its resources. The comparison with
  // markers below runs with an empty DISPLAY, so the limit doesn't reach it and all 3000 rows are
  // drawn.
  r = vt::run_vorlin({"-db", "-o", ps, "-q", "SELECT x, y FROM " + t + " ORDER BY x DESC", pg()},
                     {.display = srv.name()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("its first 1000 rows are shown, the rest is left out"), std::string::npos)
      << r.err;
  // Markers need every row: read whole too, and drawn as the file draws.
  expect_same_postscript(tmp, {"-m", "-q", "SELECT x, y FROM " + t + " ORDER BY x", pg()},
                         {"-m", rows});
}

TEST(Query, TimeColumnsGiveATimeAxis) {
  vt::TempDir tmp;
  // One row a second for two hours, 09:00:00 to 10:59:59, with cpu from 0 to 9.6. The +00 fixes
  // the instants whatever time zone the server is set to.
  ASSERT_EQ(psql("DROP TABLE IF EXISTS metrics; CREATE TABLE metrics AS SELECT "
                 "timestamptz '2026-12-24 09:00:00+00' + i * interval '1 second' AS ts, "
                 "(i % 97)::float8 / 10 AS cpu FROM generate_series(0, 7199) i")
                .status,
            0);
  // The same rows as seconds since 1970 with -tx.
  const vt::ShellResult r =
      psql("SELECT date_part('epoch', ts), cpu FROM metrics ORDER BY ts");
  ASSERT_EQ(r.status, 0);
  std::string text = "\"cpu\"\n";
  std::istringstream in(r.output);
  // Turns "seconds|value" into "seconds value". Every row has a bar, as neither column is ever
  // NULL here.
  for (std::string line; std::getline(in, line);) text += line.replace(line.find('|'), 1, " ") + "\n";
  const std::string rows = tmp.write("epoch.txt", text);
  // The second query has no ORDER BY and still must give the same picture, which relies on the
  // server returning the rows in the order they were inserted.
  for (const char* query :
       {"SELECT ts, cpu FROM metrics ORDER BY ts", "SELECT ts, cpu FROM metrics"}) {
    SCOPED_TRACE(query);
    // The file needs -tx to get a time axis, while the query gets it from the type of its column.
    // Both are given the same -x title, so that it can't make the pictures differ.
    expect_same_postscript(tmp, {"-x", "Time", "-q", query, pg()}, {"-x", "Time", "-tx", rows});
  }
  // SQLite's time stamps are text, read by the rules of data files.
  const std::string db = sqlite_file(
      tmp, "CREATE TABLE m(ts TIMESTAMP, cpu REAL); INSERT INTO m VALUES "
           "('2026-12-24T09:00:00Z', 1), ('2026-12-24T09:30:00Z', 3), ('2026-12-24T10:00:00Z', 2);");
  const std::string csv = tmp.write("m.csv", "ts,cpu\n2026-12-24T09:00:00Z,1\n2026-12-24T09:30:00Z,3\n"
                                             "2026-12-24T10:00:00Z,2\n");
  expect_same_postscript(tmp, {"-q", "SELECT ts, cpu FROM m ORDER BY ts", "sqlite:" + db},
                         {"-u", "ts:cpu", csv});
}

TEST(Query, SeveralQueriesAreSetsInTurn) {
  vt::TempDir tmp;
  const std::string t = wave_table("several_wave", 5000);
  const std::string sqlite = "sqlite:" + wave_sqlite(tmp, 5000);
  const std::string ps = tmp.path() + "/q.ps";
  const vt::RunResult r =
      vt::run_vorlin({"-db", "-o", ps, "-q", "SELECT x, y AS server FROM " + t + " ORDER BY x", pg(),
                      "-q", "SELECT x, z AS file FROM w ORDER BY x", sqlite},
                     {.env = {"DISPLAY="}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = vt::read_file(ps);
  // The aliases in the queries become the names of the sets, written to the PostScript as strings
  // in parentheses.
  EXPECT_NE(text.find("(server)"), std::string::npos);
  EXPECT_NE(text.find("(file)"), std::string::npos);
  // Two for each query: its box and its view.
  EXPECT_EQ(rows_received(r.err).size(), 4u) << r.err;
}

TEST(Query, ErrorsShowTheDatabasesMessageAndStop) {
  vt::TempDir tmp;
  wave_table("err_wave", 100);
  const std::string sqlite = "sqlite:" + wave_sqlite(tmp, 100);
  // In the first case "x y" is valid SQL, x under the alias y, so the parser complains at z. The
  // DELETEs have a RETURNING clause and so yield rows like a SELECT; they must be refused for
  // writing, not for lack of columns.
  const struct {
    std::string query, source, message;
  } cases[] = {
      {"SELECT x y z FROM err_wave", pg(), "syntax error at or near \"z\""},
      {"SELECT x, y FROM nosuch ORDER BY x", pg(), "relation \"nosuch\" does not exist"},
      {"DELETE FROM err_wave RETURNING x, y", pg(), "in a read-only transaction"},
      {"SELECT x FROM err_wave ORDER BY x", pg(), "x and at least one column of y values"},
      {"SELECT x, y FROM err_wave", "host=/nonexistent user=vorlin", "No such file or directory"},
      {"SELECT x, y FROM err_wave", pg() + " password=secret", "password on the command line"},
      {"SELECT x, y FROM nosuch", sqlite, "no such table: nosuch"},
      {"DELETE FROM w RETURNING x, y", sqlite, "only reading queries are run"},
      {"SELECT x, y FROM w", "sqlite:" + tmp.path() + "/none.sqlite", "unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " on " + c.source);
    const vt::RunResult r = vt::run_vorlin({"-o", tmp.path() + "/e.ps", "-q", c.query, c.source},
                                           {.env = {"DISPLAY="}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked in all cases, though just one source holds the password: the message that refuses it
    // must not repeat it.
    EXPECT_EQ(r.err.find("secret"), std::string::npos);
  }
  // Nothing was changed.
  EXPECT_EQ(psql("SELECT count(*) FROM err_wave").output, "100\n");
}

// pg_sleep(20) in the FROM list makes the statement last about 20 seconds, far longer than the
// limit of 0.5 set in the resources. The run needs the X server's display to find that limit.
TEST(Query, AStatementTimeoutEndsALongQuery) {
  vt::XServer srv;
  vt::TempDir tmp;
  wave_table("slow_wave", 10);
  ASSERT_TRUE(vt::merge_resources(srv, "vorlin*QueryTimeout: 0.5\n"));
  const vt::RunResult r = vt::run_vorlin(
      {"-o", tmp.path() + "/t.ps", "-q", "SELECT x, y FROM slow_wave, pg_sleep(20) ORDER BY x", pg()},
      {.display = srv.name()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("canceling statement due to statement timeout"), std::string::npos) << r.err;
}

TEST(Query, AServerThatGoesAwayMidQueryIsReported) {
  // A server of this test's own, as stopping the shared one would break the tests that come after.
  PgServer own;
  ASSERT_TRUE(own.started());
  ASSERT_EQ(psql("CREATE TABLE t AS SELECT 1::float8 AS x, 2::float8 AS y", conninfo(own.dir())).status, 0);
  vt::TempDir tmp;
  vt::Child child({"-o", tmp.path() + "/g.ps", "-q", "SELECT x, y FROM t, pg_sleep(30) ORDER BY x",
                   conninfo(own.dir())},
                  {.env = {"DISPLAY="}});
  // The server must not be stopped before the program's query is running, or the test would see a
  // failed connection instead of a broken query. The probe's own text contains "pg_sleep(30)" too,
  // so it leaves out its own pid; a count of 1 is then the program's statement.
  ASSERT_TRUE(vt::wait_until(
      [&] {
        return psql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' AND "
                    "state = 'active' AND pid <> pg_backend_pid()",
                    conninfo(own.dir()))
                   .output == "1\n";
      },
      20, 0.05));
  own.stop();
  const vt::RunResult r = child.wait(20);
  EXPECT_EQ(r.status, 1);
  // Just the program's own prefix is compared, as the rest of the message depends on how the
  // connection was lost.
  EXPECT_NE(r.err.find("vorlin: query on the PostgreSQL server: "), std::string::npos) << r.err;
}

}  // namespace
