// The attribute-slot vocabulary that devices and drawing share.
#pragma once
extern const char* const defStyle[8];
extern const char* const defColors[8];

// The parameters of attribute slot n (0 .. ATTR_SLOTS - 1): "<n>.Style"
// and "<n>.Color".
constexpr int ATTR_SLOTS = 8;
struct SlotParams {
  char style[16];
  char color[16];
};
SlotParams slot_params(int n);
