// One hardcopy of a plot window through a row of the device table.
#pragma once
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "devices/hard_devices.h"

struct PlotWin;

// Writes one hardcopy of the window: to the job's file name (after "~"
// expansion) when its device_command is null, else through the command with
// the name as its one argument.  Returns true when it was written, with
// where it went in *where (when given); false after the failure was shown in
// an error box.
bool do_hardcopy(PlotWin* wi, const HardcopyJob& job, std::string* where = nullptr);

// Where a written hardcopy went, for the user: "Wrote " and the file's full
// path, or "Sent to " and the device command.
std::string hardcopy_destination(const HardcopyJob& job);

// The largest maximum dimension, in centimetres: its micrometres must fit
// the devices' integer sizes.  Anything not in (0, this] is refused.
constexpr double kMaxDimension = INT_MAX / 10000.0 - 1;

// Paper size in micrometres: the longer side of the screen area becomes the
// maximum dimension, the other keeps the window's proportions.
void hardcopy_paper_size(const OutDevice& screen, double max_dimension, int* width,
                         int* height);

// Draws the window through the job's device into an open stream: the
// device's initialisation, the drawing, finish.  Returns 1, or 0 with the
// message in *error; an empty message means that the stream refused bytes,
// for the caller, who knows its name, to report.  The stream is flushed but
// not closed: errors of the close are the caller's to check.
int hardcopy_draw(FILE* stream, const PlotWin* wi, const HardcopyJob& job, std::string* error);

// Opens, draws, closes.  A file is drawn into a temporary in its own
// folder (unnamed where the file system allows) and renamed over the old
// one at the end, so a failed or interrupted hardcopy never leaves a
// partial file or a temporary (nor destroys an older file).  Links are
// followed, a dangling one to create its target; the old file's mode
// (without set-id bits), owner and group are kept as far as the writer may
// set them; a file with other hard links is overwritten in place once the
// drawing has succeeded; a device or a special file is written in place.
// Returns 1, or 0 with the message to show in *error.  drawn, when given,
// runs once the drawing is over (whatever its outcome), before the output
// is closed and put in place: a caller with no more use for the data can
// start letting it go while that waits for the disk or the command.
int hardcopy_write(const PlotWin* wi, const HardcopyJob& job, std::string* error,
                   const std::function<void()>& drawn = {});

// Keeps the hardcopies off an input: name (or, with fd >= 0, what that
// descriptor reads, such as standard input) as it is now, by device and
// inode, so that any link to it counts.
void hardcopy_protect(const char* name, int fd = -1);
// The input that file is (as hardcopy_protect named it), or null.  A
// hardcopy to a file refuses it: the plot would replace the data.
const char* hardcopy_protected(const char* file);

// The command line for a device: the template with the name as one
// shell-quoted word in place of "%s".  It runs through /bin/sh with the
// hardcopy on its standard input; when it fails, the message holds what it
// said on standard error.
std::string hardcopy_command(const char* device_command, const char* name);

// Expands a leading "~" or "~user" with the home directory from the password
// database, after skipping leading blanks; an unknown user is dropped with
// its "~".
std::string tildeExpand(const char* name);
