// Runs of digits, the part of a line that changes from frame to frame, put
// together from glyphs SDL_ttf rendered once: the very pixels, box and
// baseline that TTF_RenderUTF8_Blended gives the whole run, without its
// shaping and glyph lookups every frame.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string_view>

#include "kit/sdl/sdl_owned.h"

namespace text {

// The run of ASCII digits in that font and opaque colour, as SDL_ttf renders
// it; null where the font's digits were not shown to put together exactly
// (its layout is not a plain sum of whole-pixel advances), and the caller
// renders the run through SDL_ttf.
Owned<SDL_Surface> RenderDigits(TTF_Font* font, std::string_view digits, SDL_Color colour);

// The same drawn into `run`, the surface of an earlier run of as many digits
// whose box is the same; false, leaving it as it was, where the box differs
// or RenderDigits would give null.
bool RenderDigitsInto(TTF_Font* font, std::string_view digits, SDL_Color colour, SDL_Surface* run);

// Renders and checks the font's digits ahead of the frame that first needs them.
void PrepareDigits(TTF_Font* font);

// Forgets every font's digits, before the fonts are closed.
void ForgetDigits();

}  // namespace text
