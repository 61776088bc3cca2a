#include "kit/steps.h"

#include <cmath>
#include <limits>

namespace kit {

namespace {

constexpr double kStepsPerUs = 60.0 / 1'000'000;
// How far the steps owed may stray from one before a frame takes none or two.
constexpr double kSlack = 0.75;

}  // namespace

// Step n is due at start + n/60 s; a frame owes the steps due by its time and
// not yet taken, a real number. A frame near one step takes exactly one,
// even when that runs the game up to three quarters of a step ahead or
// behind: frames a little early or late (a display's timing is never exact)
// would otherwise take none and two by turns. Only when the display's rate
// really differs from 60 does the difference grow past that, and a frame then
// takes none or two: at 59.94 Hz two steps once every 17 s, at 120 Hz none
// every other frame.
int StepClock::StepsAt(std::int64_t nowUs) {
  if (!started_ || nowUs < startUs_) {
    started_ = true;
    startUs_ = nowUs;
    taken_ = 1;
    return 1;
  }
  const double owed = static_cast<double>(nowUs - startUs_) * kStepsPerUs + 1 -
                      static_cast<double>(taken_);
  if (owed >= kMostSteps + 0.5) {
    started_ = false;
    return StepsAt(nowUs);
  }
  const int steps = std::fabs(owed - 1) < kSlack ? 1 : static_cast<int>(std::floor(owed + 0.5));
  if (steps <= 0) {
    return 0;
  }
  taken_ += steps;
  return steps;
}

std::int64_t StepClock::NextDueUs() const {
  if (!started_) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return startUs_ + taken_ * 1'000'000 / 60;
}

}  // namespace kit
