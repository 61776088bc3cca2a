// Sprites drawn turned on the software renderer, from a copy turned once per
// angle (turned_copies.cpp).
#pragma once

#include <SDL.h>

#include "kit/sdl/kit_state.h"

namespace kitsdl {

// The sprite as SDL's software renderer turns it for a copy into `to` at
// `degrees` (its own blend left aside), where its whole-pixel corner is
// (0, 0); null where the software renderer does not draw the kit's frame or
// the sprite is turned at ever new angles.
TurnedPicture* TurnedPictureAt(Sprite& sprite, const SDL_FRect& to, double degrees,
                               SDL_RendererFlip flip);

}  // namespace kitsdl
