// The game's clock and its pause, the same on every system: the steps due
// now, by the one StepClock (kit/steps.h).
#include "kit/kit.h"
#include "kit/sdl/loop.h"
#include "kit/sdl/system.h"
#include "kit/steps.h"
#include "platform/clock.h"

namespace {

kit::StepClock steps;
bool pauseWithoutFocus = true;

std::int64_t NowUs() { return platform::MonotonicNs() / 1000; }

}  // namespace

void RestartSteps() { steps.Restart(); }

bool GamePaused() { return kit_system::Paused(pauseWithoutFocus); }

void PauseWithoutFocus(bool on) { pauseWithoutFocus = on; }

// In the browser the sleep returns at once: its frames come when they are
// due, and each takes the steps it owes.
int StepsDue() {
  if (GamePaused()) {
    steps.Restart();
    return kit_system::WhilePaused();
  }
  const std::int64_t due = steps.NextDueUs();
  if (due > NowUs()) {
    platform::SleepUntilNs(due * 1000);
  }
  return steps.StepsAt(NowUs());
}
