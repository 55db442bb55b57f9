// Settings vocabulary: every parameter with its default, and X resources.
#pragma once
#include "core/settings.h"

void InitSets();
void ReadDefaults();
