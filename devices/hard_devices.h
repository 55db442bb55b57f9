// The table of hardcopy devices and the job record a device is drawn for.
#pragma once
#include <cstdio>
#include <string>

#include "devices/device.h"

// The names are kept whole, whatever their length: a name cut short would
// send the plot somewhere else.
struct HardcopyDevice {
  const char* name;
  HardInitFn init;
  std::string device_command;   // "%s" stands for the device name, shell-quoted
  std::string default_file;
  std::string default_device;
  double max_dimension;
  std::string title_font;
  double title_size;
  std::string axis_font;
  double axis_size;
  int doc_option;   // 0 not available, 1 off, 2 on
};

// The devices' rows, in the order the dialog shows them.
inline constexpr int hard_count = 5;
extern HardcopyDevice hard_devices[hard_count];

// Overlays the table with the per-device parameters from X resources.
void hard_init();

// The name of the resource that replaces a row's device command, such as
// "Postscript.Command".  It is no parameter, so that a data file cannot
// change what the shell runs.
std::string hard_command_resource(const HardcopyDevice& row);

// The job of writing a file by the row's own dimension and fonts.  The
// job points into the row and at name, which must outlive it.
HardcopyJob hard_job(const HardcopyDevice& row, const char* name, int document);

// The row whose name is exactly name, or -1.
int hard_device_index(const char* name);

// File suffixes that choose a row when no device is named, and the formats
// that -T names; suffixes are compared without regard to case, formats
// exactly.
struct HardcopySuffix {
  const char* suffix;   // ".eps"; for a format, "eps"
  const char* device;   // row name
  int document;         // 1: written for inclusion in a document
};

// The suffix of the file's last component, from its dot; null when it has
// none (a leading dot starts a hidden file's name, not a suffix).
const char* hard_file_suffix(const char* file);

// The row for a file name by its suffix: "Postscript" for a name without
// one, -1 for a suffix of no format (or when the row is missing);
// *document tells whether the suffix asks for document mode.
int hard_device_for_file(const char* file, int* document);

// The format that -T names, or null.
const HardcopySuffix* hard_format(const char* format);

// The known suffixes and formats, one space apart, for messages.
std::string hard_known_suffixes();
std::string hard_known_formats();
