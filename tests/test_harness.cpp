// The test helpers themselves: private servers and running the program.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

TEST(Harness, PrivateServerAcceptsConnections) {
  vt::XServer server(320, 200, 24);
  Display* d = server.open();
  EXPECT_EQ(DisplayWidth(d, DefaultScreen(d)), 320);
  EXPECT_EQ(DefaultDepth(d, DefaultScreen(d)), 24);
  XCloseDisplay(d);
}

TEST(Harness, RunsProgramAndCapturesItsChannels) {
  vt::RunResult r = vt::run_vorlin({"-nosuchoption"}, {.input = "1 2\n"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-nosuchoption"), std::string::npos);
  EXPECT_TRUE(r.out.empty());
}
