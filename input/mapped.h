// Files mapped into memory whose numbers are used where they lie: a run's
// array may point into one.  Mapped privately and writable, so that a
// logarithmic axis's transform in place changes the program's copy of a
// page only, never the file; unmapped when the last run that points into
// it lets go.
#pragma once
#include <cstddef>

// Maps the whole regular file open on fd (left open for the caller to
// close); null when it cannot be mapped (the caller then reads it).
// The mapping is held once for the caller, who lets go with
// release_mapped(base) when done, after taking it once for each run that
// points into it with hold_mapped.
char* map_file(int fd, size_t* size);
// One more user of the mapping that p lies in.
void hold_mapped(const void* p);
// When p lies in a mapping: one user less (unmapped at the last), and true;
// false for memory of any other kind.
bool release_mapped(const void* p);
bool is_mapped(const void* p);

struct PointRun;
// A run whose arrays lie (one or both) in a mapping gets arrays of its own
// of capacity points (at least its count), its points copied, before its
// arrays change; false without memory, the run unchanged.
bool own_run_arrays(PointRun* run, size_t capacity);
