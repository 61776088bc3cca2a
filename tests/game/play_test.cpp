/*
 * Steps single frames of a running play and checks the rules of play: difficulty keys, player
 * position and tilt, points, and the change to the result screen. A test sets keys, mouse or game
 * state, runs a frame, then compares the state with the sprites and texts recorded in that frame.
 * Level, key latch and score carry over from frame to frame, so the order of the steps inside a
 * test matters.
 */
#include <climits>
#include <cmath>
#include <vector>

#include "game/player.h"
#include "kit/kit.h"
#include "test_support.h"

namespace {

constexpr int kR = kit::kKeyRight;
constexpr int kL = kit::kKeyLeft;

class PlayTest : public InPlayTest {
 protected:
  // A frame with these keys held, the dots kept away from the player.
  void Hold(std::set<int> keys) {
    // Keys stay held until replaced, while the dots move on every frame and so have to be parked
    // again each time.
    rec::Rec().keys = std::move(keys);
    ParkDotsFarAway(g);
    Frame();
  }
};

// A press counts only while keyLatch is 0. It then sets the latch, which clears once neither key
// is down, so changing from Right to Left without a gap does nothing.
TEST_F(PlayTest, OnePressIsOneLevelHoweverLongItIsHeld) {
  struct Step {
    std::set<int> keys;
    int level;
    int latch;
  };
  // Each row gives the keys held for one frame, then the level and latch expected after it. At
  // level 0 a Left press still sets the latch although the level cannot fall.
  const std::vector<Step> script = {
      {{kR}, 1, 1},     {{kR}, 1, 1}, {{kR}, 1, 1},  // held
      {{}, 1, 0},                                    // released
      {{kR}, 2, 1},     {{}, 2, 0},   {{kL}, 1, 1},
      {{kL}, 1, 1},     {{}, 1, 0},   {{kR, kL}, 2, 1},  // both: Right alone
      {{kR, kL}, 2, 1}, {{kL}, 2, 1},                    // Right let go, Left still held: latched
      {{}, 2, 0},       {{kL}, 1, 1}, {{}, 1, 0},
      {{kL}, 0, 1},     {{}, 0, 0},   {{kL}, 0, 1},  // at the bottom end
      {{}, 0, 0},
  };
  for (size_t i = 0; i < script.size(); ++i) {
    Hold(script[i].keys);
    EXPECT_EQ(g.level, script[i].level) << "step " << i;
    EXPECT_EQ(g.keyLatch, script[i].latch) << "step " << i;
  }
}

TEST_F(PlayTest, LevelsStopAtFiveAndEachPressReDealsWithTheLevelsSet) {
  for (int press = 1; press <= 7; ++press) {
    // A frame without keys clears the latch; otherwise the next Right would count as the same
    // press.
    Hold({});
    // A known score tells a restart from a score that carries on: press 1 leaves 2 points, press 6
    // leaves 1000 + 26 = 1026.
    g.score = 1000;
    // Cleared after the idle frame, so the 300 draws counted below come from this press alone.
    rec::Rec().randomBounds.clear();
    Hold({kR});
    const int level = std::min(press, 5);
    EXPECT_EQ(g.level, level);
    EXPECT_EQ(g.params.activeCount, kLevelParams[level].activeCount);
    ASSERT_EQ(rec::Rec().randomBounds.size(), 300u) << "a press re-deals, even at the top";
    EXPECT_EQ(rec::Rec().randomBounds[0], static_cast<int>(kLevelParams[level].speedBoundX * 100));
    // The score restarts only when the level changed; at the top it carries on.
    EXPECT_EQ(g.score, press <= 5 ? PointsPerFrame(level) : 1000 + PointsPerFrame(level));
  }
}

TEST_F(PlayTest, LevelChangeMidPlayRestartsScoreAndDotsButNotThePlay) {
  Frames(30);
  ASSERT_GT(g.score, 0);
  const int playNo = g.playNo;
  rec::Rec().keys = {kR};
  Frame();
  EXPECT_EQ(g.level, 1);
  EXPECT_EQ(g.score, PointsPerFrame(1));  // reset, then this frame's points
  EXPECT_EQ(g.playNo, playNo);
  for (int i = 0; i < kLevelParams[1].activeCount; ++i) {
    // A dot dealt at x = 0 and moved once stands at exactly its own speed, so position and
    // direction must be equal.
    EXPECT_DOUBLE_EQ(g.dots.rd_x[i], g.dots.rd_dirx[i]) << "dealt from the corner, moved once";
  }
}

// The latch set by the first press outlives the hit, the result screen and the retry, so the held
// Right is no new press in the next play. Only a frame of play with the key up clears it.
TEST_F(PlayTest, KeyHeldAcrossTheHitAndRetryDoesNothingUntilReleasedInPlay) {
  Hold({kR});
  ASSERT_EQ(g.level, 1);
  rec::Rec().keys = {kR};
  PlayUntilHit();
  rec::Rec().keys = {kR, kit::kKeyReturn};
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  Frames(255);  // the hit frame was the first result frame; this retries
  ASSERT_EQ(g.phase, Phase::Play);
  EXPECT_EQ(g.keyLatch, 1);
  Hold({kR});
  EXPECT_EQ(g.level, 1);
  Hold({});
  EXPECT_EQ(g.keyLatch, 0);
  Hold({kR});
  EXPECT_EQ(g.level, 2);
}

TEST_F(PlayTest, ThePlayerStaysTwelvePixelsInsideTheField) {
  struct Row {
    int mx, my, x, y;
  };
  // Each axis is clamped by itself, x to 12..788 and y to 12..588, so (-5, 700) gives (12, 588).
  // From the second row on the play is over, since (12, 12) is within reach of the parked dots;
  // the later rows hold because the result screen draws the player too.
  const std::vector<Row> rows = {
      {400, 300, 400, 300}, {12, 12, 12, 12},     {11, 11, 12, 12},     {0, 0, 12, 12},
      {-50, -90, 12, 12},   {788, 588, 788, 588}, {789, 589, 788, 588}, {900, 700, 788, 588},
      {-5, 700, 12, 588},   {5000, 30, 788, 30},
  };
  for (const Row& row : rows) {
    rec::Rec().mouseX = row.mx;
    rec::Rec().mouseY = row.my;
    Hold({});
    const auto player = rec::Sprites(rec::kPlayerImage);
    ASSERT_EQ(player.size(), 1u);
    EXPECT_EQ(player[0].x, row.x) << row.mx << "," << row.my;
    EXPECT_EQ(player[0].y, row.y) << row.mx << "," << row.my;
    EXPECT_DOUBLE_EQ(player[0].scale, 0.8);
    EXPECT_EQ(player[0].blend, kit::kBlendNone);
    EXPECT_TRUE(player[0].transparent) << "the player's corners would be drawn";
    EXPECT_FALSE(player[0].mirrored);
  }
}

// The tilt is sin(wobble * 5 degrees) * 30 degrees. 360 / 5 = 72 frames make a full swing: wobble
// 18 is at 90 degrees and tilts +30, wobble 54 is at 270 and tilts -30.
TEST_F(PlayTest, PlayerSwingsThirtyDegreesEachWayEvery72Frames) {
  const double degree = kPi / 180;
  // π as the game has always written it, which the tilt is computed with to
  // the last bit: with the full double the swing differs in most frames.
  constexpr double kWrittenPi = 3.14159265358979;
  constexpr double kFullPi = 3.141592653589793;  // the double nearest π
  int differsWithFullPi = 0;
  const int start = g.wobble;  // 1 after the first play frame
  for (int n = 1; n <= 72; ++n) {
    Hold({});
    const double angle = rec::Sprites(rec::kPlayerImage)[0].angle;
    const int wobble = start + n;
    // Compared exactly, not nearly: the expression must keep the same factors in the same order as
    // the game, as another order may round differently.
    EXPECT_EQ(angle, std::sin(wobble * 5.0 * kWrittenPi / 180) * 30 * kWrittenPi / 180)
        << "wobble " << wobble;
    // Counts the frames where the fuller π gives another double. Should it rarely matter, the
    // exact check would prove nothing, so more than half of the 72 must differ.
    differsWithFullPi += angle != std::sin(wobble * 5.0 * kFullPi / 180) * 30 * kFullPi / 180;
    if (wobble % 72 == 18) {
      EXPECT_NEAR(angle, 30 * degree, 1e-12);
    } else if (wobble % 72 == 54) {
      EXPECT_NEAR(angle, -30 * degree, 1e-12);
    } else if (wobble % 36 == 0) {
      EXPECT_NEAR(angle, 0, 1e-12);
    }
  }
  EXPECT_GT(differsWithFullPi, 36) << "the check above cannot tell the two apart";
}

// Clamped to (12, 12) the player is about 11 pixels from the dots and within the 17 that make a
// hit; at the raw (-100, -100) it would be about 170 away.
TEST_F(PlayTest, TheHitTestUsesTheClampedPosition) {
  rec::Rec().mouseX = -100;
  rec::Rec().mouseY = -100;
  ParkDotsFarAway(g);  // dots sit at (20, 20), radius 5 + 12: 11 px from (12, 12)
  Frame();
  EXPECT_EQ(g.phase, Phase::Result);
}

TEST_F(PlayTest, PointsPerFrameAndTheScoreLineForEveryLevel) {
  const int perSecond[] = {60, 120, 300, 600, 1020, 1560};
  for (int level = 0; level < 6; ++level) {
    // Set directly rather than by a key, so the score is not restarted and one frame adds just
    // this level's points: 1, 2, 5, 10, 17 and 26.
    g.level = level;
    g.score = 1000;
    Hold({});
    const int points = perSecond[level] / 60;
    EXPECT_EQ(g.score, 1000 + points);
    const auto line = rec::TextStartingWith("プルモッカ！:SCORE:");
    EXPECT_EQ(line.text, "プルモッカ！:SCORE:" + std::to_string(1000 + points) + "(+" +
                             std::to_string(perSecond[level]) +
                             "/秒)    難度:" + std::to_string(level));
    EXPECT_EQ(std::make_pair(line.x, line.y), std::make_pair(0, 0));
    EXPECT_EQ(line.font, g.Font[kMainFont]);
    EXPECT_EQ(line.colour, PackColor(255, 255, 255));
    EXPECT_EQ(line.blend, kit::kBlendNone);
  }
}

TEST_F(PlayTest, ScoreStopsAtItsLargestValueInsteadOfWrapping) {
  g.level = 5;
  // Level 5 adds 26 a frame: the first frame reaches INT_MAX - 4, and the second would pass the
  // end and must stop at INT_MAX. A plain signed addition there would be undefined behaviour.
  g.score = INT_MAX - 30;
  Hold({});
  EXPECT_EQ(g.score, INT_MAX - 4);
  Hold({});
  EXPECT_EQ(g.score, INT_MAX);
  Hold({});
  EXPECT_EQ(g.score, INT_MAX);
  EXPECT_EQ(rec::TextStartingWith("プルモッカ！").text,
            "プルモッカ！:SCORE:2147483647(+1560/秒)    難度:5");
}

TEST_F(PlayTest, TheHitFrameAddsNoPointsAndShowsTheFirstResultFrame) {
  Frames(10);
  const int score = g.score;
  rec::Rec().mouseX = 0;
  rec::Rec().mouseY = 0;
  for (int i = 0; i < kDotSlots; ++i) {
    g.dots.rd_x[i] = 30;
    g.dots.rd_y[i] = 30;
  }
  Frame();
  EXPECT_EQ(g.phase, Phase::Result);
  // The hit is settled before points are added, so the frame that ends the play earns none, and it
  // draws the result screen at once.
  EXPECT_EQ(g.score, score);
  EXPECT_EQ(g.resultFade, 1);
  EXPECT_FALSE(rec::DrewText("プルモッカ！:SCORE"));
  EXPECT_TRUE(rec::DrewText("GAME OVER"));
  // Twenty dots are active at level 0, where this play runs.
  EXPECT_EQ(rec::Sprites(rec::kDotImage).size(), 20u) << "every active dot still drawn";
}

TEST_F(PlayTest, OnTheResultScreenThePlayerAndDotsMoveWithoutTests) {
  PlayUntilHit();
  const int wobble = g.wobble;
  const double x0 = g.dots.rd_x[0];
  rec::Rec().keys = {kR};
  Frame();
  EXPECT_EQ(g.wobble, wobble + 1);
  EXPECT_NE(g.dots.rd_x[0], x0);
  EXPECT_EQ(g.level, 0) << "no difficulty keys on the result screen";
  EXPECT_EQ(g.phase, Phase::Result);
  EXPECT_EQ(rec::Sprites(rec::kPlayerImage).size(), 1u);
}

}  // namespace
