/*
 * Formats a slot number into two names, returned by value.
 */
#include "core/settings.h"

#include <cstdio>

SlotParams slot_params(int n) {
  SlotParams p;
  // Slot 7 gives "7.Style", 8 of the 16 bytes with its terminator.
  std::snprintf(p.style, sizeof p.style, "%d.Style", n);
  std::snprintf(p.color, sizeof p.color, "%d.Color", n);
  return p;
}
