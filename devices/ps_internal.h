// The PostScript device's internals, for its tests.
#pragma once
#include "devices/ps.h"

// Device units per micrometre: 1200 units per inch.
constexpr double PS_SCALE = 1200.0 / 25400.0;

// Rounds to the nearest integer, halves away from zero, within int's range
// (0 for a NaN).
int nearest_int(double x);
