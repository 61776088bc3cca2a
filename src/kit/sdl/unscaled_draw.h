// Pictures drawn at their own size onto the software renderer's canvas, the
// dots and the lines of text, with SDL's sums for each blend but many pixels
// at a time (kit/sprite_rows.h), where SDL's blitter would go a pixel at a
// time (unscaled_draw.cpp).
#pragma once

#include <SDL.h>

#include "kit/sdl/kit_state.h"

namespace kitsdl {

// `picture`, in the canvas's picture format, with its top-left corner at
// (x, y), clipped to the canvas, in the kit's blend mode and strength, as
// SDL's blit of it would draw it (`transparent`: its alpha counts in mode
// none). `faded`, when given, keeps the picture's added share from frame to
// frame. False, drawing nothing, where SDL's own blit is wanted: another
// renderer or canvas, a plain copy, sums that are not SDL's here.
// With `later`, the picture (a sprite's, kept until the kit ends) is drawn
// when anything else next draws or the frame is shown: a veil that then
// covers the whole field opaquely leaves it undrawn, as it would leave
// nothing of it to see (the result screen's dots, every frame once it has
// settled). With `otherOrder`, blended at full strength as SDL blends the
// picture in the other order of colours (kit::OverRowOtherOrder), or not at all.
bool DrawUnscaled(const SDL_Surface* picture, int x, int y, bool transparent, Faded* faded,
                  bool later = false, bool otherOrder = false);

// SDL's copy of a sprite's texture (as its blend mode and alpha are set now)
// left for later alike, on the software renderer's canvas where DrawUnscaled
// leaves pictures; false, leaving nothing, elsewhere.
bool CopyLater(SDL_Texture* texture, const SDL_FRect& to, double angle, SDL_RendererFlip flip);

// The canvas's clear left for later alike, everything left before it
// forgotten: `clear` clears it when the rest is drawn.
bool ClearLater(bool (*clear)());

// What DrawUnscaled left for later, drawn now: before anything else draws or
// reads the canvas.
void DrawWhatIsLeft();

// What DrawUnscaled left for later, forgotten: the canvas is about to be
// drawn over whole (a clear, an opaque veil over the whole field, the kit's
// end).
void ForgetWhatIsLeft();

// `picture` blended by its own alpha onto `onto` at (x, y), clipped, as SDL's
// blit of it in SDL_BLENDMODE_BLEND would (a line of text put together from
// its runs and their edges). False, drawing nothing, where SDL's own is
// wanted: other formats, sums that are not SDL's here.
bool BlendOnto(const SDL_Surface* picture, SDL_Surface* onto, int x, int y);

// Whether DrawUnscaled draws in the kit's blend mode now, a picture in the
// canvas's picture format given.
bool DrawsUnscaled(bool transparent);

// For the kit's tests: every picture through SDL's own blit, the reference.
void DrawThroughSdlOnly(bool on);

}  // namespace kitsdl
