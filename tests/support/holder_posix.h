// A second process for a test to run against: it takes something (a lock),
// tells the test what that gave, and holds it until the test kills it, which
// the end of its scope does at the latest, also after a failed assertion.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testfiles {

class Holder {
 public:
  // Runs `take` in the new process and waits until it has: its answer is
  // Said(), 0 when the process could not start or ended without one.
  explicit Holder(const std::function<char()>& take) {
    int ready[2];
    if (pipe(ready) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const char said = take();
      if (write(ready[1], &said, 1) != 1) {
        _exit(1);
      }
      pause();
      _exit(0);
    }
    close(ready[1]);  // a holder that ends without a word then reads as 0
    if (pid_ > 0 && read(ready[0], &said_, 1) != 1) {
      said_ = 0;
    }
    close(ready[0]);
  }
  ~Holder() { Kill(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  char Said() const { return said_; }

  // Ends the holder, and with it what it held.
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  char said_ = 0;
};

}  // namespace testfiles
