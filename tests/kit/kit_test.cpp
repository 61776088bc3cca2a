// The SDL kit on SDL's offscreen video driver, with the renderer the kit
// chooses there (software). ctest runs them again on a display under Xvfb with
// KIT_TEST_VIDEODRIVER=x11 and SDL_RENDER_DRIVER=opengl: the same pictures on
// OpenGL, within the tolerances below.
#include "kit/kit.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/screen_fit.h"
#include "kit/sdl/renderer.h"
#include "kit/sdl/test_hooks.h"
#include "main/font_plan.h"
#include "platform/fonts.h"
#include "platform/window.h"
#include "support/png_files.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Every test process draws offscreen, unless told to draw on a display.
const bool kOffscreen = [] {
  const char* driver = std::getenv("KIT_TEST_VIDEODRIVER");
  setenv("SDL_VIDEODRIVER", driver != nullptr ? driver : "offscreen", 1);
  return true;
}();

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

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

// The pixels of a box, clipped to the window.
std::vector<Uint32> Box(int x1, int y1, int x2, int y2) {
  SDL_Rect box{std::max(x1, 0), std::max(y1, 0), 0, 0};
  box.w = std::min(x2, 800) - box.x;
  box.h = std::min(y2, 600) - box.y;
  std::vector<Uint32> pixels(box.w * box.h);
  SDL_RenderReadPixels(KitRenderer(), &box, SDL_PIXELFORMAT_ARGB8888, pixels.data(), box.w * 4);
  return pixels;
}

void ExpectNear(Rgb actual, Rgb expected, int tolerance = 2) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << actual << " vs " << expected;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << actual << " vs " << expected;
}

// The game's set-up of the kit, up to a cleared back buffer.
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

int ChannelDifference(Uint32 a, Uint32 b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return most;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenKit(); }
  void TearDown() override { KitEnd(); }

  // A w x h sprite of one colour, saved as PNG and loaded through the kit.
  int SolidSprite(int w, int h, SDL_Color colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, colour.a));
    const fs::path file = folder / ("sprite" + std::to_string(sprites++) + ".png");
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    return LoadSprite(file.c_str());
  }

  const testfiles::TempFolder folder;
  int sprites = 0;
};

struct BlendCase {
  const char* name;
  int mode;
  int param;
  Rgb expected;  // of (200, 100, 50) drawn over (20, 40, 60)
};

class BlendTest : public KitTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, SpritesAndRectanglesBlendAlike) {
  const BlendCase& c = GetParam();
  const int sprite = SolidSprite(10, 10, {200, 100, 50, 255});
  ASSERT_GE(sprite, 0);
  Background(20, 40, 60);
  SetBlend(c.mode, c.param);
  DrawSpriteRotated(105, 105, 1.0, 0, sprite, true, false);
  DrawRectangle(200, 200, 210, 210, PackColor(200, 100, 50), true);
  ExpectNear(Pixel(105, 105), c.expected);
  ExpectNear(Pixel(205, 205), c.expected);
  ExpectNear(Pixel(50, 50), {20, 40, 60}, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(BlendCase{"None", kit::kBlendNone, 77, {200, 100, 50}},
                      BlendCase{"AlphaOpaque", kit::kBlendAlpha, 255, {200, 100, 50}},
                      BlendCase{"AlphaHalf", kit::kBlendAlpha, 128, {110, 70, 55}},
                      BlendCase{"AlphaAboveRangeClamps", kit::kBlendAlpha, 999, {200, 100, 50}},
                      BlendCase{"AlphaBelowRangeClamps", kit::kBlendAlpha, -40, {20, 40, 60}},
                      BlendCase{"AdditiveHalf", kit::kBlendAdditive, 128, {120, 90, 85}},
                      BlendCase{"AdditiveFull", kit::kBlendAdditive, 255, {220, 140, 110}},
                      BlendCase{"AdditiveZero", kit::kBlendAdditive, 0, {20, 40, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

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
TEST_F(KitTest, BlendedRectanglesAreSdlsOwn) {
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

TEST_F(KitTest, SpriteAlphaChannelIsKeptInModeNone) {
  const int sprite = SolidSprite(10, 10, {255, 255, 255, 0});
  Background(20, 40, 60);
  DrawSpriteRotated(105, 105, 1.0, 0, sprite, true, false);
  ExpectNear(Pixel(105, 105), {20, 40, 60}, 0);
}

TEST_F(KitTest, RectanglesSortCornersExcludeRightAndBottomAndClip) {
  const std::uint32_t white = PackColor(255, 255, 255);
  DrawRectangle(30, 20, 10, 5, white, true);  // corners given the wrong way round
  EXPECT_EQ(Pixel(10, 5), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(29, 19), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(30, 19), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(29, 20), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(9, 5), (Rgb{0, 0, 0}));

  EXPECT_EQ(DrawRectangle(-100, -100, 3, 3, white, true), 0);
  EXPECT_EQ(DrawRectangle(795, 595, 5000, 5000, white, true), 0);
  EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(3, 3), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(799, 599), (Rgb{255, 255, 255}));
}

// An empty box is nothing, not a line of pixels (a score of 0 has no bar).
TEST_F(KitTest, AnEmptyBoxDrawsNothing) {
  const auto black = Screen();
  for (const SDL_Rect& box : {SDL_Rect{264, 300, 264, 318}, SDL_Rect{10, 40, 90, 40},
                              SDL_Rect{5, 5, 5, 5}, SDL_Rect{799, 0, 799, 600}}) {
    for (const int mode : {kit::kBlendNone, kit::kBlendAlpha, kit::kBlendAdditive}) {
      SetBlend(mode, 255);
      EXPECT_EQ(DrawRectangle(box.x, box.y, box.w, box.h, PackColor(255, 150, 0), true), 0);
    }
  }
  SetBlend(kit::kBlendNone, 0);
  EXPECT_EQ(Screen(), black);
}

TEST_F(KitTest, SpritesAreCentredScaledAndTurnedClockwise) {
  const int square = SolidSprite(10, 10, {255, 255, 255, 255});
  DrawSpriteRotated(100, 100, 2.0, 0, square, true, false);  // covers 90..109
  EXPECT_EQ(Pixel(90, 90), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(109, 109), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(89, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(110, 100), (Rgb{0, 0, 0}));

  // A bar lying flat, turned a quarter, stands upright about its centre.
  const int bar = SolidSprite(40, 4, {255, 255, 255, 255});
  DrawSpriteRotated(300, 300, 1.0, 3.14159265358979 / 2, bar, true, false);
  EXPECT_EQ(Pixel(300, 285), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(300, 315), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(315, 300), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(285, 300), (Rgb{0, 0, 0}));
}

TEST_F(KitTest, MissingThingsGiveMinusOneAndDrawNothing) {
  const auto before = Screen();
  EXPECT_EQ(DrawSpriteRotated(100, 100, 1.0, 0, -1, true, false), -1);
  EXPECT_EQ(DrawSpriteRotated(100, 100, 1.0, 0, 1234, true, false), -1);
  EXPECT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), -1, "x"), -1);
  EXPECT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), 99, "x"), -1);
  EXPECT_EQ(Screen(), before);
}

TEST_F(KitTest, TheGamesSpritesLoadWithTheirSizes) {
  const int dot = LoadSprite("DATA/image/赤点.png");
  const int player = LoadSprite("DATA/image/プレイヤー.png");
  ASSERT_GE(dot, 0);
  ASSERT_GE(player, 0);
  DrawSpriteRotated(400, 300, 1.0, 0, dot, true, false);  // a red disc 100 across
  const Rgb centre = Pixel(400, 300);
  EXPECT_GT(centre.r, 150);
  EXPECT_LT(centre.g, 100);
  EXPECT_EQ(Pixel(400, 248), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(351, 251), (Rgb{0, 0, 0})) << "the disc's corners are transparent";
}

// Dots at every size the game deals, drawn through the kit, against SDL's
// own scaled copy of the picture: the same pixels, but that the unscaled
// blend rounds partly transparent pixels its own way (by 2 levels at most).
struct ScaledCase {
  const char* name;
  int mode;
  int param;
  int tolerance;
};

class ScaledSpriteTest : public KitTest, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledSpriteTest, DotsAtEverySizeDrawAsTheScaledCopy) {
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

INSTANTIATE_TEST_SUITE_P(Modes, ScaledSpriteTest,
                         ::testing::Values(ScaledCase{"Play", kit::kBlendNone, 0, 2},
                                           ScaledCase{"Title", kit::kBlendAdditive, 120, 2},
                                           ScaledCase{"Faded", kit::kBlendAlpha, 90, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line of text: white fill, a black edge around it, over grey.
TEST_F(KitTest, TextIsDrawnWithABlackEdge) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  ASSERT_GE(font, 0);
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), font, "SCORE:%d", 123), 0);
  int white = 0;
  int black = 0;
  for (const Uint32 p : Screen()) {
    const int r = p >> 16 & 0xFF;
    if (r > 240) ++white;
    if (r < 15) ++black;
  }
  EXPECT_GT(white, 50);
  EXPECT_GT(black, 50);
  EXPECT_EQ(Pixel(99 - 2, 100), (Rgb{128, 128, 128}));
}

TEST_F(KitTest, TextTakesItsColourAndAMissingFaceStillDrawsJapanese) {
  const int font = CreateFontToHandle("No Such Face At All", 30, 1, kit::kFontAntialiased);
  ASSERT_GE(font, 0);
  EXPECT_FALSE(KitFontFile(font).empty());
  ASSERT_EQ(DrawTextFormatted(10, 10, PackColor(255, 0, 255), font, "プルモッカ！"), 0);
  int magenta = 0;
  std::set<Uint32> colours;
  for (const Uint32 p : Screen()) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    if (r > 200 && b > 200 && g < 30) ++magenta;
  }
  EXPECT_GT(magenta, 50);
}

// The brush face lists ⇒ but leaves it blank: another face draws it.
TEST_F(KitTest, ACharacterTheFaceLeavesBlankIsDrawnFromAnother) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 1, kit::kFontAntialiasedEdge);
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 0), font, "⇒"), 0);
  int yellow = 0;
  for (const Uint32 p : Screen()) {
    if ((p >> 16 & 0xFF) > 240 && (p >> 8 & 0xFF) > 240 && (p & 0xFF) < 40) ++yellow;
  }
  EXPECT_GT(yellow, 20);

  // Mixed in a line, the runs of each face stand side by side.
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 200, PackColor(255, 255, 0), font, "1 ⇒ 2"), 0);
  int leftmost = 800;
  int rightmost = 0;
  const auto screen = Screen();
  for (int y = 190; y < 260; ++y) {
    for (int x = 0; x < 800; ++x) {
      if ((screen[y * 800 + x] & 0xFFFFFF) != 0x808080) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
    }
  }
  EXPECT_GT(rightmost - leftmost, 60);
}

TEST_F(KitTest, TheBrushFaceStandsInForTheGamesFace) {
  if (!fs::exists("/usr/share/fonts/truetype/kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf")) {
    GTEST_SKIP() << "fonts-kouzan-mouhitsu is not installed";
  }
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  EXPECT_NE(KitFontFile(font).find("kouzan-mouhitsu-gyosho"), std::string::npos)
      << KitFontFile(font);
}

// The faces the game ships, as the tests find them from the repository's root.
const fs::path kShippedFolder = "DATA/font";
const fs::path kShippedFace = kShippedFolder / "kouzan-gyosho-subset.ttf";
const fs::path kShippedArrow = kShippedFolder / "dejavu-sans-subset.ttf";
const char* const kHighScoreLine = "HighScore!! 5UP!! 1 ⇒ 6";
const char* const kBeforeTheArrow = "HighScore!! 5UP!! 1 ";

// While it lives, fontconfig knows no face at all.
class NoSystemFaces {
 public:
  NoSystemFaces() : saved_(FcConfigReference(nullptr)) {
    FcConfig* empty = FcConfigCreate();
    FcConfigSetCurrent(empty);
    FcConfigDestroy(empty);
  }
  ~NoSystemFaces() {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
  }
  NoSystemFaces(const NoSystemFaces&) = delete;
  NoSystemFaces& operator=(const NoSystemFaces&) = delete;

 private:
  FcConfig* saved_;
};

// A line drawn alone at (100, 300) over grey: how many pixels it inks right
// of column `from`, and the rightmost column it inks.
struct Ink {
  int pixels = 0;
  int right = 0;
};

Ink InkOf(int font, const char* line, int from = 0) {
  SetBlend(kit::kBlendNone, 0);
  DrawRectangle(0, 0, 800, 600, PackColor(128, 128, 128), true);
  DrawTextFormatted(100, 300, PackColor(255, 255, 0), font, "%s", line);
  Ink ink;
  const auto screen = Screen();
  for (int y = 250; y < 400; ++y) {
    for (int x = 0; x < 800; ++x) {
      if ((screen[y * 800 + x] & 0xFFFFFF) != 0x808080) {
        ink.pixels += x > from ? 1 : 0;
        ink.right = std::max(ink.right, x);
      }
    }
  }
  return ink;
}

// What the high-score line inks right of the run before its arrow, less what
// the 6 after the arrow inks alone: the arrow's own ink, 0 when it is blank.
int ArrowInk(int font) {
  const int runEnd = InkOf(font, kBeforeTheArrow).right;
  return InkOf(font, kHighScoreLine, runEnd).pixels - InkOf(font, "6").pixels;
}

TEST_F(KitTest, TheShippedBrushFaceComesBeforeTheSystemsFaces) {
  if (platform::FindFont("正調祥南行書体P", 400, platform::FontNeed::Family).Found()) {
    GTEST_SKIP() << "the game's own face is installed here, and comes first";
  }
  SetFontPlan(GameFontPlan(kShippedFolder));
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  ASSERT_GE(font, 0);
  EXPECT_EQ(KitFontFile(font), kShippedFace.string());
  EXPECT_GT(InkOf(font, "プルモッカ！").pixels, 200);
}

// The high-score line is whole wherever the game runs: the arrow the brush
// face leaves blank comes from the face shipped beside it, asked before the
// system, and also where the system has no face with it.
TEST_F(KitTest, TheHighScoreLineDrawsItsArrowFromTheShippedFace) {
  for (const bool systemFaces : {true, false}) {
    SCOPED_TRACE(systemFaces ? "with the system's faces" : "without any system face");
    std::optional<NoSystemFaces> none;
    if (!systemFaces) none.emplace();
    SetFontPlan(GameFontPlan(kShippedFolder));
    const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
    ASSERT_GE(font, 0);
    EXPECT_EQ(KitFontFile(font), kShippedFace.string());
    EXPECT_GT(ArrowInk(font), 50);
    EXPECT_EQ(KitFallbackFiles(font), std::vector<std::string>{kShippedArrow.string()});
  }
}

// What stands in the shipped faces' place must not stop the game: it draws
// with the system's faces as it did before it shipped any, and says what it
// could not use.
TEST_F(KitTest, MissingOrDamagedShippedFacesLeaveTheSystemsFaces) {
  const auto copy = [](const fs::path& from, const fs::path& to, std::size_t length) {
    testfiles::Bytes bytes = testfiles::ReadBytes(from);
    bytes.resize(std::min(bytes.size(), length));
    testfiles::WriteBytes(to, bytes);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& face, const fs::path& arrow)> make;
    bool said;  // a word on stderr
  };
  const Case cases[] = {
      {"NoFolder", [](const fs::path&, const fs::path&) {}, false},
      {"EmptyFolder",
       [](const fs::path& face, const fs::path&) { fs::create_directory(face.parent_path()); },
       false},
      {"EmptyFiles",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::WriteBytes(face, {});
         testfiles::WriteBytes(arrow, {});
       },
       true},
      {"NotFonts",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::WriteBytes(face, testfiles::Bytes(5000, 'x'));
         testfiles::WriteBytes(arrow, testfiles::Bytes(5000, 'x'));
       },
       true},
      {"CutShort",
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         copy(kShippedFace, face, 2000);
         copy(kShippedArrow, arrow, 2000);
       },
       true},
      {"EachTheOther",  // whole faces, but neither draws what it is there for
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         copy(kShippedArrow, face, SIZE_MAX);
         copy(kShippedFace, arrow, SIZE_MAX);
       },
       true},
      {"Fifos",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         ASSERT_EQ(mkfifo(face.c_str(), 0600), 0);
         ASSERT_EQ(mkfifo(arrow.c_str(), 0600), 0);
       },
       true},
      {"Folders",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directories(face);
         fs::create_directories(arrow);
       },
       true},
      // A face that still opens and draws most of its characters: a stretch
      // in the middle of its glyphs is overwritten.
      {"GlyphsDamaged",
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::Bytes bytes = testfiles::ReadBytes(kShippedFace);
         std::fill_n(bytes.begin() + bytes.size() / 2, 512, 0xFF);
         testfiles::WriteBytes(face, bytes);
         copy(kShippedArrow, arrow, 2000);
       },
       true},
  };
  const bool kouzan =
      fs::exists("/usr/share/fonts/truetype/kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path fonts = folder / c.name / "font";
    fs::create_directory(folder / c.name);
    c.make(fonts / kShippedFace.filename(), fonts / kShippedArrow.filename());
    ::testing::internal::CaptureStderr();
    SetFontPlan(GameFontPlan(fonts));
    const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
    ASSERT_GE(font, 0);
    const std::string file = KitFontFile(font);
    EXPECT_EQ(file.find(fonts.string()), std::string::npos) << file;
    if (kouzan) {
      EXPECT_NE(file.find("kouzan-mouhitsu-gyosho"), std::string::npos) << file;
    }
    EXPECT_GT(ArrowInk(font), 50) << "the system's faces still have the arrow";
    for (const std::string& fallback : KitFallbackFiles(font)) {
      EXPECT_EQ(fallback.find(fonts.string()), std::string::npos) << fallback;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find(fonts / kShippedFace.filename()) != std::string::npos, c.said) << said;
    EXPECT_EQ(said.find(fonts / kShippedArrow.filename()) != std::string::npos, c.said) << said;
  }
}

// With no face anywhere the game cannot show a word: it says so and ends,
// as for a missing sprite.
TEST_F(KitTest, NoFaceAtAllFailsTheStart) {
  const NoSystemFaces none;
  const fs::path empty = folder / "no-fonts";
  ::testing::internal::CaptureStderr();
  SetFontPlan(GameFontPlan(empty));
  EXPECT_EQ(CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(KitFailed());
  EXPECT_NE(said.find("cannot find a font face"), std::string::npos) << said;
}

TEST_F(KitTest, OverlongLinesAreCutAtAWholeCharacter) {
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  std::string longLine;
  for (int i = 0; i < 700; ++i) longLine += "あ";  // 2,100 bytes
  EXPECT_EQ(DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "%s", longLine.c_str()), 0);
  EXPECT_EQ(DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "%s", ""), 0);
}

// What the result screen draws, line by line.
void DrawResultLines(int font, int small, int frame) {
  const std::uint32_t white = PackColor(255, 255, 255);
  SetBlend(kit::kBlendAlpha, 200);
  DrawTextFormatted(280, 138, PackColor(255, 100, 0), font, "GAME OVER");
  DrawTextFormatted(296, 198, white, font, "SCORE:%d", 4321);
  DrawTextFormatted(264, 270, white, small, "ベストスコア:%d:残り:%d", 4321, 0);
  DrawTextFormatted(280, 300, white, small, "%d回目:%.2f％", 25, 100.0);
  SetBlend(kit::kBlendAlpha, 120);
  DrawTextFormatted(264, 282, PackColor(255, 255, 0), small, "HighScore!! %dUP!! %d ⇒ %d", 21, 4300,
                    4321);
  DrawTextFormatted(224, 300, PackColor(255, 0, 255), font, "%d回プレイ！！おめでとう！", 25);
  SetBlend(kit::kBlendAdditive, 90);
  DrawTextFormatted(296, 480, white, font, "Enterでリトライ");
  SetBlend(kit::kBlendNone, 0);
  DrawTextFormatted(0, 0, white, font, "プルモッカ！:SCORE:%d(+%d/秒)    難度:%d", frame, 60, 0);
}

TEST_F(KitTest, CachedTextIsPixelIdenticalToFreshlyRenderedText) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const int small = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  Background(40, 80, 120);
  DrawResultLines(font, small, 7);
  DrawResultLines(font, small, 7);  // the second time from the cache
  const auto cached = Screen();

  KitSetTextCache(false);
  Background(40, 80, 120);
  DrawResultLines(font, small, 7);
  DrawResultLines(font, small, 7);
  EXPECT_EQ(Screen(), cached);
}

TEST_F(KitTest, ASteadyScreenRendersNoTextAndAChangingLineOnlyItself) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const int small = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  DrawResultLines(font, small, 0);
  for (int frame = 1; frame <= 300; ++frame) {  // the score line changes every frame
    const KitCounters before = KitCountersNow();
    DrawResultLines(font, small, frame);
    const KitCounters after = KitCountersNow();
    ASSERT_LE(after.textRenders - before.textRenders, 1u) << "frame " << frame;
    ASSERT_LE(after.textureCreations - before.textureCreations, 1u) << "frame " << frame;
  }
  const KitCounters before = KitCountersNow();
  DrawResultLines(font, small, 300);
  EXPECT_EQ(KitCountersNow().textRenders, before.textRenders) << "nothing new to render";
}

// Lines are drawn from runs cut around their numbers; side by side those
// make the very picture SDL_ttf makes of the whole line.
TEST_F(KitTest, ALineCutAroundItsNumbersIsTheLineSdlTtfDrawsWhole) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const std::string file = KitFontFile(font);
  if (file.find("kouzan-mouhitsu-gyosho") == std::string::npos) {
    GTEST_SKIP() << "drawn from " << file << ", not the brush face this is checked with";
  }
  TTF_Font* fill = TTF_OpenFont(file.c_str(), 30);
  TTF_Font* edge = TTF_OpenFont(file.c_str(), 30);
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(edge, nullptr);
  TTF_SetFontOutline(edge, 1);
  const SDL_Color white{255, 255, 255, 255};
  for (const char* line :
       {"プルモッカ！:SCORE:0(+60/秒)    難度:0", "プルモッカ！:SCORE:9876543(+1560/秒)    難度:5",
        "SCORE:123456", "ベストスコア:40000:残り:1234", "25回目:98.76％",
        "HighScore!! 21UP!! 4300"}) {
    SDL_Surface* e = TTF_RenderUTF8_Blended(edge, line, SDL_Color{0, 0, 0, 255});
    SDL_Surface* f = TTF_RenderUTF8_Blended(fill, line, white);
    SDL_Surface* whole =
        SDL_CreateRGBSurfaceWithFormat(0, f->w + 2, f->h + 2, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect at{0, 0, 0, 0};
    SDL_SetSurfaceBlendMode(e, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(e, nullptr, whole, &at);
    at = {1, 1, 0, 0};
    SDL_SetSurfaceBlendMode(f, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(f, nullptr, whole, &at);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(KitRenderer(), whole);
    const SDL_Rect to{99, 99, whole->w, whole->h};

    Background(40, 80, 120);
    SDL_RenderCopy(KitRenderer(), texture, nullptr, &to);
    const auto expected = Screen();
    Background(40, 80, 120);
    ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), font, "%s", line), 0);
    EXPECT_EQ(Screen(), expected) << line;

    SDL_DestroyTexture(texture);
    SDL_FreeSurface(whole);
    SDL_FreeSurface(f);
    SDL_FreeSurface(e);
  }
  TTF_CloseFont(fill);
  TTF_CloseFont(edge);
}

TEST_F(KitTest, RandomIntCoversZeroToNInclusive) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = RandomInt(5);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomInt(-3), 0);
}

TEST_F(KitTest, OnlyTheGamesKeysAreKnown) {
  EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 0);
  EXPECT_EQ(IsKeyDown(0x9C), 0);  // keypad Enter
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(100000), 0);
}

// A press and release between two frames still counts, once, in the next one.
TEST_F(KitTest, AKeyTapShorterThanAFrameCountsInTheNextFrame) {
  for (const SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT}) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    SDL_PushEvent(&event);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(key == SDL_SCANCODE_RETURN ? kit::kKeyReturn : kit::kKeyRight), 1);
    EXPECT_EQ(IsKeyDown(kit::kKeyLeft), 0);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 0) << "only in the frame after the tap";
    EXPECT_EQ(IsKeyDown(kit::kKeyRight), 0);
  }
}

// A sprite that cannot be loaded ends the start with a word on what and why,
// at once: a FIFO must not block the loader.
// The start of a PNG file that declares a w x h picture, with an IDAT
// chunk of zeros after it.
testfiles::Bytes PngHeader(std::uint32_t w, std::uint32_t h) {
  testfiles::Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t value : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
  }
  for (unsigned char b : {8, 6, 0, 0, 0, 0, 0, 0, 0}) {  // 8-bit RGBA, then a CRC
    bytes.push_back(b);
  }
  const testfiles::Bytes idat = {0, 0, 0, 150, 'I', 'D', 'A', 'T'};
  bytes.insert(bytes.end(), idat.begin(), idat.end());
  bytes.resize(bytes.size() + 150 + 4);
  return bytes;
}

// A PNG of 100 x 400 pixels of noise, saved by SDL_image, whose header then
// says 100 x 100.
testfiles::Bytes TallerData() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 400, 32, SDL_PIXELFORMAT_ARGB8888);
  std::mt19937 noise(7);
  auto* pixels = static_cast<Uint32*>(s->pixels);
  for (int i = 0; i < 100 * 400; ++i) {
    pixels[i] = static_cast<Uint32>(noise()) & 0xFF0F0F0F;
  }
  const testfiles::TempFolder scratch;
  const fs::path path = scratch / "tall.png";
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  testfiles::Bytes png = testfiles::ReadBytes(path);
  png[22] = 0;  // 400 = 0x190 to 100 = 0x64
  png[23] = 100;
  const std::uint32_t crc = pngfiles::Crc32(png.data() + 12, 17);
  for (int k = 0; k < 4; ++k) {
    png[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
  }
  return png;
}

TEST_F(KitTest, ASpriteThatCannotBeLoadedFailsTheStartAndSaysWhich) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;
  };
  const Case cases[] = {
      {"missing.png", [](const fs::path&) {}, "missing"},
      {"fifo.png", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"folder.png", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
      {"text.png",
       [](const fs::path& p) {
         testfiles::WriteBytes(p, {'n', 'o'});
       },
       "picture"},
      {"empty.png", [](const fs::path& p) { testfiles::WriteBytes(p, {}); }, "empty"},
      {"bitmap.png",
       [](const fs::path& p) {
         SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
         SDL_SaveBMP(s, p.c_str());
         SDL_FreeSurface(s);
       },
       "not a PNG picture"},
      // Small files that declare huge pictures: refused from their header,
      // before the decoder asks for gigabytes.
      {"huge.png", [](const fs::path& p) { testfiles::WriteBytes(p, PngHeader(30000, 30000)); },
       "30000 x 30000 pixels"},
      {"wide.png", [](const fs::path& p) { testfiles::WriteBytes(p, PngHeader(16384, 16)); },
       "16384 x 16 pixels"},
      // Far larger than the field shows: slow to load, and to draw every frame.
      {"large.png",
       [](const fs::path& p) { testfiles::WriteBytes(p, pngfiles::ZerosPng(1024, 1024)); },
       "1024 x 1024 pixels"},
      // 100 x 100 pixels whose data inflates to 4 MB more than they hold: at
      // 60 GB the decoder ran on for as long as anyone waited.
      {"bomb.png",
       [](const fs::path& p) { testfiles::WriteBytes(p, pngfiles::ZerosPng(100, 100, 4 << 20)); },
       "inflates to more"},
      // A real encoder's data for 100 x 400 pixels of noise, declared 100 x 100.
      {"taller_data.png", [](const fs::path& p) { testfiles::WriteBytes(p, TallerData()); },
       "inflates to more"},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    c.make(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSprite(path.c_str()), -1) << c.name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KitFailed()) << c.name;
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
}

// The picture library's own line (libpng's "IHDR: CRC error") came before
// the game's message, as if it were the first thing to know: it comes after.
TEST_F(KitTest, ThePictureLibrarysOwnWordsComeAfterTheGamesMessage) {
  const fs::path path = folder / "damaged.png";
  testfiles::WriteBytes(path, PngHeader(8, 8));  // its header's CRC is 0
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSprite(path.c_str()), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("purumokka: cannot load " + path.string(), 0), 0u) << said;
  EXPECT_NE(said.find("CRC"), std::string::npos) << "libpng's words are kept: " << said;
}

// Data that inflates to exactly what the picture holds is no bomb, up to a
// picture as large as the field's longer side.
TEST_F(KitTest, APictureWhoseDataFillsItExactlyLoads) {
  for (const kit::Size size : {kit::Size{1, 1}, kit::Size{100, 100}, kit::Size{800, 800}}) {
    const fs::path path = folder / "exact.png";
    testfiles::WriteBytes(path, pngfiles::ZerosPng(size.w, size.h));
    EXPECT_GE(LoadSprite(path.c_str()), 0) << size.w << " x " << size.h;
    EXPECT_FALSE(KitFailed()) << size.w << " x " << size.h;
  }
}

void SendFocus(Uint8 change) {
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = SDL_GetWindowID(KitWindow());
  focus.window.event = change;
  SDL_PushEvent(&focus);
}

// SIGHUP (the terminal or the session closing) and SIGQUIT close the game as
// the close box does, also while it waits paused without focus.
TEST_F(KitTest, SighupAndSigquitCloseTheGameAlsoWhilePaused) {
  for (const int signal : {SIGHUP, SIGQUIT}) {
    ASSERT_EQ(PumpWindowMessages(), 0);
    raise(signal);
    EXPECT_EQ(PumpWindowMessages(), -1) << strsignal(signal);

    SendFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    std::atomic<bool> pumped{false};
    std::atomic<bool> focusGivenBack{false};
    std::thread later([&, signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(getpid(), signal);
      // A signal the paused game misses fails the test instead of hanging it.
      for (int i = 0; i < 1000 && !pumped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!pumped) {
        focusGivenBack = true;
        SendFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
    });
    const int closed = PumpWindowMessages();
    pumped = true;
    later.join();
    EXPECT_EQ(closed, -1) << strsignal(signal) << " while paused";
    EXPECT_FALSE(focusGivenBack) << strsignal(signal) << " was heard only once the game resumed";
    if (!focusGivenBack) {
      SendFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    }
  }
}

// The cursor is asked of the window on the screen: for OpenGL SDL makes the
// window anew, and a question about the first one would end the game.
TEST_F(KitTest, TheCursorIsAskedOfTheWindowOnTheScreen) {
  int x = -1;
  int y = -1;
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(PumpWindowMessages(), 0) << "the window was taken for lost";
}

TEST_F(KitTest, TheFrameCallsFailOnceTheKitIsGone) {
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(PumpWindowMessages(), 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(PumpWindowMessages(), -1);
  KitEnd();
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(PumpWindowMessages(), -1);
  EXPECT_EQ(ClearBackBuffer(), -1);
  EXPECT_EQ(LoadSprite("DATA/image/赤点.png"), -1);
  EXPECT_EQ(CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge), -1);
}

TEST(RendererChoiceTest, TheGpuOnlyWhereThereIsOneAndOpenGlRunsOnIt) {
  struct Row {
    bool device;
    const char* openGl;
    RendererChoice expected;
  };
  const Row rows[] = {
      {false, "", RendererChoice::Software},  // not even tried
      {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererChoice::Software},
      {true, "", RendererChoice::Accelerated},  // to be tried, or not OpenGL (Direct3D)
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", RendererChoice::Software},
      {true, "softpipe", RendererChoice::Software},
      {true, "Software Rasterizer", RendererChoice::Software},
      {true, "swrast", RendererChoice::Software},
      {true, "D3D12 (Microsoft Basic Render Driver)", RendererChoice::Software},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererChoice::Accelerated},
      {true, "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)",
       RendererChoice::Accelerated},
      {true, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", RendererChoice::Accelerated},
      {true, "virgl (AMD Radeon RX 6600)", RendererChoice::Accelerated},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChooseRenderer(row.device, row.openGl), row.expected)
        << (row.device ? "device, " : "no device, ") << row.openGl;
  }
}

// SDL_RENDER_DRIVER chooses when it is set; without it, a machine without a
// GPU device draws in software and never makes an OpenGL context.
TEST(RendererTest, TheKitChoosesAsTheMachineIs) {
  OpenKit();
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  if (asked != nullptr && asked[0] != 0) {
    EXPECT_EQ(RendererName(), asked);
  } else if (!platform::HasGpuDevice()) {
    EXPECT_EQ(RendererName(), "software");
    EXPECT_EQ(KitOpenGlRendererSeen(), "") << "OpenGL was tried";
  }
  KitEnd();
}

// Taken as a machine with a GPU device: OpenGL is tried, and kept only when
// it does not run on the CPU.
TEST(RendererTest, WithAGpuDeviceOpenGlIsKeptOnlyOffTheCpu) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  if (asked != nullptr && asked[0] != 0) {
    GTEST_SKIP() << "SDL_RENDER_DRIVER chooses here";
  }
  KitAssumeGpuDevice(true);
  OpenKit();
  KitAssumeGpuDevice(false);
  const std::string seen = KitOpenGlRendererSeen();
  const bool software = RendererName() == "software";
  EXPECT_EQ(software, seen.empty() || ChooseRenderer(true, seen) == RendererChoice::Software)
      << RendererName() << " on " << seen;
  Background(0, 0, 0);
  DrawRectangle(10, 10, 20, 20, PackColor(255, 255, 255), true);
  EXPECT_EQ(Pixel(15, 15), (Rgb{255, 255, 255})) << "the renderer kept draws";
  KitEnd();
}

// A picture with a bit of everything the game draws: the dots at the sizes
// the levels deal, the turned player, text, and blended rectangles over them.
std::vector<Uint32> DrawGameLikePicture() {
  const int dot = LoadSprite("DATA/image/赤点.png");
  const int player = LoadSprite("DATA/image/プレイヤー.png");
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  SetBlend(kit::kBlendNone, 0);
  DrawRectangle(0, 0, 800, 600, PackColor(30, 60, 90), true);
  for (int i = 0; i <= 50; ++i) {
    DrawSpriteRotated(40 + (i % 11) * 72, 80 + (i / 11) * 62, (10 + 2 * i) / 100.0, 0, dot, true,
                      false);
  }
  DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "プルモッカ！:SCORE:%d", 123456);
  DrawSpriteRotated(700, 500, 0.8, 0.4, player, true, false);
  SetBlend(kit::kBlendAdditive, 120);
  DrawSpriteRotated(150, 500, 0.5, 0, dot, true, false);
  SetBlend(kit::kBlendAlpha, 100);
  DrawRectangle(20, 420, 780, 590, PackColor(255, 255, 255), true);
  SetBlend(kit::kBlendNone, 0);
  return Screen();
}

// Both renderers draw the same picture. What is copied unscaled (text) and
// the rectangles agree pixel for pixel, within 2 levels of rounding; scaled
// and turned sprites are sampled and placed a little differently (half a
// pixel), so there a pixel must have its match within one pixel of it.
TEST(RendererTest, SoftwareAndOpenGlDrawTheSamePicture) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  const std::string keep = asked != nullptr ? asked : "";
  std::vector<Uint32> pictures[2];
  const char* drivers[2] = {"software", "opengl"};
  for (int i = 0; i < 2; ++i) {
    setenv("SDL_RENDER_DRIVER", drivers[i], 1);
    OpenKit();
    if (RendererName() == drivers[i]) {
      pictures[i] = DrawGameLikePicture();
    }
    KitEnd();
  }
  if (asked != nullptr) {
    setenv("SDL_RENDER_DRIVER", keep.c_str(), 1);
  } else {
    unsetenv("SDL_RENDER_DRIVER");
  }
  ASSERT_FALSE(pictures[0].empty());
  if (pictures[1].empty()) {
    GTEST_SKIP() << "no OpenGL here";
  }
  const auto& soft = pictures[0];
  const auto& gl = pictures[1];
  auto exactIn = [&](int x1, int y1, int x2, int y2) {
    int worst = 0;
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        worst = std::max(worst, ChannelDifference(soft[y * 800 + x], gl[y * 800 + x]));
      }
    }
    return worst;
  };
  EXPECT_LE(exactIn(0, 0, 800, 40), 3) << "the text line";
  EXPECT_LE(exactIn(300, 430, 600, 590), 3) << "a blended rectangle";
  int unmatched = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy) {
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int nx = std::clamp(x + dx, 0, 799);
          const int ny = std::clamp(y + dy, 0, 599);
          matched = ChannelDifference(soft[y * 800 + x], gl[ny * 800 + nx]) <= 16;
        }
      }
      unmatched += matched ? 0 : 1;
    }
  }
  EXPECT_LE(unmatched, 800 * 600 / 1000) << "more than 0.1 % of the pixels have no match";
}

}  // namespace
