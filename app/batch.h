// Batch output: the plot of the first window written to a file, no window.
#pragma once

// Writes the plot that the first window would show to file ("-" is standard
// output) through the device named by the "Device" parameter, else the one
// the file's suffix chooses.  Returns the exit status: 0, or 1 after the
// failure was printed on standard error.
int BatchOutput(const char* file);
// Whether the output that file would get, as far as the settings tell
// before the data are read, draws text through fontconfig (PDF, SVG, PNG);
// PostScript and HP-GL/2 name their printers' fonts and need none.
bool BatchNeedsFonts(const char* file);
