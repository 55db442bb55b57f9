// Followed inputs: a pipe, or a file that grows, fed to a reader of its own
// as it arrives, with its own place in the sets.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/compressed.h"
#include "input/reader.h"
#include "input/reader_internal.h"

struct LiveInput {
  explicit LiveInput(const char* name) : filename(name) {}
  const char* filename;
  ReadPlace place;
  LiveSlots slots;             // the sets it started, and those to take again
  std::unique_ptr<InputReader> in;  // made once the input's first set is there
  // A compressed input is told by its first bytes, kept until there are
  // enough of them, and decoded as it arrives.
  std::string head;
  bool told = false;
  std::unique_ptr<Decoder> decoder;

  // Runs fn with the input's reader, page mappers at work beside it.
  template <typename Fn>
  void within(Fn fn) {
    // The runs may have been shrunk meanwhile: the next point checks its
    // room.
    place.run.limit = 0;
    place.run.mapped = 0;
    // The mappers for what arrives now are joined before the next input
    // (whose points may not be in this run) is read.
    with_page_mapping(*in, fn);
  }

  // Starts the input's first set: a set of its own, even when the one
  // before is still empty, since that one may belong to another input.
  void start() {
    head.clear();
    told = false;
    decoder.reset();
    place = ReadPlace{};
    in = std::make_unique<InputReader>(filename, place, &slots);
    in->start_set(filename);
    in->begin();
  }

  // What arrived, decoded when the input is compressed; last at its end.
  void pass(const char* bytes, size_t n, bool last) {
    if (!told) {
      head.append(bytes, n);
      if (!last &&
          packing_undecided(reinterpret_cast<const unsigned char*>(head.data()), head.size()))
        return;
      told = true;
      const Packing p = packing_of(reinterpret_cast<const unsigned char*>(head.data()), head.size());
      if (p != Packing::NONE) decoder = std::make_unique<Decoder>(p);
      const std::string first = std::move(head);
      head.clear();
      pass(first.data(), first.size(), last);
      return;
    }
    if (!decoder) {
      in->feed(bytes, n);
      return;
    }
    char out[64 * 1024];
    while (!in->eof) {
      const size_t made = decoder->decode(&bytes, &n, out, sizeof out, last);
      if (decoder->failed() || (last && made == 0 && !decoder->complete())) {
        in->read_problem = decoder->problem();
        return;
      }
      if (made == 0) return;
      in->feed(out, made);
    }
  }

  // The cursors that point into the input's runs: its place's and, for a
  // table, each column's.
  std::vector<RunCursor*> cursors() {
    std::vector<RunCursor*> all{&place.run};
    if (in->table)
      for (RunCursor& c : in->table_reader.cursors()) all.push_back(&c);
    return all;
  }
};

LiveInput* rdOpen(const char* filename) {
  set_book().boxes.clear();
  auto* live = new LiveInput(filename);
  live->start();
  return live;
}

void rdFeed(LiveInput* live, const char* bytes, size_t n) {
  set_book().boxes.clear();
  live->within([&] { live->pass(bytes, n, false); });
}

long rdClose(LiveInput* live, int read_errno) {
  long result = -1;
  live->within([&] {
    live->in->read_errno = read_errno;
    if (!read_errno) live->pass(nullptr, 0, true);
    live->in->eof = true;
    live->in->take(0);
    result = live->in->finish(false);
  });
  delete live;
  return result;
}

void rdForget(LiveInput* live) { delete live; }

void rdRestart(LiveInput* live) {
  set_book().boxes.clear();
  // No mapper runs between two feeds: the runs are this thread's alone.
  for (int slot : live->slots.started) {
    free_runs(PlotData[slot].runs);
    PlotData[slot].runs = nullptr;
  }
  live->slots.reuse = live->slots.started;
  live->slots.started.clear();
  live->start();
}

namespace {

// Drops the points of one run before x_min; false when the whole run goes
// (it is wholly before the window, and no cursor fills it).
bool trim_run(PointRun* run, double x_min, bool filled, bool* changed) {
  // The first point at or past the edge, and the one before it, which
  // the line enters the window from, are kept.
  size_t keep = 0;
  while (keep < run->count && !(run->x[keep] >= x_min)) keep++;
  if (keep == run->count && !filled) return false;
  const size_t drop = keep > 0 ? keep - 1 : 0;
  // Moved down only once the dropped points are half the run, so that
  // every point is moved a bounded number of times.
  if (drop > 0 && 2 * drop >= run->count) {
    const size_t left = run->count - drop;
    std::memmove(run->x, run->x + drop, left * sizeof(double));
    std::memmove(run->y, run->y + drop, left * sizeof(double));
    // The room stays: a table's other columns keep their own count of
    // it, and the run fills it again.
    run->count = left;
    *changed = true;
  }
  return true;
}

}  // namespace

bool rdTrim(LiveInput* live, double x_min) {
  set_book().boxes.clear();
  // No mapper runs between two feeds: the runs are this thread's alone.
  const std::vector<RunCursor*> cursors = live->cursors();
  bool changed = false;
  for (int slot : live->slots.started) {
    for (PointRun** link = &PlotData[slot].runs; *link;) {
      PointRun* run = *link;
      bool filled = false;
      for (const RunCursor* c : cursors) filled |= c->list == run;
      if (trim_run(run, x_min, filled, &changed)) {
        link = &run->next;
        continue;
      }
      // Wholly before the window, and never to grow again.
      *link = run->next;
      for (RunCursor* c : cursors)
        if (c->spot == &run->next) c->spot = link;
      run->next = nullptr;
      free_runs(run);
      changed = true;
    }
  }
  return changed;
}
