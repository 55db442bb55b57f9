#include "core/display.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

Display* disp = nullptr;
int screen = 0, depth = 0;
Colormap cmap = 0;
Visual* vis = nullptr;
const char* Prog_Name = "vorlin";

void out_of_memory() {
  // Nothing that could allocate, and no exit handlers: other threads may
  // still be running.
  const char* name = Prog_Name ? Prog_Name : "vorlin";
  ssize_t ignored = write(2, name, std::strlen(name));
  ignored = write(2, ": out of memory\n", 16);
  (void)ignored;
  std::_Exit(1);
}
