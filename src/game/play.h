// One frame of play.
#pragma once

#include "game/game_state.h"

// The difficulty keys, the player, the dots and, while nothing is hit, the
// score. Returns true when a dot hit the player: the play is over, and this
// frame drew no score.
bool PlayFrame(GameState& g);
