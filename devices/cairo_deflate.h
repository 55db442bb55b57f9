// The zlib level of the streams cairo deflates (a PDF's pages), which cairo
// has no setting for.
#pragma once

// From now on cairo's streams are deflated at level (0 to 9), or at its own
// level (zlib's default) for -1.  Only cairo's calls change: its import of
// zlib's deflateInit_ is pointed, once, at a function that takes the level
// set here; every other user of zlib in the process is left alone.  False
// when that import cannot be found (a cairo linked some other way): cairo
// then keeps its own level.
bool set_cairo_deflate_level(int level);
