/*
 * Runs whole games against the recording kit and checks what they leave behind: set-up calls, loop
 * counters, drawn lines and the record on disk. The recorder is one object shared by the tests, so
 * those that build their own game reset it first, then script keys, mouse and failures and read
 * the results back from it. Some tests stop after SetUpGame, some let RunGame loop until a
 * scripted failure ends it, and the ScriptedPlayTest ones step the frames themselves. A record
 * path under /nonexistent gives a game without a record.
 */
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <vector>

#include "kit/kit.h"
#include "support/test_files.h"
#include "test_support.h"

namespace {

using testfiles::ReadInts;

TEST(SetUpTest, RunsTheKitSetUpInOrderAndMakesTheFourFonts) {
  rec::Reset();
  auto game = std::make_unique<Game>();
  game->record.recordPath = "/nonexistent/SCORE";
  SetUpGame(*game);
  // Compared as a whole list, so an extra, missing or moved call fails. The text after a colon is
  // the argument the recorder kept with the call.
  const std::vector<std::string> expected = {"SetScreenMode",
                                             "SetKitLogFile",
                                             "SetWindowTitle:プルモッカ！",
                                             "SetWindowIconResource",
                                             "ChangeWindowMode",
                                             "KitInit",
                                             "SelectBackBuffer",
                                             "LoadSprite:DATA/image/赤点.png",
                                             "LoadSprite:DATA/image/プレイヤー.png",
                                             "CreateFontToHandle",
                                             "CreateFontToHandle",
                                             "CreateFontToHandle",
                                             "CreateFontToHandle"};
  EXPECT_EQ(rec::Rec().setUp, expected);
  const GameState& g = game->state;
  EXPECT_EQ(g.dotImage, rec::kDotImage);
  EXPECT_EQ(g.playerImage, rec::kPlayerImage);
  EXPECT_EQ(rec::Rec().randomBounds.size(), 300u) << "the attract dots are dealt before the fonts";
  EXPECT_EQ(rec::Rec().randomBounds[0], 1500);

  struct Font {
    int slot, size, thickness;
  };
  const std::vector<Font> fonts = {{3, 80, 16}, {4, 30, 10}, {5, 30, 2}, {6, 20, 1}};
  ASSERT_EQ(rec::Rec().fonts.size(), 4u);
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_EQ(rec::Rec().fonts[i].face, "正調祥南行書体P");
    EXPECT_EQ(rec::Rec().fonts[i].size, fonts[i].size);
    EXPECT_EQ(rec::Rec().fonts[i].thickness, fonts[i].thickness);
    EXPECT_EQ(rec::Rec().fonts[i].kind, kit::kFontAntialiasedEdge);
    // The recorder numbers fonts from 200 in the order they are made, so this also pins the order:
    // slot 3 holds 200 and slot 6 holds 203.
    EXPECT_EQ(g.Font[fonts[i].slot], 200 + static_cast<int>(i));
  }
  // Slots 0 to 2 and 7 to 99 must keep -1, so a font stored in the wrong slot is caught.
  for (int slot = 0; slot < 100; ++slot) {
    if (slot < 3 || slot > 6) {
      EXPECT_EQ(g.Font[slot], -1);
    }
  }
  EXPECT_EQ(g.phase, Phase::Title);
  EXPECT_EQ(g.best, 0);
  EXPECT_EQ(g.playNo, 1);
}

TEST(SetUpTest, NamesTheShippedFontFolderBeforeTheFirstFont) {
  rec::Reset();
  auto game = std::make_unique<Game>();
  game->dataFolder = "/opt/game/DATA";
  game->record.recordPath = "/nonexistent/SCORE";
  SetUpGame(*game);
  EXPECT_EQ(rec::Rec().fontFolder, "/opt/game/DATA/font");
  // SetFontPlan notes how many fonts exist when it is called; 0 means the folder was named before
  // the first CreateFontToHandle.
  EXPECT_EQ(rec::Rec().fontsBeforeFolder, 0u);
  EXPECT_EQ(rec::Rec().fonts.size(), 4u);
}

// The three "Left" numbers say how many calls succeed before one fails, and a negative number
// never fails. The next four are the totals expected once the loop has ended, the failing call
// included.
struct LoopCase {
  const char* name;
  int presentsLeft, pumpsLeft, clearsLeft;
  int frames, presents, pumps, clears;
  std::deque<int> stepsDue = {};  // the clock's answers, turn by turn; then 1
};

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

// Nothing is pressed, so the game stays on the title and titleFrame counts the steps that ran.
// RunGame must return 0 however the loop ends, and must have called KitEnd.
TEST_P(LoopTest, EndsAtTheFirstFailureAndShutsTheKitDown) {
  const LoopCase& c = GetParam();
  rec::Reset();
  rec::Rec().presentsLeft = c.presentsLeft;
  rec::Rec().pumpsLeft = c.pumpsLeft;
  rec::Rec().clearsLeft = c.clearsLeft;
  rec::Rec().stepsDue = c.stepsDue;
  auto game = std::make_unique<Game>();
  game->record.recordPath = "/nonexistent/SCORE";
  EXPECT_EQ(RunGame(*game), 0);
  EXPECT_TRUE(rec::Rec().ended);
  EXPECT_EQ(game->state.titleFrame, c.frames);
  EXPECT_EQ(rec::Rec().presents, c.presents);
  EXPECT_EQ(rec::Rec().pumps, c.pumps);
  EXPECT_EQ(rec::Rec().clears, c.clears);
}

// The totals pin the order inside a step: pump, clear, frame, present. With three good pumps the
// fourth fails before its clear, giving 4 pumps but 3 of the rest; with two good clears the third
// fails before its frame, giving 3 pumps, 3 clears and 2 frames. A turn that owes 0 steps presents
// nothing: {1, 0, 1, -1} gives 1 + 0 + 1 = 2 of each, and the -1 ends the loop.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoopTest,
    ::testing::Values(LoopCase{"PresentAtOnce", 0, -1, -1, 1, 1, 1, 1},
                      LoopCase{"PresentLater", 5, -1, -1, 6, 6, 6, 6},
                      LoopCase{"Pump", -1, 3, -1, 3, 3, 4, 3},
                      LoopCase{"Clear", -1, -1, 2, 2, 2, 3, 3},
                      // Paused turns run no step; a late
                      // turn runs each step it owes.
                      LoopCase{"StepsAsDue", 4, -1, -1, 5, 5, 5, 5, {0, 0, 2, 1}},
                      // The window closed while paused.
                      LoopCase{"ClosedWhilePaused", -1, -1, -1, 2, 2, 2, 2, {1, 0, 1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

// No record yet: play 1 ends at a hit, the retry starts play 2, which ends too.
TEST_F(ScriptedPlayTest, TitleToPlayToResultToRetryKeepsTheRecordOnDisk) {
  ASSERT_FALSE(std::filesystem::exists(game->record.recordPath));
  EXPECT_EQ(g.playNo, 1);
  StartPlay();
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  ParkDotsFarAway(g);
  // Fifty frames of points first, so that the second play, with 3 frames before its hit, ends
  // below this score.
  Frames(50);
  PlayUntilHit();
  const int firstScore = g.score;
  ASSERT_GT(firstScore, 0);
  EXPECT_TRUE(rec::DrewText("初プレイ！！おめでとう！"));

  auto ints = SavedInts();
  // The file is 1,000,011 ints long whatever the number of plays. The scores of single plays start
  // at index 13: play 1 is there and play 2 at 14.
  ASSERT_EQ(ints.size() * 4, 4'000'044u);
  EXPECT_EQ(ints[kBestIndex], firstScore);
  EXPECT_EQ(ints[kPlayCountIndex], 1);
  EXPECT_EQ(ints[13], firstScore);

  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  rec::Rec().keys = {kit::kKeyReturn};
  // The hit frame was already the first result frame; with Return held through 255 more, the next
  // play has begun.
  Frames(255);
  rec::Rec().keys.clear();
  ASSERT_EQ(g.phase, Phase::Play);
  EXPECT_EQ(g.playNo, 2);
  EXPECT_EQ(SavedInts()[kPlayCountIndex], 1) << "the retry saves but adds nothing";

  Frames(3);  // a short play: less than the first
  PlayUntilHit();
  const int secondScore = g.score;
  ASSERT_LT(secondScore, firstScore);
  ints = SavedInts();
  EXPECT_EQ(ints[kBestIndex], firstScore);
  EXPECT_EQ(ints[kPlayCountIndex], 2);
  EXPECT_EQ(ints[13], firstScore);
  EXPECT_EQ(ints[14], secondScore);
  // The second score is lower, so best and prevBest both stay at the first and no new high score
  // is announced.
  EXPECT_EQ(g.best, firstScore);
  EXPECT_EQ(g.prevBest, firstScore);
  EXPECT_FALSE(rec::DrewText("HighScore!!"));
}

// The frame of the hit renders no word for the first time: every line of
// the result screen, its numbers aside, is prepared at set-up in its font.
TEST_F(ScriptedPlayTest, EveryResultLineIsPreparedAtSetUp) {
  // Reduces a line to its font and its wording, with each run of digits as one #. Font 203 with
  // "SCORE:1234" becomes "203:SCORE:#"; the font number is added after the replacement and so
  // stays exact.
  const auto shape = [](int font, const std::string& text) {
    return std::to_string(font) + ":" + std::regex_replace(text, std::regex("[0-9]+"), "#");
  };
  std::set<std::string> prepared;
  for (const auto& p : rec::Rec().prepared) {
    prepared.insert(shape(p.font, p.text));
  }
  g.playNo = 25;  // a milestone, and a first best: every line there is
  StartPlay();
  PlayUntilHit();
  std::set<std::string> drawn;
  // Texts are read before each Frame because the hit frame has already drawn the first result
  // lines, and the next clear would drop them.
  for (int frame = 0; frame < 300; ++frame) {
    for (const rec::Call& c : rec::Texts()) {
      drawn.insert(shape(c.font, c.text));
    }
    Frame();
  }
  // The line for a first play cannot appear while playNo is 25, so one more frame is drawn as play
  // 1 to collect it.
  g.playNo = 1;
  Frame();
  for (const rec::Call& c : rec::Texts()) {
    drawn.insert(shape(c.font, c.text));
  }
  // Without this count the loop below would pass on an empty set.
  EXPECT_EQ(drawn.size(), 8u) << "every kind of line was drawn";
  for (const std::string& line : drawn) {
    EXPECT_EQ(prepared.count(line), 1u) << line;
  }
}

TEST_F(ScriptedPlayTest, TwoHitsInOneFrameRecordThePlayOnce) {
  StartPlay();
  ParkDotsFarAway(g);
  Frames(5);
  // Three dots on the player's spot give several hits in one frame; the play count must still rise
  // by 1, not by the number of dots.
  for (int i = 0; i < 3; ++i) {
    g.dots.rd_x[i] = 400;
    g.dots.rd_y[i] = 300;
  }
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  Frame();
  ASSERT_EQ(g.phase, Phase::Result);
  const auto ints = SavedInts();
  EXPECT_EQ(ints[kPlayCountIndex], 1);
  EXPECT_EQ(g.playNo, 1);
}

TEST(RecordAtStartTest, ARecordFolderMissingFromTheStartIsNotShown) {
  rec::Reset();
  auto game = std::make_unique<Game>();
  game->record.recordPath = "/nonexistent/SCORE";
  rec::Rec().keys = {kit::kKeyReturn};
  // Return is held from the start and 300 pumps succeed, so the run goes on well past the title
  // before it ends.
  rec::Rec().pumpsLeft = 300;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(*game), 0);
  ::testing::internal::GetCapturedStderr();
  // The message after << is evaluated only when the check fails, and then the list has a first
  // entry to read.
  EXPECT_TRUE(rec::Rec().shown.empty()) << rec::Rec().shown[0];
}

TEST(SetUpTest, AKitThatCouldNotStartEndsTheRunWithOne) {
  rec::Reset();
  rec::Rec().kitFails = true;
  auto game = std::make_unique<Game>();
  game->record.recordPath = "/nonexistent/SCORE";
  EXPECT_EQ(RunGame(*game), 1);
  EXPECT_EQ(rec::Rec().presents, 0) << "no frame is shown";
  EXPECT_TRUE(rec::Rec().ended);
  // SelectBackBuffer would come next in the set-up order, so KitInit being last shows that set-up
  // stopped there.
  EXPECT_EQ(rec::Rec().setUp.back(), "KitInit") << "nothing is set up after a failed start";
  EXPECT_EQ(game->record.saver.Record(), nullptr) << "the record was never loaded";
}

// The window closed in the frame after the hit: the game ends only once the
// hit's save is on the disk.
TEST_F(ScriptedPlayTest, ClosingRightAfterAHitKeepsThePlay) {
  StartPlay();
  PlayUntilHit();
  // Score and path are copied first, because game is null after the reset. The file is read
  // directly for the same reason.
  const int score = g.score;
  const std::filesystem::path path = game->record.recordPath;
  // Destroying the game must wait for the pending save; the file is read straight afterwards, with
  // no frame in between.
  game.reset();
  const auto ints = ReadInts(path);
  ASSERT_EQ(ints.size() * 4, 4'000'044u);
  EXPECT_EQ(ints[kPlayCountIndex], 1);
  EXPECT_EQ(ints[13], score);
}

TEST(RecordAtStartTest, PlayCount24MakesThePlay25WithItsMilestone) {
  rec::Reset();
  auto game = std::make_unique<Game>();
  const testfiles::TempFolder folder;
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  WriteRecord(game->record.recordPath, 5000, 24);
  SetUpGame(*game);
  // The number of the play to come is the stored count plus one: 24 finished plays make this one
  // 25.
  EXPECT_EQ(game->state.playNo, 25);
  EXPECT_EQ(game->state.best, 5000);
  EXPECT_EQ(game->state.prevBest, 5000);
}

// What a save killed half-way left beside the record goes at the next start,
// once the folder is the game's.
TEST(RecordAtStartTest, ASavesLeftoverTemporaryIsRemovedAtStart) {
  rec::Reset();
  const testfiles::TempFolder folder;
  auto game = std::make_unique<Game>();
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  WriteRecord(game->record.recordPath, 700, 3);
  // The leftover carries the record's own name followed by a random-looking part and .tmp.
  const auto leftover = folder / "SCORE.プルモッカ！.Ab12Cd.tmp";
  testfiles::WriteBytes(leftover, testfiles::Bytes(4000, 1));
  SetUpGame(*game);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // Play 4 after a stored count of 3 shows that the record itself was kept and read.
  EXPECT_EQ(game->state.playNo, 4);
}

TEST(AbandonedPlayTest, ClosingDuringAPlayLeavesTheRecordAsItWas) {
  rec::Reset();
  const testfiles::TempFolder folder;
  auto game = std::make_unique<Game>();
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  WriteRecord(game->record.recordPath, 700, 3);
  const auto before = ReadInts(game->record.recordPath);
  rec::Rec().keys = {kit::kKeyReturn};  // straight into a play
  rec::Rec().mouseX = 400;
  rec::Rec().mouseY = 300;
  // Twenty pumps succeed, so twenty frames run before the next pump fails. The play has scored by
  // then but has no hit, and hence nothing to record.
  rec::Rec().pumpsLeft = 20;  // then the window is closed
  EXPECT_EQ(RunGame(*game), 0);
  EXPECT_EQ(game->state.phase, Phase::Play);
  EXPECT_GT(game->state.score, 0);
  EXPECT_EQ(ReadInts(game->record.recordPath), before);
}

}  // namespace
