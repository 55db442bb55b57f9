// The test helpers themselves: private servers and running the program.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

// A server holds none of the test's descriptors: a pipe whose writer the
// test closes is at its end at once, not only when the server stops.
TEST(Harness, ServerKeepsNoneOfTheTestsDescriptors) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  vt::XServer server(320, 200, 24);
  close(fds[1]);
  struct pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  close(fds[0]);
}

// A test process that dies, killed by the test runner's time limit for
// example, leaves no server behind.
TEST(Harness, ServerEndsWithItsTestProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t test = fork();
  if (test == 0) {
    close(fds[0]);
    vt::XServer server(320, 200, 24);
    // Tell the parent the server's name, then die without clean-up.
    std::string name = server.name() + "\n";
    if (write(fds[1], name.data(), name.size()) < 0) _exit(3);
    raise(SIGKILL);
  }
  close(fds[1]);
  std::string name;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') name += c;
  close(fds[0]);
  int st;
  waitpid(test, &st, 0);
  ASSERT_FALSE(name.empty());
  // The server goes with it: its display soon refuses connections.
  EXPECT_TRUE(vt::wait_until([&] {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return true;
    XCloseDisplay(d);
    return false;
  }));
}
