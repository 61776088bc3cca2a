// The clock and thread priority on Linux (and other POSIX systems).
#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace platform {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

}  // namespace

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecondNs + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t due) {
  const timespec ts{static_cast<time_t>(due / kSecondNs), static_cast<long>(due % kSecondNs)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Linux runs an idle-class thread only when a processor has nothing else to do.
// A nice value, not the idle class: an idle thread on a busy machine can wait
// for seconds, and the record would reach the disk that much later.
void LowerThisThreadsPriority() {
  constexpr int kNicer = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNicer);
}

}  // namespace platform
