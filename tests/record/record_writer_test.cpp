// The writer that saves the record beside the frame loop, with real files.
#include "record/record_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadInts;

// What the frame asks of the writer, one letter a request: P a play ends
// (numbered in order, scoring 10 x its number), S a save.
struct Requests {
  const char* name;
  const char* asked;
  int savedPlays;  // the play count in the file at the end; -1: no file
};

class WriterTest : public ::testing::TestWithParam<Requests> {};

// Everything is asked for at once and the writer is stopped at once, as when
// the window is closed right after a hit: what ends on the disk is the state
// of the last save, whole.
TEST_P(WriterTest, TheLastSaveAskedForIsOnTheDiskAfterShutDown) {
  const Requests& c = GetParam();
  const testfiles::TempFolder folder;
  const fs::path path = folder / "SCORE";
  {
    RecordWriter writer;
    writer.Start(std::make_unique<ScoreRecord>(), path);
    int plays = 0;
    for (const char* r = c.asked; *r != 0; ++r) {
      if (*r == 'P') {
        ++plays;
        writer.RecordPlay(plays, 10 * plays);
      } else {
        writer.Save();
      }
    }
  }
  if (c.savedPlays < 0) {
    EXPECT_FALSE(fs::exists(path));
    return;
  }
  const std::vector<std::int32_t> ints = ReadInts(path);
  ASSERT_EQ(ints.size(), static_cast<std::size_t>(kRecordInts));
  EXPECT_EQ(ints[kPlayCountIndex], c.savedPlays);
  EXPECT_EQ(ints[kBestIndex], 10 * c.savedPlays);
  for (int play = 1; play <= c.savedPlays + 1; ++play) {
    EXPECT_EQ(ints[kFirstPlaySlot + play], play <= c.savedPlays ? 10 * play : 0) << play;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WriterTest,
    ::testing::Values(Requests{"NothingAsked", "", -1}, Requests{"PlayWithoutSave", "P", -1},
                      Requests{"OneSave", "PS", 1}, Requests{"SaveAgainAtTheRetry", "PSS", 1},
                      Requests{"TwoInQuickSuccession", "PSPS", 2},
                      Requests{"APlayAfterTheLastSaveWaitsForItsOwn", "PSP", 1},
                      Requests{"ManyInQuickSuccession", "PSSPSPSPSPSSPSPSPSPS", 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriterFlushTest, EachSaveLandsBeforeTheNextIsAskedForWhenFlushed) {
  const testfiles::TempFolder folder;
  const fs::path path = folder / "SCORE";
  RecordWriter writer;
  writer.Start(std::make_unique<ScoreRecord>(), path);
  for (int play = 1; play <= 3; ++play) {
    writer.RecordPlay(play, 100 - play);
    writer.Save();
    writer.Flush();
    const std::vector<std::int32_t> ints = ReadInts(path);
    ASSERT_EQ(ints.size(), static_cast<std::size_t>(kRecordInts));
    EXPECT_EQ(ints[kPlayCountIndex], play);
    EXPECT_EQ(ints[kBestIndex], 99);
    EXPECT_EQ(ints[kFirstPlaySlot + play], 100 - play);
  }
  EXPECT_TRUE(writer.TakeProblems().empty());
}

// A failed save is told once, and the next save tries again with everything.
TEST(WriterProblemTest, AFailedSaveIsReportedAndTheNextOneCatchesUp) {
  const testfiles::TempFolder folder;
  const fs::path path = folder / "SYSTEM" / "SCORE";
  RecordWriter writer;
  writer.Start(std::make_unique<ScoreRecord>(), path);
  writer.RecordPlay(1, 50);
  writer.Save();
  writer.Flush();
  const std::vector<std::string> problems = writer.TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("SYSTEM"), std::string::npos) << problems[0];
  EXPECT_TRUE(writer.TakeProblems().empty()) << "told once";

  fs::create_directory(folder / "SYSTEM");
  writer.RecordPlay(2, 70);
  writer.Save();
  writer.Flush();
  EXPECT_TRUE(writer.TakeProblems().empty());
  const std::vector<std::int32_t> ints = ReadInts(path);
  ASSERT_EQ(ints.size(), static_cast<std::size_t>(kRecordInts));
  EXPECT_EQ(ints[kPlayCountIndex], 2);
  EXPECT_EQ(ints[kFirstPlaySlot + 1], 50);
  EXPECT_EQ(ints[kFirstPlaySlot + 2], 70);
}

TEST(WriterStopTest, RequestsAfterStopAreDroppedAndFlushDoesNotWait) {
  const testfiles::TempFolder folder;
  const fs::path path = folder / "SCORE";
  RecordWriter writer;
  writer.Save();  // not started: nothing to save
  writer.Flush();
  writer.Start(std::make_unique<ScoreRecord>(), path);
  writer.Stop();
  writer.RecordPlay(1, 10);
  writer.Save();
  writer.Flush();
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
