// The attribute-slot vocabulary that devices and drawing share.
#pragma once
// The built-in dash patterns and colours of the attribute slots.
inline constexpr const char* defStyle[8] = {"1",    "10",       "11110000",   "010111",
                                            "1110", "1111111100000000", "11001111", "0011000111"};
inline constexpr const char* defColors[8] = {"red",  "SpringGreen", "blue",   "yellow",
                                             "cyan", "sienna",      "orange", "coral"};

// The parameters of attribute slot n (0 .. ATTR_SLOTS - 1): "<n>.Style"
// and "<n>.Color".
constexpr int ATTR_SLOTS = 8;
struct SlotParams {
  char style[16];
  char color[16];
};
SlotParams slot_params(int n);
