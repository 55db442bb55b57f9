// Which reader an input goes to: told by its first bytes, not by its name,
// so that a compressed file is read under any name and on standard input.
#include <unistd.h>

#include <cstdio>

#include "input/compressed.h"
#include "input/reader.h"

long ReadInput(FILE* stream, const char* filename) {
  unsigned char head[kMagicBytes];
  size_t n = 0;
  const int fd = fileno(stream);
  const off_t at = fd >= 0 ? lseek(fd, 0, SEEK_CUR) : -1;
  const ssize_t peeked = at >= 0 ? pread(fd, head, sizeof head, at) : -1;
  if (peeked >= 0) {
    // A file: looked at in place, so that plain text is read from its start
    // as always (on threads, when it is large).
    n = size_t(peeked);
    const Packing packing = packing_of(head, n);
    if (packing == Packing::NONE) return ReadData(stream, filename);
    n = std::fread(head, 1, n, stream);
    return read_packed(stream, filename, packing, head, n);
  }
  // A pipe: what was read to tell the format is the start of the input.
  n = std::fread(head, 1, sizeof head, stream);
  const Packing packing = packing_of(head, n);
  if (packing == Packing::NONE) return read_plain_after(stream, filename, head, n);
  return read_packed(stream, filename, packing, head, n);
}

long ReadInputFile(const char* name) {
  FILE* f = std::fopen(name, "r");
  if (!f) return kCannotOpen;
  const long count = ReadInput(f, name);
  std::fclose(f);
  return count;
}
