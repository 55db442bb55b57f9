#include "devices/textout.h"

#include <algorithm>

#include "core/crew.h"
#include "core/machine.h"

namespace {

// More formatters than this only wait for the writer: one writes a piece
// about as fast as two or three format it.
constexpr int kMostFormatters = 4;

void make_slots(TextPieces* pieces, std::size_t count, std::size_t bound) {
  if (pieces->count < count || pieces->bound < bound) {
    // Left unwritten: only the pages a piece fills are ever touched.
    pieces->slots = std::make_unique<TextPieces::Slot[]>(count);
    for (std::size_t i = 0; i < count; i++) pieces->slots[i].data.reset(new char[bound]);
    pieces->count = count;
    pieces->bound = bound;
  }
  for (std::size_t i = 0; i < pieces->count; i++) {
    pieces->slots[i].turn.store(static_cast<long>(i));
    pieces->slots[i].done.store(-1);
  }
}

}  // namespace

bool text_in_pieces(TextOut* out, TextPieces* pieces, std::size_t count, std::size_t bound,
                    const std::function<char*(std::size_t, char*)>& format) {
  const int formatters = std::min(usable_cores() - 1, kMostFormatters);
  if (formatters < 1) return false;
  text_flush(out);
  const std::size_t n = 2 * static_cast<std::size_t>(formatters);
  make_slots(pieces, n, bound);
  TextPieces::Slot* slots = pieces->slots.get();
  std::atomic<std::size_t> next{0};

  auto format_one = [&](std::size_t k) {
    TextPieces::Slot& s = slots[k % n];
    s.length = static_cast<std::size_t>(format(k, s.data.get()) - s.data.get());
    s.done.store(static_cast<long>(k), std::memory_order_release);
    s.done.notify_all();
  };
  auto formatter = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= count) return;
      TextPieces::Slot& s = slots[k % n];
      // Its slot is free once the writer has written the piece n before.
      for (long t; (t = s.turn.load(std::memory_order_acquire)) != static_cast<long>(k);)
        s.turn.wait(t, std::memory_order_acquire);
      format_one(k);
    }
  };
  auto writer = [&] {
    for (std::size_t k = 0; k < count; k++) {
      TextPieces::Slot& s = slots[k % n];
      for (long d; (d = s.done.load(std::memory_order_acquire)) != static_cast<long>(k);) {
        // Rather than wait, it formats the next piece itself when that
        // piece's slot is free: with no helper at all it formats them all.
        std::size_t j = next.load();
        if (j < count && j < k + n && next.compare_exchange_strong(j, j + 1)) {
          format_one(j);
          continue;
        }
        s.done.wait(d, std::memory_order_acquire);
      }
      std::fwrite(s.data.get(), 1, s.length, out->stream);
      s.turn.store(static_cast<long>(k + n), std::memory_order_release);
      s.turn.notify_all();
    }
  };
  crew().run(formatters + 1, [&](int t) {
    if (t == 0)
      writer();
    else
      formatter();
  });
  return true;
}
