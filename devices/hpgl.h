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
// and the document flag do not apply to a plotter.  The state it stores in
// the record comes from malloc and holds no other resource: the hardcopy
// code frees it after finish.
int hpglInit(FILE* stream, int width, int height, const char* title_family, double title_size,
             const char* axis_family, double axis_size, int flags, OutDevice* device,
             char errmsg[2048]);
void hpglText(void* state, int x, int y, const char* text, int just, int style);
void hpglSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
             int color);
void hpglDot(void* state, int x, int y, int style, int type, int color);
void hpglEnd(void* state);
