// The game's sprites: PNG files checked before they are decoded, loaded in
// the renderer's order of colours (sprites.cpp).
#pragma once

#include "kit/sdl/kit_state.h"

namespace kitsdl {

// The sprite behind a handle LoadSprite gave; null for any other number.
Sprite* FindSprite(int handle);

}  // namespace kitsdl
