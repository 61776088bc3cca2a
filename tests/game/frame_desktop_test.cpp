// The frame code against what the desktop has and the browser's build does
// not: another copy holding the record's folder (the page has one copy per
// browser profile instead), a disk that holds a save back, and what is said on
// standard error, which GoogleTest cannot capture under Emscripten.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/kit.h"
#include "support/test_files.h"
#include "test_support.h"

namespace {

using testfiles::ReadInts;

// A save that fails is said once a run, however often it fails.
TEST(RecordAtStartTest, AFailingSaveIsToldOnce) {
  rec::Reset();
  auto game = std::make_unique<Game>();
  game->record.recordPath = "/nonexistent/SCORE";
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().pumpsLeft = 300;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(*game), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(game->state.playNo, 2);
  EXPECT_NE(said.find("not saved"), std::string::npos) << said;
  EXPECT_EQ(said.find("not saved"), said.rfind("not saved")) << said;
}

// Where no console shows stderr, a record that is not being kept is shown to
// the player, once a run; a record folder missing from the start is no news.
TEST_F(ScriptedPlayTest, TheFirstRecordProblemOfARunIsShownToThePlayerOnce) {
  std::filesystem::create_directory(game->record.recordPath);  // now no save can replace it
  ::testing::internal::CaptureStderr();
  StartPlay();
  PlayUntilHit();
  game->record.saver.Flush();
  rec::Rec().keys = {kit::kKeyReturn};
  Frames(260);  // the failure is told, then a retry saves and fails again
  rec::Rec().keys.clear();
  PlayUntilHit();
  game->record.saver.Flush();
  Frame();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(rec::Rec().shown.size(), 1u) << said;
  EXPECT_NE(rec::Rec().shown[0].find("not saved"), std::string::npos) << rec::Rec().shown[0];
  EXPECT_NE(said.find("not saved"), std::string::npos) << said;
}

// Closed while the disk holds the hit's save: the window goes at once, and
// the game ends once the save is on the disk.
TEST(ClosingTest, TheWindowGoesBeforeAHeldSaveIsWritten) {
  rec::Reset();
  const testfiles::TempFolder folder;
  auto game = std::make_unique<Game>();
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
  rec::Rec().mouseY = 0;
  rec::Rec().pumpsLeft = 60;  // then the close box, long before the retry
  bool writtenAtKitEnd = true;
  rec::Rec().atKitEnd = [&] { writtenAtKitEnd = std::filesystem::exists(game->record.recordPath); };
  SetSaveDelayForBenchmarks(1000);
  EXPECT_EQ(RunGame(*game), 0);
  SetSaveDelayForBenchmarks(0);
  EXPECT_EQ(game->state.phase, Phase::Result);
  EXPECT_FALSE(writtenAtKitEnd) << "the window stayed until the save was written";
  EXPECT_EQ(ReadInts(game->record.recordPath)[kPlayCountIndex], 1) << "the play was not saved";
}

// A save cut short by a kill leaves its new copy beside the record where the
// system makes no unnamed files (Windows, some mounted file systems). The
// next start, once it holds the folder's lock, removes the copies the save
// names and nothing else; while another copy holds the folder it removes none.
TEST(RecordAtStartTest, LeftoverCopiesOfTheRecordAreRemovedByTheCopyHoldingTheFolder) {
  struct Leftover {
    const char8_t* name;
    bool ours;
  };
  const Leftover leftovers[] = {
      {u8"SCORE.プルモッカ！.a1B2c3.tmp", true},    // made under a random name
      {u8"SCORE.プルモッカ！.0f1e2d3c.tmp", true},  // an unnamed copy once named, or Windows'
      {u8"SCORE.プルモッカ！.a1B2c.tmp", false},
      {u8"SCORE.プルモッカ！.a1B2c3d.tmp", false},
      {u8"SCORE.プルモッカ！.0A1B2C3D.tmp", false},
      {u8"SCORE.プルモッカ！.a1-2c3.tmp", false},
      {u8"SCORE.プルモッカ！.a1B2c3.tmp.old", false},
      {u8"SCORE.プルモッカ！.tmp", false},
      {u8"SCORE.a1B2c3.tmp", false},
      {u8"notes.a1B2c3.tmp", false},
  };
  const std::filesystem::path notAFile = u8"SCORE.プルモッカ！.b1B2c3.tmp";
  for (const bool otherCopy : {true, false}) {
    rec::Reset();
    const testfiles::TempFolder folder;
    auto game = std::make_unique<Game>();
    game->record.recordPath = folder / u8"SCORE.プルモッカ！";
    WriteRecord(game->record.recordPath, 700, 3);
    for (const Leftover& leftover : leftovers) {
      std::ofstream(folder / leftover.name) << "left";
    }
    std::filesystem::create_directory(folder / notAFile);
    std::string problem;
    platform::FolderLock held;
    if (otherCopy) {
      held = platform::LockFolder(folder.path(), problem);
      ASSERT_EQ(held.result, platform::LockResult::Taken) << problem;
    }
    EXPECT_EQ(SetUpGame(*game), otherCopy ? SetUpOutcome::SecondCopy : SetUpOutcome::Running);
    for (const Leftover& leftover : leftovers) {
      EXPECT_EQ(std::filesystem::exists(folder / leftover.name), !leftover.ours || otherCopy)
          << reinterpret_cast<const char*>(leftover.name)
          << (otherCopy ? " with another copy" : "");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / notAFile));
    EXPECT_EQ(ReadInts(game->record.recordPath).size(), static_cast<std::size_t>(kRecordInts));
    platform::ReleaseFolderLock(held);
  }
}

}  // namespace
