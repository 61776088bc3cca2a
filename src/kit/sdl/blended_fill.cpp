// The veils and bars of the result screen, blended a row at a time
// (kit/blend.h) rather than one pixel and one division at a time.
#include "kit/sdl/blended_fill.h"

#include "kit/blend.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/present.h"
#include "kit/sdl/unscaled_draw.h"

namespace kitsdl {

bool FillBlended(SDL_Rect box, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  SDL_Surface* surface = present::Canvas();
  if (surface == nullptr || SDL_BYTEORDER != SDL_LIL_ENDIAN) {
    return false;
  }
  const Uint32 order = surface->format->format;
  // The bytes of a pixel, first to last: blue, green, red (the desktop's), or
  // red, green, blue (the browser's canvas); then the unused or alpha byte.
  const bool blueFirst = order == SDL_PIXELFORMAT_RGB888 || order == SDL_PIXELFORMAT_ARGB8888;
  if (!blueFirst && order != SDL_PIXELFORMAT_BGR888 && order != SDL_PIXELFORMAT_ABGR8888) {
    return false;
  }
  const SDL_Rect all{0, 0, surface->w, surface->h};
  if (SDL_IntersectRect(&box, &all, &box) == SDL_FALSE) {
    return true;
  }
  // The unused top byte of RGB888 is blended too, where nothing shows it.
  const unsigned keep = 255u - a;
  if (keep == 0 && SDL_RectEquals(&box, &all) == SDL_TRUE) {
    ForgetWhatIsLeft();  // nothing of it would show
  } else {
    DrawWhatIsLeft();
  }
  SDL_RenderFlush(kit_.renderer.get());  // what was drawn before lies underneath
  if (keep == 0) {
    // Opaque: what lies underneath counts for nothing, and the sums below
    // give the colour itself with a top byte of 255, which SDL fills with
    // wide stores. The result screen's settled veil, every frame.
    const Uint32 pixel = blueFirst ? (0xFF000000u | Uint32{r} << 16 | Uint32{g} << 8 | b)
                                   : (0xFF000000u | Uint32{b} << 16 | Uint32{g} << 8 | r);
    return SDL_FillRect(surface, &box, pixel) == 0;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    return false;
  }
  const Uint8 firstAdd = static_cast<Uint8>((blueFirst ? b : r) * a / 255u);
  const Uint8 thirdAdd = static_cast<Uint8>((blueFirst ? r : b) * a / 255u);
  const Uint8 add[4] = {firstAdd, static_cast<Uint8>(g * a / 255u), thirdAdd, a};
  Uint8* const first = static_cast<Uint8*>(surface->pixels) + box.y * surface->pitch + box.x * 4;
  const int pitch = surface->pitch;
  const int rows = box.h;
  const int pixels = box.w;
  for (int y = 0; y < rows; ++y) {
    kit::BlendRow(first + y * pitch, pixels, keep, add);
  }
  if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  return true;
}

}  // namespace kitsdl
