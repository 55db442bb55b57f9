// Queries (-q) in the program: opened at start-up, asked for the view of
// every window that draws, and with -f asked for new rows.
#pragma once

// Opens every query once the settings are final and installs the windows'
// view hook; reports and returns false on a failure.  *count: the longest
// run held, for the drawing buffer.
bool open_queries(long* count);

// With -f: milliseconds until the queries are due to be asked for new rows
// (-1 without queries), and the asking, true when rows arrived.  A failure
// is shown in a box, once until the query works again.
int queries_due_ms();
bool queries_poll();
