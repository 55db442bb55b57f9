/*
 * Checks the parameter table that InitSets fills with defaults and ReadDefaults then overlays with
 * X resources, each test running against a private X server. start() puts the resource text on the
 * root window, opens the connection under test into the global disp, sets the program name and
 * calls InitSets; a test that wants resources calls ReadDefaults after that. dumped() turns the
 * text printed by param_dump into a map, so a whole table can be compared at once. The typed
 * getters then show how a stored text converts, and that a bad one is reported only when it is
 * read.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vorlin.h"
#include "input/reader.h"
#include "params/params.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Dump lines keyed by parameter name: "TYPE = text".
std::map<std::string, std::string> dumped() {
  CaptureStdout();
  param_dump();
  std::fflush(stdout);
  std::istringstream in(GetCapturedStdout());
  std::map<std::string, std::string> m;
  std::string line;
  while (std::getline(in, line)) {
    auto open = line.find(" (");
    // Searching from open makes one check enough: without " (" open is npos, the search from there
    // finds nothing, and the line is reported and skipped.
    auto close = line.find(") = ", open);
    EXPECT_NE(close, std::string::npos) << line;
    if (close == std::string::npos) continue;
    // For "BorderSize (INT) = 2" open is 10 and close is 15, so the key is the first 10
    // characters, the type is the 3 characters from 12, and the text starts at 19: "INT = 2". A
    // name dumped twice would keep only its last line.
    m[line.substr(0, open)] = line.substr(open + 2, close - open - 2) + " = " + line.substr(close + 4);
  }
  return m;
}

// One expected dump entry. The second member is compared as text with what dumped() builds, so
// "false" and "off" are different here although both are BOOL.
struct Expected {
  const char* name;
  const char* type_and_text;
};

// Defaults that do not depend on the display.
const Expected common[] = {
    {"Debug", "BOOL = false"},
    {"Geometry", "STR = "},
    {"ReverseVideo", "BOOL = off"},
    {"BorderSize", "INT = 2"},
    {"TitleText", "STR = Vor Lin"},
    {"XUnitText", "STR = X"},
    {"YUnitText", "STR = Y"},
    {"Ticks", "BOOL = off"},
    {"Markers", "BOOL = off"},
    {"StyleMarkers", "BOOL = off"},
    {"PixelMarkers", "BOOL = off"},
    {"LargePixels", "BOOL = off"},
    {"BoundBox", "BOOL = off"},
    {"NoLines", "BOOL = off"},
    {"LogX", "BOOL = off"},
    {"LogY", "BOOL = off"},
    {"TimeX", "BOOL = off"},
    {"TimeY", "BOOL = off"},
    {"BarGraph", "BOOL = off"},
    {"BarBase", "DBL = 0.0"},
    {"BarWidth", "DBL = -1.0"},
    {"LineWidth", "INT = 0"},
    {"GridSize", "INT = 0"},
    {"GridStyle", "STYLE = 10"},
    {"Device", "STR = "},
    {"Disposition", "STR = To Device"},
    {"FileOrDev", "STR = "},
    {"XLowLimit", "DBL = 1.0"},
    {"YLowLimit", "DBL = 1.0"},
    {"XHighLimit", "DBL = 0.0"},
    {"YHighLimit", "DBL = 0.0"},
    {"Border", "PIXEL = black"},
    {"ZeroStyle", "STYLE = 1"},
    {"Foreground", "PIXEL = black"},
    {"QueryTimeout", "DBL = 60"},
    {"QueryRows", "INT = 10000000"},
    {"0.Style", "STYLE = 1"},
    {"1.Style", "STYLE = 10"},
    {"2.Style", "STYLE = 11110000"},
    {"3.Style", "STYLE = 010111"},
    {"4.Style", "STYLE = 1110"},
    {"5.Style", "STYLE = 1111111100000000"},
    {"6.Style", "STYLE = 11001111"},
    {"7.Style", "STYLE = 0011000111"},
    {"LabelFont", "FONT = helvetica-12"},
    {"TitleFont", "FONT = helvetica-18"},
    {"CoreFonts", "BOOL = off"},
};

// These entries are checked in addition to the common ones. A name must not stand in both arrays,
// since the test adds their lengths to get the size of the whole table.
const Expected colour_only[] = {
    {"Background", "PIXEL = #ccc"}, {"ZeroColor", "PIXEL = white"},
    {"ZeroWidth", "INT = 0"},       {"0.Color", "PIXEL = red"},
    {"1.Color", "PIXEL = SpringGreen"}, {"2.Color", "PIXEL = blue"},
    {"3.Color", "PIXEL = yellow"},  {"4.Color", "PIXEL = cyan"},
    {"5.Color", "PIXEL = sienna"},  {"6.Color", "PIXEL = orange"},
    {"7.Color", "PIXEL = coral"},
};

// Starts a table on a private server of the given depth.
class SettingsBase : public ::testing::Test {
 protected:
  // Brings up the server at the given depth and leaves the table holding defaults only. Resources,
  // one "name: value" per line, are merely made available here; they take effect when the test
  // calls ReadDefaults.
  void start(int bits, const std::string& resources = "") {
    // A server without resources of its own: only the test's.
    srv_ = std::make_unique<vt::XServer>(640, 480, bits, false);
    if (!resources.empty()) {
      // The resource database is read when a connection opens, so it must
      // be on the root window before the connection under test exists.
      Display* setup = srv_->open();
      // With format 8 the element count is a byte count, so the text goes over without its
      // terminating NUL.
      XChangeProperty(setup, DefaultRootWindow(setup), XA_RESOURCE_MANAGER, XA_STRING, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                      static_cast<int>(resources.size()));
      // The round trip ensures that the server has handled the property change before the next
      // connection opens and reads it.
      XSync(setup, False);
      XCloseDisplay(setup);
    }
    // InitSets takes no arguments and works on the global connection, so disp has to be set first.
    disp = srv_->open();
    // Resource lines are matched against this name: "vorlin.Markers" applies, "other.BorderSize"
    // does not.
    set_program_name("vorlin");
    InitSets();
  }
  void TearDown() override {
    // Runs before the fixture, and with it srv_, is destroyed, so the connection closes while its
    // server still exists. Clearing the global keeps a later test from closing it again.
    if (disp) XCloseDisplay(disp);
    disp = nullptr;
  }
  std::unique_ptr<vt::XServer> srv_;
};

// The test parameter is the screen depth in bits.
class Settings : public SettingsBase, public ::testing::WithParamInterface<int> {};

TEST_P(Settings, ColourDisplayDefaults) {
  start(GetParam());
  EXPECT_EQ(screen, DefaultScreen(disp));
  EXPECT_EQ(screen_look.depth, GetParam());
  EXPECT_EQ(screen_look.cmap, DefaultColormap(disp, screen));
  EXPECT_EQ(screen_look.vis, DefaultVisual(disp, screen));

  auto table = dumped();
  for (const Expected& e : common) EXPECT_EQ(table[e.name], e.type_and_text) << e.name;
  for (const Expected& e : colour_only) EXPECT_EQ(table[e.name], e.type_and_text) << e.name;
  // Indexing the map above adds an empty entry for a missing name, but that already fails the text
  // comparison. This check catches the opposite case, a name in the table that neither array
  // lists.
  EXPECT_EQ(table.size(), std::size(common) + std::size(colour_only)) << "nothing else is entered";

  // The defaults convert: the grey background, thin white zero lines,
  // coloured sets.
  XColor bg = param_color("Background");
  // The short form #ccc fills only the top four bits, giving 0xc000 = 49152. With five bits of
  // red, level 24 of 31 reads back as about 50736, which is 1584 away and inside the tolerance of
  // 2048.
  EXPECT_NEAR(bg.red, 0xc000, 0x800) << "#ccc, within the visual's precision";
  EXPECT_EQ(param_pixel("ZeroColor"), WhitePixel(disp, screen));
  EXPECT_EQ(param_int("ZeroWidth"), 0);
  XColor red = param_color("0.Color");
  EXPECT_EQ(red.red >> 8, 0xff);
  EXPECT_EQ(red.green, 0);
  EXPECT_NE(param_font("LabelFont"), nullptr);
  EXPECT_NE(param_font("TitleFont"), nullptr);
  ParamStyle s = param_style("7.Style");
  // The text 0011000111 has four stretches of equal digits, 00 11 000 111, hence four dash
  // lengths.
  ASSERT_EQ(s.length, 4);

  for (int n = 0; n < MAXSETS; ++n) {
    EXPECT_EQ(std::string(PlotData[n].name), "Set " + std::to_string(n));
    EXPECT_EQ(PlotData[n].runs, nullptr);
  }
}

// Xvfb here offers 8, 16, 24 bits; every one of them is a colour display.
// (It cannot start a screen of 1 to 4 bits, so the monochrome branch is not
// exercised against a server.)
INSTANTIATE_TEST_SUITE_P(Depths, Settings, ::testing::Values(8, 16, 24));

class SettingsResources : public SettingsBase {};

TEST_F(SettingsResources, ResourcesOverrideOnlyTheirParameters) {
  start(24,
        "vorlin.Markers: yes\n"
        "vorlin.TitleText: From the resource\n"
        "vorlin.LogX: on\n"
        "vorlin.BarBase: 5\n"
        "vorlin.HPGL.Dimension: 12.5\n"
        "vorlin.Postscript.OutputTitleFont: Helvetica\n"
        "vorlin.0.Color: green\n"
        "vorlin.3.Style: 1100\n"
        "vorlin.ReverseVideo: yes\n"
        "vorlin.Disposition: To File\n"
        "*Ticks: on\n"
        "other.BorderSize: 9\n");
  // Must follow start(), because the overlay needs the defaults in place and the connection open.
  ReadDefaults();
  EXPECT_EQ(param_bool("Markers"), 1);
  // Set through "*Ticks", whose loose binding matches whatever the program is called.
  EXPECT_EQ(param_bool("Ticks"), 1);
  EXPECT_EQ(param_bool("ReverseVideo"), 1);
  EXPECT_STREQ(param_str("Disposition"), "To File");
  EXPECT_STREQ(param_str("TitleText"), "Vor Lin") << "not a resource";
  EXPECT_EQ(param_bool("LogX"), 0) << "not a resource";
  EXPECT_DOUBLE_EQ(param_dbl("BarBase"), 0.0) << "not a resource";
  EXPECT_EQ(param_int("BorderSize"), 2) << "another program's resource";
  XColor green = param_color("0.Color");
  EXPECT_EQ(green.red, 0);
  EXPECT_GT(green.green, 0);
  ParamStyle s = param_style("3.Style");
  ASSERT_EQ(s.length, 2);
  // The text 1100 is two on and two off.
  EXPECT_EQ(s.dashes[0], 2);
  EXPECT_EQ(s.dashes[1], 2);

  ParamValue v{};
  ASSERT_NE(param_get("HPGL.Dimension", &v), nullptr);
  EXPECT_EQ(v.type, PARAM_DBL);
  EXPECT_DOUBLE_EQ(v.as_dbl, 12.5);
  ASSERT_NE(param_get("Postscript.OutputTitleFont", &v), nullptr);
  EXPECT_EQ(v.type, PARAM_STR);
  EXPECT_STREQ(v.as_str, "Helvetica");
  // Per-device names exist only with a resource.
  for (const char* n : {"HPGL.OutputTitleSize", "Postscript.Dimension", "HPGL.OutputAxisFont"})
    EXPECT_EQ(param_get(n, &v), nullptr) << n;
}

TEST_F(SettingsResources, ABadResourceIsReportedAtFirstRead) {
  start(24, "vorlin.Markers: maybe\nvorlin.LineWidth: thick\n");
  CaptureStderr();
  ReadDefaults();
  EXPECT_EQ(GetCapturedStderr(), "") << "nothing is converted while reading resources";
  // A second capture separates the reads from ReadDefaults. The messages come in the order of the
  // two calls below, and each call returns the default named in its message.
  CaptureStderr();
  EXPECT_EQ(param_bool("Markers"), 0);
  EXPECT_EQ(param_int("LineWidth"), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Parameter Markers: can't translate `maybe' into a boolean flag (defaulting to `false')\n"
            "Parameter LineWidth: can't translate `thick' into an integer (defaulting to `0')\n");
}

TEST_F(SettingsResources, NoResourcesLeaveTheDefaults) {
  start(24);
  // Comparing whole dumps also shows that no parameter was added, which checks of single values
  // would miss.
  auto before = dumped();
  ReadDefaults();
  EXPECT_EQ(dumped(), before);
  ParamValue v{};
  EXPECT_EQ(param_get("HPGL.Dimension", &v), nullptr);
}

}  // namespace
