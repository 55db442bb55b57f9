// The PostScript hardcopy device.
#pragma once
#include <cstdio>

#include "devices/device.h"

// The hardcopy initialisation operation (see HardInitFn): a printer page,
// turned to fit and centred, or with the job's document flag a drawing with
// its bounding box.  The font families are PostScript font names.
bool psInit(FILE* stream, const HardcopyJob& job, int width, int height, OutDevice* device,
            std::string* error);
