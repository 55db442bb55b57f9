#include "core/data.h"

#include "core/display.h"

#include <cstdlib>
#include <cstring>

PlotSet PlotData[MAXSETS];
double llx, lly, urx, ury;
AxisShows XAxisShows = AxisShows::kNumbers;
AxisShows YAxisShows = AxisShows::kNumbers;

void SetName(int set, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) out_of_memory();
  std::memcpy(copy, text, n);
  std::free(PlotData[set].name);
  PlotData[set].name = copy;
}
