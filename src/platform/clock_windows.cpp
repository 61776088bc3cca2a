// The clock and thread priority on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

}  // namespace

std::int64_t MonotonicNs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const std::int64_t ticks = counter.QuadPart;
  return ticks / frequency * kSecondNs + ticks % frequency * kSecondNs / frequency;
}

// A high-resolution waitable timer wakes within a fraction of a millisecond;
// older Windows has none, and there Sleep is made as fine as it goes. Either
// way the last stretch is spun, so that frames keep their 60 Hz beat.
void SleepUntilNs(std::int64_t due) {
  struct Waiter {
    HANDLE timer = nullptr;
    std::int64_t margin = 0;
    Waiter() {
      timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
      if (timer != nullptr) {
        margin = 500'000;
      } else {
        timeBeginPeriod(1);  // ended by Windows when the process ends
        margin = 1'500'000;
      }
    }
  };
  static const Waiter waiter;
  std::int64_t left = due - MonotonicNs();
  if (left > waiter.margin) {
    const std::int64_t sleep = left - waiter.margin;
    if (waiter.timer != nullptr) {
      LARGE_INTEGER relative;
      relative.QuadPart = -(sleep / 100);  // negative: relative, in 100 ns units
      if (SetWaitableTimer(waiter.timer, &relative, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(waiter.timer, INFINITE);
      }
    } else {
      Sleep(static_cast<DWORD>(sleep / 1'000'000));
    }
  }
  while (MonotonicNs() < due) {
    YieldProcessor();
  }
}

// The writer's saves give way to the frames.
void LowerThisThreadsPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

}  // namespace platform
