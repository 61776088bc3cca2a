// An ending signal while the game's own thread is held by its display (a
// stopped X server or compositor): the watch finishes the record and ends
// the process; where the game's thread took the end first, the watch leaves
// it to it. Each case runs in a child process, since signals and the watch
// are the process's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/endings.h"

namespace {

int finished[2];  // the last work's word to the parent

void LastWork() {
  const ssize_t ignored = write(finished[1], "f", 1);
  (void)ignored;
}

struct Ended {
  int status = -1;  // the exit status, or -1 when killed by a signal
  bool lastWorkRan = false;
  std::string said;
};

// `game` runs in a child that watches for the endings; `signal` comes to it
// once it is running.
Ended RunChild(int signal, void (*game)()) {
  int err[2];
  int ready[2];
  EXPECT_EQ(pipe(finished), 0);
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a watch that never ends it fails the case instead of hanging it
    dup2(err[1], STDERR_FILENO);
    platform::CatchEndingSignals();
    platform::EndSoonAfterASignal(LastWork);
    if (write(ready[1], "r", 1) != 1) {
      _exit(3);
    }
    game();
    _exit(7);
  }
  close(finished[1]);
  close(err[1]);
  close(ready[1]);
  char up = 0;
  EXPECT_EQ(read(ready[0], &up, 1), 1);
  close(ready[0]);
  kill(child, signal);
  Ended ended;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    ended.said.append(buffer, static_cast<std::size_t>(n));
  }
  ended.lastWorkRan = read(finished[0], buffer, 1) == 1;
  close(err[0]);
  close(finished[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

// Held in the display library for ever, as by a server that never answers.
void HeldForEver() {
  for (;;) {
    pause();
  }
}

// Held as it closes its window.
void HeldWhileClosing() {
  platform::BeginTheEnd();
  HeldForEver();
}

// Ends by itself: its window closed, it finishes the record more slowly
// than the watch waits.
void EndsByItself() {
  platform::BeginTheEnd();
  platform::TakeTheEnd();
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

TEST(EndingWatchTest, ASignalEndsAGameHeldByItsDisplayAfterItsLastWork) {
  struct Case {
    int signal;
    void (*game)();
    const char* held;
  };
  const Case cases[] = {
      {SIGTERM, HeldForEver, "in a frame"},   {SIGINT, HeldForEver, "in a frame"},
      {SIGHUP, HeldForEver, "in a frame"},    {SIGQUIT, HeldForEver, "in a frame"},
      {SIGTERM, HeldWhileClosing, "closing"}, {SIGINT, HeldWhileClosing, "closing"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(strsignal(c.signal)) + ", held " + c.held;
    const Ended ended = RunChild(c.signal, c.game);
    EXPECT_EQ(ended.status, 0) << name << ": said " << ended.said;
    EXPECT_TRUE(ended.lastWorkRan) << name;
    EXPECT_NE(ended.said.find("the display did not answer"), std::string::npos)
        << name << ": said " << ended.said;
  }
}

TEST(EndingWatchTest, AGameThatTookTheEndEndsItItself) {
  const Ended ended = RunChild(SIGTERM, EndsByItself);
  EXPECT_EQ(ended.status, 7) << "said " << ended.said;
  EXPECT_FALSE(ended.lastWorkRan) << "the watch finished the record too";
  EXPECT_EQ(ended.said, "");
}

}  // namespace
