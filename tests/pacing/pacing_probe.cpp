// The game's 60 Hz clock alone, as the kit paces frames: 600 ticks, each
// due at start + n / 60 s, slept for with platform::SleepUntilNs. Prints the
// ticks per second, the mean and worst interval and how late the wake-ups
// were. A measurement, not a test: it passes judgement on nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/clock.h"

int main() {
  constexpr int kTicks = 600;
  constexpr std::int64_t kSecondNs = 1'000'000'000;
  std::vector<std::int64_t> woke(kTicks + 1);
  std::vector<std::int64_t> late(kTicks);
  const std::int64_t start = platform::MonotonicNs();
  woke[0] = start;
  for (int n = 1; n <= kTicks; ++n) {
    const std::int64_t due = start + n * kSecondNs / 60;
    platform::SleepUntilNs(due);
    woke[n] = platform::MonotonicNs();
    late[n - 1] = woke[n] - due;
  }
  std::int64_t worst = 0;
  for (int n = 1; n <= kTicks; ++n) {
    worst = std::max(worst, woke[n] - woke[n - 1]);
  }
  std::sort(late.begin(), late.end());
  const double seconds = static_cast<double>(woke[kTicks] - start) / kSecondNs;
  std::printf("%d ticks in %.3f s: %.2f ticks/s, mean interval %.3f ms, worst %.3f ms, "
              "late by median %.3f ms, 99th %.3f ms, worst %.3f ms\n",
              kTicks, seconds, kTicks / seconds, seconds * 1000 / kTicks, worst / 1e6,
              late[kTicks / 2] / 1e6, late[kTicks * 99 / 100] / 1e6, late.back() / 1e6);
  return 0;
}
