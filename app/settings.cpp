// The settings vocabulary: every parameter with its built-in default, and the
// X resources that may override them.
#include "app/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xresource.h>

#include "app/data.h"
#include "app/vorlin.h"
#include "devices/hard_devices.h"
#include "params/params.h"

const char* const defStyle[8] = {"1",    "10",       "11110000",   "010111",
                                 "1110", "1111111100000000", "11001111", "0011000111"};
const char* const defColors[8] = {"red",  "SpringGreen", "blue",   "yellow",
                                  "cyan", "sienna",      "orange", "coral"};

namespace {

struct Default {
  const char* name;
  int type;
  const char* text;
};

// Entered on every display, in this order.
const Default common_defaults[] = {
    {"Debug", PARAM_BOOL, "false"},
    {"Geometry", PARAM_STR, ""},
    {"ReverseVideo", PARAM_BOOL, "off"},
    {"BorderSize", PARAM_INT, "2"},
    {"TitleText", PARAM_STR, "Vor Lin"},
    {"XUnitText", PARAM_STR, "X"},
    {"YUnitText", PARAM_STR, "Y"},
    {"Ticks", PARAM_BOOL, "off"},
    {"Markers", PARAM_BOOL, "off"},
    {"StyleMarkers", PARAM_BOOL, "off"},
    {"PixelMarkers", PARAM_BOOL, "off"},
    {"LargePixels", PARAM_BOOL, "off"},
    {"BoundBox", PARAM_BOOL, "off"},
    {"NoLines", PARAM_BOOL, "off"},
    {"LogX", PARAM_BOOL, "off"},
    {"LogY", PARAM_BOOL, "off"},
    {"BarGraph", PARAM_BOOL, "off"},
    {"BarBase", PARAM_DBL, "0.0"},
    {"BarWidth", PARAM_DBL, "-1.0"},
    {"LineWidth", PARAM_INT, "0"},
    {"GridSize", PARAM_INT, "0"},
    {"GridStyle", PARAM_STYLE, "10"},
    {"Device", PARAM_STR, ""},
    {"Disposition", PARAM_STR, "To Device"},
    {"FileOrDev", PARAM_STR, ""},
    {"XLowLimit", PARAM_DBL, "1.0"},
    {"YLowLimit", PARAM_DBL, "1.0"},
    {"XHighLimit", PARAM_DBL, "0.0"},
    {"YHighLimit", PARAM_DBL, "0.0"},
};

const Default color_defaults[] = {
    {"Background", PARAM_PIXEL, "#ccc"}, {"Border", PARAM_PIXEL, "black"},
    {"ZeroColor", PARAM_PIXEL, "white"}, {"ZeroWidth", PARAM_INT, "0"},
    {"ZeroStyle", PARAM_STYLE, "1"},     {"Foreground", PARAM_PIXEL, "black"},
};

const Default mono_defaults[] = {
    {"Background", PARAM_PIXEL, "white"}, {"Border", PARAM_PIXEL, "black"},
    {"ZeroColor", PARAM_PIXEL, "black"},  {"ZeroWidth", PARAM_INT, "3"},
    {"ZeroStyle", PARAM_STYLE, "1"},      {"Foreground", PARAM_PIXEL, "black"},
};

const Default font_defaults[] = {
    {"LabelFont", PARAM_FONT, "helvetica-12"},
    {"TitleFont", PARAM_FONT, "helvetica-18"},
};

// Resources looked up first, in this order.
const Default resource_names[] = {
    {"Debug", PARAM_BOOL, nullptr},       {"Geometry", PARAM_STR, nullptr},
    {"Background", PARAM_PIXEL, nullptr}, {"BorderSize", PARAM_INT, nullptr},
    {"Border", PARAM_PIXEL, nullptr},     {"GridSize", PARAM_INT, nullptr},
    {"GridStyle", PARAM_STYLE, nullptr},  {"Foreground", PARAM_PIXEL, nullptr},
    {"ZeroColor", PARAM_PIXEL, nullptr},  {"ZeroStyle", PARAM_STYLE, nullptr},
    {"ZeroWidth", PARAM_INT, nullptr},    {"LabelFont", PARAM_FONT, nullptr},
    {"TitleFont", PARAM_FONT, nullptr},   {"Ticks", PARAM_BOOL, nullptr},
    {"Device", PARAM_STR, nullptr},       {"Disposition", PARAM_STR, nullptr},
    {"FileOrDev", PARAM_STR, nullptr},    {"PixelMarkers", PARAM_BOOL, nullptr},
    {"LargePixels", PARAM_BOOL, nullptr}, {"Markers", PARAM_BOOL, nullptr},
    {"StyleMarkers", PARAM_BOOL, nullptr}, {"BoundBox", PARAM_BOOL, nullptr},
    {"NoLines", PARAM_BOOL, nullptr},     {"LineWidth", PARAM_INT, nullptr},
};

// Per hardcopy device, each name following the device's name.
const Default device_resources[] = {
    {".Dimension", PARAM_DBL, nullptr},      {".OutputTitleFont", PARAM_STR, nullptr},
    {".OutputTitleSize", PARAM_DBL, nullptr}, {".OutputAxisFont", PARAM_STR, nullptr},
    {".OutputAxisSize", PARAM_DBL, nullptr},
};

template <size_t N>
void enter(const Default (&table)[N]) {
  for (const Default& d : table) param_set(d.name, d.type, d.text);
}

// XGetDefault takes the whole name as one component, so a dotted name such
// as "0.Color" or "HPGL.Dimension" could never match the resource line
// "vorlin.0.Color".  Such names are looked up again component by component
// in the database XGetDefault has just loaded.
const char* dotted_default(const char* name) {
  XrmDatabase db = XrmGetDatabase(disp);
  if (!db || !std::strchr(name, '.')) return nullptr;
  const char* prog = std::strrchr(Prog_Name, '/');
  prog = prog ? prog + 1 : Prog_Name;
  std::vector<XrmQuark> names{XrmStringToName(prog)};
  std::vector<XrmQuark> classes{XrmStringToClass("Program")};
  std::string rest(name);
  for (std::string::size_type start = 0;;) {
    std::string::size_type dot = rest.find('.', start);
    names.push_back(XrmStringToName(rest.substr(start, dot - start).c_str()));
    classes.push_back(XrmStringToClass("Name"));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  names.push_back(NULLQUARK);
  classes.push_back(NULLQUARK);
  XrmRepresentation type;
  XrmValue value;
  if (!XrmQGetResource(db, names.data(), classes.data(), &type, &value) || !value.addr)
    return nullptr;
  return value.addr;
}

void from_resource(const char* name, int type) {
  const char* value = XGetDefault(disp, Prog_Name, name);
  if (!value) value = dotted_default(name);
  if (value) param_set(name, type, value);
}

}  // namespace

void InitSets() {
  if (disp) {
    screen = DefaultScreen(disp);
    depth = DefaultDepth(disp, screen);
    cmap = DefaultColormap(disp, screen);
    vis = DefaultVisual(disp, screen);
  } else {
    // Batch output without a display: the colour defaults, never converted.
    screen = 0;
    depth = 24;
    cmap = 0;
    vis = nullptr;
  }
  param_init(disp, cmap);

  enter(common_defaults);
  bool color = depth > 3;
  if (color)
    enter(color_defaults);
  else
    enter(mono_defaults);
  char name[32];
  for (int n = 0; n < 8; ++n) {
    std::snprintf(name, sizeof name, "%d.Style", n);
    param_set(name, PARAM_STYLE, defStyle[n]);
    std::snprintf(name, sizeof name, "%d.Color", n);
    param_set(name, PARAM_PIXEL, color ? defColors[n] : "black");
  }
  enter(font_defaults);
  for (const char* width : {"BorderSize", "LineWidth", "GridSize", "ZeroWidth"}) param_width(width);

  for (int n = 0; n < MAXSETS; ++n) {
    std::snprintf(name, sizeof name, "Set %d", n);
    PlotData[n].name = strdup(name);
    PlotData[n].runs = nullptr;
  }
}

void ReadDefaults() {
  for (const Default& d : resource_names) from_resource(d.name, d.type);
  for (int i = 0; i < hard_count; ++i) {
    for (const Default& d : device_resources)
      from_resource((std::string(hard_devices[i].name) + d.name).c_str(), d.type);
  }
  // The PNG row's one resource of its own: pixels per window pixel.
  from_resource("PNG.Scale", PARAM_DBL);
  char name[32];
  for (int n = 0; n < 8; ++n) {
    std::snprintf(name, sizeof name, "%d.Style", n);
    from_resource(name, PARAM_STYLE);
    std::snprintf(name, sizeof name, "%d.Color", n);
    from_resource(name, PARAM_PIXEL);
  }
  from_resource("ReverseVideo", PARAM_BOOL);
}
