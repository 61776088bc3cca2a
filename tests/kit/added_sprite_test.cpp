// The title's dots, added at a fade without SDL's blitter: the same bytes as
// SDL's own blit of the picture, for every strength and every alpha.
#include "kit/added_sprite.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Formats {
  const char* name;
  Uint32 picture;
  Uint32 canvas;
};

class AddedSpriteTest : public ::testing::TestWithParam<Formats> {};

// Every alpha in every column, colours and what lies beneath varied by row:
// levels at the ends, in the middle and where the sums saturate.
TEST_P(AddedSpriteTest, EveryStrengthAndAlphaAddsAsSdlsBlit) {
  constexpr int kW = 256;
  constexpr int kH = 24;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, GetParam().picture);
  SDL_Surface* beneath = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, GetParam().canvas);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, GetParam().canvas);
  ASSERT_TRUE(picture != nullptr && beneath != nullptr && canvas != nullptr);
  const int levels[] = {0, 1, 2, 127, 128, 129, 200, 254, 255, 17, 99, 250};
  for (int y = 0; y < kH; ++y) {
    auto* in =
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch);
    auto* under =
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(beneath->pixels) + y * beneath->pitch);
    for (int x = 0; x < kW; ++x) {
      const int c = levels[y % 12];
      const int d = levels[(y / 2 + x) % 12];
      // A fourth byte beneath too, which the blit leaves 0.
      in[x] = static_cast<std::uint32_t>(x) << 24 | c << 16 | (255 - c) << 8 | levels[(x + y) % 12];
      under[x] = 0x5A000000u | d << 16 | levels[(x * 7) % 12] << 8 | (255 - d);
    }
  }
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_ADD);
  std::vector<std::uint32_t> faded(kW * kH);
  std::vector<std::uint32_t> ours(kW * kH);
  for (int strength = 0; strength <= 255; ++strength) {
    SDL_BlitSurface(beneath, nullptr, canvas, nullptr);
    SDL_SetSurfaceAlphaMod(picture, static_cast<Uint8>(strength));
    ASSERT_EQ(SDL_BlitSurface(picture, nullptr, canvas, nullptr), 0);
    kit::FadeForAdding(static_cast<const std::uint32_t*>(picture->pixels), kW * kH,
                       static_cast<unsigned>(strength), faded.data());
    ours.assign(static_cast<const std::uint32_t*>(beneath->pixels),
                static_cast<const std::uint32_t*>(beneath->pixels) + kW * kH);
    for (int y = 0; y < kH; ++y) {
      // Rows of odd lengths too: the end of a row is added a pixel at a time.
      const int split = 1 + y * 5;
      kit::AddRow(ours.data() + y * kW, faded.data() + y * kW, split);
      kit::AddRow(ours.data() + y * kW + split, faded.data() + y * kW + split, kW - split);
    }
    const auto* sdl = static_cast<const std::uint32_t*>(canvas->pixels);
    for (int p = 0; p < kW * kH; ++p) {
      ASSERT_EQ(ours[p], sdl[p]) << "strength " << strength << ", alpha " << p % kW << ", row "
                                 << p / kW;
    }
  }
  SDL_FreeSurface(canvas);
  SDL_FreeSurface(beneath);
  SDL_FreeSurface(picture);
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, AddedSpriteTest,
    ::testing::Values(Formats{"Desktop", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888},
                      Formats{"Page", SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_BGR888}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
