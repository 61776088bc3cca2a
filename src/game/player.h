// The play's own steps: difficulty keys, the player sprite, the score.
#pragma once

#include "game/game_state.h"

// Right or Left steps the level once per press, resets the score and re-deals.
void DifficultyKeys(GameState& g);

// Follows the cursor, kept 12 pixels inside the field, and draws the tilted sprite.
void PlayerStep(GameState& g);

// The dot step's view of the player after PlayerStep.
PlayerTarget PlayerAsTarget(const GameState& g);

// Adds this frame's points and draws the score line.
void ScoreStep(GameState& g);

int PointsPerFrame(int level);
