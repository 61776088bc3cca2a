// Where the kit has drawn on the software renderer's canvas since it last
// cleared it, so that the next clear clears only that (drawn_area.cpp).
#pragma once

#include <SDL.h>

namespace kitsdl {

// `box` drawn on, or about to be; a box larger than what is drawn in it is
// fine, a smaller one is not.
void NoteDrawn(const SDL_Rect& box);

// The canvas cleared to zero bytes where it was drawn on since its last clear
// here, or whole where that cannot be known (another canvas, or its memory
// moved; too many boxes; `whole`, every time, while it is set).
void ClearDrawn(SDL_Surface* canvas);
void ClearWholeAlways(bool whole);

}  // namespace kitsdl
