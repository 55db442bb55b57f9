// Fuzz target: the readers of binary and compressed inputs (.npy, .npz
// members stored or deflated, gzip, zstd, xz, bzip2), through the entry
// the program uses for a named file.  Each input is written to a file of
// its own; the first byte chooses a member name and a column choice, so
// that the archive's directory and the column checks are reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "input/reader.h"
#include "input/reader_internal.h"
#include "input/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-formats-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  const std::string file = dir + "/input";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  const uint8_t how = data[0];
  table_options = TableOptions{};
  if (how & 1) {
    std::string why;
    parse_column_choice((how & 2) ? "2:1,3" : "0:1", &table_options.columns, &why);
    table_options.columns_given = true;
  }
  const std::string name = (how & 4) ? file + ":a" : file;
  // The readers' messages go to /dev/null meanwhile; the fuzzer's own stay.
  const int saved = dup(2);
  std::freopen("/dev/null", "w", stderr);
  ReadInputFile(name.c_str());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rdReset();
  unlink(file.c_str());
  return 0;
}
