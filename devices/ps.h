// The PostScript hardcopy device.
#pragma once
#include <cstdio>

#include "devices/device.h"

// Device units per micrometre: 1200 units per inch.
constexpr double PS_SCALE = 1200.0 / 25400.0;

// The hardcopy initialisation operation (see HardInitFn): a printer page,
// turned to fit and centred, or with the job's document flag a drawing with
// its bounding box.  The font families are PostScript font names.
bool psInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
            std::string* error);
void psText(void* state, int x, int y, const char* text, int just, int style);
void psSeg(void* state, int count, Segment* segments, int width, int style, int appearance,
           int color);
void psLines(void* state, std::size_t count, Segment* segments, int batch, int width, int style,
             int appearance, int color);
void psDot(void* state, int x, int y, int style, int type, int color);
bool psEnd(void* state, std::string* error);

// Rounds to the nearest integer, halves away from zero.
int rd(double x);
