// Writing whole: a write that a signal cuts short or the kernel takes in part goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/info_options.h"

namespace {

void CountAlarm(int /*signal*/) {}

// A megabyte through a pipe that a slow reader drains, with a timer interrupting the writes
// every millisecond (no SA_RESTART), arrives whole and in order.
TEST(WriteWhole, GoesOnAfterInterruptedAndPartialWrites) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  struct sigaction alarm_action {};
  alarm_action.sa_handler = CountAlarm;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGALRM, &alarm_action, &saved), 0);
  itimerval every_millisecond{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);

  const bool whole = console::WriteWhole(pipe_ends[1], sent);

  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::close(pipe_ends[1]);
  reader.join();
  ::close(pipe_ends[0]);
  EXPECT_TRUE(whole);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived";
}

// A descriptor that takes nothing more gives false, with errno telling why.
TEST(WriteWhole, ClosedReaderIsAFailureWithItsReason) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);
  errno = 0;
  EXPECT_FALSE(console::WriteWhole(pipe_ends[1], "x"));
  EXPECT_EQ(errno, EPIPE);
  ::sigaction(SIGPIPE, &saved, nullptr);
  ::close(pipe_ends[1]);
}

}  // namespace
