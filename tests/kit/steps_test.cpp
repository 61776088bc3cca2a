#include "kit/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kit::StepClock;

constexpr std::int64_t kSecondUs = 1'000'000;

// Frame times at `hz` from `fromUs` for `seconds`, each off its ideal time by
// up to `jitterUs` either way (a fixed pattern: the display is never exact).
std::vector<std::int64_t> Frames(double hz, double seconds, std::int64_t jitterUs,
                                 std::int64_t fromUs = 5'000'000) {
  std::vector<std::int64_t> times;
  const auto count = static_cast<std::int64_t>(seconds * hz);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t off = jitterUs == 0 ? 0 : (i * 7919 % (2 * jitterUs + 1)) - jitterUs;
    times.push_back(fromUs + static_cast<std::int64_t>(static_cast<double>(i) * kSecondUs / hz) +
                    off);
  }
  return times;
}

struct Stepped {
  std::int64_t steps = 0;
  int most = 0;           // most steps in one frame
  std::int64_t twos = 0;  // frames that owed more than one
};

Stepped Step(StepClock& clock, const std::vector<std::int64_t>& times) {
  Stepped run;
  for (const std::int64_t t : times) {
    const int owed = clock.StepsAt(t);
    run.steps += owed;
    run.most = std::max(run.most, owed);
    run.twos += owed > 1 ? 1 : 0;
  }
  return run;
}

struct Display {
  const char* name;
  double hz;
  std::int64_t jitterUs;
  int most;                  // most steps a frame may owe
  std::int64_t mostDoubles;  // frames owing two, over the hour
};

class StepClockTest : public testing::TestWithParam<Display> {};

// An hour at the display's rate: 60 steps a second to within one step,
// whatever the rate, with frames off their time by a millisecond or two. (A
// clock adding up 16,666 us steps would be 8.6 steps off by then.)
TEST_P(StepClockTest, SixtyStepsASecondOnAnyDisplay) {
  const Display& d = GetParam();
  constexpr double kSeconds = 3600;
  const std::vector<std::int64_t> times = Frames(d.hz, kSeconds, d.jitterUs);
  StepClock clock;
  const Stepped run = Step(clock, times);
  const double elapsed = static_cast<double>(times.back() - times.front()) / kSecondUs;
  EXPECT_NEAR(static_cast<double>(run.steps), elapsed * 60 + 1, 1.0) << d.name;
  EXPECT_LE(run.most, d.most) << d.name;
  EXPECT_LE(run.twos, d.mostDoubles) << d.name;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, StepClockTest,
    testing::Values(
        // One step every frame, never two, even a few ms off.
        Display{"60 Hz", 60.0, 3000, 1, 0},
        // A display a little slow owes two steps once every 16.7 s.
        Display{"59.94 Hz", 60000.0 / 1001.0, 1000, 2, 217},
        Display{"120 Hz", 120.0, 1000, 1, 0}, Display{"144 Hz", 144.0, 1000, 1, 0},
        Display{"75 Hz", 75.0, 1000, 1, 0}, Display{"30 Hz", 30.0, 1000, 2, 108000}),
    [](const testing::TestParamInfo<Display>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ' || c == '.') {
          c = '_';
        }
      }
      return name;
    });

// The desktop's loop: it sleeps until the next step is due and wakes a
// little late, by as much as the machine makes it. For an hour it takes one
// step at each wake-up, 60 a second, whatever the lateness.
struct Sleeper {
  const char* name;
  std::int64_t mostLateUs;  // each wake-up is late by 0 to this
};

class StepClockSleepTest : public testing::TestWithParam<Sleeper> {};

TEST_P(StepClockSleepTest, ALoopSleepingUntilEachStepTakesOneAtATime) {
  const Sleeper& sleeper = GetParam();
  StepClock clock;
  constexpr std::int64_t kFrom = 5'000'000;
  constexpr std::int64_t kWakeUps = 3600 * 60;
  std::int64_t now = kFrom;
  std::int64_t steps = 0;
  int most = 0;
  for (std::int64_t i = 0; i < kWakeUps; ++i) {
    now = std::max(now, clock.NextDueUs()) + (i * 7919 % (sleeper.mostLateUs + 1));
    const int owed = clock.StepsAt(now);
    steps += owed;
    most = std::max(most, owed);
  }
  EXPECT_EQ(most, 1) << sleeper.name;
  EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(now - kFrom) * 60 / kSecondUs + 1,
              1.0)
      << sleeper.name;
}

INSTANTIATE_TEST_SUITE_P(Lateness, StepClockSleepTest,
                         testing::Values(Sleeper{"OnTime", 0}, Sleeper{"UpTo2ms", 2000},
                                         Sleeper{"UpTo12ms", 12000}),
                         [](const testing::TestParamInfo<Sleeper>& info) {
                           return std::string(info.param.name);
                         });

// Before the clock starts, and after a restart, the next step is due at once.
TEST(StepClockSleepTest, TheFirstStepIsDueAtOnce) {
  StepClock clock;
  EXPECT_LE(clock.NextDueUs(), 0);
  EXPECT_EQ(clock.StepsAt(7'000'000), 1);
  EXPECT_EQ(clock.NextDueUs(), 7'000'000 + kSecondUs / 60);
  clock.Restart();
  EXPECT_LE(clock.NextDueUs(), 0);
}

// A two-second stall (a tab in the background, a busy machine) is not made
// up in a rush: the frame after it takes one step and the clock starts anew.
TEST(StepClockStallTest, ALongStallRestartsTheClockInsteadOfCatchingUp) {
  StepClock clock;
  const Stepped before = Step(clock, Frames(60, 10, 0));
  const std::int64_t resume = 5'000'000 + 10 * kSecondUs + 2 * kSecondUs;
  EXPECT_EQ(clock.StepsAt(resume), 1);
  const Stepped after = Step(clock, Frames(60, 10, 0, resume + kSecondUs / 60));
  EXPECT_EQ(before.most, 1);
  EXPECT_EQ(after.most, 1);
  EXPECT_EQ(after.steps, 600);
}

// A short hitch is made up, within the bound: no step is lost to it.
TEST(StepClockStallTest, AFewLateFramesAreMadeUp) {
  StepClock clock;
  Step(clock, Frames(60, 1, 0));  // steps 0..59
  // The next frame comes 3 steps late: it owes those and its own.
  const std::int64_t late = 5'000'000 + 63 * kSecondUs / 60;
  EXPECT_EQ(clock.StepsAt(late), 4);
  EXPECT_EQ(clock.StepsAt(late + kSecondUs / 60), 1);
}

// After a pause the clock starts anew: the time away is not owed.
TEST(StepClockStallTest, RestartOwesNothingForTheTimeAway) {
  StepClock clock;
  Step(clock, Frames(60, 1, 0));
  clock.Restart();
  const std::int64_t back = 5'000'000 + 3 * kSecondUs / 2;
  EXPECT_EQ(clock.StepsAt(back), 1);
  EXPECT_EQ(clock.StepsAt(back + kSecondUs / 60), 1);
  EXPECT_EQ(clock.StepsAt(back + 2 * kSecondUs / 60), 1);
}

// A clock that goes backwards (it should not) starts anew rather than
// owing nothing for ever.
TEST(StepClockStallTest, AClockGoingBackwardsStartsAnew) {
  StepClock clock;
  Step(clock, Frames(60, 1, 0));
  EXPECT_EQ(clock.StepsAt(1'000'000), 1);
  EXPECT_EQ(clock.StepsAt(1'000'000 + kSecondUs / 60), 1);
}

}  // namespace
