/*
 * Runs a job's numbered parts on the caller and on threads kept between calls. run publishes a
 * round under the mutex and does part 0 itself; serve wakes for it. The last helper to finish
 * releases run.
 */
#include "core/crew.h"

#include <algorithm>
#include <system_error>

Crew::~Crew() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
}

void Crew::run(int parts, const std::function<void(int)>& job) {
  while (int(threads_.size()) < parts - 1) {
    const int id = int(threads_.size()) + 1;
    try {
      // seen is copied before round_ advances, so a thread that starts late still joins this
      // round.
      threads_.emplace_back([this, id, seen = round_] { serve(id, seen); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const int helpers = std::min(parts - 1, int(threads_.size()));
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    helpers_ = left_ = helpers;
    ++round_;
    wake_.notify_all();
  }
  job(0);
  // Parts left without a thread run here: with 8 parts and 3 threads, parts 4 to 7.
  for (int t = helpers + 1; t < parts; t++) job(t);
  std::unique_lock lock(mutex_);
  // Helpers reach job through a pointer, so it must outlive their work.
  done_.wait(lock, [this] { return left_ == 0; });
}

void Crew::serve(int id, unsigned seen) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
    if (id > helpers_) continue;  // not needed this time
    const std::function<void(int)>* job = job_;
    lock.unlock();
    (*job)(id);
    lock.lock();
    if (--left_ == 0) done_.notify_all();
  }
}

Crew& crew() {
  static Crew the_crew;
  return the_crew;
}
