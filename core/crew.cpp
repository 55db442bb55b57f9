#include "core/crew.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include "core/machine.h"

Crew::~Crew() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
}

void Crew::run(int parts, const std::function<void(int)>& job) {
  // More threads than processors would only take turns on them.
  const int most = std::min(parts - 1, usable_cores() - 1);
  while (int(threads_.size()) < most) {
    const int id = int(threads_.size()) + 1;
    try {
      threads_.emplace_back([this, id, seen = round_] { serve(id, seen); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const int helpers = std::max(0, std::min(parts - 1, int(threads_.size())));
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    helpers_ = left_ = helpers;
    ++round_;
    wake_.notify_all();
  }
  job(0);
  for (int t = helpers + 1; t < parts; t++) job(t);
  std::unique_lock lock(mutex_);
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

void Crew::in_order(std::size_t count, int makers,
                    const std::function<void(std::size_t, int)>& make,
                    const std::function<void(std::size_t, int)>& take) {
  makers = std::max(makers, 0);
  const std::size_t slots = 2 * std::size_t(std::max(makers, 1));
  // The next piece to make, the pieces taken so far, and the piece whose
  // make has returned in each slot.  Piece k may be made once piece
  // k - slots, the slot's last, is taken.
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0, taken = 0;
  std::vector<std::size_t> made(slots, std::size_t(-1));

  // Makes the next piece if its slot is free; the lock is held on entry
  // and on return.
  auto make_next = [&](std::unique_lock<std::mutex>& lock) {
    if (next >= count || next >= taken + slots) return false;
    const std::size_t k = next++;
    lock.unlock();
    make(k, int(k % slots));
    lock.lock();
    made[k % slots] = k;
    changed.notify_all();
    return true;
  };
  auto maker = [&] {
    std::unique_lock lock(mutex);
    while (next < count) {
      if (!make_next(lock)) changed.wait(lock);
    }
  };
  auto taker = [&] {
    for (std::size_t k = 0; k < count; k++) {
      {
        std::unique_lock lock(mutex);
        // Rather than wait, it makes the next piece itself while that
        // piece's slot is free: with no helper at all it makes them all.
        while (made[k % slots] != k) {
          if (!make_next(lock)) changed.wait(lock);
        }
      }
      take(k, int(k % slots));
      std::lock_guard lock(mutex);
      taken = k + 1;
      changed.notify_all();
    }
  };
  run(makers + 1, [&](int t) {
    if (t == 0)
      taker();
    else
      maker();
  });
}

Crew& crew() {
  static Crew the_crew;
  return the_crew;
}

namespace {

// The group tasks running now, in the whole program.
std::atomic<int> running_tasks{0};

}  // namespace

bool TaskGroup::start(std::function<void()> task) {
  // A task counts from its start to its return; one that has returned but
  // is not yet joined holds no processor.
  if (running_tasks.fetch_add(1) >= usable_cores() - 1) {
    running_tasks.fetch_sub(1);
    return false;
  }
  try {
    threads_.emplace_back([task = std::move(task)] {
      task();
      running_tasks.fetch_sub(1);
    });
  } catch (const std::system_error&) {
    running_tasks.fetch_sub(1);
    return false;
  }
  return true;
}

void TaskGroup::join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}
