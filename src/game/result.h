#pragma once

#include "game/game_state.h"

// One frame of the result screen over the still-moving field. Returns true
// when a retry is asked for (Return from the 256th frame on).
bool ResultFrame(GameState& g);

// Renders the result screen's words once the fonts are made, so that the
// frame of the hit does not pay for them.
void PrepareResultTexts(const GameState& g);

// How much of the best score this play reached, 0..1. A best of 0 can only
// come with a score of 0; that counts as nothing reached.
double ShareOfBest(int score, int best);

bool IsMilestonePlay(int playNo);
