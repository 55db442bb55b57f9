// The processors the program may use: its affinity mask and a cgroup's
// CPU quota.
#include <gtest/gtest.h>

#include <string>

#include "core/machine.h"
#include "tests/support/harness.h"

namespace {

TEST(UsableCores, QuotaTextsGiveWholeProcessors) {
  struct Case {
    const char* text;
    int cores;
  } v2[] = {
      {"max 100000\n", 0},        // no limit
      {"100000 100000\n", 1},
      {"150000 100000\n", 2},     // one and a half: rounded up
      {"50000 100000", 1},        // half a processor still runs on one
      {"800000 100000\n", 8},
      {"", 0},
      {"garbage", 0},
      {"-1 100000", 0},
      {"100000 0", 0},
      {"100000", 0},
  };
  for (const Case& c : v2) {
    SCOPED_TRACE(std::string("cpu.max \"") + c.text + "\"");
    EXPECT_EQ(cores_of_cpu_max(c.text), c.cores);
  }
  struct V1 {
    const char *quota, *period;
    int cores;
  } v1[] = {
      {"-1\n", "100000\n", 0},    // no limit
      {"200000\n", "100000\n", 2},
      {"250000", "100000", 3},
      {"100000", "", 0},
      {"", "", 0},
  };
  for (const V1& c : v1) {
    SCOPED_TRACE(std::string("cfs ") + c.quota + " / " + c.period);
    EXPECT_EQ(cores_of_cfs(c.quota, c.period), c.cores);
  }
}

// As under taskset: the affinity mask is counted, not the machine's
// processors.
TEST(UsableCores, OneProcessorInTheMaskIsOneCore) {
  EXPECT_GE(count_usable_cores(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!vt::pin_to_one_processor()) std::_Exit(2);
        std::_Exit(count_usable_cores() == 1 && usable_cores() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
