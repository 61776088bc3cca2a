/*
 * Steps one game through the recording kit a frame at a time and gives tests known starting
 * points. SetUp resets the recorder and chooses the record's path before the game itself is set
 * up. StartPlay and PlayUntilHit script keys and cursor in the shared recorder, then run frames
 * and check the phase reached.
 */
#include "test_support.h"

#include <unistd.h>

#include "kit/kit.h"

void GameTest::SetUp() {
  rec::Reset();
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  ::SetUpGame(*game);
  rec::Rec().setUp.clear();
}

void GameTest::Frame() { ASSERT_TRUE(GameStep(*game)); }

void GameTest::Frames(int n) {
  for (int i = 0; i < n; ++i) {
    Frame();
  }
}

void GameTest::StartPlay() {
  rec::Rec().keys = {kit::kKeyReturn};
  Frame();
  rec::Rec().keys.clear();
  ASSERT_EQ(g.phase, Phase::Play);
}

void GameTest::PlayUntilHit() {
  rec::Rec().mouseX = 0;
  rec::Rec().mouseY = 0;
  // The limit ends the loop if no hit comes, and the phase check below then fails.
  for (int i = 0; i < 1000 && g.phase == Phase::Play; ++i) {
    Frame();
  }
  ASSERT_EQ(g.phase, Phase::Result);
}

std::vector<std::int32_t> GameTest::SavedInts() {
  game->record.saver.Flush();
  return testfiles::ReadInts(game->record.recordPath);
}

void InPlayTest::SetUp() {
  GameTest::SetUp();
  StartPlay();
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
}

void ParkDotsFarAway(GameState& g) {
  for (int i = 0; i < kDotSlots; ++i) {
    g.dots.rd_x[i] = 20;
    g.dots.rd_y[i] = 20;
    g.dots.rd_dirx[i] = 0;
    g.dots.rd_diry[i] = 0;
    g.dots.rd_r[i] = 0.1;
  }
}

void WriteRecord(const std::filesystem::path& path, int best, int playCount) {
  auto record = std::make_unique<ScoreRecord>();
  record->ints[kBestIndex] = best;
  record->ints[kPlayCountIndex] = playCount;
  ASSERT_TRUE(SaveRecord(*record, path).saved);
}
