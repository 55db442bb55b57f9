// Colour specifications resolved without an X server: the "#rgb" and
// "rgb:r/g/b" forms parsed as Xlib parses them, and colour names looked up in
// the X colour database file as the server looks them up.  The parameter
// table uses this when no display is open.
#pragma once
#include <X11/Xlib.h>

// The colour database read on first use.
constexpr const char* RGB_DATABASE = "/etc/X11/rgb.txt";

// Fills red, green and blue (16 bits each, with X's scaling), flags with all
// three components and pixel with the 24-bit TrueColor value 0xRRGGBB.
// Returns false for a text that names no colour.
bool rgb_parse(const char* spec, XColor* color);

// Reads names from another database file from now on (for tests); an
// unreadable file leaves only "black" and "white" known by name.
void rgb_use_database(const char* path);
