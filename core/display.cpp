#include "core/display.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

Display* disp = nullptr;
int screen = 0;
ScreenLook screen_look;

namespace {
const char* invoked_as = "vorlin";
}  // namespace

const char* program_name() { return invoked_as; }
void set_program_name(const char* name) { invoked_as = name; }

void out_of_memory() {
  // Nothing that could allocate, and no exit handlers: other threads may
  // still be running.
  const char* name = invoked_as ? invoked_as : "vorlin";
  ssize_t ignored = write(2, name, std::strlen(name));
  ignored = write(2, ": out of memory\n", 16);
  (void)ignored;
  std::_Exit(1);
}
