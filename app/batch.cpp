// Batch output for scripts, servers and CI: start-up as usual, then the
// plot of what would be the first window goes to a file instead of a
// window, with the same bytes the hardcopy dialog would write for a window
// of that size.
#include "app/batch.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "core/crew.h"
#include "core/data.h"
#include "dialogs/hardcopy.h"
#include "params/params.h"
#include "plot/plot.h"

namespace {

int fail(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  return 1;
}

// The row by -T, else by the "Device" setting, else by the file's suffix;
// -1 when none.
int row_for(const char* file, int* document) {
  if (command_line().output_format) {
    const HardcopySuffix& f = *hard_format(command_line().output_format);
    const int row = hard_device_index(f.device);
    *document = row >= 0 && f.document && hard_devices[row].doc_option != 0;
    return row;
  }
  int suffix_document = 0;
  const int by_suffix = hard_device_for_file(file, &suffix_document);
  int row = hard_device_index(param_str("Device"));
  if (row < 0) row = by_suffix;
  *document = row >= 0 && suffix_document && hard_devices[row].doc_option != 0;
  return row;
}

// The row as row_for chooses it; -1 after the reason was printed.
int chosen_row(const char* file, int* document) {
  const int row = row_for(file, document);
  if (row >= 0) return row;
  if (command_line().output_format) {
    fail("No hardcopy device for -T " + std::string(command_line().output_format) + "\n");
    return -1;
  }
  // A suffix that names no format would otherwise get PostScript under a
  // name that promises something else.
  const char* suffix = hard_file_suffix(file);
  if (suffix)
    fail("Error: -o: unknown output format `" + std::string(suffix) + "' (known: " +
         hard_known_suffixes() + ")\n");
  else
    fail("No hardcopy device for `" + std::string(file) + "'\n");
  return -1;
}

// The pages of [p, p + bytes) back to the system; the memory stays the
// program's (reading it gives zeros), only the work of freeing it at the
// exit is done here.
void drop_pages(const void* p, std::size_t bytes) {
  const auto first = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t(4095);
  const auto last = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~std::uintptr_t(4095);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Once the drawing is over the program only waits for its output to be
// closed and put in place (which for a long file over an old one waits for
// the disk) and then ends.  Meanwhile helpers give back the pages of the
// points and segments, which nothing reads again, so that the exit, which
// would free them one by one, is short.
class LetDataGo {
 public:
  void start() {
    for (const PlotSet& set : PlotData) {
      for (const PointRun* run = set.runs; run; run = run->next) {
        ranges_.push_back({run->x, run->count * sizeof(double)});
        ranges_.push_back({run->y, run->count * sizeof(double)});
      }
    }
    ranges_.push_back({segment_space.data, segment_space.size * sizeof(Segment)});
    // A few helpers, each taking the next range: the pages of one array
    // are freed one by one, and several arrays at once go faster.  What no
    // helper takes (when none can be had) is freed by the exit, as it
    // would be anyway.
    const std::size_t helpers = std::min<std::size_t>(kHelpers, ranges_.size());
    for (std::size_t h = 0; h < helpers; h++) {
      const bool started = helpers_.start([this] {
        for (std::size_t i; (i = next_.fetch_add(1)) < ranges_.size();)
          drop_pages(ranges_[i].first, ranges_[i].second);
      });
      if (!started) break;
    }
  }

 private:
  static constexpr std::size_t kHelpers = 4;
  std::vector<std::pair<const void*, std::size_t>> ranges_;
  std::atomic<std::size_t> next_{0};   // the next range to free
  TaskGroup helpers_;   // last: joined before the ranges go
};

}  // namespace

bool BatchNeedsFonts(const char* file) {
  int document = 0;
  const int row = row_for(file, &document);
  if (row < 0) return false;
  const std::string name = hard_devices[row].name;
  return name != "HPGL";
}

int BatchOutput(const char* file) {
  if (const char* input = std::string(file) == "-" ? nullptr : hardcopy_protected(file)) {
    const std::string what = std::string(input) == file ? "one of the inputs"
                             : command_line().files.empty()            ? "standard input"
                                                        : "the input `" + std::string(input) + "'";
    return fail("Error: -o: `" + std::string(file) + "' is " + what +
                ": the plot would replace it\n");
  }
  PlotWin wi{};
  PlotLimits(&wi, param_dbl("XLowLimit"), param_dbl("YLowLimit"), param_dbl("XHighLimit"),
             param_dbl("YHighLimit"));
  FirstWindowSize(&wi.device.area_width, &wi.device.area_height);

  int document = 0;
  const int row = chosen_row(file, &document);
  if (row < 0) return 1;
  const HardcopyDevice& d = hard_devices[row];
  const HardcopyJob job = hard_job(d, file, document);

  std::string error;
  if (std::string(file) == "-") {
    if (!hardcopy_draw(stdout, &wi, job, &error))
      return fail(error.empty() ? "Unable to write `-'\n" : error);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("Unable to write `-'\n");
    return 0;
  }
  // The name is used as the user typed it: the shell has expanded it.
  LetDataGo data;
  if (!hardcopy_write(&wi, job, &error, [&] { data.start(); })) return fail(error);
  return 0;
}
