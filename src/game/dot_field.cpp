/*
 * Deals the dots from a level's bounds, then moves, turns, draws and hit-tests them in one pass
 * per frame; positions and directions carry over in DotField between calls.
 */
#include "game/dot_field.h"

#include <cmath>

#include "kit/kit.h"

namespace {

// Works in hundredths; the added 0.1 keeps a draw of 0 from giving a motionless or sizeless dot.
double RandomStep(double bound) { return RandomInt(static_cast<int>(bound * 100)) / 100.0 + 0.1; }

// The margin is 2 x rd_r although the dot is 100 x rd_r across: large dots
// fly partly out of view before turning. That is how the game plays.
void Bounce(double pos, double limit, double margin, double& dir) {
  if (pos > limit - margin) {
    // Sets the sign rather than flipping it, so a dot still beyond the margin next frame isn't
    // turned back outwards.
    dir = -std::fabs(dir);
  } else if (margin > pos) {
    dir = std::fabs(dir);
  }
}

}  // namespace

void DealDots(DotField& dots, const LevelParams& params) {
  for (int i = 0; i < kDotSlots; ++i) {
    dots.rd_dirx[i] = RandomStep(params.speedBoundX);
    dots.rd_diry[i] = RandomStep(params.speedBoundY);
    dots.rd_r[i] = RandomStep(params.scaleBound);
    dots.rd_x[i] = 0;
    dots.rd_y[i] = 0;
  }
}

bool StepDots(DotField& dots, const LevelParams& params, int dotImage, const PlayerTarget* target) {
  bool hit = false;
  // activeCount must not exceed kDotSlots: the index is unchecked.
  for (int i = 0; i < params.activeCount; ++i) {
    dots.rd_x[i] += dots.rd_dirx[i];
    dots.rd_y[i] += dots.rd_diry[i];
    Bounce(dots.rd_x[i], kFieldWidth, 2 * dots.rd_r[i], dots.rd_dirx[i]);
    Bounce(dots.rd_y[i], kFieldHeight, 2 * dots.rd_r[i], dots.rd_diry[i]);
    DrawSpriteRotated(static_cast<int>(dots.rd_x[i]), static_cast<int>(dots.rd_y[i]), dots.rd_r[i],
                      dots.rd_rot[i], dotImage, true, false);
    if (target != nullptr && !hit) {
      const double dx = target->x - dots.rd_x[i];
      const double dy = target->y - dots.rd_y[i];
      // Scale 0.3 against radius 12 hits below 15 + 12 = 27 pixels between centres; exactly 27
      // misses.
      hit = dots.rd_r[i] * kDotImageSize / 2 + target->radius > std::sqrt(dx * dx + dy * dy);
    }
  }
  return hit;
}
