#include "devices/hard_devices.h"
HardcopyDevice hard_devices[2] = {};
const int hard_count = 2;
void hard_init() {}
