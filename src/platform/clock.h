// The frame clock, and the thread priority of work no frame waits for.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on a clock that never jumps.
std::int64_t MonotonicNs();

// Sleeps until the monotonic clock reaches `due` (returns at once if it has).
void SleepUntilNs(std::int64_t due);

// Makes the calling thread give way to the others when the processor is busy:
// for work that no frame waits for.
void LowerThisThreadsPriority();

}  // namespace platform
