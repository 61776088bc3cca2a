// Every line of text the game draws, in each of its fonts, drawn here as the
// kit draws it (the line rendered with its black edge, then blended onto the
// field) and compared with the Linux desktop's own drawing of the same sheet,
// kept in tests/kit/fixture/text_pixels.png. Every build runs this (Linux,
// Windows under Wine, the page under Node): the same faces, laid out by the
// same HarfBuzz and rasterised by the same FreeType, must give the same
// pixels in each, within the 2 levels by which the blitters' rounding differs.
//
// The sheet is made anew from this build with
//   PURUMOKKA_WRITE_TEXT_PIXELS=tests/kit/fixture/text_pixels.png kit/text_pixels_tests
// run from the repository's top folder.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/faces.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/sdl_owned.h"
#include "main/font_plan.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTolerance = 2;  // levels
const char* const kSheet = "tests/kit/fixture/text_pixels.png";

struct Font {
  int size;
  int thickness;
};
constexpr Font kTitle{80, 16};
constexpr Font kPrompt{30, 10};
constexpr Font kMain{30, 2};
constexpr Font kSmall{20, 1};

struct Text {
  Font font;
  std::uint32_t colour;
  int x;
  int y;
  const char* line;
};

constexpr std::uint32_t kWhite = 0xFFFFFF;
// The title, the score line, and the result screen's lines with their numbers,
// each on a row of its own.
const Text kTexts[] = {
    {kMain, kWhite, 0, 0, "プルモッカ！:SCORE:123456(+600/秒)    難度:5"},
    {kTitle, kWhite, 100, 50, "プルモッカ！"},
    {kPrompt, kWhite, 296, 150, "Enterでスタート"},
    {kMain, 0xFF6400, 280, 200, "GAME OVER"},
    {kMain, kWhite, 296, 240, "SCORE:4321"},
    {kSmall, kWhite, 264, 285, "ベストスコア:4321:残り:0"},
    {kSmall, kWhite, 280, 315, "25回目:100.00％"},
    {kSmall, 0xFFFF00, 264, 345, "HighScore!! 21UP!! 4300 ⇒ 4321"},
    {kPrompt, 0xFF00FF, 224, 380, "初プレイ！！おめでとう！"},
    {kPrompt, 0xFF00FF, 224, 430, "25回プレイ！！おめでとう！"},
    {kPrompt, kWhite, 296, 490, "Enterでリトライ"},
    {kSmall, kWhite, 10, 550, "0123456789 .:％ ⇒ 難度 秒 残り 回目 点"},
};

class TextPixelsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    text::SetPlan(GameFontPlan("DATA/font"));
  }
  void TearDown() override {
    text::CloseAll();
    TTF_Quit();
  }
};

// The sheet drawn by this build: black, then every line blended onto it.
Owned<SDL_Surface> DrawSheet() {
  Owned<SDL_Surface> sheet(
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
  if (sheet == nullptr) {
    return sheet;
  }
  SDL_FillRect(sheet.get(), nullptr, SDL_MapRGB(sheet->format, 0, 0, 0));
  const Owned<SDL_Renderer> renderer(SDL_CreateSoftwareRenderer(sheet.get()));
  EXPECT_NE(renderer, nullptr) << SDL_GetError();
  if (renderer == nullptr) {
    return nullptr;
  }
  for (const Text& t : kTexts) {
    const int font = text::OpenFont("正調祥南行書体P", t.font.size, t.font.thickness, true);
    EXPECT_GE(font, 0) << "no face for " << t.line;
    const text::Line line = text::GetLine(renderer.get(), font, t.line, t.colour);
    EXPECT_NE(line.texture, nullptr) << t.line;
    if (line.texture == nullptr) {
      continue;
    }
    SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
    const SDL_Rect to{t.x - line.outline, t.y - line.outline, line.w, line.h};
    SDL_RenderCopy(renderer.get(), line.texture, nullptr, &to);
  }
  SDL_RenderFlush(renderer.get());
  return sheet;
}

std::vector<std::uint32_t> PixelsOf(SDL_Surface* surface) {
  const Owned<SDL_Surface> argb(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
  std::vector<std::uint32_t> pixels;
  if (argb == nullptr) {
    return pixels;
  }
  for (int y = 0; y < argb->h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                               static_cast<std::ptrdiff_t>(y) * argb->pitch);
    pixels.insert(pixels.end(), row, row + argb->w);
  }
  return pixels;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return most;
}

TEST_F(TextPixelsTest, EveryLineIsDrawnAsTheLinuxDesktopDrawsIt) {
  const Owned<SDL_Surface> sheet = DrawSheet();
  ASSERT_NE(sheet, nullptr) << SDL_GetError();
  if (const char* to = std::getenv("PURUMOKKA_WRITE_TEXT_PIXELS"); to != nullptr && to[0] != 0) {
    ASSERT_EQ(IMG_SavePNG(sheet.get(), to), 0) << IMG_GetError();
    return;
  }
  const Owned<SDL_Surface> kept(IMG_Load(kSheet));
  ASSERT_NE(kept, nullptr) << kSheet << ": " << IMG_GetError();
  ASSERT_EQ(kept->w, kWidth);
  ASSERT_EQ(kept->h, kHeight);
  const std::vector<std::uint32_t> drawn = PixelsOf(sheet.get());
  const std::vector<std::uint32_t> desktop = PixelsOf(kept.get());
  ASSERT_EQ(drawn.size(), desktop.size());

  int lit = 0;
  int differing = 0;
  int most = 0;
  int firstAt = -1;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    lit += (desktop[i] & 0xFFFFFF) != 0;
    const int d = Difference(drawn[i], desktop[i]);
    most = std::max(most, d);
    if (d > kTolerance) {
      ++differing;
      firstAt = firstAt < 0 ? static_cast<int>(i) : firstAt;
    }
  }
  EXPECT_GT(lit, 20000) << "the desktop's sheet shows hardly any text";
  const std::string drawnFile = testing::TempDir() + "text_pixels_drawn.bmp";
  if (differing > 0) {
    SDL_SaveBMP(sheet.get(), drawnFile.c_str());  // to look at
  }
  EXPECT_EQ(differing, 0) << differing << " pixels differ by more than " << kTolerance
                          << " levels (at most " << most << "), the first at (" << firstAt % kWidth
                          << ", " << firstAt / kWidth << "); this build's sheet is " << drawnFile;
}

}  // namespace
