// Queries as inputs: -q QUERY SOURCE.  The query's first column is x, each
// other column a set named after it.  A query ordered by x is never read
// whole: for each view (a window's columns of pixels) the database is asked,
// per column and per set, for the first, last, lowest and highest point, which
// draw exactly the line that all rows draw; any other query is read whole,
// as a text file is.
#pragma once
#include <string>

// Collected while the command line is checked (pass 0).
void query_add(const char* query, const char* source);
bool query_any();

// The limits of every query: a statement timeout, and the most rows read
// whole (beyond them the rest is left out, with a message).
struct QueryLimits {
  double timeout_seconds = 60;
  long max_rows = 10000000;
  bool allow_empty = false;   // live: a query without rows yet is no error
  // False when every query is read whole: what is drawn is derived from all
  // rows (a histogram, steps, error bars).
  bool aggregate = true;
};
extern QueryLimits query_limits;

// Opens every query, once the settings are final: connects, finds its
// columns, starts a set for each y column, reads it whole or asks for its
// box (which widens llx, lly, urx, ury), and sets the axes to time where
// the columns hold time.  Reports on standard error and returns false on the
// first failure.  *longest: the longest run now held.
bool query_open_all(long* longest);

// The columns of a view, in the transform's own numbers: x = lo_x is the
// left edge of the plot area, a point's column is trunc((x - lo_x) /
// per_pixel + 0.5), and [lo_x, hi_x] is what is visible.
struct QueryView {
  double lo_x, hi_x, per_pixel;
  int wide;
};

// Makes the sets of the aggregated queries hold the points that the view
// needs, asking their databases once for each new view (a view asked before
// is taken from memory).  *changed when the sets now hold other points.
// False with the database's message in *error when a query failed; a view
// that failed is not asked again.
bool query_view(const QueryView& view, bool* changed, std::string* error);

// Live: asks every query for its rows past the last x it gave, and appends
// them to its sets (and to every view kept).  *arrived when any came.
bool query_poll(bool* arrived, std::string* error);

// The longest run any query's sets hold now.
long query_longest_run();
void query_close_all();
