// A blended rectangle filled byte by byte on the software renderer's canvas
// (blended_fill.cpp).
#pragma once

#include <SDL.h>

namespace kitsdl {

// A filled rectangle blended over the window's surface with the very sums of
// SDL's software renderer, which does it one pixel and one division at a time:
// a veil over the whole field cost over a millisecond that way. False when
// this renderer or surface is not one it knows.
bool FillBlended(SDL_Rect box, Uint8 r, Uint8 g, Uint8 b, Uint8 a);

}  // namespace kitsdl
