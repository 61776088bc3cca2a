// The draw operations: the blend modes on sprites and rectangles alike,
// rectangles' corners and clipping, sprites placed, scaled and turned, and
// what a missing sprite or font draws (nothing).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "kit/kit_fixture.h"

namespace {

using namespace kittest;

// One row of the table: a blend mode, its parameter and the colour it must give. Alpha weighs the
// two colours by param / 255, so at 128 red is 200 * 128/255 + 20 * 127/255, about 110. Additive
// keeps the background whole and adds the weighted colour: 20 + 100 = 120.
struct BlendCase {
  const char* name;
  int mode;
  int param;
  Rgb expected;  // of (200, 100, 50) drawn over (20, 40, 60)
};

class BlendModeTest : public KitTest, public ::testing::WithParamInterface<BlendCase> {};

// The same colour goes through the sprite path and the rectangle path under one blend setting, and
// both must land within 2 levels of the expected value. The pixel at (50, 50) lies under neither
// and must keep the background exactly.
TEST_P(BlendModeTest, SpritesAndRectanglesBlendAlike) {
  const BlendCase& c = GetParam();
  const int sprite = SolidSprite(10, 10, {200, 100, 50, 255});
  ASSERT_GE(sprite, 0);
  Background(20, 40, 60);
  // Has to follow Background, which sets the blend mode back to none.
  SetBlend(c.mode, c.param);
  DrawSpriteRotated(105, 105, 1.0, 0, sprite, true, false);
  DrawRectangle(200, 200, 210, 210, PackColor(200, 100, 50), true);
  ExpectNear(Pixel(105, 105), c.expected);
  ExpectNear(Pixel(205, 205), c.expected);
  ExpectNear(Pixel(50, 50), {20, 40, 60}, 0);
}

// The 77 with mode none shows that the parameter is ignored there; 999 must act as 255 and -40 as
// 0. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendModeTest,
    ::testing::Values(BlendCase{"None", kit::kBlendNone, 77, {200, 100, 50}},
                      BlendCase{"AlphaOpaque", kit::kBlendAlpha, 255, {200, 100, 50}},
                      BlendCase{"AlphaHalf", kit::kBlendAlpha, 128, {110, 70, 55}},
                      BlendCase{"AlphaAboveRangeClamps", kit::kBlendAlpha, 999, {200, 100, 50}},
                      BlendCase{"AlphaBelowRangeClamps", kit::kBlendAlpha, -40, {20, 40, 60}},
                      BlendCase{"AdditiveHalf", kit::kBlendAdditive, 128, {120, 90, 85}},
                      BlendCase{"AdditiveFull", kit::kBlendAdditive, 255, {220, 140, 110}},
                      BlendCase{"AdditiveZero", kit::kBlendAdditive, 0, {20, 40, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

class DrawTest : public KitTest {};

TEST_F(DrawTest, SpriteAlphaChannelIsKeptInModeNone) {
  // White but fully transparent: if mode none copied the colour and ignored alpha, the pixel would
  // turn white.
  const int sprite = SolidSprite(10, 10, {255, 255, 255, 0});
  Background(20, 40, 60);
  DrawSpriteRotated(105, 105, 1.0, 0, sprite, true, false);
  ExpectNear(Pixel(105, 105), {20, 40, 60}, 0);
}

TEST_F(DrawTest, RectanglesSortCornersExcludeRightAndBottomAndClip) {
  const std::uint32_t white = PackColor(255, 255, 255);
  DrawRectangle(30, 20, 10, 5, white, true);  // corners given the wrong way round
  // Sorted, the box spans x 10 to 30 and y 5 to 20, so it fills columns 10..29 and rows 5..19.
  EXPECT_EQ(Pixel(10, 5), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(29, 19), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(30, 19), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(29, 20), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(9, 5), (Rgb{0, 0, 0}));

  // Boxes reaching past the window still succeed; this one leaves only columns and rows 0..2
  // inked.
  EXPECT_EQ(DrawRectangle(-100, -100, 3, 3, white, true), 0);
  EXPECT_EQ(DrawRectangle(795, 595, 5000, 5000, white, true), 0);
  EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(3, 3), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(799, 599), (Rgb{255, 255, 255}));
}

// An empty box is nothing, not a line of pixels (a score of 0 has no bar).
TEST_F(DrawTest, AnEmptyBoxDrawsNothing) {
  const auto black = Screen();
  // SDL_Rect only carries four numbers here: w and h hold the second corner, not a size. Each box
  // has no width, no height or neither.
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

TEST_F(DrawTest, SpritesAreCentredScaledAndTurnedClockwise) {
  const int square = SolidSprite(10, 10, {255, 255, 255, 255});
  // 10 pixels at scale 2.0 make 20, half of them on each side of 100.
  DrawSpriteRotated(100, 100, 2.0, 0, square, true, false);  // covers 90..109
  EXPECT_EQ(Pixel(90, 90), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(109, 109), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(89, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(110, 100), (Rgb{0, 0, 0}));

  // A bar lying flat, turned a quarter, stands upright about its centre.
  const int bar = SolidSprite(40, 4, {255, 255, 255, 255});
  // The angle is in radians. The probes lie 15 pixels from the centre: within the bar's half
  // length of 20, but well outside its half thickness of 2.
  DrawSpriteRotated(300, 300, 1.0, 3.14159265358979 / 2, bar, true, false);
  EXPECT_EQ(Pixel(300, 285), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(300, 315), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(315, 300), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(285, 300), (Rgb{0, 0, 0}));
}

TEST_F(DrawTest, MissingThingsGiveMinusOneAndDrawNothing) {
  const auto before = Screen();
  // Both a negative handle and one that no load has returned are refused, for sprites and for
  // fonts.
  EXPECT_EQ(DrawSpriteRotated(100, 100, 1.0, 0, -1, true, false), -1);
  EXPECT_EQ(DrawSpriteRotated(100, 100, 1.0, 0, 1234, true, false), -1);
  EXPECT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), -1, "x"), -1);
  EXPECT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), 99, "x"), -1);
  EXPECT_EQ(Screen(), before);
}

}  // namespace
