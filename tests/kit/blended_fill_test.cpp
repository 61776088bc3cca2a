// The blended fill of the software renderer's canvas: the result screen's
// veils and bars.
#include <SDL.h>
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"

namespace {

using namespace kittest;

class BlendedFillTest : public KitTest {};

// A background with every level of every channel in it.
void EveryLevel() {
  SDL_Surface* levels = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < 600; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(levels->pixels) + y * levels->pitch);
    for (int x = 0; x < 800; ++x) {
      row[x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + 3 * y) & 0xFF);
    }
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(KitRenderer(), levels);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(KitRenderer(), texture, nullptr, nullptr);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(levels);
}

// The result screen's veils and bars, over every level, are exactly what
// SDL's own blended rectangle makes (the software renderer has a faster way
// to the same sums); clipped at the window's edges.
TEST_F(BlendedFillTest, BlendedRectanglesAreSdlsOwn) {
  const SDL_Color colours[] = {{255, 255, 255, 0}, {0, 0, 0, 0},     {255, 150, 0, 0},
                               {200, 200, 200, 0}, {255, 100, 0, 0}, {1, 254, 128, 0}};
  for (const SDL_Color& c : colours) {
    for (int alpha : {1, 2, 50, 100, 127, 128, 129, 200, 254, 255}) {
      EveryLevel();
      SDL_SetRenderDrawBlendMode(KitRenderer(), SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(KitRenderer(), c.r, c.g, c.b, static_cast<Uint8>(alpha));
      const SDL_Rect box{-10, 3, 805, 590};
      SDL_RenderFillRect(KitRenderer(), &box);
      const auto expected = Screen();
      EveryLevel();
      SetBlend(kit::kBlendAlpha, alpha);
      DrawRectangle(-10, 3, 795, 593, PackColor(c.r, c.g, c.b), true);
      SetBlend(kit::kBlendNone, 0);
      ASSERT_EQ(Screen(), expected)
          << "colour " << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << " alpha " << alpha;
    }
  }
}

}  // namespace
