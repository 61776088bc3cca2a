// The scenes both benchmarks time, the desktop's (bench.cpp) and the page's
// (web_bench.cpp), so that their figures are of the same work.
#pragma once

#include <algorithm>
#include <vector>

#include "game/dot_field.h"
#include "kit/kit.h"
#include "main/frame.h"

namespace bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline void PlayAtLevel5(GameState& g) {
  g.phase = Phase::Play;
  g.level = 5;
  g.params = kLevelParams[5];
  DealDots(g.dots, g.params);
  g.playerRadius = -1e9;  // nothing hits: the play goes on for ever
}

// The heaviest drawing a frame may ask for: the dots, the player turned and
// scaled, and three veils over the whole field.
inline void DrawSpriteFloor(GameState& g) {
  StepDots(g.dots, g.params, g.dotImage, nullptr);
  DrawSpriteRotated(400, 300, 0.8, 0.3, g.playerImage, true, false);
  SetBlend(kit::kBlendAlpha, 100);
  DrawRectangle(0, 0, 800, 600, PackColor(255, 255, 255), true);
  DrawRectangle(0, 0, 800, 600, PackColor(0, 0, 0), true);
  DrawRectangle(264, 300, 528, 318, PackColor(200, 200, 200), true);
  SetBlend(kit::kBlendNone, 0);
}

// A play at level 5 whose next frame is its hit: every dot on the player.
inline void ReadyToHit(GameState& g) {
  PlayAtLevel5(g);
  g.playerRadius = 12;
  for (int i = 0; i < kDotSlots; ++i) {
    g.dots.rd_x[i] = g.playerX;
    g.dots.rd_y[i] = g.playerY;
  }
}

}  // namespace bench
