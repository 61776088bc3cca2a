#include "game/dot_field.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "recording_kit.h"

namespace {

// One parameter set with the RandomInt arguments DealDots must use for it. The same argument
// serves both speeds.
struct DealCase {
  const char* name;
  LevelParams params;
  int speedDraw;  // the RandomInt argument for each speed
  int scaleDraw;  // and for the scale
};

class DealTest : public ::testing::TestWithParam<DealCase> {};

TEST_P(DealTest, DrawsThreeNumbersASlotAndSpansTheBoundsPlusATenth) {
  const DealCase& c = GetParam();
  rec::Reset();
  // Scripts the draws in the order they are expected: x speed, y speed, scale, slot after slot.
  // The largest draw is the argument itself, so the bound counts as a possible result.
  for (int i = 0; i < kDotSlots; ++i) {
    const bool top = i % 2 == 1;  // odd slots get the largest draws, even ones 0
    rec::Rec().randoms.insert(
        rec::Rec().randoms.end(),
        {top ? c.speedDraw : 0, top ? c.speedDraw : 0, top ? c.scaleDraw : 0});
  }
  DotField dots;
  // Starts away from zero, so that the zero expected below has to come from DealDots.
  dots.rd_x.fill(5);
  DealDots(dots, c.params);

  // Stops the test here when the count is wrong, before the loop indexes past the end.
  ASSERT_EQ(rec::Rec().randomBounds.size(), 3u * kDotSlots);
  for (int i = 0; i < kDotSlots; ++i) {
    EXPECT_EQ(rec::Rec().randomBounds[3 * i], c.speedDraw);
    EXPECT_EQ(rec::Rec().randomBounds[3 * i + 1], c.speedDraw);
    EXPECT_EQ(rec::Rec().randomBounds[3 * i + 2], c.scaleDraw);
    const bool top = i % 2 == 1;
    // A draw of 0 must give 0.1, so no dot stands still or has no size; the largest draw must give
    // the bound plus 0.1.
    EXPECT_DOUBLE_EQ(dots.rd_dirx[i], top ? c.params.speedBoundX + 0.1 : 0.1);
    EXPECT_DOUBLE_EQ(dots.rd_diry[i], top ? c.params.speedBoundY + 0.1 : 0.1);
    EXPECT_DOUBLE_EQ(dots.rd_r[i], top ? c.params.scaleBound + 0.1 : 0.1);
    EXPECT_EQ(dots.rd_x[i], 0);
    EXPECT_EQ(dots.rd_y[i], 0);
    EXPECT_EQ(dots.rd_rot[i], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySet, DealTest,
                         ::testing::Values(DealCase{"attract", kAttractParams, 1500, 50},
                                           DealCase{"level0", kLevelParams[0], 300, 100},
                                           DealCase{"level1", kLevelParams[1], 500, 30},
                                           DealCase{"level2", kLevelParams[2], 500, 50},
                                           DealCase{"level3", kLevelParams[3], 500, 60},
                                           DealCase{"level4", kLevelParams[4], 700, 30},
                                           DealCase{"level5", kLevelParams[5], 1200, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelParams, ActiveCountsRiseFromTwentyToAHundred) {
  const int expected[] = {20, 20, 30, 50, 100, 100};
  for (int level = 0; level < 6; ++level) {
    rec::Reset();
    DotField dots;
    DealDots(dots, kLevelParams[level]);
    // Forgets what dealing recorded, so that only the sprites of StepDots are counted.
    rec::Rec().calls.clear();
    StepDots(dots, kLevelParams[level], rec::kDotImage, nullptr);
    EXPECT_EQ(rec::Sprites(rec::kDotImage).size(), static_cast<size_t>(expected[level]));
    // Slots past the active count must be left where DealDots put them, at 0.
    for (int i = expected[level]; i < kDotSlots; ++i) {
      EXPECT_EQ(dots.rd_x[i], 0) << "idle slot " << i << " moved at level " << level;
    }
  }
}

// One step along one axis. The limit also picks the axis, so the left and top cases carry 800 and
// 600 although they test the edge at 0.
struct BounceCase {
  const char* name;
  double pos;
  double dir;
  double limit;  // 800 for x, 600 for y
  double expectedDir;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// BounceCase.
void PrintTo(const BounceCase& c, std::ostream* out) {
  *out << c.name << " (at " << c.pos << " moving " << c.dir << ", edge " << c.limit << ")";
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ
// within a suite.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// rd_r = 0.5: the dot turns once it is past 2 x 0.5 = 1 pixel from an edge.
class BounceTest : public ::testing::TestWithParam<BounceCase> {};

TEST_P(BounceTest, TurnsOnlyPastTheMarginAndNeverClampsThePosition) {
  const BounceCase& c = GetParam();
  const bool horizontal = c.limit == 800;
  DotField dots;
  // The axis not under test sits at 300 with no speed, far from both of its edges.
  dots.rd_r[0] = 0.5;
  dots.rd_x[0] = horizontal ? c.pos : 300;
  dots.rd_y[0] = horizontal ? 300 : c.pos;
  (horizontal ? dots.rd_dirx : dots.rd_diry)[0] = c.dir;
  (horizontal ? dots.rd_diry : dots.rd_dirx)[0] = 0;
  rec::Reset();
  StepDots(dots, {0.5, 1, 1, 1}, rec::kDotImage, nullptr);
  EXPECT_DOUBLE_EQ((horizontal ? dots.rd_dirx : dots.rd_diry)[0], c.expectedDir);
  // The full step is taken with the old direction even when the dot turns, and the position is not
  // pulled back to the margin.
  EXPECT_DOUBLE_EQ((horizontal ? dots.rd_x : dots.rd_y)[0], c.pos + c.dir);
}

INSTANTIATE_TEST_SUITE_P(EveryEdge, BounceTest,
                         ::testing::Values(BounceCase{"RightPastTheMargin", 798.0, 1.5, 800, -1.5},
                                           BounceCase{"RightOnTheMargin", 798.0, 1.0, 800, 1.0},
                                           BounceCase{"RightComingBack", 801.0, -0.5, 800, -0.5},
                                           BounceCase{"LeftPastTheMargin", 2.0, -1.5, 800, 1.5},
                                           BounceCase{"LeftOnTheMargin", 2.0, -1.0, 800, -1.0},
                                           BounceCase{"BottomPastTheMargin", 598.0, 1.5, 600, -1.5},
                                           BounceCase{"BottomOnTheMargin", 598.0, 1.0, 600, 1.0},
                                           BounceCase{"TopPastTheMargin", 2.0, -1.5, 600, 1.5},
                                           BounceCase{"TopOnTheMargin", 2.0, -1.0, 600, -1.0}),
                         CaseName<BounceCase>);

TEST(StepDots, DrawsAtTruncatedPositionsWithTheDotsScaleAndNoTurn) {
  DotField dots;
  dots.rd_x[0] = 100.9;
  dots.rd_y[0] = 50.2;
  dots.rd_dirx[0] = 0.95;
  dots.rd_diry[0] = -0.3;
  dots.rd_r[0] = 0.37;
  rec::Reset();
  StepDots(dots, {0, 0, 0, 1}, rec::kDotImage, nullptr);
  const auto sprites = rec::Sprites(rec::kDotImage);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].x, 101);  // 101.85
  EXPECT_EQ(sprites[0].y, 49);   // 49.9
  EXPECT_DOUBLE_EQ(sprites[0].scale, 0.37);
  EXPECT_EQ(sprites[0].angle, 0);
  EXPECT_TRUE(sprites[0].transparent) << "the dot's corners would be drawn";
  EXPECT_FALSE(sprites[0].mirrored);
}

// The scale of a dot, how far its centre is from the player's, and whether that counts as a hit.
struct HitCase {
  const char* name;
  double scale;
  double distance;
  bool hit;
};

void PrintTo(const HitCase& c, std::ostream* out) {
  *out << c.name << " (scale " << c.scale << ", centres " << c.distance << " apart)";
}

// The player's radius is 12; a dot's is 50 x its scale. Touching is not a hit.
class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, StrictComparisonOfCentreDistance) {
  const HitCase& c = GetParam();
  DotField dots;
  dots.rd_x[0] = 200;
  dots.rd_y[0] = 300;
  dots.rd_r[0] = c.scale;
  // Apart along y only, so the distance between the centres is exactly c.distance.
  const PlayerTarget player{200, 300 + c.distance, 12};
  rec::Reset();
  EXPECT_EQ(StepDots(dots, {0, 0, 0, 1}, rec::kDotImage, &player), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Boundary, HitTest,
                         ::testing::Values(HitCase{"SmallDotTouching", 0.1, 17.0, false},
                                           HitCase{"SmallDotOverlapping", 0.1, 16.0, true},
                                           HitCase{"SmallDotJustOverlapping", 0.1, 16.99, true},
                                           HitCase{"LargeDotTouching", 1.1, 67.0, false},
                                           HitCase{"LargeDotOverlapping", 1.1, 66.0, true},
                                           HitCase{"LargeDotApart", 1.1, 68.0, false},
                                           HitCase{"SameCentre", 0.5, 0.0, true}),
                         CaseName<HitCase>);

TEST(StepDots, TwoHitsInOneFrameReportOnceAndLaterDotsStillMove) {
  DotField dots;
  for (int i = 0; i < 3; ++i) {
    dots.rd_x[i] = 400;
    dots.rd_y[i] = 300;
    dots.rd_dirx[i] = 1;
    dots.rd_diry[i] = 1;
    dots.rd_r[i] = 0.5;
  }
  // Each dot moves to (401, 301), about 1.4 from the player and well inside 25 + 12 = 37, so all
  // three overlap.
  const PlayerTarget player{400, 300, 12};
  rec::Reset();
  EXPECT_TRUE(StepDots(dots, {0, 0, 0, 3}, rec::kDotImage, &player));
  EXPECT_EQ(rec::Sprites(rec::kDotImage).size(), 3u);
  // The last dot moved too, so the loop does not end at the first hit.
  EXPECT_EQ(dots.rd_x[2], 401);
}

TEST(StepDots, WithoutATargetNothingIsEverHit) {
  DotField dots;
  // Large dots, with a null target in place of a player: StepDots must then report no hit.
  dots.rd_r.fill(1.1);
  rec::Reset();
  EXPECT_FALSE(StepDots(dots, kAttractParams, rec::kDotImage, nullptr));
}

}  // namespace
