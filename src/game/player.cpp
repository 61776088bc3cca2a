/*
 * Turns arrow keys into level changes, the cursor into a clamped, swinging sprite, and the level
 * into points. GameState carries everything between the steps: PlayerStep has to run before
 * PlayerAsTarget, which just copies the position and radius held there.
 */
#include "game/player.h"

#include <climits>
#include <cmath>

#include "kit/kit.h"

namespace {

void ChangeLevel(GameState& g, bool allowed, int step) {
  // The latch holds from the first frame of a press until DifficultyKeys sees neither arrow down,
  // so a held key acts once.
  if (g.keyLatch != 0) {
    return;
  }
  // A press at either end still sends the dots back to the corner.
  if (allowed) {
    g.level += step;
    g.score = 0;
  }
  // The callers' checks keep level within 0..5 here.
  g.params = kLevelParams[g.level];
  DealDots(g.dots, g.params);
  g.keyLatch = 1;
}

double ClampToField(double pos, double size, double radius) {
  if (pos > size - radius) {
    return size - radius;
  }
  if (radius > pos) {
    return radius;
  }
  return pos;
}

}  // namespace

// Level 0 earns 1 point a frame, level 5 earns 26.
int PointsPerFrame(int level) { return level * level + 1; }

void DifficultyKeys(GameState& g) {
  if (IsKeyDown(kit::kKeyRight)) {
    ChangeLevel(g, g.level < 5, +1);
  } else if (IsKeyDown(kit::kKeyLeft)) {
    ChangeLevel(g, g.level > 0, -1);
  } else {
    g.keyLatch = 0;
  }
}

void PlayerStep(GameState& g) {
  GetMousePosition(&g.MX, &g.MY);
  CountFrame(g.wobble, kWobblePeriod);
  g.playerX = g.MX;
  g.playerY = g.MY;
  // Swings 30 degrees either way, in radians: at wobble 18 the sine is 1 and tilt about 0.52.
  const double tilt = std::sin(g.wobble * 5.0 * kPi / 180) * 30 * kPi / 180;
  g.playerX = ClampToField(g.playerX, kFieldWidth, g.playerRadius);
  g.playerY = ClampToField(g.playerY, kFieldHeight, g.playerRadius);
  DrawSpriteRotated(static_cast<int>(g.playerX), static_cast<int>(g.playerY), g.playerScale, tilt,
                    g.playerImage, true, false);
}

PlayerTarget PlayerAsTarget(const GameState& g) { return {g.playerX, g.playerY, g.playerRadius}; }

void ScoreStep(GameState& g) {
  const int points = PointsPerFrame(g.level);
  // The score stops at the largest value it can hold instead of wrapping.
  g.score = g.score > INT_MAX - points ? INT_MAX : g.score + points;
  DrawTextFormatted(0, 0, PackColor(255, 255, 255), g.Font[kMainFont],
                    "プルモッカ！:SCORE:%d(+%d/秒)    難度:%d", g.score, points * 60, g.level);
}
