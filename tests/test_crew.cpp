// The one facility that starts helper threads: the crew's loops, its pieces
// made in any order and taken in order, and the tasks of a scope.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/crew.h"
#include "core/machine.h"
#include "support/harness.h"

namespace {

TEST(Crew, RunsEveryPartOnceAndReturnsAfterAll) {
  for (int parts : {1, 2, 5, 64}) {
    SCOPED_TRACE(parts);
    std::vector<int> runs(std::size_t(parts), 0);
    crew().run(parts, [&](int t) { runs[std::size_t(t)]++; });
    EXPECT_EQ(runs, std::vector<int>(std::size_t(parts), 1));
  }
}

// The taker sees every piece whole and in order, whatever the makers and
// however many pieces; a slot is made again only after its piece is taken.
TEST(Crew, PiecesAreTakenInOrderAndSlotsAreNotReusedEarly) {
  struct Case {
    std::size_t count;
    int makers;
  };
  for (const Case c : {Case{0, 3}, Case{1, 1}, Case{7, 0}, Case{200, 1}, Case{1000, 4}}) {
    SCOPED_TRACE(std::to_string(c.count) + " pieces, " + std::to_string(c.makers) + " makers");
    const std::size_t slots = 2 * std::size_t(std::max(c.makers, 1));
    std::vector<std::string> slot_text(slots);
    std::vector<bool> slot_full(slots, false);
    std::mutex mutex;   // only to let the test itself read slot_full anywhere
    std::string taken;
    bool early = false;
    crew().in_order(
        c.count, c.makers,
        [&](std::size_t k, int slot) {
          {
            std::lock_guard lock(mutex);
            if (slot_full[std::size_t(slot)]) early = true;
          }
          slot_text[std::size_t(slot)] = std::to_string(k) + ",";
          std::lock_guard lock(mutex);
          slot_full[std::size_t(slot)] = true;
        },
        [&](std::size_t, int slot) {
          taken += slot_text[std::size_t(slot)];
          std::lock_guard lock(mutex);
          slot_full[std::size_t(slot)] = false;
        });
    std::string expected;
    for (std::size_t k = 0; k < c.count; k++) expected += std::to_string(k) + ",";
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(early);
  }
}

// A task runs beside the caller: it can wait for the caller, and join (or
// the end of the group) waits for it.
TEST(TaskGroup, TasksRunBesideTheCallerUntilJoined) {
  if (usable_cores() < 3) GTEST_SKIP() << "needs three usable processors";
  std::mutex mutex;
  std::condition_variable changed;
  bool go = false;
  int finished = 0;
  {
    TaskGroup group;
    for (int i = 0; i < 2; i++) {
      ASSERT_TRUE(group.start([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return go; });
        finished++;
      }));
    }
    std::lock_guard lock(mutex);
    go = true;
    changed.notify_all();
  }
  EXPECT_EQ(finished, 2);
}

// No helper beyond the processors: with one the crew runs every part on the
// caller's thread and a group starts no task; with more, at most one task
// per processor beside the caller runs at once.
TEST(TaskGroup, NoMoreHelpersThanUsableProcessors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!vt::pin_to_one_processor() || count_usable_cores() != 1) std::_Exit(2);
        const std::thread::id me = std::this_thread::get_id();
        bool elsewhere = false;
        crew().run(4, [&](int) { elsewhere |= std::this_thread::get_id() != me; });
        TaskGroup group;
        bool ran = false;
        const bool started = group.start([&] { ran = true; });
        group.join();
        std::_Exit(!elsewhere && !started && !ran ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  std::mutex mutex;
  std::condition_variable changed;
  bool go = false;
  TaskGroup group;
  int started = 0;
  while (started < usable_cores() &&
         group.start([&] {
           std::unique_lock lock(mutex);
           changed.wait(lock, [&] { return go; });
         }))
    started++;
  EXPECT_EQ(started, usable_cores() - 1);
  {
    std::lock_guard lock(mutex);
    go = true;
    changed.notify_all();
  }
  group.join();
  // Returned tasks give their processors back.
  EXPECT_TRUE(group.start([] {}));
}

}  // namespace
