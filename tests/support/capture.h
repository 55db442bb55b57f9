// Runs a device into memory and returns every byte it wrote.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "devices/device.h"

namespace vt {

// What a device's finish said.
struct Finished {
  bool ok = false;
  std::string error;
};

// Calls init on an in-memory stream, then body with the filled record, then
// finish (which frees the device's state); returns the text, and what
// finish said in *finished when asked.
inline std::string capture_device(
    const std::function<bool(FILE*, OutDevice*)>& init,
    const std::function<void(OutDevice&)>& body, Finished* finished = nullptr) {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  OutDevice dev{};
  std::string out;
  if (init(f, &dev)) {
    body(dev);
    Finished said;
    said.ok = dev.finish(dev.state, &said.error);
    if (finished) *finished = said;
  }
  std::fclose(f);
  out.assign(data, size);
  std::free(data);
  return out;
}

// Ends a record by its own finish, which frees its state.
inline Finished finish_device(OutDevice& dev) {
  Finished said;
  said.ok = dev.finish(dev.state, &said.error);
  dev.state = nullptr;
  return said;
}

// A job of the given fonts for calling a device's initialisation directly.
inline HardcopyJob font_job(const char* title_family, double title_size,
                            const char* axis_family, double axis_size, int document = 0) {
  HardcopyJob job{};
  job.title_family = title_family;
  job.title_size = title_size;
  job.axis_family = axis_family;
  job.axis_size = axis_size;
  job.document = document;
  return job;
}

}  // namespace vt
