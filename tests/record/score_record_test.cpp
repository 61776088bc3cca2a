/*
 * Saves score records to a temporary folder, checks the raw bytes on disk, and loads them back.
 * The file under test is 1,000,011 little-endian 32-bit integers, 4,000,044 bytes: the best score
 * at index 10, the play count at 11, and the score of play n at 12 + n. A parameterised test cuts,
 * lengthens or falsifies that image, loads it, then records one more play and saves again. The
 * remaining tests call RecordPlay on a fresh record in memory, or save where the folder does not
 * exist.
 */
#include "record/score_record.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "record/record_test_fixture.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using testfiles::Bytes;
using testfiles::GetInt;
using testfiles::PutInt;
using testfiles::ReadBytes;
using testfiles::WriteBytes;

TEST_F(RecordTest, RoundTripKeepsEveryIntegerAndWritesLittleEndian) {
  for (int i = 0; i < kRecordInts; ++i) {
    // The unsigned product wraps modulo 2^32, and as the multiplier is odd each index gets a
    // different value, so a shifted or swapped integer cannot pass unnoticed.
    record->ints[i] = static_cast<std::int32_t>(i * 2654435761u);
  }
  record->ints[kBestIndex] = 123456789;
  record->ints[kPlayCountIndex] = 42;
  record->ints[0] = -1;  // reserved integers come back as they were
  record->ints[9] = INT_MIN;
  ASSERT_TRUE(SaveRecord(*record, path).saved);

  const Bytes bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 4'000'044u);
  // Bytes 40 to 47 are integers 10 and 11. 123456789 is 0x075BCD15, so its lowest byte, 0x15,
  // comes first.
  EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.begin() + 48),
            Bytes({0x15, 0xCD, 0x5B, 0x07, 42, 0, 0, 0}));

  auto loaded = std::make_unique<ScoreRecord>();
  LoadRecord(*loaded, path);
  EXPECT_EQ(loaded->ints, record->ints);
  EXPECT_TRUE(NoTempFileLeft());
}

struct Damaged {
  const char* name;
  long size;  // bytes in the file; -1: no file
  int best;   // integer 10 written into the file, where it fits
  int count;  // integer 11
  int loadedBest;
  // One more than the stored count, except that a negative count gives 1 and INT_MAX stays INT_MAX
  // instead of overflowing.
  int nextPlayNo;
  bool lastIntKept;  // whether integer 1,000,010 survived the load
};

class DamagedFileTest : public RecordTest, public ::testing::WithParamInterface<Damaged> {};

TEST_P(DamagedFileTest, LoadsWhatIsThereAndTheNextSaveWritesAWholeSaneRecord) {
  const Damaged& d = GetParam();
  if (d.size >= 0) {
    // Built larger than any case needs, so that the PutInt calls below stay inside the buffer even
    // for an empty file; the resize then cuts it to the case's length.
    Bytes bytes(std::max<long>(d.size, kRecordBytes + 8), 0);
    PutInt(bytes, 3, 77);  // a reserved integer
    PutInt(bytes, kBestIndex, d.best);
    PutInt(bytes, kPlayCountIndex, d.count);
    PutInt(bytes, kRecordInts - 1, 5555);
    bytes.resize(d.size);
    WriteBytes(path, bytes);
  }
  record->ints.fill(-9);  // the load must not keep anything of what was there
  LoadRecord(*record, path);
  EXPECT_EQ(RecordedBest(*record), d.loadedBest);
  EXPECT_EQ(NextPlayNo(*record), d.nextPlayNo);
  EXPECT_EQ(record->ints[kRecordInts - 1], d.lastIntKept ? 5555 : 0);
  // Integer 3 lies in bytes 12 to 15, so it survives only in files of at least 16 bytes.
  EXPECT_EQ(record->ints[3], d.size >= 16 ? 77 : 0);

  const int playNo = NextPlayNo(*record);
  RecordPlay(*record, playNo, 900);
  ASSERT_TRUE(SaveRecord(*record, path).saved);
  const Bytes saved = ReadBytes(path);
  // Whatever length was loaded, from no file to 8 bytes too many, the save writes exactly one
  // whole record.
  ASSERT_EQ(saved.size(), kRecordBytes);
  EXPECT_EQ(GetInt(saved, kBestIndex), std::max(d.loadedBest, 900));
  EXPECT_EQ(GetInt(saved, kPlayCountIndex), playNo);
  if (playNo <= kLastSlottedPlay) {
    EXPECT_EQ(GetInt(saved, kFirstPlaySlot + playNo), 900);
  }
  EXPECT_EQ(GetInt(saved, 3), d.size >= 16 ? 77 : 0);
  // With a count of 999,997 the next play is 999,998, whose slot is the last integer, so 900
  // replaces the 5555 there.
  EXPECT_EQ(GetInt(saved, kRecordInts - 1),
            playNo == kLastSlottedPlay ? 900 : (d.lastIntKept ? 5555 : 0));
}

constexpr long kFull = static_cast<long>(kRecordBytes);

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(Damaged{"Missing", -1, 0, 0, 0, 1, false},
                      Damaged{"Empty", 0, 0, 0, 0, 1, false},
                      Damaged{"OneByte", 1, 0, 0, 0, 1, false},
                      Damaged{"FortySevenBytes", 47, 300, 5, 300, 6,
                              false},  // 05 00 00 of the count
                      Damaged{"PartialLastInteger", kFull - 1, 300, 5, 300, 6, true},
                      Damaged{"ExactlyFull", kFull, 300, 5, 300, 6, true},
                      Damaged{"Longer", kFull + 8, 300, 5, 300, 6, true},
                      Damaged{"CountMinusOne", kFull, 300, -1, 300, 1, true},
                      Damaged{"CountZero", kFull, 300, 0, 300, 1, true},
                      Damaged{"Count24", kFull, 300, 24, 300, 25, true},
                      Damaged{"Count999997", kFull, 300, 999'997, 300, 999'998, true},
                      Damaged{"Count999998", kFull, 300, 999'998, 300, 999'999, true},
                      Damaged{"CountMax", kFull, 300, INT_MAX, 300, INT_MAX, true},
                      Damaged{"CountMin", kFull, 300, INT_MIN, 300, 1, true},
                      Damaged{"NegativeBest", kFull, -50, 7, 0, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordPlay, WritesOnlyInsideTheRecordAndNeverTheReserved) {
  struct Row {
    int playNo;
    int slot;  // the integer that takes the score, or -1
  };
  // Play 999,998 is the last with a slot: 12 + 999,998 is index 1,000,010. Plays 0 and -5 would
  // land on 12 and 7, below the first play's slot, so they must get none.
  for (const Row& row : std::vector<Row>{{1, 13},
                                         {2, 14},
                                         {999'998, kRecordInts - 1},
                                         {999'999, -1},
                                         {INT_MAX, -1},
                                         {0, -1},
                                         {-5, -1}}) {
    auto record = std::make_unique<ScoreRecord>();
    RecordPlay(*record, row.playNo, 321);
    for (int i = 0; i < kRecordInts; ++i) {
      // The best and the count are written even when the play has no slot, and the count takes the
      // number as given, -5 included.
      const int expected = i == kBestIndex        ? 321
                           : i == kPlayCountIndex ? row.playNo
                           : i == row.slot        ? 321
                                                  : 0;
      ASSERT_EQ(record->ints[i], expected) << "play " << row.playNo << " integer " << i;
    }
  }
}

TEST(RecordPlay, TheBestOnlyGrows) {
  auto record = std::make_unique<ScoreRecord>();
  RecordPlay(*record, 1, 500);
  RecordPlay(*record, 2, 200);
  EXPECT_EQ(RecordedBest(*record), 500);
  RecordPlay(*record, 3, 501);
  EXPECT_EQ(RecordedBest(*record), 501);
}

TEST_F(RecordTest, NoFolderMeansNothingIsStored) {
  const fs::path missing = folder / "SYSTEM" / "SCORE.プルモッカ！";
  RecordPlay(*record, 1, 10);
  EXPECT_FALSE(SaveRecord(*record, missing).saved);
  EXPECT_FALSE(fs::exists(folder / "SYSTEM"));
  // The record held play 1, so a next number of 1 shows that loading a missing file clears it; had
  // it been kept, the answer would be 2.
  LoadRecord(*record, missing);
  EXPECT_EQ(NextPlayNo(*record), 1);
}

}  // namespace
