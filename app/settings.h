// Settings vocabulary: every parameter with its default, and X resources.
#pragma once
#include "core/settings.h"

void InitSets();
void ReadDefaults();
// A parameter line of a data file: param_reset, and the hardcopy devices'
// own settings ("PNG.Dimension"), which exist only once they are given.
void SetDataParam(const char* name, const char* value);
bool DeviceSettingName(const char* name);
