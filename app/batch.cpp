// Batch output for scripts, servers and CI: start-up as usual, then the
// plot of what would be the first window goes to a file instead of a
// window, with the same bytes the hardcopy dialog would write for a window
// of that size.
#include "app/batch.h"

#include <cstdio>
#include <string>

#include "app/options.h"
#include "dialogs/hardcopy.h"
#include "params/params.h"
#include "plot/plot.h"

namespace {

int fail(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  return 1;
}

// The row by -T, else by the "Device" setting, else by the file's suffix;
// -1 after the reason was printed.
int chosen_row(const char* file, int* document) {
  if (outputFormat) {
    const HardcopySuffix& f = hard_formats[hard_format_index(outputFormat)];
    const int row = hard_device_index(f.device);
    *document = row >= 0 && f.document && hard_devices[row].doc_option != 0;
    if (row < 0) fail("No hardcopy device for -T " + std::string(outputFormat) + "\n");
    return row;
  }
  int suffix_document = 0;
  const int by_suffix = hard_device_for_file(file, &suffix_document);
  int row = hard_device_index(param_str("Device"));
  if (row < 0) row = by_suffix;
  *document = row >= 0 && suffix_document && hard_devices[row].doc_option != 0;
  if (row >= 0) return row;
  // A suffix that names no format would otherwise get PostScript under a
  // name that promises something else.
  const char* suffix = hard_file_suffix(file);
  if (suffix)
    fail("Error: -o: unknown output format `" + std::string(suffix) + "' (known: " +
         hard_known(hard_suffixes, hard_suffix_count) + ")\n");
  else
    fail("No hardcopy device for `" + std::string(file) + "'\n");
  return -1;
}

}  // namespace

int BatchOutput(const char* file) {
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
  if (!hardcopy_write(&wi, job, &error)) return fail(error);
  return 0;
}
