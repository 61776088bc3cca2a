// Where the kit has drawn on the software renderer's canvas since it last
// cleared it, so that the next clear clears only that (drawn_area.cpp).
#pragma once

#include <SDL.h>

namespace kitsdl {

// `box` drawn on, or about to be; a box larger than what is drawn in it is
// fine, a smaller one is not.
void NoteDrawn(const SDL_Rect& box);

// A clear asked for: what was drawn until now is what it clears, whenever it
// is done (the kit may leave it for later, or forget it under a veil).
void ClearAsked();

// The canvas cleared to zero bytes where it was drawn on before the clears
// asked since the last one done here, or whole where that cannot be known
// (another canvas, or its memory moved; too many boxes; `whole`, every time,
// while it is set).
void ClearDrawn(SDL_Surface* canvas);
void ClearWholeAlways(bool whole);

}  // namespace kitsdl
