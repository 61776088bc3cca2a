// Sprites copied at the sizes they are drawn at, for the software renderer
// (sized_copies.cpp).
#pragma once

#include <SDL.h>

#include "kit/sdl/kit_state.h"

namespace kitsdl {

// The sprite already at the size it is drawn, when the software renderer
// would scale it and the copy would not be clipped (a clipped scaled copy
// samples a little differently); else null.
SDL_Texture* SizedCopy(Sprite& sprite, const SDL_FRect& to);

// The sprite added at `strength` onto the software renderer's canvas, from
// its picture or its copy at the size drawn, with SDL's sums but not pixel by
// pixel (kit/added_sprite.h): the title's dots. False, drawing nothing, where
// SDL's own way is wanted (another renderer or canvas, a clipped copy).
bool DrawAdded(Sprite& sprite, const SDL_FRect& to, int strength);

}  // namespace kitsdl
