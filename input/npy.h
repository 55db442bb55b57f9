// NumPy arrays: a .npy file, or a member of a .npz archive.
#pragma once
#include <cstddef>

// The magic of a .npy file, and of a zip archive (an .npz).
constexpr char kNpyMagic[] = "\x93NUMPY";
constexpr char kZipMagic[] = "PK\x03\x04";

// Reads the array of the .npy file open on fd into the sets; what ReadData
// returns.  filename names it in the legend and in messages.
long read_npy_file(const char* filename, int fd);
// The same for an array read into memory (from standard input).
long read_npy_bytes(const char* filename, const char* bytes, size_t n);
// The same for the member of the .npz archive open on fd ("x" or "x.npy";
// null for the only one); filename is the name as given ("run.npz:x").
long read_npz_member(const char* filename, int fd, const char* member);
