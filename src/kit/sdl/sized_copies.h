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

// The whole pixels SDL draws a sprite at for `to`, as the kit asks it to.
SDL_Rect At(const SDL_FRect& to);

// The sprite's copy at `at`'s size, as SizedCopy gives it; null where
// SizedCopy gives none, but that with `clipped` also where the canvas's edge
// cuts it: SDL scales a clipped copy whole first, to these very pixels, and
// then blits them clipped (added as SDL adds them; blended otherwise than the
// unclipped copy).
SizedPicture* SizedPictureAt(Sprite& sprite, const SDL_Rect& at, bool clipped);

}  // namespace kitsdl
