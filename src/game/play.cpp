/*
 * Sequences one play frame so that the dots are tested against the player's position of that same
 * frame.
 */
#include "game/play.h"

#include "game/dot_field.h"
#include "game/player.h"

bool PlayFrame(GameState& g) {
  DifficultyKeys(g);
  PlayerStep(g);
  const PlayerTarget player = PlayerAsTarget(g);
  if (StepDots(g.dots, g.params, g.dotImage, &player)) {
    return true;
  }
  ScoreStep(g);
  return false;
}
