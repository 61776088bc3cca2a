// The frame code against what only a POSIX system sets up in a test: a FIFO
// at the record, and a second process holding the record's folder.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "kit/kit.h"
#include "platform/locks.h"
#include "support/test_files.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A record that is there but cannot be read (here a FIFO, which would also
// have blocked the start) is never saved over: the game plays on, says why
// once, and leaves it as it was.
TEST(RecordAtStartTest, AnUnreadableRecordIsPlayedWithoutEverBeingSaved) {
  rec::Reset();
  const testfiles::TempFolder folder;
  auto game = std::make_unique<Game>();
  game->recordPath = folder / "SCORE.プルモッカ！";
  ASSERT_EQ(mkfifo(game->recordPath.c_str(), 0600), 0);
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
  rec::Rec().mouseY = 0;
  rec::Rec().pumpsLeft = 300;  // then the close box; Return retries on the way
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(*game), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(game->state.playNo, 2) << "a play ended and a retry began";
  EXPECT_TRUE(std::filesystem::is_fifo(game->recordPath));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot read"), said.rfind("cannot read")) << "said once: " << said;
}

// A second copy ends before anything is set up: no window, no record read,
// no writer started. Two copies never share one record even from two sessions
// whose single-copy locks differ: the record's folder is locked for the run.
TEST(SetUpTest, ASecondCopyEndsQuietlyWithoutTouchingTheRecord) {
  struct Case {
    const char* name;
    bool holdFolder;  // else the per-user lock
  };
  for (const Case c : {Case{"PerUserLockHeld", false}, Case{"RecordFolderHeld", true}}) {
    rec::Reset();
    const testfiles::TempFolder folder;
    const testfiles::TempFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string lockName = "purumokka-frame-test-" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      std::string problem;
      if (c.holdFolder) {
        platform::LockFolder(folder.path(), problem);
      } else {
        platform::TakeSingleCopyLock(lockName, problem);
      }
      const char ok = 'y';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    auto game = std::make_unique<Game>();
    game->singleCopyLock = lockName;
    game->recordPath = folder / "SCORE.プルモッカ！";
    EXPECT_EQ(RunGame(*game), 0) << c.name;
    EXPECT_TRUE(rec::Rec().setUp.empty()) << c.name << ": no window, nothing set up";
    EXPECT_EQ(game->saver.Record(), nullptr) << c.name << ": the record was never loaded";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    rec::Rec().presentsLeft = 1;
    EXPECT_EQ(RunGame(*game), 0) << c.name;
    EXPECT_FALSE(rec::Rec().setUp.empty()) << c.name << ": the locks are free again";
  }
}

constexpr uid_t kOtherUser = 65534;

// Runs `hold` in a child process as another user, until the returned guard
// goes; the child says 'y' once it holds what it took.
struct OtherUser {
  pid_t pid = -1;
  ~OtherUser() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};
void StartOtherUser(OtherUser& other, const std::function<bool()>& hold) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  other.pid = fork();
  ASSERT_GE(other.pid, 0);
  if (other.pid == 0) {
    const char ok = setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 && hold() ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, 'y');
}

// A data folder several users share (1777): another user may make
// purumokka/SYSTEM in it before the player does, open to all, plant a link
// named like the record to a file of the player's, or hold the folder's lock.
// The game plays on without reading, locking or saving there, and says why
// once; a folder the player made there is used as ever.
TEST(RecordFolderTest, AFolderAnotherUserControlsIsPlayedWithoutSavingThroughIt) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "another user's folder can only be made as root";
  }
  struct Case {
    const char* name;
    bool othersFolder;  // else the player's own, private
    bool plantedLink;
    bool othersLock;
  };
  const Case cases[] = {
      {"MadeFirstByAnotherUserWithALinkPlanted", true, true, false},
      {"MadeFirstAndLockedByAnotherUser", true, false, true},
      {"ThePlayersOwnFolder", false, false, false},
  };
  for (const Case& c : cases) {
    rec::Reset();
    const testfiles::TempFolder temp;
    chmod(temp.path().c_str(), 0755);
    const fs::path share = temp / "share";
    const fs::path system = share / "purumokka" / "SYSTEM";
    const fs::path important = temp / "important.txt";
    std::ofstream(important) << "the player's";
    fs::create_directories(system);
    chmod(share.c_str(), 01777);
    for (const fs::path& folder : {system.parent_path(), system}) {
      if (c.othersFolder) {
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
      } else {
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
      }
    }
    const fs::path record = system / "SCORE.プルモッカ！";
    if (c.plantedLink) {
      fs::create_symlink(important, record);
      ASSERT_EQ(lchown(record.c_str(), kOtherUser, kOtherUser), 0);
    }
    OtherUser other;
    if (c.othersLock) {
      StartOtherUser(other, [&] {
        std::string problem;
        return platform::LockFolder(system, problem).result == platform::LockResult::Taken;
      });
    }
    auto game = std::make_unique<Game>();
    game->recordPath = record;
    rec::Rec().keys = {kit::kKeyReturn};
    rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
    rec::Rec().mouseY = 0;
    rec::Rec().pumpsLeft = 300;  // then the close box; Return retries on the way
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunGame(*game), 0) << c.name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rec::Rec().setUp.empty()) << c.name << ": the game did not start";
    EXPECT_GE(game->state.playNo, 2) << c.name << ": a play ended and a retry began";
    EXPECT_EQ(testfiles::ReadBytes(important).size(), 12u) << c.name << ": written through";
    const std::string told = "so the record is not kept";
    if (c.othersFolder) {
      EXPECT_NE(said.find("another user owns " + system.parent_path().string()), std::string::npos)
          << c.name << ": " << said;
      EXPECT_NE(said.find(told), std::string::npos) << c.name << ": " << said;
      EXPECT_EQ(said.find(told), said.rfind(told)) << c.name << ": said once: " << said;
      EXPECT_EQ(fs::is_symlink(record), c.plantedLink) << c.name;
      EXPECT_FALSE(fs::exists(record) && !fs::is_symlink(record)) << c.name << ": saved there";
    } else {
      EXPECT_EQ(said, "") << c.name;
      EXPECT_GE(testfiles::ReadInts(record).at(kPlayCountIndex), 1) << c.name;
    }
  }
}

// Another user's files named like the game's leftover copies, and links so
// named, are not the game's to remove.
TEST(RecordFolderTest, OnlyThePlayersOwnLeftoverCopiesAreRemoved) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "another user's files can only be made as root";
  }
  rec::Reset();
  const testfiles::TempFolder folder;
  const fs::path mine = folder / "SCORE.プルモッカ！.a1B2c3.tmp";
  const fs::path others = folder / "SCORE.プルモッカ！.d4E5f6.tmp";
  const fs::path link = folder / "SCORE.プルモッカ！.0a1b2c3d.tmp";
  const fs::path target = folder / "target";
  for (const fs::path& file : {mine, others, target}) {
    std::ofstream(file) << "left";
  }
  ASSERT_EQ(chown(others.c_str(), kOtherUser, kOtherUser), 0);
  fs::create_symlink(target, link);
  auto game = std::make_unique<Game>();
  game->recordPath = folder / "SCORE.プルモッカ！";
  ASSERT_EQ(SetUpGame(*game), SetUpOutcome::Running);
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(others));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testfiles::ReadBytes(target).size(), 4u);
}

}  // namespace
