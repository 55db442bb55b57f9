/*
 * Holds the default style and colour tables and builds each slot's parameter names, returned by
 * value so callers free nothing.
 */
#include "core/settings.h"

#include <cstdio>

const char* const defStyle[8] = {"1",    "10",       "11110000",   "010111",
                                 "1110", "1111111100000000", "11001111", "0011000111"};
const char* const defColors[8] = {"red",  "SpringGreen", "blue",   "yellow",
                                  "cyan", "sienna",      "orange", "coral"};

// Slot 3 gives "3.Style" and "3.Color"; snprintf cuts anything longer to fit the 16-byte arrays,
// terminator included.
SlotParams slot_params(int n) {
  SlotParams p;
  std::snprintf(p.style, sizeof p.style, "%d.Style", n);
  std::snprintf(p.color, sizeof p.color, "%d.Color", n);
  return p;
}
