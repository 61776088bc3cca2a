// The clock in the browser: the page's own, in milliseconds with a fraction.
#include <emscripten.h>

#include <cmath>

#include "platform/clock.h"

namespace platform {

std::int64_t MonotonicNs() { return std::llround(emscripten_get_now() * 1e6); }

// The page never waits: the browser calls each frame when it is due.
void SleepUntilNs(std::int64_t) {}

// The page has one thread.
void LowerThisThreadsPriority() {}

}  // namespace platform
