/*
 * Drives the result screen from hand-set numbers and checks what it draws, how it fades and blinks
 * frame by frame, and when Return leaves it. EndWith sets the scores, phase and frame counter;
 * ToFrame steps on to a chosen frame, and the recorder then holds only that last frame's calls.
 * Stepping goes forward only, so the tables list their frames in ascending order. The retry test
 * instead reaches the screen through a real hit, to follow the retry into the saved record, and
 * the last test starts the counters near INT_MAX.
 */
#include "game/result.h"

#include <climits>
#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "test_support.h"

namespace {

class ResultTest : public InPlayTest {
 protected:
  // Puts the game on the result screen with these numbers, before its first frame.
  void EndWith(int score, int best, int prevBest, int playNo) {
    g.score = score;
    g.best = best;
    g.prevBest = prevBest;
    g.playNo = playNo;
    g.phase = Phase::Result;
    // Counting from 0 makes the next Frame() frame 1 of the screen, the numbering the tables use.
    g.resultFade = 0;
  }
  // Relies on resultFade going up by one a frame: from 128, ToFrame(255) runs 127 frames. For a
  // frame already passed the count is negative and Frames runs none.
  void ToFrame(int n) { Frames(n - g.resultFade); }
};

TEST_F(ResultTest, FlashFadesOutWhileTheVeilFadesIn) {
  struct Row {
    int frame, flash, veil;
  };
  EndWith(100, 200, 200, 2);
  // The flash is 255 minus the frame and the veil the frame itself, both held from frame 255 on:
  // frame 128 gives 127 and 128, frame 300 still 0 and 255.
  for (const Row& row :
       std::vector<Row>{{1, 254, 1}, {128, 127, 128}, {255, 0, 255}, {300, 0, 255}}) {
    ToFrame(row.frame);
    const auto rects = rec::Rectangles();
    // Asserted first because the checks below index the rectangles in drawing order: flash, veil,
    // then the two parts of the bar.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].colour, PackColor(255, 255, 255));
    EXPECT_EQ(rects[0].param, row.flash) << "frame " << row.frame;
    EXPECT_EQ(rects[1].colour, PackColor(0, 0, 0));
    EXPECT_EQ(rects[1].param, row.veil) << "frame " << row.frame;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(rects[i].blend, kit::kBlendAlpha);
      EXPECT_TRUE(rects[i].filled) << "rectangle " << i;
      EXPECT_EQ(std::vector<int>({rects[i].x, rects[i].y, rects[i].x2, rects[i].y2}),
                std::vector<int>({0, 0, 800, 600}));
    }
    EXPECT_EQ(rec::Rec().blend, kit::kBlendNone) << "the frame ends in blend mode none";
  }
}

// One finished play and the lines expected for it. best already includes this play, while prevBest
// is the best before it: 800, 800 and 500 give 300UP.
struct Outcome {
  const char* name;
  int score, best, prevBest, playNo;
  const char* bestLine;
  // Right edge of the filled part, 264 + 264 * score / best: 300 of 800 gives 264 + 99 = 363, and
  // 100 of 300 gives 264 + 88 = 352.
  int barEnd;
  const char* shareLine;
  const char* highScore;  // "" when not drawn
};

// WithParamInterface adds GetParam() without a second ::testing::Test base, since ResultTest
// already brings one.
class OutcomeTest : public ResultTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(OutcomeTest, LinesAndBar) {
  const Outcome& o = GetParam();
  EndWith(o.score, o.best, o.prevBest, o.playNo);
  Frame();
  const auto gameOver = rec::TextStartingWith("GAME OVER");
  EXPECT_EQ(std::make_tuple(gameOver.x, gameOver.y, gameOver.colour, gameOver.font),
            std::make_tuple(280, 138, PackColor(255, 100, 0), g.Font[kMainFont]));
  // Found by the fixed start of the line, so a wrong number is reported as a text difference and
  // not as a missing line.
  const auto score = rec::TextStartingWith("SCORE:");
  EXPECT_EQ(score.text, "SCORE:" + std::to_string(o.score));
  EXPECT_EQ(std::make_tuple(score.x, score.y, score.font),
            std::make_tuple(296, 198, g.Font[kMainFont]));
  const auto best = rec::TextStartingWith("ベストスコア");
  EXPECT_EQ(best.text, o.bestLine);
  EXPECT_EQ(std::make_tuple(best.x, best.y, best.font),
            std::make_tuple(264, 270, g.Font[kSmallFont]));

  // The grey background must come before the orange part, which is drawn over it.
  const auto rects = rec::Rectangles();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(std::vector<int>({rects[2].x, rects[2].y, rects[2].x2, rects[2].y2}),
            std::vector<int>({264, 300, 528, 318}));
  EXPECT_EQ(rects[2].colour, PackColor(200, 200, 200));
  EXPECT_EQ(std::vector<int>({rects[3].x, rects[3].y, rects[3].x2, rects[3].y2}),
            std::vector<int>({264, 300, o.barEnd, 318}));
  EXPECT_EQ(rects[3].colour, PackColor(255, 150, 0));
  EXPECT_TRUE(rects[2].filled && rects[3].filled) << "the bar drawn as outlines";

  const auto share = rec::TextStartingWith(std::to_string(o.playNo) + "回目");
  EXPECT_EQ(share.text, o.shareLine);
  EXPECT_EQ(std::make_tuple(share.x, share.y, share.font),
            std::make_tuple(280, 300, g.Font[kSmallFont]));

  // A line that was not drawn comes back as a default Call with no text, so one comparison covers
  // both cases.
  const auto high = rec::TextStartingWith("HighScore!!");
  EXPECT_EQ(high.text, o.highScore);
  if (*o.highScore != 0) {
    EXPECT_EQ(std::make_tuple(high.x, high.y, high.colour, high.font),
              std::make_tuple(264, 282, PackColor(255, 255, 0), g.Font[kSmallFont]));
  }
}

// Equalling the best is enough for the HighScore line, hence 0UP in Tie and ZeroOfZero; Lower and
// AThird stay below the best and get none.
INSTANTIATE_TEST_SUITE_P(
    Plays, OutcomeTest,
    ::testing::Values(
        Outcome{"NewBest", 800, 800, 500, 3, "ベストスコア:800:残り:0", 528, "3回目:100.00％",
                "HighScore!! 300UP!! 500 ⇒ 800"},
        Outcome{"Tie", 800, 800, 800, 4, "ベストスコア:800:残り:0", 528, "4回目:100.00％",
                "HighScore!! 0UP!! 800 ⇒ 800"},
        Outcome{"Lower", 300, 800, 800, 5, "ベストスコア:800:残り:500", 363, "5回目:37.50％", ""},
        Outcome{"AThird", 100, 300, 300, 6, "ベストスコア:300:残り:200", 352, "6回目:33.33％", ""},
        Outcome{"FirstPlayEver", 1234, 1234, 0, 1, "ベストスコア:1234:残り:0", 528,
                "1回目:100.00％", "HighScore!! 1234UP!! 0 ⇒ 1234"},
        // Nothing reached of nothing: an empty bar and 0.00, never a NaN.
        Outcome{"ZeroOfZero", 0, 0, 0, 2, "ベストスコア:0:残り:0", 264, "2回目:0.00％",
                "HighScore!! 0UP!! 0 ⇒ 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Exact comparison works because 0.0 and 1.0 are exact doubles. The last check takes both numbers
// to the largest int, where scaling the score up in int before dividing would overflow.
TEST(ShareOfBest, StaysBetweenZeroAndOne) {
  EXPECT_EQ(ShareOfBest(0, 0), 0.0);
  EXPECT_EQ(ShareOfBest(0, 10), 0.0);
  EXPECT_EQ(ShareOfBest(10, 10), 1.0);
  EXPECT_EQ(ShareOfBest(2147483647, 2147483647), 1.0);
}

// Visible up to frame 8, hidden from 9 to 27, visible from 28 to 44: 17 frames on and 19 off. The
// rows sit at these edges and meet them again 36 frames later, as 28 and 64 or 45 and 81.
TEST_F(ResultTest, HighScoreLineBlinksEvery36Frames) {
  EndWith(800, 800, 500, 2);
  struct Row {
    int frame;
    bool visible;
  };
  for (const Row& row : std::vector<Row>{{1, true},
                                         {8, true},
                                         {9, false},
                                         {18, false},
                                         {27, false},
                                         {28, true},
                                         {36, true},
                                         {44, true},
                                         {45, false},
                                         {64, true},
                                         {80, true},
                                         {81, false}}) {
    ToFrame(row.frame);
    // A line drawn at parameter 0 counts as hidden, and so does a missing one, whose default
    // parameter is 0.
    EXPECT_EQ(rec::TextStartingWith("HighScore!!").param > 0, row.visible) << "frame " << row.frame;
  }
}

struct Milestone {
  int playNo;
  bool firstPlay;
  bool congratulated;
};

class MilestoneTest : public ResultTest, public ::testing::WithParamInterface<Milestone> {};

TEST_P(MilestoneTest, LinesAtTheRightPlaysVisibleFromTheFirstFrame) {
  const Milestone& m = GetParam();
  EndWith(10, 20, 20, m.playNo);
  Frame();
  const auto first = rec::TextStartingWith("初プレイ！！おめでとう！");
  // A Call that was not found has op Blend, so op tells whether the line was drawn, whatever its
  // parameter.
  EXPECT_EQ(first.op == rec::Op::Text, m.firstPlay);
  const std::string line = std::to_string(m.playNo) + "回プレイ！！おめでとう！";
  const auto congratulation = rec::TextStartingWith(line);
  EXPECT_EQ(congratulation.op == rec::Op::Text, m.congratulated);
  for (const rec::Call& c : {first, congratulation}) {
    if (c.op == rec::Op::Text) {
      EXPECT_GT(c.param, 0);
      EXPECT_EQ(c.colour, PackColor(255, 0, 255));
      EXPECT_EQ(c.font, g.Font[kPromptFont]);
      EXPECT_EQ(c.x, 224);
      EXPECT_EQ(c.y, m.firstPlay ? 120 : 300);
    }
  }
}

// The milestones are single numbers, not multiples: 24 and 26 around 25, and 77778 after 77777,
// get no line. Play 1 has a line of its own instead of the numbered one.
INSTANTIATE_TEST_SUITE_P(PlayNumbers, MilestoneTest,
                         ::testing::Values(Milestone{1, true, false}, Milestone{2, false, false},
                                           Milestone{10, false, true}, Milestone{24, false, false},
                                           Milestone{25, false, true}, Milestone{26, false, false},
                                           Milestone{50, false, true}, Milestone{77, false, true},
                                           Milestone{100, false, true}, Milestone{777, false, true},
                                           Milestone{7777, false, true},
                                           Milestone{77777, false, true},
                                           Milestone{77778, false, false}));

TEST_F(ResultTest, ReturnWorksFromFrame256EvenBeforeThePromptShows) {
  EndWith(10, 20, 20, 2);
  // Held from the first frame on, so only the frame count keeps the screen from being left early.
  rec::Rec().keys = {kit::kKeyReturn};
  Frames(255);
  EXPECT_EQ(g.phase, Phase::Result);
  EXPECT_FALSE(rec::DrewText("Enterでリトライ"));
  Frame();
  EXPECT_EQ(g.phase, Phase::Play);
  // The frame that accepts Return still draws the result screen, so its calls can be read after
  // the phase has changed.
  const auto prompt = rec::TextStartingWith("Enterでリトライ");
  EXPECT_EQ(prompt.param, 0) << "drawn but not yet visible at frame 256";
}

TEST_F(ResultTest, RetryPromptFirstShowsAtFrame271) {
  EndWith(10, 20, 20, 2);
  struct Row {
    int frame;
    bool drawn;
    bool visible;
  };
  // Drawn from 256, but at parameter 0 until 271. Then 35 visible frames, 271 to 305, and 37
  // hidden ones, 306 to 342, make a period of 72 that starts again at 343.
  for (const Row& row : std::vector<Row>{{255, false, false},
                                         {256, true, false},
                                         {270, true, false},
                                         {271, true, true},
                                         {305, true, true},
                                         {306, true, false},
                                         {342, true, false},
                                         {343, true, true}}) {
    ToFrame(row.frame);
    const auto prompt = rec::TextStartingWith("Enterでリトライ");
    EXPECT_EQ(prompt.op == rec::Op::Text, row.drawn) << "frame " << row.frame;
    EXPECT_EQ(prompt.param > 0, row.visible) << "frame " << row.frame;
    if (row.drawn) {
      EXPECT_EQ(std::make_pair(prompt.x, prompt.y), std::make_pair(296, 480));
    }
    EXPECT_EQ(rec::Rec().blend, kit::kBlendNone);
  }
}

TEST_F(ResultTest, RetryDealsAtTheSameLevelAndCountsTheNextPlay) {
  g.level = 3;
  g.params = kLevelParams[3];
  PlayUntilHit();
  // Read after the hit, so the increase checked below is the retry's alone.
  const int playNo = g.playNo;
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  // One frame short of accepting Return; the single Frame() below is frame 256 and makes the
  // retry.
  ToFrame(255);
  rec::Rec().keys = {kit::kKeyReturn};
  // Drops the bounds asked for by the earlier deal, so the 300 counted below belong to the retry.
  rec::Rec().randomBounds.clear();
  game->record.saver.Flush();  // the hit's save must not land after the removal
  std::filesystem::remove(game->record.recordPath);
  Frame();
  EXPECT_EQ(g.phase, Phase::Play);
  EXPECT_EQ(g.level, 3);
  EXPECT_EQ(g.params.activeCount, 50);
  EXPECT_EQ(g.playNo, playNo + 1);
  EXPECT_EQ(g.score, 0);
  EXPECT_EQ(g.resultFade, 0);
  ASSERT_EQ(rec::Rec().randomBounds.size(), 300u);
  EXPECT_EQ(rec::Rec().randomBounds[2], 60);
  // The save may still be running when Frame() returns, so the file is looked for only after
  // Flush.
  game->record.saver.Flush();
  EXPECT_TRUE(std::filesystem::exists(game->record.recordPath))
      << "the retry saves the record again";
}

// A result screen left open for a year: no counter overflows, the lines and
// the player keep their rhythm, and Return still retries.
TEST_F(ResultTest, AYearOnTheResultScreenKeepsItsRhythmAndStillRetries) {
  EndWith(10, 20, 20, 2);
  // A plain increment would reach INT_MAX after 100 frames and overflow on the next, so about 300
  // of the 400 frames lie beyond that point.
  g.resultFade = INT_MAX - 100;
  g.wobble = INT_MAX - 100;
  std::vector<int> promptAlpha;
  for (int i = 0; i < 400; ++i) {
    Frame();
    // Wherever the counter folds back, it must stay above 255: at 255 the prompt is not drawn and
    // Return is not yet accepted.
    ASSERT_GT(g.resultFade, 255);
    ASSERT_GT(g.wobble, 0);
    // The 5.0 makes the product a double; in int it would overflow at this size. Five degrees a
    // frame make one swing last 72 frames.
    const double tilt = std::sin(g.wobble * 5.0 * kPi / 180) * 30 * kPi / 180;
    ASSERT_NEAR(rec::Sprites(rec::kPlayerImage)[0].angle, tilt, 1e-9);
    const auto prompt = rec::TextStartingWith("Enterでリトライ");
    ASSERT_EQ(prompt.op, rec::Op::Text);
    promptAlpha.push_back(prompt.param);
  }
  // Starts at 72 so that a sample one period earlier exists. Pairs on either side of the fold must
  // agree too, give or take 1.
  for (int i = 72; i < 400; ++i) {
    ASSERT_NEAR(promptAlpha[i], promptAlpha[i - 72], 1) << "the prompt blinks every 72 frames";
  }
  rec::Rec().keys = {kit::kKeyReturn};
  Frame();
  EXPECT_EQ(g.phase, Phase::Play);
}

}  // namespace
