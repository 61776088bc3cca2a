// Sprites drawn at the sizes the dots are dealt, which the software renderer
// draws from copies made at those sizes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"

namespace {

using namespace kittest;

// Dots at every size the game deals, drawn through the kit, against SDL's
// own scaled copy of the picture: the same pixels, but that the unscaled
// blend rounds partly transparent pixels its own way (by 2 levels at most).
struct ScaledCase {
  const char* name;
  int mode;
  int param;
  int tolerance;
};

class SizedCopyTest : public KitTest, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(SizedCopyTest, DotsAtEverySizeDrawAsTheScaledCopy) {
  const ScaledCase& c = GetParam();
  const int dot = LoadSprite("DATA/image/赤点.png");
  ASSERT_GE(dot, 0);
  SDL_Surface* picture = IMG_Load("DATA/image/赤点.png");
  ASSERT_NE(picture, nullptr);
  SDL_Texture* scaled = SDL_CreateTextureFromSurface(KitRenderer(), picture);
  SDL_FreeSurface(picture);
  SDL_SetTextureBlendMode(scaled,
                          c.mode == kit::kBlendAdditive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(scaled, static_cast<Uint8>(c.mode == kit::kBlendNone ? 255 : c.param));

  const int places[][2] = {{400, 300}, {37, 51}, {763, 580}, {-20, 300}, {400, 620}};
  for (int size = 10; size <= 110; ++size) {
    for (const auto& place : places) {
      const double scale = (size - 10) / 100.0 + 0.1;  // as the dots are dealt
      const auto w = static_cast<float>(100 * scale);
      const SDL_FRect to{place[0] - w / 2, place[1] - w / 2, w, w};
      const int x1 = place[0] - 60, y1 = place[1] - 60, x2 = place[0] + 60, y2 = place[1] + 60;
      Background(60, 90, 30);
      SDL_RenderCopyF(KitRenderer(), scaled, nullptr, &to);
      const auto expected = Box(x1, y1, x2, y2);
      Background(60, 90, 30);
      SetBlend(c.mode, c.param);
      ASSERT_EQ(DrawSpriteRotated(place[0], place[1], scale, 0, dot, true, false), 0);
      SetBlend(kit::kBlendNone, 0);
      const auto drawn = Box(x1, y1, x2, y2);
      int worst = 0;
      for (std::size_t p = 0; p < drawn.size(); ++p) {
        worst = std::max(worst, ChannelDifference(drawn[p], expected[p]));
      }
      ASSERT_LE(worst, c.tolerance) << "size " << size << " at " << place[0] << ", " << place[1];
    }
  }
  SDL_DestroyTexture(scaled);
}

INSTANTIATE_TEST_SUITE_P(Modes, SizedCopyTest,
                         ::testing::Values(ScaledCase{"Play", kit::kBlendNone, 0, 2},
                                           ScaledCase{"Title", kit::kBlendAdditive, 120, 0},
                                           ScaledCase{"Faded", kit::kBlendAlpha, 90, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
