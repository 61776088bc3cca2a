// The record's save against what only a POSIX system can set up: FIFOs,
// links, permissions seen by an ordinary user, a full disk, a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "record/record_test_fixture.h"
#include "record/record_writer.h"
#include "record/score_record.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using testfiles::Bytes;
using testfiles::GetInt;
using testfiles::ReadBytes;
using testfiles::WriteBytes;

// A test may have mounted a small file system on the folder.
class PosixRecordTest : public RecordTest {
 protected:
  void TearDown() override { umount2(folder.c_str(), MNT_DETACH); }
};

// Runs `body` as an ordinary user: root may write anywhere, and the cases
// that depend on permissions must be seen as a player sees them. Returns
// false when that is impossible here.
bool AsPlayer(const fs::path& folder, const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return true;
  }
  constexpr uid_t kNobody = 65534;
  // The folder and what is in it become the player's.
  auto handOver = [&](uid_t to) {
    bool ok = lchown(folder.c_str(), to, to) == 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      ok = lchown(entry.path().c_str(), to, to) == 0 && ok;
    }
    return ok;
  };
  const bool handed = handOver(kNobody);
  const pid_t child = fork();
  if (child == 0) {
    if (!handed || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(77);
    }
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  handOver(0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player's part failed";
  return true;
}

// What a player or a hostile local user may have left in the record's
// folder, and what a save must do with it.
struct Hostile {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& record)> prepare;
  bool asPlayer;  // the case is about permissions: run it as an ordinary user
  bool saved;
  std::function<void(const fs::path& folder, const fs::path& record)> check;
  bool needsRoot = false;  // the case needs another user's files
};

const fs::path kVictim = "victim";
const Bytes kVictimBytes = {'k', 'e', 'e', 'p'};
const fs::path kOldTemp = "SCORE.プルモッカ！.tmp";  // where earlier versions made theirs

void ExpectVictimUntouched(const fs::path& folder, const fs::path&) {
  EXPECT_EQ(ReadBytes(folder / kVictim), kVictimBytes);
}

fs::perms PermsOf(const fs::path& path) { return fs::status(path).permissions(); }

// A link named like the record, leading to a file of the player's.
void PlantLink(const fs::path& folder, const fs::path& record, uid_t owner) {
  fs::remove(record);
  fs::create_symlink(folder / kVictim, record);
  ASSERT_EQ(lchown(record.c_str(), owner, owner), 0);
}

constexpr uid_t kOtherUser = 65534;

// A file hard-linked to the record before the save still holds what the
// record held then.
void ExpectLinkedUnchanged(const fs::path& folder, const fs::path&) {
  auto linked = std::make_unique<ScoreRecord>();
  EXPECT_EQ(LoadRecord(*linked, folder / "linked").status, RecordStatus::Loaded);
  EXPECT_EQ(NextPlayNo(*linked), 2) << "written through the hard link";
}

const Hostile kHostileCases[] = {
    {"FifoAtTheRecord",
     [](auto&, auto& record) {
       fs::remove(record);
       ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
     },
     false, false, [](auto&, auto& record) { EXPECT_TRUE(fs::is_fifo(record)); }},
    {"FifoAtTheTemporary",
     [](auto& folder, auto&) { ASSERT_EQ(mkfifo((folder / kOldTemp).c_str(), 0600), 0); }, false,
     true, [](auto& folder, auto&) { EXPECT_TRUE(fs::is_fifo(folder / kOldTemp)); }},
    {"HardLinkedTemporary",
     [](auto& folder, auto&) { fs::create_hard_link(folder / kVictim, folder / kOldTemp); }, false,
     true, ExpectVictimUntouched},
    {"SymlinkedTemporary",
     [](auto& folder, auto&) { fs::create_symlink(folder / kVictim, folder / kOldTemp); }, false,
     true, ExpectVictimUntouched},
    {"FolderAtTheTemporary", [](auto& folder, auto&) { fs::create_directory(folder / kOldTemp); },
     false, true, [](auto& folder, auto&) { EXPECT_TRUE(fs::is_directory(folder / kOldTemp)); }},
    {"SymlinkedRecord",
     [](auto& folder, auto& record) {
       fs::create_directory(folder / "synced");
       fs::rename(record, folder / "synced" / "real");
       fs::create_symlink("synced/real", record);
     },
     false, true,
     [](auto& folder, auto& record) {
       EXPECT_TRUE(fs::is_symlink(record));
       EXPECT_EQ(fs::file_size(folder / "synced" / "real"), kRecordBytes);
     }},
    {"PrivateRecord",
     [](auto&, auto& record) {
       fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
     },
     false, true,
     [](auto&, auto& record) {
       EXPECT_EQ(PermsOf(record), fs::perms::owner_read | fs::perms::owner_write);
     }},
    {"ReadOnlyRecord", [](auto&, auto& record) { fs::permissions(record, fs::perms::owner_read); },
     true, false, nullptr},
    {"WritableRecordInAReadOnlyFolder",
     [](auto& folder, auto&) {
       fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
     },
     true, true, nullptr},
    // Rewritten in place, the record would change every file it is
    // hard-linked to; the replacing path breaks the link instead.
    {"HardLinkedRecordInAReadOnlyFolder",
     [](auto& folder, auto& record) {
       fs::create_hard_link(record, folder / "linked");
       fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
     },
     true, false, ExpectLinkedUnchanged},
    {"HardLinkedRecord",
     [](auto& folder, auto& record) { fs::create_hard_link(record, folder / "linked"); }, false,
     true, ExpectLinkedUnchanged},
    // A link where someone else could have put it is not written through,
    // even when the record's folder was not checked at the start.
    {"LinkPlantedByAnotherUserInASharedFolder",
     [](auto& folder, auto& record) {
       ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
       PlantLink(folder, record, kOtherUser);
     },
     false, false, [](auto&, auto& record) { EXPECT_TRUE(fs::is_symlink(record)); }, true},
    {"LinkInAFolderOfAnotherUser",
     [](auto& folder, auto& record) {
       PlantLink(folder, record, geteuid());
       ASSERT_EQ(lchown(folder.c_str(), kOtherUser, kOtherUser), 0);
     },
     false, false, [](auto&, auto& record) { EXPECT_TRUE(fs::is_symlink(record)); }, true},
};

class HostileFolderTest : public PosixRecordTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileFolderTest, TheSaveNeitherHangsNorWritesThroughNorUndoesWhatIsThere) {
  const Hostile& c = GetParam();
  if (c.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "another user's files can only be made as root";
  }
  WriteBytes(folder / kVictim, kVictimBytes);
  RecordPlay(*record, 1, 111);
  ASSERT_TRUE(SaveRecord(*record, path).saved);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  c.prepare(folder, path);
  if (HasFatalFailure()) {
    return;
  }
  RecordPlay(*record, 2, 222);

  auto saveAndLoad = [&] {
    const SaveResult saved = SaveRecord(*record, path);
    EXPECT_EQ(saved.saved, c.saved) << saved.problem;
    EXPECT_EQ(saved.problem.empty(), c.saved);
    // A link that was not saved through is not the record.
    if (c.saved || fs::is_regular_file(fs::symlink_status(path))) {
      auto loaded = std::make_unique<ScoreRecord>();
      EXPECT_EQ(LoadRecord(*loaded, path).status, RecordStatus::Loaded);
      EXPECT_EQ(NextPlayNo(*loaded), c.saved ? 3 : 2);
    }
  };
  if (c.asPlayer) {
    if (!AsPlayer(folder, saveAndLoad)) {
      GTEST_SKIP() << "cannot run as an ordinary user here";
    }
  } else {
    saveAndLoad();
  }
  fs::permissions(folder, fs::perms::owner_all);
  if (c.check) {
    c.check(folder, path);
  }
  ExpectVictimUntouched(folder, path);
}

INSTANTIATE_TEST_SUITE_P(States, HostileFolderTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a missing file is a first run; a record that is there but cannot be
// read must not be taken for one (the game would save over it).
TEST_F(PosixRecordTest, ARecordThatCannotBeReadIsNotAFirstRun) {
  RecordPlay(*record, 7, 700);
  ASSERT_TRUE(SaveRecord(*record, path).saved);
  fs::permissions(path, fs::perms::none);
  const bool ran = AsPlayer(folder, [&] {
    auto loaded = std::make_unique<ScoreRecord>();
    const LoadResult result = LoadRecord(*loaded, path);
    EXPECT_EQ(result.status, RecordStatus::Unreadable);
    EXPECT_NE(result.problem.find("Permission denied"), std::string::npos) << result.problem;
    EXPECT_EQ(NextPlayNo(*loaded), 1);
  });
  if (!ran) {
    GTEST_SKIP() << "cannot run as an ordinary user here";
  }
  auto missing = std::make_unique<ScoreRecord>();
  EXPECT_EQ(LoadRecord(*missing, folder / "none").status, RecordStatus::FirstRun);
}

TEST_F(PosixRecordTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=6m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  RecordPlay(*record, 1, 111);
  ASSERT_TRUE(SaveRecord(*record, path).saved);  // 4 MB of 6: the next whole copy cannot fit
  const Bytes old = ReadBytes(path);
  RecordPlay(*record, 2, 222);
  EXPECT_FALSE(SaveRecord(*record, path).saved);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_TRUE(NoTempFileLeft());
}

// A process that keeps saving, directly or through the writer, is killed at
// random moments: the file on disk is always one whole record as some save
// wrote it, never a torn one.
struct KillCase {
  const char* name;
  void (*saveForever)(const fs::path& path);
  // Whether the bytes are a record some save of saveForever wrote.
  void (*expectWhole)(const Bytes& bytes, int round);
};

const KillCase kKillCases[] = {
    {"Direct",
     [](const fs::path& path) {
       auto r = std::make_unique<ScoreRecord>();
       for (std::int32_t n = 1;; ++n) {
         r->ints.fill(n);
         (void)SaveRecord(*r, path);
       }
     },
     [](const Bytes& bytes, int round) {
       const std::int32_t n = GetInt(bytes, 0);
       for (int i = 0; i < kRecordInts; i += 997) {
         ASSERT_EQ(GetInt(bytes, i), n) << "round " << round << " integer " << i;
       }
       ASSERT_EQ(GetInt(bytes, kRecordInts - 1), n);
     }},
    {"ThroughTheWriter",
     [](const fs::path& path) {
       RecordWriter writer;
       writer.Start(std::make_unique<ScoreRecord>(), path);
       for (int n = 1;; ++n) {
         writer.RecordPlay(n, n);
         writer.Save();
         if (n % 8 == 0) {
           writer.Flush();  // saves both queued and in flight, without a flood of requests
         }
       }
     },
     [](const Bytes& bytes, int round) {
       const std::int32_t n = GetInt(bytes, kPlayCountIndex);
       ASSERT_GE(n, 1) << "round " << round;
       ASSERT_EQ(GetInt(bytes, kBestIndex), n) << "round " << round;
       int play = 1;  // the first slot that is not as the saves made it, if any
       while (play <= kLastSlottedPlay &&
              GetInt(bytes, kFirstPlaySlot + play) == (play <= n ? play : 0)) {
         ++play;
       }
       ASSERT_GT(play, kLastSlottedPlay) << "round " << round << " play " << play << " of " << n;
     }},
};

class KillTest : public PosixRecordTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillTest, AKillDuringSavesNeverLeavesATornFile) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      GetParam().saveForever(path);
      _exit(0);
    }
    usleep(std::uniform_int_distribution<int>(1'000, 60'000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!fs::exists(path)) continue;  // killed before the first save finished
    const Bytes bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), kRecordBytes) << "round " << round;
    GetParam().expectWhole(bytes, round);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, KillTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
