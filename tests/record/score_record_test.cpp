#include "record/score_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void PutInt(Bytes& bytes, size_t index, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) bytes[4 * index + k] = static_cast<unsigned char>(u >> (8 * k));
}

std::int32_t GetInt(const Bytes& bytes, size_t index) {
  return static_cast<std::int32_t>(bytes[4 * index] | bytes[4 * index + 1] << 8 |
                                   bytes[4 * index + 2] << 16 |
                                   static_cast<std::uint32_t>(bytes[4 * index + 3]) << 24);
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("purumokka-record-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    path = folder / "SCORE.プルモッカ！";
  }
  void TearDown() override {
    umount2(folder.c_str(), MNT_DETACH);
    fs::remove_all(folder);
  }
  bool NoTempFileLeft() {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path() != path) return false;
    }
    return true;
  }

  fs::path folder;
  fs::path path;
  std::unique_ptr<ScoreRecord> record = std::make_unique<ScoreRecord>();
};

TEST_F(RecordTest, RoundTripKeepsEveryIntegerAndWritesLittleEndian) {
  for (int i = 0; i < kRecordInts; ++i) {
    record->ints[i] = static_cast<std::int32_t>(i * 2654435761u);
  }
  record->ints[kBestIndex] = 123456789;
  record->ints[kPlayCountIndex] = 42;
  record->ints[0] = -1;  // reserved integers come back as they were
  record->ints[9] = INT_MIN;
  ASSERT_TRUE(SaveRecord(*record, path));

  const Bytes bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 4'000'044u);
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
  int nextPlayNo;
  bool lastIntKept;  // whether integer 1,000,010 survived the load
};

class DamagedFileTest : public RecordTest, public ::testing::WithParamInterface<Damaged> {};

TEST_P(DamagedFileTest, LoadsWhatIsThereAndTheNextSaveWritesAWholeSaneRecord) {
  const Damaged& d = GetParam();
  if (d.size >= 0) {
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
  EXPECT_EQ(record->ints[3], d.size >= 16 ? 77 : 0);

  const int playNo = NextPlayNo(*record);
  RecordPlay(*record, playNo, 900);
  ASSERT_TRUE(SaveRecord(*record, path));
  const Bytes saved = ReadBytes(path);
  ASSERT_EQ(saved.size(), kRecordBytes);
  EXPECT_EQ(GetInt(saved, kBestIndex), std::max(d.loadedBest, 900));
  EXPECT_EQ(GetInt(saved, kPlayCountIndex), playNo);
  if (playNo <= kLastSlottedPlay) {
    EXPECT_EQ(GetInt(saved, kFirstPlaySlot + playNo), 900);
  }
  EXPECT_EQ(GetInt(saved, 3), d.size >= 16 ? 77 : 0);
  EXPECT_EQ(GetInt(saved, kRecordInts - 1),
            playNo == kLastSlottedPlay ? 900 : (d.lastIntKept ? 5555 : 0));
}

constexpr long kFull = static_cast<long>(kRecordBytes);

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(Damaged{"Missing", -1, 0, 0, 0, 1, false},
                      Damaged{"Empty", 0, 0, 0, 0, 1, false},
                      Damaged{"OneByte", 1, 0, 0, 0, 1, false},
                      Damaged{"FortySevenBytes", 47, 300, 5, 300, 1, false},  // half a play count
                      Damaged{"PartialLastInteger", kFull - 1, 300, 5, 300, 6, false},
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
  EXPECT_FALSE(SaveRecord(*record, missing));
  EXPECT_FALSE(fs::exists(folder / "SYSTEM"));
  LoadRecord(*record, missing);
  EXPECT_EQ(NextPlayNo(*record), 1);
}

// A save that cannot finish leaves the old file exactly as it was.
TEST_F(RecordTest, AFailedSaveLeavesTheOldFileByteForByte) {
  RecordPlay(*record, 1, 111);
  ASSERT_TRUE(SaveRecord(*record, path));
  const Bytes old = ReadBytes(path);
  RecordPlay(*record, 2, 222);

  // Something in the way of the temporary file: a folder, then a link to a
  // full device, which the save must not follow.
  fs::path temp = path;
  temp += ".tmp";
  fs::create_directory(temp);
  EXPECT_FALSE(SaveRecord(*record, path));
  EXPECT_EQ(ReadBytes(path), old);
  fs::remove(temp);
  fs::create_symlink("/dev/full", temp);
  EXPECT_FALSE(SaveRecord(*record, path));
  EXPECT_EQ(ReadBytes(path), old);
  fs::remove(temp);

  if (geteuid() != 0) {  // root writes anywhere; the full disk below covers it
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveRecord(*record, path));
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), old);
  }
}

TEST_F(RecordTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=6m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  RecordPlay(*record, 1, 111);
  ASSERT_TRUE(SaveRecord(*record, path));  // 4 MB of 6: the next whole copy cannot fit
  const Bytes old = ReadBytes(path);
  RecordPlay(*record, 2, 222);
  EXPECT_FALSE(SaveRecord(*record, path));
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_TRUE(NoTempFileLeft());
}

// Kill a process that keeps saving, at random moments: the file on disk is
// always one whole record, never a torn one.
TEST_F(RecordTest, AKillDuringSavesNeverLeavesATornFile) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto r = std::make_unique<ScoreRecord>();
      for (std::int32_t n = 1;; ++n) {
        r->ints.fill(n);
        SaveRecord(*r, path);
      }
    }
    usleep(std::uniform_int_distribution<int>(1'000, 60'000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!fs::exists(path)) continue;  // killed before the first save finished
    const Bytes bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), kRecordBytes) << "round " << round;
    const std::int32_t n = GetInt(bytes, 0);
    for (int i = 0; i < kRecordInts; i += 997) {
      ASSERT_EQ(GetInt(bytes, i), n) << "round " << round << " integer " << i;
    }
    ASSERT_EQ(GetInt(bytes, kRecordInts - 1), n);
  }
}

}  // namespace
