// Everything the game keeps for the whole run.
#pragma once

#include <array>

#include "game/dot_field.h"

enum class Phase { Title, Play, Result };

// π as the game has always written it; every angle uses this value.
constexpr double kPi = 3.14159265358979;

// Slots of the Font array the game fills; no text uses any other slot.
constexpr int kTitleFont = 3;
constexpr int kPromptFont = 4;
constexpr int kMainFont = 5;
constexpr int kSmallFont = 6;

constexpr std::array<int, 100> NoFonts() {
  std::array<int, 100> fonts{};
  fonts.fill(-1);
  return fonts;
}

// What is drawn from a frame counter repeats every `period` frames (the
// blinking lines, the player's swing). Long before an int would overflow,
// about a year of frames at 60 Hz, the counter steps back by whole periods:
// nothing drawn from it changes, and it never returns to its first frames.
constexpr int kTitlePeriod = 72;    // the prompt blinks at 5 degrees a frame
constexpr int kWobblePeriod = 72;   // the player swings at 5 degrees a frame
constexpr int kResultPeriod = 360;  // the lines blink at 5, 10 and 11 degrees a frame
inline void CountFrame(int& counter, int period) {
  constexpr int kStepBackAt = 2'000'000'000;
  counter += 1;
  if (counter >= kStepBackAt) {
    counter -= kStepBackAt / 2 / period * period;
  }
}

struct GameState {
  Phase phase = Phase::Title;
  int level = 0;
  int score = 0;
  int best = 0;
  int prevBest = 0;
  int playNo = 1;
  int titleFrame = 0;
  int titleGlow = 150;
  int resultFade = 0;
  int wobble = 0;
  int keyLatch = 0;
  int MX = 0;
  int MY = 0;
  double playerX = 0;
  double playerY = 0;
  double playerScale = kPlayerScale;
  double playerRadius = kPlayerScale * kPlayerImageRadius;  // 12
  double screenW = kFieldWidth;
  double screenH = kFieldHeight;
  int dotImage = -1;
  int playerImage = -1;
  std::array<int, 100> Font = NoFonts();
  DotField dots;
  LevelParams params = kAttractParams;
};
