#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "app/common/StopSignals.h"

namespace {

using dorv::app::StopSignals;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

TEST(StopSignals, FirstSignalAsksForTheStopAndGivesTheExitStatus) {
  for (const int sig : kStopSignals) {
    SCOPED_TRACE(sig);
    StopSignals guard;
    EXPECT_FALSE(StopSignals::Asked().load()) << "left over from the signal before";
    EXPECT_EQ(StopSignals::Signal(), 0);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_TRUE(StopSignals::Asked().load());
    EXPECT_EQ(StopSignals::Signal(), sig);
    EXPECT_EQ(StopSignals::ExitStatus(), 128 + sig);
  }
}

TEST(StopSignals, TheFirstSignalCountsWhenAnotherKindFollows) {
  StopSignals guard;
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(StopSignals::Signal(), SIGINT);
  EXPECT_EQ(StopSignals::ExitStatus(), 130);
}

TEST(StopSignals, ASecondSignalOfTheSameKindEndsAtOnce) {
  for (const int sig : kStopSignals) {
    SCOPED_TRACE(sig);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StopSignals guard;
      raise(sig);
      if (!StopSignals::Asked().load()) _exit(2);
      raise(sig);
      _exit(0);  // the second signal was caught as well
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

extern "C" void OwnHandler(int) {}

TEST(StopSignals, TheHandlersOfBeforeComeBackAfterTheWork) {
  struct sigaction own {
  }, ignore{}, was[3]{};
  own.sa_handler = OwnHandler;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &own, &was[0]), 0);
  ASSERT_EQ(sigaction(SIGTERM, &ignore, &was[1]), 0);
  ASSERT_EQ(sigaction(SIGHUP, &own, &was[2]), 0);
  {
    StopSignals guard;
    raise(SIGHUP);  // reset by the guard's handler, and still given back as it was
  }
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, &was[0], &now), 0);
  EXPECT_EQ(now.sa_handler, &OwnHandler);
  ASSERT_EQ(sigaction(SIGTERM, &was[1], &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ASSERT_EQ(sigaction(SIGHUP, &was[2], &now), 0);
  EXPECT_EQ(now.sa_handler, &OwnHandler);
}

// A read on the stopping thread goes on after the signal instead of failing, as a write of a
// sheet that the signal interrupts must.
TEST(StopSignals, ACallTheSignalInterruptsIsResumed) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  StopSignals guard;
  const pthread_t reader = pthread_self();
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const char byte = 'x';
    (void)!write(pipeEnds[1], &byte, 1);
  });
  char got = 0;
  const ssize_t n = read(pipeEnds[0], &got, 1);
  other.join();
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(n, 1) << "the read failed instead of going on";
  EXPECT_EQ(got, 'x');
  EXPECT_TRUE(StopSignals::Asked().load());
}

// A write beyond a file-size limit fails with EFBIG instead of ending the program, also after the
// guard is gone, where a command still writes (a sweep's last summary).
TEST(StopSignals, AFileSizeLimitFailsTheWriteForTheRestOfTheProcess) {
  char name[] = "/tmp/dorv-xfsz-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    { StopSignals guard; }
    rlimit small{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    const char bytes[20] = {};
    if (write(fd, bytes, sizeof bytes) != 10) _exit(4);  // up to the limit
    errno = 0;
    if (write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG) _exit(5);
    _exit(0);
  }
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
