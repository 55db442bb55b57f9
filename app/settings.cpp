// The settings vocabulary: every parameter with its built-in default, and the
// X resources that may override them.
#include "app/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include <X11/Xresource.h>
#include <pwd.h>
#include <unistd.h>

#include "app/vorlin.h"
#include "devices/hard_devices.h"
#include "input/reader.h"
#include "params/params.h"

namespace {

// One row per parameter: its type, its default on colour and on
// monochrome displays, and whether an X resource may override it.  The
// eight attribute slots' "%d.Style" and "%d.Color" and the hardcopy
// devices' parameters are made by name below.
struct Setting {
  const char* name;
  int type;
  const char* color;   // the default on a colour display
  const char* mono;    // and on a monochrome one
  bool resource;
};

// Entered in this order.
const Setting settings[] = {
    {"Debug", PARAM_BOOL, "false", "false", true},
    {"Geometry", PARAM_STR, "", "", true},
    {"ReverseVideo", PARAM_BOOL, "off", "off", true},
    {"BorderSize", PARAM_INT, "2", "2", true},
    {"TitleText", PARAM_STR, "Vor Lin", "Vor Lin", false},
    {"XUnitText", PARAM_STR, "X", "X", false},
    {"YUnitText", PARAM_STR, "Y", "Y", false},
    {"Ticks", PARAM_BOOL, "off", "off", true},
    {"Markers", PARAM_BOOL, "off", "off", true},
    {"StyleMarkers", PARAM_BOOL, "off", "off", true},
    {"PixelMarkers", PARAM_BOOL, "off", "off", true},
    {"LargePixels", PARAM_BOOL, "off", "off", true},
    {"BoundBox", PARAM_BOOL, "off", "off", true},
    {"NoLines", PARAM_BOOL, "off", "off", true},
    {"LogX", PARAM_BOOL, "off", "off", false},
    {"LogY", PARAM_BOOL, "off", "off", false},
    {"TimeX", PARAM_BOOL, "off", "off", false},
    {"TimeY", PARAM_BOOL, "off", "off", false},
    {"BarGraph", PARAM_BOOL, "off", "off", false},
    {"BarBase", PARAM_DBL, "0.0", "0.0", false},
    {"BarWidth", PARAM_DBL, "-1.0", "-1.0", false},
    {"LineWidth", PARAM_INT, "0", "0", true},
    {"GridSize", PARAM_INT, "0", "0", true},
    {"GridStyle", PARAM_STYLE, "10", "10", true},
    {"Device", PARAM_STR, "", "", true},
    {"Disposition", PARAM_STR, "To Device", "To Device", true},
    {"FileOrDev", PARAM_STR, "", "", true},
    {"XLowLimit", PARAM_DBL, "1.0", "1.0", false},
    {"YLowLimit", PARAM_DBL, "1.0", "1.0", false},
    {"XHighLimit", PARAM_DBL, "0.0", "0.0", false},
    {"YHighLimit", PARAM_DBL, "0.0", "0.0", false},
    {"Background", PARAM_PIXEL, "#ccc", "white", true},
    {"Border", PARAM_PIXEL, "black", "black", true},
    {"ZeroColor", PARAM_PIXEL, "white", "black", true},
    {"ZeroWidth", PARAM_INT, "0", "3", true},
    {"ZeroStyle", PARAM_STYLE, "1", "1", true},
    {"Foreground", PARAM_PIXEL, "black", "black", true},
    // Queries (-q): a statement's time limit in seconds, and the most rows
    // read whole from a query that is not aggregated.
    {"QueryTimeout", PARAM_DBL, "60", "60", true},
    {"QueryRows", PARAM_INT, "10000000", "10000000", true},
};

// After the attribute slots.
const Setting font_settings[] = {
    {"LabelFont", PARAM_FONT, "helvetica-12", "helvetica-12", true},
    {"TitleFont", PARAM_FONT, "helvetica-18", "helvetica-18", true},
    // The plot's text with the core X fonts instead of Xft.
    {"CoreFonts", PARAM_BOOL, "off", "off", true},
};

// Per hardcopy device, each name following the device's name.
const Setting device_resources[] = {
    {".Dimension", PARAM_DBL, nullptr, nullptr, true},
    {".OutputTitleFont", PARAM_STR, nullptr, nullptr, true},
    {".OutputTitleSize", PARAM_DBL, nullptr, nullptr, true},
    {".OutputAxisFont", PARAM_STR, nullptr, nullptr, true},
    {".OutputAxisSize", PARAM_DBL, nullptr, nullptr, true},
};

template <size_t N>
void enter(const Setting (&table)[N], bool color) {
  for (const Setting& d : table) param_set(d.name, d.type, color ? d.color : d.mono);
}

// Without a display, the files the X toolkits read when the server holds
// no resources: ~/.Xdefaults, ~/.Xresources (what xrdb would have loaded
// into the server) over it, and then XENVIRONMENT's file, or else
// ~/.Xdefaults-HOSTNAME, over both.  Made once.
XrmDatabase files_database() {
  static XrmDatabase db = [] {
    XrmInitialize();
    XrmDatabase d = nullptr;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "";
    }
    const std::string dir = home;
    for (const char* name : {"/.Xdefaults", "/.Xresources"})
      XrmCombineFileDatabase((dir + name).c_str(), &d, True);
    const char* env = std::getenv("XENVIRONMENT");
    if (env && *env) {
      XrmCombineFileDatabase(env, &d, True);
    } else {
      char host[256] = "";
      if (gethostname(host, sizeof host - 1) == 0)
        XrmCombineFileDatabase((dir + "/.Xdefaults-" + host).c_str(), &d, True);
    }
    return d;
  }();
  return db;
}

// The resource "program.name" (class "Program.Name"), the name taken
// component by component: XGetDefault takes the whole name as one, so a
// dotted name such as "0.Color" or "HPGL.Dimension" could never match the
// resource line "vorlin.0.Color".  With a display the database is the one
// XGetDefault has loaded; without one, that of the files.
const char* database_default(XrmDatabase db, const char* name) {
  if (!db) return nullptr;
  const char* prog = std::strrchr(program_name(), '/');
  prog = prog ? prog + 1 : program_name();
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

const char* resource_value(const char* name) {
  if (!disp) return database_default(files_database(), name);
  const char* value = XGetDefault(disp, program_name(), name);
  if (!value && std::strchr(name, '.')) value = database_default(XrmGetDatabase(disp), name);
  return value;
}

void from_resource(const char* name, int type) {
  if (const char* value = resource_value(name)) param_set(name, type, value);
}

}  // namespace

void InitSets() {
  if (disp) {
    screen = DefaultScreen(disp);
    screen_look.depth = DefaultDepth(disp, screen);
    screen_look.cmap = DefaultColormap(disp, screen);
    screen_look.vis = DefaultVisual(disp, screen);
  } else {
    // Batch output without a display: the colour defaults, never converted.
    screen = 0;
    screen_look.depth = 24;
    screen_look.cmap = 0;
    screen_look.vis = nullptr;
  }
  param_init(disp, screen_look.cmap);

  bool color = screen_look.depth > 3;
  enter(settings, color);
  for (int n = 0; n < ATTR_SLOTS; ++n) {
    SlotParams p = slot_params(n);
    param_set(p.style, PARAM_STYLE, defStyle[n]);
    param_set(p.color, PARAM_PIXEL, color ? defColors[n] : "black");
  }
  enter(font_settings, color);
  for (const char* width : {"BorderSize", "LineWidth", "GridSize", "ZeroWidth"}) param_width(width);

  char name[32];
  for (int n = 0; n < MAXSETS; ++n) {
    std::snprintf(name, sizeof name, "Set %d", n);
    SetName(n, name);
    PlotData[n].runs = nullptr;
  }
}

namespace {

// The device setting that name stands for in any case: its own name and
// type; false for any other name.
bool device_setting(const char* name, std::string* full, int* type) {
  for (int i = 0; i < hard_count; ++i)
    for (const Setting& d : device_resources) {
      *full = std::string(hard_devices[i].name) + d.name;
      *type = d.type;
      if (strcasecmp(full->c_str(), name) == 0) return true;
    }
  *full = "PNG.Scale";
  *type = PARAM_DBL;
  return strcasecmp(name, "PNG.Scale") == 0;
}

}  // namespace

bool DeviceSettingName(const char* name) {
  std::string full;
  int type;
  return device_setting(name, &full, &type);
}

void SetDataParam(const char* name, const char* value) {
  // A hardcopy device's own settings exist only once given; a data file
  // may give them, as a resource would.
  ParamValue known;
  std::string full;
  int type;
  if (!param_get(name, &known) && device_setting(name, &full, &type)) {
    param_set(full.c_str(), type, value);
    return;
  }
  param_reset(name, value);
}

void ReadDefaults() {
  // Every resource is read; the order does not matter, as each sets a
  // parameter of its own.
  for (const Setting& d : settings)
    if (d.resource) from_resource(d.name, d.type);
  for (const Setting& d : font_settings) from_resource(d.name, d.type);
  for (int i = 0; i < hard_count; ++i) {
    for (const Setting& d : device_resources)
      from_resource((std::string(hard_devices[i].name) + d.name).c_str(), d.type);
  }
  // A site's own command for "To Device" (say "cat > %s" for a device file),
  // straight into the row: as no parameter, no data file can reach it.
  for (int i = 0; i < hard_count; ++i) {
    const std::string name = hard_command_resource(hard_devices[i]);
    if (const char* value = resource_value(name.c_str())) hard_devices[i].device_command = value;
  }
  // The PNG row's one resource of its own: pixels per window pixel.
  from_resource("PNG.Scale", PARAM_DBL);
  for (int n = 0; n < ATTR_SLOTS; ++n) {
    SlotParams p = slot_params(n);
    from_resource(p.style, PARAM_STYLE);
    from_resource(p.color, PARAM_PIXEL);
  }
}
