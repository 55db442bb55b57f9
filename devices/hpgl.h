// The HP-GL/2 hardcopy device.
#pragma once
#include <cstdio>

#include "devices/device.h"

// Template record that hpglInit copies and then adjusts.
extern const OutDevice hpglInfo;
// Pen for each colour index, line type for each appearance, symbol for each
// mark type.
extern const int penselect[8];
extern const int lineselect[8];
extern const char* const markselect[8];

// The hardcopy initialisation operation (see HardInitFn).  The font families
// and the document flag do not apply to a plotter.  A drawing call with a
// style, colour or type out of range draws nothing and fails the hardcopy:
// finish returns false with a text that names the call.
bool hpglInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
              std::string* error);
void hpglText(void* state, int x, int y, const char* text, int just, int style);
void hpglSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
             int color);
void hpglDot(void* state, int x, int y, int style, int type, int color);
bool hpglEnd(void* state, std::string* error);
