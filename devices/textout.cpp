#include "devices/textout.h"

#include <algorithm>

#include "core/crew.h"
#include "core/machine.h"

namespace {

// More formatters than this only wait for the writer: one writes a piece
// about as fast as two or three format it.
constexpr int kMostFormatters = 4;

void make_slots(TextPieces* pieces, std::size_t count, std::size_t bound) {
  if (pieces->count >= count && pieces->bound >= bound) return;
  // Left unwritten: only the pages a piece fills are ever touched.
  pieces->slots = std::make_unique<TextPieces::Slot[]>(count);
  for (std::size_t i = 0; i < count; i++) pieces->slots[i].data.reset(new char[bound]);
  pieces->count = count;
  pieces->bound = bound;
}

}  // namespace

bool text_in_pieces(TextOut* out, TextPieces* pieces, std::size_t count, std::size_t bound,
                    const std::function<char*(std::size_t, char*)>& format) {
  const int formatters = std::min(usable_cores() - 1, kMostFormatters);
  if (formatters < 1) return false;
  text_flush(out);
  make_slots(pieces, 2 * static_cast<std::size_t>(formatters), bound);
  TextPieces::Slot* slots = pieces->slots.get();
  crew().in_order(
      count, formatters,
      [&](std::size_t k, int slot) {
        TextPieces::Slot& s = slots[slot];
        s.length = static_cast<std::size_t>(format(k, s.data.get()) - s.data.get());
      },
      [&](std::size_t, int slot) {
        std::fwrite(slots[slot].data.get(), 1, slots[slot].length, out->stream);
      });
  return true;
}
