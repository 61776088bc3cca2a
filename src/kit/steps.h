// The game's clock, on every system: 60 steps a second, step n due n/60 s
// after the clock started, computed from the start, never accumulated, so the
// rate does not drift over minutes. The desktop's loop sleeps until the next
// step is due; the browser calls the page at the display's rate (60, 120,
// 144 Hz...), and each of its frames runs the steps it owes. Plain
// arithmetic: the kit hands in the time.
#pragma once

#include <cstdint>

namespace kit {

class StepClock {
 public:
  // The steps owed at `nowUs` (microseconds on a clock that never jumps),
  // which are taken: 0, 1, or more after a late frame. A frame so late that it
  // owes more than kMostSteps (a stall, a tab coming back) starts the clock
  // anew instead, with one step.
  int StepsAt(std::int64_t nowUs);

  // When the next step is due, for a loop that sleeps until then: at once
  // (the lowest time there is) before the clock has started.
  std::int64_t NextDueUs() const;

  // After a pause: the next frame starts the clock anew.
  void Restart() { started_ = false; }

  static constexpr int kMostSteps = 4;
  static constexpr std::int64_t kStepUs = 1'000'000 / 60;  // for the tests' arithmetic

 private:
  bool started_ = false;
  std::int64_t startUs_ = 0;
  std::int64_t taken_ = 0;  // steps run since the start
};

}  // namespace kit
