// Which reader an input goes to: told by its first bytes, not by its name,
// so that a compressed file is read under any name and on standard input.
// A name that is no file may be a file and a part of it: "run.npz:x" (a
// member of an archive), "sim.h5:/run7" (a group or dataset).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/arrays.h"
#include "input/compressed.h"
#include "input/npy.h"
#include "input/reader.h"
#include "input/scientific.h"

namespace {

bool starts_with(const unsigned char* head, size_t n, const char* magic) {
  const size_t len = std::strlen(magic);
  return n >= len && std::memcmp(head, magic, len) == 0;
}

// The rest of a pipe, after the n bytes of head.
bool slurp(FILE* stream, const unsigned char* head, size_t n, std::vector<char>* out) {
  out->assign(head, head + n);
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) out->insert(out->end(), block, block + got);
  return !std::ferror(stream);
}

}  // namespace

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
    if (at == 0 && starts_with(head, n, kNpyMagic)) return read_npy_file(filename, fd);
    const Packing packing = packing_of(head, n);
    if (packing == Packing::NONE) return ReadData(stream, filename);
    n = std::fread(head, 1, n, stream);
    return read_packed(stream, filename, packing, head, n);
  }
  // A pipe: what was read to tell the format is the start of the input.
  n = std::fread(head, 1, sizeof head, stream);
  if (starts_with(head, n, kNpyMagic)) {
    std::vector<char> all;
    if (!slurp(stream, head, n, &all)) return array_problem(filename, std::strerror(errno));
    return read_npy_bytes(filename, all.data(), all.size());
  }
  const Packing packing = packing_of(head, n);
  if (packing == Packing::NONE) return read_plain_after(stream, filename, head, n);
  return read_packed(stream, filename, packing, head, n);
}

long ReadInputFile(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  const char* part = nullptr;
  if (fd < 0) {
    // The caller says why the name could not be opened.
    const int why = errno;
    // The longest name before a colon that is a file: "a:b.npz:x".
    for (size_t cut = std::strlen(name); fd < 0;) {
      const auto* colon = static_cast<const char*>(cut ? memrchr(name, ':', cut) : nullptr);
      if (!colon) break;
      cut = size_t(colon - name);
      const std::string file(name, cut);
      struct stat st;
      if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      part = colon + 1;
    }
    if (fd < 0) {
      errno = why;
      return kCannotOpen;
    }
  }
  unsigned char head[kMagicBytes];
  const ssize_t peeked = pread(fd, head, sizeof head, 0);
  const size_t n = peeked > 0 ? size_t(peeked) : 0;
  long count = 0;
  if (starts_with(head, n, kZipMagic)) {
    count = read_npz_member(name, fd, part);
  } else if (starts_with(head, n, kHdf5Magic) || starts_with(head, n, kNetcdfMagic)) {
    // The libraries open the file by its name themselves.
    close(fd);
    const std::string file = part ? std::string(name, size_t(part - 1 - name)) : std::string(name);
    if (part) return read_hdf5(name, file.c_str(), part);
    // A netCDF-4 file is an HDF5 file that the NetCDF library reads.
    if (!starts_with(head, n, kHdf5Magic) || is_netcdf(file.c_str()))
      return read_netcdf(name, file.c_str());
    return read_hdf5(name, file.c_str(), "/");
  } else if (part) {
    // Only archives and scientific files have parts.
    close(fd);
    errno = ENOENT;
    return kCannotOpen;
  } else if (starts_with(head, n, kNpyMagic)) {
    count = read_npy_file(name, fd);
  } else {
    FILE* f = fdopen(fd, "r");
    if (!f) {
      close(fd);
      return kCannotOpen;
    }
    count = ReadInput(f, name);
    std::fclose(f);
    return count;
  }
  close(fd);
  return count;
}
