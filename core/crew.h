// Every helper thread of the program comes from here.  The crew runs the
// long loops of a drawing or a read (the stretches of a long run, the text
// of a hardcopy's long runs, the reader's rounds): its threads are started
// when a loop first needs them and kept for the loops after it, one crew
// for the whole program.  A TaskGroup runs work beside the caller until the
// end of a scope (the reader's page mapping, the early write-back of a
// hardcopy, the pages given back after batch output, the font loader).
// Neither starts more helpers than the processors the process may use
// leave beside the caller (core/machine.h).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew();

  // Runs job(t) for every t in [0, parts): part 0 on this thread, the
  // others on the crew's, or here as well (after part 0) when no thread can
  // be had.  Returns when every part has returned.  Not reentrant: a job
  // never calls run.
  void run(int parts, const std::function<void(int)>& job);

  // Pieces [0, count) made in any order and taken in order: make(k, slot)
  // runs on up to `makers` of the crew's threads (and on this one when it
  // would otherwise wait), take(k, slot) on this thread, for k = 0, 1, ...
  // Each piece has one of 2 * makers slots (its number modulo their count)
  // from its make until its take has returned, so a caller keeps that many
  // buffers.  Returns once every piece is taken.
  void in_order(std::size_t count, int makers,
                const std::function<void(std::size_t, int)>& make,
                const std::function<void(std::size_t, int)>& take);

 private:
  void serve(int id, unsigned seen);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int helpers_ = 0, left_ = 0;
  unsigned round_ = 0;
  bool quit_ = false;
};

// The program's crew.
Crew& crew();

// Tasks that run beside the caller, each on a thread of its own, until
// join or the end of the group's scope.  At most usable_cores() - 1 of
// them run at once in the whole program.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { join(); }

  // Starts task beside the caller; false, and the task is not run, when
  // no processor is left for it or no thread can be had: the caller then
  // does the work itself or goes without.
  bool start(std::function<void()> task);
  // Returns once every task started has returned.
  void join();

 private:
  std::vector<std::thread> threads_;
};
