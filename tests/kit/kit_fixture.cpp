/*
 * Opens the kit on an 800 x 600 window for each test and reads back what was drawn, straight from
 * the kit's renderer. The video driver is put in the environment during static initialisation,
 * before a test can open the kit. Pixels come back as ARGB8888 values, row by row, so the pixel at
 * (x, y) of a full screen is at y * 800 + x.
 */
#include "kit/kit_fixture.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kit/kit.h"
#include "kit/sdl/test_hooks.h"
#include "main/font_plan.h"

namespace fs = std::filesystem;

namespace kittest {

namespace {

// Every test process draws offscreen, unless told to draw on a display.
const bool kOffscreen = [] {
  const char* driver = std::getenv("KIT_TEST_VIDEODRIVER");
  // The final 1 overwrites an SDL_VIDEODRIVER already set, so only KIT_TEST_VIDEODRIVER can choose
  // another driver.
  setenv("SDL_VIDEODRIVER", driver != nullptr ? driver : "offscreen", 1);
  return true;
}();

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Pixel(int x, int y) {
  Uint32 argb = 0;
  SDL_Rect one{x, y, 1, 1};
  SDL_RenderReadPixels(KitRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
  return {static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
          static_cast<int>(argb & 0xFF)};
}

std::vector<Uint32> Screen() {
  std::vector<Uint32> pixels(800 * 600);
  SDL_RenderReadPixels(KitRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 800 * 4);
  return pixels;
}

// The right and bottom edges are excluded: x from -80 to 40 gives columns 0..39. The box must
// overlap the window, or its width or height would not be positive.
std::vector<Uint32> Box(int x1, int y1, int x2, int y2) {
  SDL_Rect box{std::max(x1, 0), std::max(y1, 0), 0, 0};
  box.w = std::min(x2, 800) - box.x;
  box.h = std::min(y2, 600) - box.y;
  std::vector<Uint32> pixels(box.w * box.h);
  SDL_RenderReadPixels(KitRenderer(), &box, SDL_PIXELFORMAT_ARGB8888, pixels.data(), box.w * 4);
  return pixels;
}

void ExpectNear(Rgb actual, Rgb expected, int tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << actual << " vs " << expected;
}

// Returns void because the ASSERT macros need it. A failure here, called from SetUp, keeps the
// test body from running.
void OpenKit() {
  SetScreenMode(800, 600, 32, 60);
  SetKitLogFile(false);
  SetWindowTitle("プルモッカ！");
  ChangeWindowMode(true);
  ASSERT_EQ(KitInit(), 0);
  ASSERT_EQ(SelectBackBuffer(), 0);
  ASSERT_EQ(ClearBackBuffer(), 0);
  SetFontPlan(GameFontPlan({}));  // the game's plan, without the faces it ships
}

// The whole field in one colour.
void Background(int r, int g, int b) {
  SetBlend(kit::kBlendNone, 0);
  DrawRectangle(0, 0, 800, 600, PackColor(r, g, b), true);
}

std::string RendererName() {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(KitRenderer(), &info) == 0 ? info.name : "";
}

// The shifts pick blue, green and red; alpha, in the top byte, is not compared.
int ChannelDifference(Uint32 a, Uint32 b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return most;
}

void KitTest::TearDown() { KitEnd(); }

// SDL_FillRect writes the colour without blending, so the alpha reaches the PNG as given. The
// counter gives each sprite of a test its own file, and the result is LoadSprite's handle.
int KitTest::SolidSprite(int w, int h, SDL_Color colour) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, colour.a));
  const fs::path file = folder / ("sprite" + std::to_string(sprites++) + ".png");
  IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
  return LoadSprite(file.c_str());
}

}  // namespace kittest
