// 100,000 frames of a restless player: the cursor wanders and jumps, keys are
// pressed at random, across many plays, retries and level changes. Run under
// the sanitizers by ./test, it also proves the frames free what they take.
#include <random>

#include "kit/kit.h"
#include "test_support.h"

namespace {

class SoakTest : public GameTest {};

TEST_F(SoakTest, HundredThousandFramesKeepEveryRule) {
  // The fixed seed makes the engine give the same numbers on every run, so a failing frame can be
  // reached again with the same standard library.
  std::mt19937 random(1215);
  std::uniform_int_distribution<int> percent(0, 99);
  int plays = 0;
  int retries = 0;
  int levelChanges = 0;
  int lastBest = g.best;
  int lastPlayNo = g.playNo;
  int mx = 400;
  int my = 300;
  for (int frame = 0; frame < 100'000; ++frame) {
    // Both the jumps and the drift can leave the 800 by 600 window, and nothing pulls the cursor
    // back but later moves.
    if (percent(random) < 3) {
      mx = std::uniform_int_distribution<int>(-200, 1000)(random);
      my = std::uniform_int_distribution<int>(-200, 800)(random);
    } else {
      mx += std::uniform_int_distribution<int>(-6, 6)(random);
      my += std::uniform_int_distribution<int>(-6, 6)(random);
    }
    rec::Rec().mouseX = mx;
    rec::Rec().mouseY = my;
    std::set<int> keys;
    if (percent(random) < 30) keys.insert(kit::kKeyReturn);
    if (percent(random) < 2) keys.insert(kit::kKeyRight);
    if (percent(random) < 2) keys.insert(kit::kKeyLeft);
    rec::Rec().keys = keys;

    // Kept from before the frame: comparing them with the state afterwards is how hits, retries
    // and level changes are recognised.
    const Phase before = g.phase;
    const int level = g.level;
    Frame();

    ASSERT_EQ(rec::Rec().blend, kit::kBlendNone) << "frame " << frame;
    ASSERT_GE(g.level, 0);
    ASSERT_LE(g.level, 5);
    ASSERT_GE(g.score, 0);
    ASSERT_GE(g.best, lastBest);
    ASSERT_GE(g.playNo, lastPlayNo);
    // One frame may start at most one play.
    ASSERT_LE(g.playNo, lastPlayNo + 1);
    lastBest = g.best;
    lastPlayNo = g.playNo;
    for (const rec::Call& c : rec::Rec().calls) {
      if (c.op == rec::Op::Text) {
        ASSERT_GE(c.font, 0) << c.text;
      }
    }
    if (before == Phase::Play && g.phase == Phase::Result) {
      ++plays;
      ASSERT_GE(g.best, g.score);
      // The record is read only once the hit's save is done. The play's score sits at
      // kFirstPlaySlot plus its number.
      game->record.saver.Flush();
      const ScoreRecord& record = *game->record.saver.Record();
      ASSERT_EQ(record.ints[kPlayCountIndex], g.playNo);
      ASSERT_EQ(record.ints[kFirstPlaySlot + g.playNo], g.score);
      ASSERT_EQ(record.ints[kBestIndex], g.best);
    }
    if (before == Phase::Result && g.phase == Phase::Play) {
      ++retries;
      ASSERT_EQ(g.score, 0);
    }
    if (g.phase == Phase::Play && g.level != level) ++levelChanges;
  }
  // The checks on hits and retries sit inside branches, so these counts prove that the run entered
  // them often enough to mean something.
  EXPECT_GT(plays, 50);
  EXPECT_GT(retries, 50);
  EXPECT_GT(levelChanges, 50);
  std::cout << plays << " plays, " << retries << " retries, " << levelChanges
            << " level changes, best " << g.best << "\n";
}

}  // namespace
