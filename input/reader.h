// The data file reader: classifies lines and fills the sets of core/data.h.
// What the rest of the program uses of it; the reader's own pieces are in
// input/reader_internal.h.
#pragma once
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/data.h"

// Reads one stream to its end into PlotData.  Returns the largest run count
// over all sets read so far, or -1 on errors or when no point was read yet.
long ReadData(FILE* stream, const char* filename);
// Reads one input of whatever form, told by its first bytes: text, plain
// or compressed (gzip, zstd, xz, bzip2), or a NumPy .npy array.  Returns as
// ReadData.
long ReadInput(FILE* stream, const char* filename);
// The same for a named input, which may also be an .npz archive, an HDF5 or
// a NetCDF file, or a part of one after a colon ("run.npz:x",
// "sim.h5:/run7"); kCannotOpen (nothing said, errno why) when there is no
// such input.
constexpr long kCannotOpen = -2;
long ReadInputFile(const char* name);
// The longest run over all sets read so far, or -1 when there is none.
long rdFindMax();
// The input each run was read from (null for standard input), in the order
// the runs were started; runs made after reading are not in it.
const std::vector<std::pair<const PointRun*, const char*>>& rdRunSources();
// What a parameter line does: param_reset, unless the program installs
// another (following live input decides which settings may still change).
extern void (*rdParam)(const char* name, const char* value);
// The names of settings that a parameter line makes when they do not exist
// yet (a hardcopy device's own), or null for none.
void rdKnownParams(bool (*known)(const char* name));

// The box of points [from, to) of a run, found while they were read (a
// large file is read on several threads, which find the box of what each
// reads).  Valid until the runs change after reading; reading, restarting or
// trimming a followed input forgets them all.
struct KnownBox {
  const PointRun* run;
  size_t from, to;
  PointBox box;
};
const std::vector<KnownBox>& rdKnownBoxes();

// An input that is followed (a pipe, or a file that grows): it is fed what
// arrives, and each line is taken as soon as it is whole, exactly as
// ReadData takes it.  The input keeps its own place in the sets, so that
// several can be followed at once; its first set is one of its own.
struct LiveInput;
LiveInput* rdOpen(const char* filename);
void rdFeed(LiveInput* live, const char* bytes, size_t n);
// At the end of the input: its last line, even without a newline, and the
// reports ReadData makes at the end (read_errno, when not 0, as a read
// error).  Returns what ReadData would; frees the input.
long rdClose(LiveInput* live, int read_errno = 0);
// Frees an input that is no longer followed, keeping what it gave.
void rdForget(LiveInput* live);
// Forgets what the input gave and reads it again from its start (a file cut
// short or replaced): its sets are emptied and taken again in order.
void rdRestart(LiveInput* live);
// Drops the points of the input's runs that lie before x_min for good,
// keeping the one each line enters from; whole runs before it that will not
// grow go.  True when anything was dropped (indices into the runs changed).
bool rdTrim(LiveInput* live, double x_min);
