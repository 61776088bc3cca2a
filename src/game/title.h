#pragma once

#include "game/game_state.h"

// One frame of the title: glowing attract dots, the fading title, the
// blinking prompt. Returns true when Return is down at its end.
bool TitleFrame(GameState& g);
