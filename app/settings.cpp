#include "app/settings.h"
const char* const defStyle[8] = {};
const char* const defColors[8] = {};
void InitSets() {}
void ReadDefaults() {}
