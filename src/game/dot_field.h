// The red dots: dealt in the top-left corner, flying straight, bouncing off
// the field's edges, tested against the player.
#pragma once

#include <array>

#include "game/field.h"

constexpr int kDotSlots = 100;

struct DotField {
  std::array<double, kDotSlots> rd_x{};
  std::array<double, kDotSlots> rd_y{};
  std::array<double, kDotSlots> rd_dirx{};
  std::array<double, kDotSlots> rd_diry{};
  std::array<double, kDotSlots> rd_r{};    // sprite scale; the hit radius is 50 x this
  std::array<double, kDotSlots> rd_rot{};  // always 0
};

struct LevelParams {
  double scaleBound;
  double speedBoundX;
  double speedBoundY;
  int activeCount;
};

constexpr LevelParams kAttractParams{0.5, 15.0, 15.0, 100};
constexpr std::array<LevelParams, 6> kLevelParams{{
    {1.0, 3.0, 3.0, 20},
    {0.3, 5.0, 5.0, 20},
    {0.5, 5.0, 5.0, 30},
    {0.6, 5.0, 5.0, 50},
    {0.3, 7.0, 7.0, 100},
    {0.3, 12.0, 12.0, 100},
}};

// Deals all 100 slots (three RandomInt draws each, in slot order).
void DealDots(DotField& dots, const LevelParams& params);

struct PlayerTarget {
  double x;
  double y;
  double radius;
};

// Moves, bounces and draws the active slots in the current blend mode. With a
// target, tests each moved dot against it until the first hit; later slots
// are still moved and drawn. Returns whether a dot hit.
bool StepDots(DotField& dots, const LevelParams& params, int dotImage, const PlayerTarget* target);
