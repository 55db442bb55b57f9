#include "devices/hard_devices.h"

#include <cstdio>
#include <cstring>

#include "params/params.h"

// The device command receives the device name as one shell-quoted word.
HardcopyDevice hard_devices[] = {
    {"HPGL", nullptr, "cat > %s", "vorlin.hpgl", "lpt1", 19.0, "1", 8.0, "1", 6.0, 0},
    {"Postscript", nullptr, "cat > %s", "vorlin.ps", "lpt1", 19.0, "Times-Bold", 18.0,
     "Times-Roman", 12.0, 1},
};
const int hard_count = sizeof hard_devices / sizeof hard_devices[0];

namespace {

void take_dbl(const char* fmt, const char* dev, double* field) {
  char name[256];
  std::snprintf(name, sizeof name, fmt, dev);
  ParamValue v;
  if (param_get(name, &v) && v.type == PARAM_DBL) *field = v.as_dbl;
}

void take_str(const char* fmt, const char* dev, char field[25]) {
  char name[256];
  std::snprintf(name, sizeof name, fmt, dev);
  ParamValue v;
  if (param_get(name, &v) && v.type == PARAM_STR) {
    std::strncpy(field, v.as_str, 24);
    field[24] = '\0';
  }
}

}  // namespace

void hard_init() {
  for (int i = 0; i < hard_count; i++) {
    HardcopyDevice& d = hard_devices[i];
    take_dbl("%s.Dimension", d.name, &d.max_dimension);
    take_str("%s.OutputTitleFont", d.name, d.title_font);
    take_dbl("%s.OutputTitleSize", d.name, &d.title_size);
    take_str("%s.OutputAxisFont", d.name, d.axis_font);
    take_dbl("%s.OutputAxisSize", d.name, &d.axis_size);
  }
}
