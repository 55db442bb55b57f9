/*
 * Keeps the table of hardcopy devices and answers lookups on it by device name, file suffix or
 * format. The suffix and format tables hold row names instead of indices, so a suffix is resolved
 * in two steps, first to a name and then through hard_device_index to a row. hard_init overwrites
 * the table's defaults in place, and hard_job then hands out pointers into the same rows, so the
 * parameters have to be overlaid before a job is made.
 */
#include "devices/hard_devices.h"

#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>

#include "devices/cairodev.h"
#include "devices/hpgl.h"
#include "devices/ps.h"
#include "params/params.h"

// The device command receives the device name as one shell-quoted word.  A
// device is a print queue: the output goes to the spooler.
#define SPOOLER "lpr -P %s"
// The last number of a row is its doc_option: Postscript's 1 offers document mode but leaves it
// off, and 0 makes it unavailable.
HardcopyDevice hard_devices[] = {
    {"HPGL", hpglInit, SPOOLER, "vorlin.hpgl", "lpt1", 19.0, "1", 8.0, "1", 6.0, 0},
    {"Postscript", psInit, SPOOLER, "vorlin.ps", "lpt1", 19.0, "Times-Bold", 18.0,
     "Times-Roman", 12.0, 1},
    // Through cairo, in the screen's colours; never for inclusion in a
    // PostScript document.
    {"PDF", pdfInit, SPOOLER, "vorlin.pdf", "lpt1", 19.0, "Helvetica", 18.0, "Helvetica",
     12.0, 0},
    {"SVG", svgInit, SPOOLER, "vorlin.svg", "lpt1", 19.0, "Helvetica", 18.0, "Helvetica",
     12.0, 0},
    {"PNG", pngInit, SPOOLER, "vorlin.png", "lpt1", 19.0, "Helvetica", 18.0, "Helvetica",
     12.0, 0},
};
#undef SPOOLER
// The loops below run to hard_count, so a row added here needs the count in the header raised too.
static_assert(std::size(hard_devices) == hard_count);

namespace {

// The device names must match the table's rows to the letter, since hard_device_index compares
// them exactly; a misspelt one gives -1.
const HardcopySuffix hard_suffixes[] = {
    {".ps", "Postscript", 0}, {".eps", "Postscript", 1}, {".hpgl", "HPGL", 0},
    {".hpg", "HPGL", 0},      {".hgl", "HPGL", 0},       {".plt", "HPGL", 0},
    {".pdf", "PDF", 0},       {".svg", "SVG", 0},        {".png", "PNG", 0},
};
const int hard_suffix_count = sizeof hard_suffixes / sizeof hard_suffixes[0];

const HardcopySuffix hard_formats[] = {
    {"ps", "Postscript", 0}, {"eps", "Postscript", 1}, {"hpgl", "HPGL", 0},
    {"pdf", "PDF", 0},       {"svg", "SVG", 0},        {"png", "PNG", 0},
};

// The per-device parameters are named by the device's name and a suffix
// such as ".Dimension".
void take_dbl(const char* dev, const char* suffix, double* field) {
  std::string name = std::string(dev) + suffix;
  ParamValue v;
  // A parameter that is absent or of another type leaves the table's default in place.
  if (param_get(name.c_str(), &v) && v.type == PARAM_DBL) *field = v.as_dbl;
}

// A table's names, one space apart.
template <std::size_t N>
std::string known(const HardcopySuffix (&table)[N]) {
  std::string list;
  for (std::size_t i = 0; i < N; i++) list += (i ? " " : "") + std::string(table[i].suffix);
  return list;
}

void take_str(const char* dev, const char* suffix, std::string* field) {
  std::string name = std::string(dev) + suffix;
  ParamValue v;
  if (param_get(name.c_str(), &v) && v.type == PARAM_STR) *field = v.as_str;
}

}  // namespace

void hard_init() {
  for (int i = 0; i < hard_count; i++) {
    HardcopyDevice& d = hard_devices[i];
    take_dbl(d.name, ".Dimension", &d.max_dimension);
    take_str(d.name, ".OutputTitleFont", &d.title_font);
    take_dbl(d.name, ".OutputTitleSize", &d.title_size);
    take_str(d.name, ".OutputAxisFont", &d.axis_font);
    take_dbl(d.name, ".OutputAxisSize", &d.axis_size);
  }
}

std::string hard_command_resource(const HardcopyDevice& row) {
  return std::string(row.name) + ".Command";
}

HardcopyJob hard_job(const HardcopyDevice& row, const char* name, int document) {
  // The font pointers come from the row's strings, so assigning to those strings, as hard_init
  // does, can leave an earlier job's pointers dangling.
  return HardcopyJob{.init = row.init,
                     .device_command = nullptr,
                     .name = name,
                     .max_dimension = row.max_dimension,
                     .title_family = row.title_font.c_str(),
                     .title_size = row.title_size,
                     .axis_family = row.axis_font.c_str(),
                     .axis_size = row.axis_size,
                     .document = document};
}

int hard_device_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < hard_count; i++)
    if (std::strcmp(hard_devices[i].name, name) == 0) return i;
  return -1;
}

const char* hard_file_suffix(const char* file) {
  const char* base = std::strrchr(file, '/');
  // Only the last component is searched, so "run.d/plot" has no suffix although its directory has
  // a dot.
  base = base ? base + 1 : file;
  const char* dot = std::strrchr(base, '.');
  // A leading dot names a hidden file, not a format.
  if (!dot || dot == base) return nullptr;
  return dot;
}

// "plot.EPS" gives the Postscript row with *document 1, and "plot" gives Postscript with 0.
// "plot." has the suffix ".", which matches no entry, so the result is -1.
int hard_device_for_file(const char* file, int* document) {
  *document = 0;
  const char* suffix = hard_file_suffix(file);
  if (!suffix) return hard_device_index("Postscript");
  for (int i = 0; i < hard_suffix_count; i++) {
    const HardcopySuffix& s = hard_suffixes[i];
    if (strcasecmp(suffix, s.suffix) == 0) {
      *document = s.document;
      return hard_device_index(s.device);
    }
  }
  return -1;
}

const HardcopySuffix* hard_format(const char* format) {
  // The pointer returned is into the static table, so it stays valid and the caller must not free
  // it.
  for (const HardcopySuffix& f : hard_formats)
    if (std::strcmp(f.suffix, format) == 0) return &f;
  return nullptr;
}

std::string hard_known_suffixes() { return known(hard_suffixes); }
std::string hard_known_formats() { return known(hard_formats); }
