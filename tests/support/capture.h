// Runs a device into memory and returns every byte it wrote.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "devices/device.h"

namespace vt {

// Calls init on an in-memory stream, then body with the filled record, then
// finish; returns the text.  The device state is freed as the hardcopy code
// frees it.
inline std::string capture_device(
    const std::function<int(FILE*, OutDevice*)>& init,
    const std::function<void(OutDevice&)>& body) {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  OutDevice dev{};
  std::string out;
  if (init(f, &dev)) {
    body(dev);
    if (dev.finish) dev.finish(dev.state);
    std::free(dev.state);
  }
  std::fclose(f);
  out.assign(data, size);
  std::free(data);
  return out;
}

}  // namespace vt
