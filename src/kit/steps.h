// How many game steps each browser frame owes. The browser calls the page at
// the display's rate (60, 120, 144 Hz...), the game steps 60 times a second:
// step n is due n/60 s after the clock started, computed from the start,
// never accumulated, so the rate does not drift over minutes. Plain
// arithmetic, no browser: the page hands in its clock.
#pragma once

#include <cstdint>

namespace kit {

class StepClock {
 public:
  // The steps owed by the browser frame at `nowUs` (microseconds on the
  // page's clock): 0, 1, or more after a late frame. A frame so late that it
  // owes more than kMostSteps (a stall, a tab coming back) starts the clock
  // anew instead, with one step, as the desktop's clock does.
  int StepsAt(std::int64_t nowUs);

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
