/*
 * Checks the title screen through the draw calls and blend settings that the recording kit kept
 * from the latest frame. GameTest leaves the game on its title with no frame run, so the number of
 * frames a test has run is also the title's frame number. The tests cover the fades, the blinking
 * prompt, which keys start a play, and a counter close to its limit.
 */
#include <climits>
#include <vector>

#include "kit/kit.h"
#include "test_support.h"

namespace {

// The blend parameters a title frame set, in order: additive, title alpha, prompt alpha, none.
std::vector<rec::Call> Blends() {
  std::vector<rec::Call> out;
  for (const rec::Call& c : rec::Rec().calls) {
    if (c.op == rec::Op::Blend) {
      out.push_back(c);
    }
  }
  return out;
}

class TitleTest : public GameTest {};

TEST_F(TitleTest, GlowAndTitleFadeFollowTheirCurves) {
  struct Row {
    int frame;
    int additive;
    int titleAlpha;
  };
  // The glow follows the smallest of twice the frame, the frame plus 25, and 150: frame 24 gives
  // 48, frame 26 gives 51 and frame 126 gives 150. The title's alpha is the frame number, capped
  // at 255.
  const std::vector<Row> rows = {{1, 2, 1},       {2, 4, 2},       {24, 48, 24},    {25, 50, 25},
                                 {26, 51, 26},    {124, 149, 124}, {125, 150, 125}, {126, 150, 126},
                                 {255, 150, 255}, {256, 150, 255}, {400, 150, 255}};
  int frame = 0;
  for (const Row& row : rows) {
    // Rows hold absolute frame numbers, so only the difference is run and they have to ascend.
    Frames(row.frame - frame);
    frame = row.frame;
    const auto blends = Blends();
    ASSERT_EQ(blends.size(), 4u);
    EXPECT_EQ(blends[0].blend, kit::kBlendAdditive);
    EXPECT_EQ(blends[0].param, row.additive) << "frame " << row.frame;
    EXPECT_EQ(blends[1].blend, kit::kBlendAlpha);
    EXPECT_EQ(blends[1].param, row.titleAlpha) << "frame " << row.frame;
    EXPECT_EQ(blends[3].blend, kit::kBlendNone);
  }
}

TEST_F(TitleTest, DrawsTheAttractDotsAdditivelyThenTheTitleAndPrompt) {
  Frame();
  const auto dots = rec::Sprites(rec::kDotImage);
  ASSERT_EQ(dots.size(), 100u);
  EXPECT_EQ(dots[0].blend, kit::kBlendAdditive);
  EXPECT_TRUE(rec::Sprites(rec::kPlayerImage).empty());

  const auto texts = rec::Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "プルモッカ！");
  EXPECT_EQ(std::make_pair(texts[0].x, texts[0].y), std::make_pair(100, 250));
  EXPECT_EQ(texts[0].font, g.Font[kTitleFont]);
  EXPECT_EQ(texts[0].colour, PackColor(255, 255, 255));
  EXPECT_EQ(texts[1].text, "Enterでスタート");
  EXPECT_EQ(std::make_pair(texts[1].x, texts[1].y), std::make_pair(296, 480));
  EXPECT_EQ(texts[1].font, g.Font[kPromptFont]);
}

TEST_F(TitleTest, PromptShowsInTheFirstHalfOfEvery72Frames) {
  for (int frame = 1; frame <= 3 * 72; ++frame) {
    Frame();
    const rec::Call prompt = rec::TextStartingWith("Enterでスタート");
    const bool visible = prompt.param > 0;
    // Counts 1 to 72 within each period: frame 72 gives 72 and frame 73 gives 1 again. The prompt
    // shows for 35 frames and is hidden for 37.
    const int inPeriod = (frame - 1) % 72 + 1;
    EXPECT_EQ(visible, inPeriod <= 35) << "frame " << frame;
  }
}

TEST_F(TitleTest, ReturnOnTheFirstFrameStartsAtLevelZeroFromTheCorner) {
  rec::Rec().keys = {kit::kKeyReturn};
  // Cleared after set-up, so the bounds counted below are those this one frame asked for.
  rec::Rec().randomBounds.clear();
  Frame();
  EXPECT_EQ(g.phase, Phase::Play);
  EXPECT_EQ(g.titleFrame, 1);
  // The frame that starts the play still draws the title, with the first step of its fade.
  EXPECT_EQ(Blends()[1].param, 1);  // the title was barely visible
  EXPECT_EQ(g.params.activeCount, 20);
  ASSERT_EQ(rec::Rec().randomBounds.size(), 300u);
  EXPECT_EQ(rec::Rec().randomBounds[0], 300);
  EXPECT_EQ(rec::Rec().randomBounds[2], 100);
  for (int i = 0; i < kDotSlots; ++i) {
    EXPECT_EQ(g.dots.rd_x[i], 0);
  }
}

TEST_F(TitleTest, KeypadEnterAndArrowsDoNotStart) {
  rec::Rec().keys = {kit::kKeyLeft, kit::kKeyRight, 0x9C};
  Frames(10);
  EXPECT_EQ(g.phase, Phase::Title);
  EXPECT_EQ(g.level, 0);
}

TEST_F(TitleTest, NeverReturnsAfterTheFirstPlay) {
  StartPlay();
  PlayUntilHit();
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  Frames(255);  // the hit frame was the first result frame; this retries
  EXPECT_EQ(g.phase, Phase::Play);
  // Still 1 from StartPlay's single title frame, so no title frame ran after the hit or the retry.
  EXPECT_EQ(g.titleFrame, 1);
}

TEST_F(TitleTest, ATitleLeftOpenForAYearKeepsBlinkingWithoutOverflow) {
  // The counter reaches INT_MAX halfway through the 200 frames and has to stay above 255
  // afterwards, or the title would fade in again.
  g.titleFrame = INT_MAX - 100;
  int shown = 0;
  for (int i = 0; i < 200; ++i) {
    Frame();
    ASSERT_GT(g.titleFrame, 255);
    EXPECT_EQ(rec::TextStartingWith("プルモッカ！").param, 255) << "the title stays opaque";
    shown += rec::TextStartingWith("Enterでスタート").param > 0;
  }
  // An unbroken rhythm of 35 visible frames in 72 gives between 89 and 105 in any 200, so these
  // limits leave some slack.
  EXPECT_GT(shown, 80);
  EXPECT_LT(shown, 120);
}

}  // namespace
