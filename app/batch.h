// Batch output: the plot of the first window written to a file, no window.
#pragma once

// Writes the plot that the first window would show to file ("-" is standard
// output) through the device named by the "Device" parameter, else the one
// the file's suffix chooses.  Returns the exit status: 0, or 1 after the
// failure was printed on standard error.
int BatchOutput(const char* file);
