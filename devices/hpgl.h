// The HP-GL/2 hardcopy device.
#pragma once
#include <cstdio>

#include "devices/device.h"

// The hardcopy initialisation operation (see HardInitFn).  The font families
// and the document flag do not apply to a plotter.  A drawing call with a
// style, colour or type out of range draws nothing and fails the hardcopy:
// finish returns false with a text that names the call.
bool hpglInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
              std::string* error);
