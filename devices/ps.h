// The PostScript hardcopy device.
#pragma once
#include <cstdio>

#include "devices/device.h"

// Device units per micrometre: 1200 units per inch.
extern double PS_scale;

// The hardcopy initialisation operation (see HardInitFn).  Always succeeds.
// The state it stores in the record comes from malloc and holds no other
// resource: the hardcopy code frees it after finish.
int psInit(FILE* stream, int width, int height, const char* title_family, double title_size,
           const char* axis_family, double axis_size, int flags, OutDevice* device,
           char errmsg[2048]);
void psText(void* state, int x, int y, const char* text, int just, int style);
void psSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color);
void psDot(void* state, int x, int y, int style, int type, int color);
void psEnd(void* state);

// Rounds to the nearest integer, halves away from zero.
int rd(double x);
