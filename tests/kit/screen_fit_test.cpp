/*
 * Checks the arithmetic that places an 800 x 600 field on a desktop: how large its window opens,
 * where it sits on a full screen, which field pixel a window pixel falls on and how the picture is
 * enlarged. Rows of input and expected result feed the parameterised tests, while two plain tests
 * sweep over many areas and cursor positions and check rules instead of listed results. They share
 * the field's size and no changing state, so their order does not matter.
 */
#include "kit/screen_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace kit {

// Google Test finds these printers through the argument's own namespace, so they have to stand in
// kit beside the types. From the unnamed namespace below they would not be found when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.w << "x" << b.h << " at (" << b.x << ", " << b.y << ")";
}
std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
std::ostream& operator<<(std::ostream& os, const ScalePlan& p) {
  return os << "whole " << p.whole << (p.smooth ? ", smooth" : "");
}

}  // namespace kit

namespace {

using kit::Box;
using kit::Point;
using kit::Size;

// The tables' expected values are worked out for this size, and the sweep's shape check has its
// 4:3 written in as numbers. A change here means working them out again.
constexpr Size kField{800, 600};

struct WindowCase {
  const char* name;
  double scale;
  Size usable;
  // Left and right come off the usable width, top and bottom off the height. With {45, 12, 12, 12}
  // a 1200 x 900 client area needs 1224 x 957.
  kit::WindowFrame frame;  // top, left, bottom, right
  Size expected;
};

class WindowSizeTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowSizeTest, TheDesktopsScaleLoweredUntilTheWindowFits) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(kit::WindowClientSize(kField, c.scale, c.usable, c.frame), c.expected);
}

// NaN compares false with any number, so a check such as scale < 1 alone would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where neither the desktop's scale nor a whole one from 2 up fits, the tighter side decides:
// TwoOnFullHd has 1918 x 1059 inside its frame, 1059 / 600 is 1.765, so the width is 1412. In
// RoomForAHairMoreThanOne 620 rows would allow 1.033, which becomes 1; NetbookShrinks keeps its
// 0.95, as 1 would not fit. At 300 rows the field is halved, at 299 it opens in full although it
// does not fit. HugeIsCapped stops at 16, though there is room for 25.
INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowSizeTest,
    ::testing::Values(
        WindowCase{"Scale1", 1, {1920, 1040}, {31, 8, 8, 8}, {800, 600}},
        WindowCase{"Scale125", 1.25, {1920, 1040}, {39, 10, 10, 10}, {1000, 750}},
        WindowCase{"Scale150", 1.5, {1920, 1020}, {45, 12, 12, 12}, {1200, 900}},
        WindowCase{"Scale175", 1.75, {2560, 1400}, {50, 0, 0, 0}, {1400, 1050}},
        WindowCase{"Scale2", 2, {2560, 1540}, {74, 0, 0, 0}, {1600, 1200}},
        WindowCase{"Scale3", 3, {3840, 2100}, {90, 2, 2, 2}, {2400, 1800}},
        // Each side rounded on its own.
        WindowCase{"FourThirdsRounded", 4.0 / 3, {3840, 2100}, {30, 0, 0, 0}, {1067, 800}},
        // A scale a hair from a whole number is that number: Xft.dpi 96.1 and
        // 97 (1.001, 1.0104) would blur a window a few pixels larger for nothing.
        WindowCase{"XftDpi96Point1", 96.1 / 96, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"XftDpi97", 97.0 / 96, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"XftDpi95", 95.0 / 96, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"JustOverTwo", 2.04, {3840, 2100}, {30, 0, 0, 0}, {1600, 1200}},
        WindowCase{"JustUnderTwo", 1.96, {3840, 2100}, {30, 0, 0, 0}, {1600, 1200}},
        WindowCase{"FarEnoughFromOne", 1.1, {1920, 1040}, {30, 0, 0, 0}, {880, 660}},
        // The frame counts, on every side.
        WindowCase{"JustFitsWithItsFrame", 1.5, {1224, 957}, {45, 12, 12, 12}, {1200, 900}},
        WindowCase{"APixelTooTallTakesTheLargestThatFits",
                   1.5,
                   {1224, 956},
                   {45, 12, 12, 12},
                   {1199, 899}},
        WindowCase{
            "APixelTooWideTakesTheLargestThatFits", 2, {1659, 2000}, {30, 30, 0, 30}, {1599, 1199}},
        // Lowered to the largest whole number below the desktop's scale that
        // fits, down to 2...
        WindowCase{"FractionalLoweredToWhole", 2.5, {2560, 1400}, {60, 0, 0, 0}, {1600, 1200}},
        WindowCase{"ThreeLoweredToTwo", 3, {2560, 1400}, {60, 0, 0, 0}, {1600, 1200}},
        // ...else the largest scale that fits: a 200 % desktop on 1920 x 1080
        // or 1280 x 1024 has room for more than the field's own size.
        WindowCase{"TwoOnFullHd", 2, {1920, 1080}, {20, 1, 1, 1}, {1412, 1059}},
        WindowCase{"TwoOnSxga", 2, {1280, 1024}, {20, 1, 1, 1}, {1278, 959}},
        WindowCase{"ThreeLoweredBelowTwo", 3, {1920, 1040}, {90, 0, 0, 0}, {1267, 950}},
        WindowCase{"SmallLaptopAt125", 1.25, {1366, 728}, {30, 0, 0, 0}, {931, 698}},
        // ...and a largest scale a hair above a whole number is that number.
        WindowCase{"RoomForAHairMoreThanOne", 2, {1920, 650}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"RoomForAHairMoreThanTwo", 3, {3840, 1260}, {30, 0, 0, 0}, {1600, 1200}},
        // Not even the field's size fits: the largest 4:3 size that does...
        WindowCase{"NetbookShrinks", 1, {1024, 600}, {30, 0, 0, 0}, {760, 570}},
        WindowCase{"NetbookAt150Shrinks", 1.5, {1024, 576}, {24, 0, 0, 0}, {736, 552}},
        WindowCase{"NarrowScreenShrinks", 1, {700, 1000}, {30, 4, 4, 4}, {692, 519}},
        WindowCase{"HalfTheFieldStillShrinks", 1, {640, 330}, {30, 0, 0, 0}, {400, 300}},
        // ...down to half the field; below that the field's own size.
        WindowCase{"BelowHalfKeepsTheField", 1, {640, 329}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"FrameLargerThanTheArea", 1, {640, 480}, {500, 0, 0, 0}, {800, 600}},
        WindowCase{"NoUsableArea", 2, {0, 0}, {30, 0, 0, 0}, {800, 600}},
        // Scales the game does not believe.
        WindowCase{"BelowOne", 0.75, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"Zero", 0, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"Negative", -2, {1920, 1040}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"NotANumber", kNaN, {3840, 2100}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"Infinite", kInfinity, {3840, 2100}, {30, 0, 0, 0}, {800, 600}},
        WindowCase{"HugeIsCapped", 100, {20000, 20000}, {30, 0, 0, 0}, {12800, 9600}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FullScreenCase {
  const char* name;
  Size screen;
  // In the order x, y, width, height, with x and y the bands on the left and above.
  Box expected;
};

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenTest, AsLargeAsTheScreenAllowsCentredWithItsShape) {
  const FullScreenCase& c = GetParam();
  EXPECT_EQ(kit::FitField(kField, c.screen), c.expected);
}

// The side that runs out first sets the scale and the other is rounded to the nearest pixel: 1600
// x 1000 gives 1333.3, so 1333 columns with (1600 - 1333) / 2 = 133 before them. In the two
// RoundedUp rows the rounding just reaches the screen's edge: 1001 rows ask for 1334.7 columns,
// and 1335 are there. A screen without area gives a box of zeros.
INSTANTIATE_TEST_SUITE_P(
    Screens, FullScreenTest,
    ::testing::Values(FullScreenCase{"Uhd", {3840, 2160}, {480, 0, 2880, 2160}},
                      FullScreenCase{"FullHd", {1920, 1080}, {240, 0, 1440, 1080}},
                      FullScreenCase{"UltraWide", {2560, 1080}, {560, 0, 1440, 1080}},
                      FullScreenCase{"Hd", {1366, 768}, {171, 0, 1024, 768}},
                      FullScreenCase{"Sxga", {1280, 1024}, {0, 32, 1280, 960}},
                      FullScreenCase{"Square", {1000, 1000}, {0, 125, 1000, 750}},
                      FullScreenCase{"TheFieldsOwn", {800, 600}, {0, 0, 800, 600}},
                      FullScreenCase{"Twice", {1600, 1200}, {0, 0, 1600, 1200}},
                      FullScreenCase{"Netbook", {1024, 600}, {112, 0, 800, 600}},
                      FullScreenCase{"Small", {640, 480}, {0, 0, 640, 480}},
                      FullScreenCase{"RoundedWidth", {1600, 1000}, {133, 0, 1333, 1000}},
                      FullScreenCase{"RoundedUpWidthFits", {1335, 1001}, {0, 0, 1335, 1001}},
                      FullScreenCase{"RoundedUpHeightFits", {1334, 1001}, {0, 0, 1334, 1001}},
                      FullScreenCase{"NoScreen", {0, 1080}, {0, 0, 0, 0}},
                      FullScreenCase{"NegativeScreen", {-1920, 1080}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every area, not only the common screens: the field stays inside it, fills
// one side, is centred, and is the field's shape to within the rounding.
TEST(FitFieldTest, InsideFillingOneSideCentredAndInShapeForEveryArea) {
  // Steps of 7 and 5 share no factor with 3 or 4, so the sides take every remainder that a 4:3
  // shape can round, in only 429 x 440 areas. ASSERT stops at the first bad one instead of
  // reporting thousands.
  for (int w = 1; w <= 3000; w += 7) {
    for (int h = 1; h <= 2200; h += 5) {
      const Box b = kit::FitField(kField, {w, h});
      ASSERT_TRUE(b.w == w || b.h == h) << w << "x" << h << ": " << b;
      ASSERT_GE(b.x, 0) << w << "x" << h;
      ASSERT_GE(b.y, 0) << w << "x" << h;
      // Integer halving leaves an odd spare pixel on the right or below.
      ASSERT_EQ(b.x, (w - b.w) / 2) << w << "x" << h;
      ASSERT_EQ(b.y, (h - b.h) / 2) << w << "x" << h;
      // Needed beside the checks on x and y: a box one pixel too wide gives -1 / 2, which
      // truncates to 0, and would pass those.
      ASSERT_LE(b.x + b.w, w) << w << "x" << h;
      ASSERT_LE(b.y + b.h, h) << w << "x" << h;
      // One side is exact and the other off by at most half a pixel, which counts for 1.5 in 3 * w
      // or 2 in 4 * h. 1334 x 1001 reaches the limit with 4002 - 4004 = -2.
      ASSERT_LE(std::abs(3 * b.w - 4 * b.h), 2) << w << "x" << h << ": " << b;
    }
  }
}

struct CursorCase {
  const char* name;
  Box shown;
  Point window;
  // May lie outside the field: a cursor past the edge keeps its distance and is not clamped.
  Point field;
};

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, WindowPixelToFieldPixel) {
  const CursorCase& c = GetParam();
  EXPECT_EQ(kit::WindowToField(c.window, c.shown, kField), c.field);
}

constexpr Box kScale1{0, 0, 800, 600};
constexpr Box kScale2{0, 0, 1600, 1200};
constexpr Box kScale125{0, 0, 1000, 750};
constexpr Box kUhd{480, 0, 2880, 2160};  // 3.6, bands left and right
constexpr Box kSxga{0, 32, 1280, 960};   // 1.6, bands above and below

// The middle of the window pixel, less the band, is divided by the scale and rounded down. At
// 1.25, pixel 3 gives 3.5 / 1.25 = 2.8, so 2. On kUhd, screen column 0 gives (0.5 - 480) / 3.6 =
// -133.2, so -134; truncating towards zero would give -133, and would put column 479, in the band,
// on field column 0.
INSTANTIATE_TEST_SUITE_P(Layouts, CursorTest,
                         ::testing::Values(
                             // Scale 1: the window pixel itself, wherever the cursor is.
                             CursorCase{"Scale1Corner", kScale1, {0, 0}, {0, 0}},
                             CursorCase{"Scale1FarCorner", kScale1, {799, 599}, {799, 599}},
                             CursorCase{"Scale1LeftOfTheWindow", kScale1, {-30, -1}, {-30, -1}},
                             CursorCase{"Scale1PastTheWindow", kScale1, {1000, 750}, {1000, 750}},
                             // Scale 2: a 2 x 2 block a field pixel, also beyond the edges.
                             CursorCase{"Scale2Corner", kScale2, {1, 1}, {0, 0}},
                             CursorCase{"Scale2Next", kScale2, {2, 3}, {1, 1}},
                             CursorCase{"Scale2FarCorner", kScale2, {1599, 1199}, {799, 599}},
                             CursorCase{"Scale2JustPast", kScale2, {1600, 1200}, {800, 600}},
                             // Left of the field is left of pixel 0, never pixel 0 itself.
                             CursorCase{"Scale2JustBefore", kScale2, {-1, -1}, {-1, -1}},
                             CursorCase{"Scale2BlockBefore", kScale2, {-2, -3}, {-1, -2}},
                             CursorCase{"Scale2FarBefore", kScale2, {-4, -5}, {-2, -3}},
                             // 1.25: the field pixel covering the middle of the window pixel.
                             CursorCase{"Scale125First", kScale125, {0, 1}, {0, 1}},
                             CursorCase{"Scale125Third", kScale125, {3, 4}, {2, 3}},
                             CursorCase{"Scale125Before", kScale125, {-1, -2}, {-1, -2}},
                             CursorCase{"Scale125FarCorner", kScale125, {999, 749}, {799, 599}},
                             // Full screen with bands: their width taken off first.
                             CursorCase{"UhdFieldCorner", kUhd, {480, 0}, {0, 0}},
                             CursorCase{"UhdBandBeside", kUhd, {479, 0}, {-1, 0}},
                             CursorCase{"UhdScreenCorner", kUhd, {0, 0}, {-134, 0}},
                             CursorCase{"UhdFieldFarCorner", kUhd, {3359, 2159}, {799, 599}},
                             CursorCase{"UhdRightBand", kUhd, {3360, 2159}, {800, 599}},
                             CursorCase{"UhdAboveTheScreen", kUhd, {3839, -1}, {933, -1}},
                             CursorCase{"SxgaBandAbove", kSxga, {0, 31}, {0, -1}},
                             CursorCase{"SxgaFieldTop", kSxga, {0, 32}, {0, 0}},
                             CursorCase{"SxgaFieldBottom", kSxga, {1279, 991}, {799, 599}},
                             CursorCase{"SxgaBandBelow", kSxga, {1279, 992}, {799, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole-number scales map window pixels to field pixels by plain division
// rounded down, on both sides of the field.
TEST(CursorWholeScaleTest, PlainDivisionRoundedDownEverywhere) {
  for (int s = 1; s <= 4; ++s) {
    // Unequal offsets, so that mixing up x and y shows.
    const Box shown{37, 11, 800 * s, 600 * s};
    for (int x = -3 * s - 40; x < 800 * s + 3 * s + 40; ++x) {
      // One number serves for both axes, so a single loop walks a diagonal that starts before the
      // field and ends past it.
      const Point p = kit::WindowToField({x, x}, shown, kField);
      // Floor on a double, since integer division would turn -1 / 2 into 0 and not -1. Taking the
      // pixel's middle changes nothing at whole scales: for offset 3 at scale 2, both 3.5 / 2 and
      // 3 / 2 round down to 1.
      const int expectedX = static_cast<int>(std::floor((x - 37) / static_cast<double>(s)));
      const int expectedY = static_cast<int>(std::floor((x - 11) / static_cast<double>(s)));
      // The parentheses keep the comma inside the braces from splitting the macro's arguments.
      ASSERT_EQ(p, (Point{expectedX, expectedY})) << "scale " << s << ", window " << x;
    }
  }
}

struct PlanCase {
  const char* name;
  Size shown;
  kit::ScalePlan expected;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, WholeNumberOrTheNextWholeMultipleThenSmooth) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(kit::PlanScale(kField, c.shown), c.expected);
}

// The larger of the two ratios is rounded up to a whole number, and smooth is set when the shown
// size is not exactly that multiple. FullHd is 1440 / 800 = 1.8, so 2 and smooth; a single extra
// column in APixelOver already asks for 2. WholeAcrossNotDown has 3 across and 2 down, so it takes
// 3 and still needs smoothing. An empty size gives 1 without smoothing, so the factor does not
// drop to 0.
INSTANTIATE_TEST_SUITE_P(Sizes, PlanTest,
                         ::testing::Values(PlanCase{"AsItIs", {800, 600}, {1, false}},
                                           PlanCase{"Twice", {1600, 1200}, {2, false}},
                                           PlanCase{"Thrice", {2400, 1800}, {3, false}},
                                           PlanCase{"At125", {1000, 750}, {2, true}},
                                           PlanCase{"At150", {1200, 900}, {2, true}},
                                           PlanCase{"FullHd", {1440, 1080}, {2, true}},
                                           PlanCase{"Uhd", {2880, 2160}, {4, true}},
                                           PlanCase{"At250", {2000, 1500}, {3, true}},
                                           PlanCase{"APixelShort", {1600, 1199}, {2, true}},
                                           PlanCase{"APixelOver", {801, 600}, {2, true}},
                                           PlanCase{"WholeAcrossNotDown", {2400, 1200}, {3, true}},
                                           PlanCase{"Smaller", {640, 480}, {1, true}},
                                           PlanCase{"Nothing", {0, 0}, {1, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
