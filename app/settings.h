// Settings vocabulary: every parameter with its default, and X resources.
#pragma once

extern const char* const defStyle[8];
extern const char* const defColors[8];

void InitSets();
void ReadDefaults();
