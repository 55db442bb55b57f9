// PDF, SVG and PNG hardcopies drawn with cairo: one set of drawing
// operations, three initialisation operations of the hardcopy table.
#pragma once
#include "devices/device.h"

// The initialisation operations (HardInitFn).  PDF and SVG pages have the
// requested size in micrometres, in device units of 1/1200 inch.  A PNG has
// the window's size in pixels (the area of the record handed in, which is
// the window's) times the "PNG.Scale" parameter (default 2), one device unit
// per output pixel, and keeps the window's character cells so that its
// layout is the screen's (its record says DEVICE_WINDOW_PICTURE).  All
// three paint the "Background" colour first and draw in the screen's
// colours and dash patterns.
bool pdfInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error);
bool svgInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error);
bool pngInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
             std::string* error);
