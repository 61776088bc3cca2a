// The dots and the lines of text drawn without SDL's blitter: the same bytes
// as SDL's own blit of the picture, for every strength and every alpha, in
// each blend the kit draws them with.
#include "kit/sprite_rows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/play.h"
#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"

namespace {

struct Formats {
  const char* name;
  Uint32 picture;
  Uint32 canvas;
};

enum class Sums { Added, Over, FadedOver, OverOtherOrder };

struct RowsCase {
  Formats formats;
  Sums sums;
};

class SpriteRowsTest : public ::testing::TestWithParam<RowsCase> {};

// The kit's rows drawn over `beneath` at `strength`.
void OurRows(Sums sums, const SDL_Surface* picture, unsigned strength,
             std::vector<std::uint32_t>& rows) {
  const auto* in = static_cast<const std::uint32_t*>(picture->pixels);
  const int w = picture->w;
  std::vector<std::uint32_t> faded(rows.size());
  kit::FadeForAdding(in, static_cast<int>(rows.size()), strength, faded.data());
  for (int y = 0; y < picture->h; ++y) {
    // Rows of odd lengths too: the end of a row goes a pixel at a time.
    const int split = 1 + y * 5;
    for (const auto& [from, count] : {std::pair{0, split}, std::pair{split, w - split}}) {
      const std::size_t at = static_cast<std::size_t>(y) * w + from;
      switch (sums) {
        case Sums::Added:
          kit::AddRow(rows.data() + at, faded.data() + at, count);
          break;
        case Sums::Over:
          kit::OverRow(rows.data() + at, in + at, count);
          break;
        case Sums::FadedOver:
          kit::FadedOverRow(rows.data() + at, in + at, count, strength);
          break;
        case Sums::OverOtherOrder: {
          // Given in the canvas's order, red and blue swapped.
          std::vector<std::uint32_t> swapped(in + at, in + at + count);
          for (std::uint32_t& p : swapped) {
            p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
          }
          kit::OverRowOtherOrder(rows.data() + at, swapped.data(), count);
          break;
        }
      }
    }
  }
}

// Every alpha in every column, colours and what lies beneath varied by row:
// levels at the ends, in the middle and where the sums saturate.
TEST_P(SpriteRowsTest, EveryStrengthAndAlphaAsSdlsBlit) {
  const RowsCase& c = GetParam();
  if (c.sums == Sums::Over && !kit::OverRowIsSdls()) {
    GTEST_SKIP() << "SDL sums an opaque blend otherwise here; the kit leaves it to SDL";
  }
  constexpr int kW = 256;
  constexpr int kH = 24;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, c.formats.picture);
  SDL_Surface* beneath = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, c.formats.canvas);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, c.formats.canvas);
  ASSERT_TRUE(picture != nullptr && beneath != nullptr && canvas != nullptr);
  const int levels[] = {0, 1, 2, 127, 128, 129, 200, 254, 255, 17, 99, 250};
  for (int y = 0; y < kH; ++y) {
    auto* in =
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch);
    auto* under =
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(beneath->pixels) + y * beneath->pitch);
    for (int x = 0; x < kW; ++x) {
      const int l = levels[y % 12];
      const int d = levels[(y / 2 + x) % 12];
      in[x] = static_cast<std::uint32_t>(x) << 24 | l << 16 | (255 - l) << 8 | levels[(x + y) % 12];
      // A fourth byte beneath too, which SDL's blits set.
      under[x] = 0x5A000000u | d << 16 | levels[(x * 7) % 12] << 8 | (255 - d);
    }
  }
  SDL_SetSurfaceBlendMode(picture, c.sums == Sums::Added ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  const int first = c.sums == Sums::Over || c.sums == Sums::OverOtherOrder ? 255 : 0;
  const int last = c.sums == Sums::FadedOver ? 254 : 255;
  std::vector<std::uint32_t> ours(kW * kH);
  for (int strength = first; strength <= last; ++strength) {
    SDL_BlitSurface(beneath, nullptr, canvas, nullptr);
    SDL_SetSurfaceAlphaMod(picture, static_cast<Uint8>(strength));
    ASSERT_EQ(SDL_BlitSurface(picture, nullptr, canvas, nullptr), 0);
    ours.assign(static_cast<const std::uint32_t*>(beneath->pixels),
                static_cast<const std::uint32_t*>(beneath->pixels) + kW * kH);
    OurRows(c.sums, picture, static_cast<unsigned>(strength), ours);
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

constexpr Formats kDesktop{"Desktop", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888};
constexpr Formats kPage{"Page", SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_BGR888};
// A PNG's texture, red first, on either canvas.
constexpr Formats kDesktopPng{"DesktopPng", SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888};
constexpr Formats kPagePng{"PagePng", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888};

std::string CaseName(const ::testing::TestParamInfo<RowsCase>& info) {
  constexpr const char* kSums[] = {"Added", "Over", "FadedOver", "Over"};
  return std::string(info.param.formats.name) + kSums[static_cast<int>(info.param.sums)];
}

INSTANTIATE_TEST_SUITE_P(
    Blends, SpriteRowsTest,
    ::testing::Values(RowsCase{kDesktop, Sums::Added}, RowsCase{kPage, Sums::Added},
                      RowsCase{kDesktop, Sums::Over}, RowsCase{kPage, Sums::Over},
                      RowsCase{kDesktop, Sums::FadedOver}, RowsCase{kPage, Sums::FadedOver},
                      RowsCase{kDesktopPng, Sums::OverOtherOrder},
                      RowsCase{kPagePng, Sums::OverOtherOrder}),
    CaseName);

// A picture's rows through their spans, the clear pixels skipped and the
// opaque ones copied, cut anywhere: the bytes of SDL's blit of the same cut.
// Each row is drawn by a pattern: '.' clear, '#' opaque, a digit an alpha
// between (its tenth of 255).
TEST(RowSpanTest, CutRowsAsSdlsBlit) {
  if (!kit::OverRowIsSdls()) {
    GTEST_SKIP() << "SDL sums an opaque blend otherwise here; the kit leaves it to SDL";
  }
  const char* const rows[] = {
      "........................",  // nothing to draw
      "########################",  // a copy
      "....3###########7.......",  // a dot's row
      "..1##5######.####9##2...",  // opaque runs apart, the widest kept
      "5555555555555555555555..",  // none opaque
      "#.#.#.#.#.#.#.#.#.#.#.#.", ".......................#",
      "#.......................", "..........##............",
  };
  constexpr int kW = 24;
  const int kH = static_cast<int>(std::size(rows));
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_TRUE(picture != nullptr && canvas != nullptr);
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_BLEND);
  std::vector<std::uint32_t> beneath(kW * kH);
  std::vector<kit::RowSpan> spans;
  for (int y = 0; y < kH; ++y) {
    auto* in =
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch);
    for (int x = 0; x < kW; ++x) {
      const char c = rows[y][x];
      const std::uint32_t alpha = c == '.' ? 0 : c == '#' ? 255 : (c - '0') * 255 / 10;
      in[x] = alpha << 24 | (x * 11 % 256) << 16 | (y * 37 % 256) << 8 | (x * y % 256);
      beneath[y * kW + x] = 0x5A000000u | (x * 5 % 256) << 16 | (200 - y) << 8 | 99;
    }
    spans.push_back(kit::FindRowSpan(in, kW));
  }
  for (int from = 0; from < kW; ++from) {
    for (int count = 1; from + count <= kW; ++count) {
      std::vector<std::uint32_t> ours = beneath;
      std::memcpy(canvas->pixels, beneath.data(), beneath.size() * 4);
      for (int y = 0; y < kH; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(
            static_cast<const Uint8*>(picture->pixels) + y * picture->pitch);
        kit::OverRowSpan(ours.data() + y * kW + from, in, from, count, spans[y]);
        SDL_Rect cut{from, y, count, 1};
        SDL_Rect to{from, y, count, 1};
        ASSERT_EQ(SDL_BlitSurface(picture, &cut, canvas, &to), 0);
      }
      const auto* sdl = static_cast<const std::uint32_t*>(canvas->pixels);
      for (int p = 0; p < kW * kH; ++p) {
        ASSERT_EQ(ours[p], sdl[p]) << "pixels " << from << " to " << from + count << ", row "
                                   << p / kW << " (" << rows[p / kW] << "), pixel " << p % kW;
      }
    }
  }
  SDL_FreeSurface(canvas);
  SDL_FreeSurface(picture);
}

// The game's own frames, the title from its first frame until its glow has
// settled, a play at level 5 and the result screen from its flash until its
// veil has settled, drawn through the kit's rows and again through SDL's:
// the same screen, frame for frame. Every line is put together afresh each
// time, from its runs and their edges, also through SDL's blit the second.
class SdlsFramesTest : public kittest::KitTest {};

TEST_F(SdlsFramesTest, TheGamesFramesAreSdlsOwn) {
  KitSetTextCache(false);
  GameState g;
  g.dotImage = LoadSprite("DATA/image/赤点.png");
  g.playerImage = LoadSprite("DATA/image/プレイヤー.png");
  ASSERT_GE(g.dotImage, 0);
  ASSERT_GE(g.playerImage, 0);
  g.Font[kTitleFont] = CreateFontToHandle("正調祥南行書体P", 80, 16, kit::kFontAntialiasedEdge);
  g.Font[kPromptFont] = CreateFontToHandle("正調祥南行書体P", 30, 10, kit::kFontAntialiasedEdge);
  g.Font[kMainFont] = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  g.Font[kSmallFont] = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  DealDots(g.dots, g.params);
  const auto frame = [&] {
    switch (g.phase) {
      case Phase::Title:
        TitleFrame(g);
        break;
      case Phase::Play:
        PlayFrame(g);
        break;
      case Phase::Result:
        PlayerStep(g);
        StepDots(g.dots, g.params, g.dotImage, nullptr);
        ResultFrame(g);
        break;
    }
  };
  // In batches: SDL's frames first, then the kit's one after another, each
  // cleared where the kit's frame before it drew.
  const auto same = [&](const char* scene, int frames) {
    constexpr int kBatch = 10;
    for (int first = 0; first < frames; first += kBatch) {
      const int count = std::min(kBatch, frames - first);
      const GameState start = g;
      std::vector<std::vector<Uint32>> sdls;
      KitDrawThroughSdlOnly(true);
      for (int i = 0; i < count; ++i) {
        ClearBackBuffer();
        frame();
        sdls.push_back(kittest::Screen());
      }
      KitDrawThroughSdlOnly(false);
      g = start;
      for (int i = 0; i < count; ++i) {
        ClearBackBuffer();
        frame();
        ASSERT_EQ(kittest::Screen(), sdls[static_cast<std::size_t>(i)])
            << scene << ", frame " << first + i;
      }
    }
  };
  same("title", 150);
  g.phase = Phase::Play;
  g.level = 5;
  g.params = kLevelParams[5];
  DealDots(g.dots, g.params);
  g.playerRadius = -1e9;  // nothing hits
  same("play", 60);
  g.phase = Phase::Result;
  g.score = g.best = 123456;
  g.prevBest = 100000;
  g.playNo = 25;  // every line of the screen
  g.resultFade = 0;
  same("result", 300);
  KitSetTextCache(true);
}

// A sprite at its own size and at sizes of its own, whole and cut by the
// field's edges, in every blend the kit draws with: what SDL's blit makes.
TEST_F(SdlsFramesTest, SpritesInEveryBlendAreSdlsOwn) {
  const int dot = LoadSprite("DATA/image/赤点.png");
  ASSERT_GE(dot, 0);
  struct Blend {
    int mode;
    int param;
    bool transparent;
  } const blends[] = {{kit::kBlendNone, 0, true},
                      {kit::kBlendAlpha, 255, true},
                      {kit::kBlendAlpha, 120, true},
                      {kit::kBlendAdditive, 150, true},
                      {kit::kBlendAdditive, 255, false}};
  const double scales[] = {1.0, 0.5, 0.37, 1.1};
  const int places[][2] = {{400, 300}, {10, 20}, {795, 590}, {-20, 300}};
  for (const Blend& b : blends) {
    for (const double scale : scales) {
      for (const auto& place : places) {
        std::vector<Uint32> screens[2];
        for (const bool sdlOnly : {false, true}) {
          KitDrawThroughSdlOnly(sdlOnly);
          kittest::Background(60, 90, 30);
          SetBlend(b.mode, b.param);
          DrawSpriteRotated(place[0], place[1], scale, 0, dot, b.transparent, false);
          SetBlend(kit::kBlendNone, 0);
          screens[sdlOnly] = kittest::Screen();
        }
        KitDrawThroughSdlOnly(false);
        ASSERT_EQ(screens[0], screens[1]) << "mode " << b.mode << " at " << b.param << ", scale "
                                          << scale << " at " << place[0] << ", " << place[1];
      }
    }
  }
}

// The player turned through its whole wobble, in later rounds too (whose
// angles differ from the first round's by a hair), and at quarter turns, at
// its own size and others, mirrored or not, whole and cut by the field's
// edges: what SDL's turned copy makes, in the blends drawn from a kept
// turned copy and in one left to SDL.
TEST_F(SdlsFramesTest, TurnedSpritesAreSdlsOwn) {
  const int player = LoadSprite("DATA/image/プレイヤー.png");
  ASSERT_GE(player, 0);
  struct Blend {
    int mode;
    int param;
  } const blends[] = {{kit::kBlendNone, 0}, {kit::kBlendAlpha, 255}, {kit::kBlendAlpha, 120}};
  const double scales[] = {kPlayerScale, 1.0, 1.7};
  const int places[][2] = {{400, 300}, {3, 4}, {798, 597}, {-9, 300}, {400, 603}};
  std::vector<double> angles;
  for (const int round : {0, 1, 7, 27'777'777}) {
    for (int wobble = round * kWobblePeriod; wobble < (round + 1) * kWobblePeriod; ++wobble) {
      angles.push_back(std::sin(wobble * 5.0 * kPi / 180) * 30 * kPi / 180);
    }
  }
  angles.insert(angles.end(), {kPi / 2, kPi, -kPi / 2, 2.5, -1.0});
  for (const Blend& b : blends) {
    for (const double scale : scales) {
      for (const auto& place : places) {
        for (std::size_t a = 0; a < angles.size(); ++a) {
          // Every angle in the middle of the field, a few at its edges.
          if (place[0] != 400 && a % 9 != 0) {
            continue;
          }
          for (const bool mirrored : {false, true}) {
            if (mirrored && a % 4 != 0) {
              continue;
            }
            std::vector<Uint32> boxes[2];
            for (const bool sdlOnly : {false, true}) {
              KitDrawThroughSdlOnly(sdlOnly);
              kittest::Background(60, 90, 30);
              SetBlend(b.mode, b.param);
              DrawSpriteRotated(place[0], place[1], scale, angles[a], player, true, mirrored);
              SetBlend(kit::kBlendNone, 0);
              boxes[sdlOnly] =
                  kittest::Box(place[0] - 60, place[1] - 60, place[0] + 60, place[1] + 60);
            }
            KitDrawThroughSdlOnly(false);
            ASSERT_EQ(boxes[0], boxes[1])
                << "mode " << b.mode << " at " << b.param << ", scale " << scale << ", angle "
                << angles[a] << (mirrored ? " mirrored" : "") << " at " << place[0] << ", "
                << place[1];
          }
        }
      }
    }
  }
}

}  // namespace
