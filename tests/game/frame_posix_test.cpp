// The frame code against what only a POSIX system sets up in a test: a FIFO
// at the record, and a second process holding the record's folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "kit/kit.h"
#include "main/one_copy.h"
#include "platform/endings.h"
#include "platform/locks.h"
#include "record/record_writer.h"
#include "record/score_record.h"
#include "support/holder_posix.h"
#include "support/test_files.h"
#include "test_support.h"

namespace {

// A record that is there but cannot be read (here a FIFO, which would also
// have blocked the start) is never saved over: the game plays on, says why
// once, and leaves it as it was.
TEST(RecordAtStartTest, AnUnreadableRecordIsPlayedWithoutEverBeingSaved) {
  rec::Reset();
  const testfiles::TempFolder folder;
  auto game = std::make_unique<Game>();
  game->record.recordPath = folder / "SCORE.プルモッカ！";
  ASSERT_EQ(mkfifo(game->record.recordPath.c_str(), 0600), 0);
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
  rec::Rec().mouseY = 0;
  rec::Rec().pumpsLeft = 300;  // then the close box; Return retries on the way
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(*game), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(game->state.playNo, 2) << "a play ended and a retry began";
  EXPECT_TRUE(std::filesystem::is_fifo(game->record.recordPath));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot read"), said.rfind("cannot read")) << "said once: " << said;
}

// A second copy ends before anything is set up: no window, no record read,
// no writer started. Two copies never share one record even from two sessions
// whose single-copy locks differ: the record's folder is locked for the run.
// It says why on standard error, since the first copy may have no window left
// (finishing a held save) and the folder's lock may be another program's.
TEST(SetUpTest, ASecondCopyEndsWithoutTouchingTheRecordSayingWhy) {
  struct Case {
    const char* name;
    bool holdFolder;  // else the per-user lock
    const char* says;
  };
  for (const Case c : {Case{"PerUserLockHeld", false, "another copy of the game is running"},
                       Case{"RecordFolderHeld", true, "is using the record folder "}}) {
    rec::Reset();
    const testfiles::TempFolder folder;
    const testfiles::TempFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string lockName = "purumokka-frame-test-" + std::to_string(getpid());
    testfiles::Holder other([&] {
      std::string problem;
      if (c.holdFolder) {
        platform::LockFolder(folder.path(), problem);
      } else {
        platform::TakeSingleCopyLock(lockName, problem);
      }
      return 'y';
    });
    ASSERT_EQ(other.Said(), 'y');
    // As the program starts: the single-copy lock, then the game.
    auto game = std::make_unique<Game>();
    game->record.recordPath = folder / "SCORE.プルモッカ！";
    const auto start = [&] {
      if (TakeTheOneCopyLock(lockName) == CopyOfTheGame::Second) {
        return 0;
      }
      const int status = RunGame(*game);
      LetGoOfTheOneCopyLock();
      return status;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(start(), 0) << c.name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rec::Rec().setUp.empty()) << c.name << ": no window, nothing set up";
    EXPECT_EQ(game->record.saver.Record(), nullptr) << c.name << ": the record was never loaded";
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": said " << said;
    if (c.holdFolder) {
      EXPECT_NE(said.find(folder.path().string()), std::string::npos) << "which folder: " << said;
    }
    other.Kill();
    rec::Rec().presentsLeft = 1;
    EXPECT_EQ(start(), 0) << c.name;
    EXPECT_FALSE(rec::Rec().setUp.empty()) << c.name << ": the locks are free again";
  }
}

// A record folder another user made (a shared XDG_DATA_HOME) with a link
// planted under the record's name: the save would overwrite whatever the link
// points at. The game plays without a record there and says why, and that
// user's lock on the folder does not stop it either.
TEST(RecordAtStartTest, AFolderAnotherUserControlsIsNeitherReadNorSavedNorLocked) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs another user";
  }
  rec::Reset();
  namespace fs = std::filesystem;
  const testfiles::TempFolder home;
  const fs::path shared = home / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path theirs = shared / "SYSTEM";
  fs::create_directory(theirs);
  fs::permissions(theirs, fs::perms::all);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  const fs::path important = home / "important.txt";
  testfiles::WriteBytes(important, {'m', 'i', 'n', 'e'});
  fs::create_symlink(important, theirs / "SCORE.プルモッカ！");
  testfiles::Holder other([&] {
    std::string problem;
    platform::LockFolder(theirs, problem);
    return 'y';
  });
  ASSERT_EQ(other.Said(), 'y');
  auto game = std::make_unique<Game>();
  game->record.recordPath = theirs / "SCORE.プルモッカ！";
  rec::Rec().keys = {kit::kKeyReturn};
  rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
  rec::Rec().mouseY = 0;
  rec::Rec().pumpsLeft = 300;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunGame(*game), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  other.Kill();
  EXPECT_EQ(rec::Rec().presents, 300) << "played on";
  EXPECT_GE(game->state.playNo, 2) << "a play ended";
  EXPECT_EQ(testfiles::ReadBytes(important), (testfiles::Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::is_symlink(theirs / "SCORE.プルモッカ！"));
  EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
}

// The text a child process left in a file it wrote its standard error into.
std::string SaidIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Under a file-size limit smaller than the record (`ulimit -f 1000`), the
// saves fail as on a full disk: the game plays on and says so once, instead
// of being killed at the first hit.
TEST(RecordSaveTest, AFileSizeLimitBelowTheRecordFailsTheSavesWithoutKillingTheGame) {
  const testfiles::TempFolder folder;
  const std::filesystem::path said = folder / "stderr";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    platform::CatchEndingSignals();  // as the kit's set-up does
    const rlimit small{1000 * 1024, 1000 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    rec::Reset();
    auto game = std::make_unique<Game>();
    game->record.recordPath = folder / "SCORE.プルモッカ！";
    rec::Rec().keys = {kit::kKeyReturn};
    rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
    rec::Rec().mouseY = 0;
    rec::Rec().pumpsLeft = 600;  // Return retries: saves at two hits and their retries
    const int status = RunGame(*game);
    _exit(status == 0 && game->state.playNo >= 3 ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::string text = SaidIn(said);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "ended with status " << status
      << (WIFSIGNALED(status) ? std::string(" by ") + strsignal(WTERMSIG(status)) : "") << ", said "
      << text;
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  EXPECT_EQ(text.find("File too large"), text.rfind("File too large")) << "said once: " << text;
  EXPECT_FALSE(std::filesystem::exists(folder / "SCORE.プルモッカ！"));
}

// Waits up to `seconds` for the child to end; false if it still runs.
bool Reaped(pid_t child, int& status, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits up to `seconds` for the file to be there.
bool Appeared(const std::filesystem::path& file, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Closed while the disk holds the hit's save (a minute here): the window goes
// at once, and a second request to end, of any kind, ends the game then and
// there, by that signal, saying whether the play was saved: not while the
// file is being written, but once the file holds it and only its folder's
// sync is held up.
TEST(ClosingTest, ASecondSignalWhileTheSaveIsHeldEndsAtOnce) {
  struct Case {
    int signal;
    bool syncHeld;  // else the whole save
    const char* says;
  };
  const Case cases[] = {
      {SIGTERM, false, "purumokka: the last play was not saved"},
      {SIGINT, false, "purumokka: the last play was not saved"},
      {SIGHUP, false, "purumokka: the last play was not saved"},
      {SIGQUIT, false, "purumokka: the last play was not saved"},
      {SIGTERM, true, "purumokka: the last play was saved"},
      {SIGQUIT, true, "purumokka: the last play was saved"},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(strsignal(c.signal)) + (c.syncHeld ? ", folder sync held" : ", save held");
    const testfiles::TempFolder folder;
    const std::filesystem::path said = folder / "stderr";
    const std::filesystem::path record = folder / "SCORE.プルモッカ！";
    int kitEnded[2];
    ASSERT_EQ(pipe(kitEnded), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      rec::Reset();
      auto game = std::make_unique<Game>();
      game->record.recordPath = record;
      rec::Rec().keys = {kit::kKeyReturn};
      rec::Rec().mouseX = 0;  // on the dots' corner: a hit within a few frames
      rec::Rec().mouseY = 0;
      rec::Rec().pumpsLeft = 60;
      rec::Rec().atKitEnd = [&] {
        const char ended = 'k';
        if (write(kitEnded[1], &ended, 1) != 1) _exit(3);
      };
      if (c.syncHeld) {
        SetFolderSyncDelayForTests(60'000);
      } else {
        SetSaveDelayForBenchmarks(60'000);
      }
      RunGame(*game);
      _exit(2);
    }
    close(kitEnded[1]);
    pollfd ended{kitEnded[0], POLLIN, 0};
    const bool windowGone = poll(&ended, 1, 30'000) == 1;
    close(kitEnded[0]);
    EXPECT_TRUE(windowGone) << name << ": the window waits for the save";
    if (c.syncHeld) {
      EXPECT_TRUE(Appeared(record, 30)) << name << ": the record was never written";
    }
    kill(child, c.signal);
    int status = 0;
    if (!Reaped(child, status, 20)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << name << ": a second request to end waits for the save";
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << name << ": ended with status " << status;
    const std::string text = SaidIn(said);
    EXPECT_NE(text.find(c.says), std::string::npos) << name << ": said " << text;
    EXPECT_EQ(std::filesystem::exists(record), c.syncHeld) << name;
    if (c.syncHeld) {
      EXPECT_EQ(testfiles::ReadInts(record)[kPlayCountIndex], 1) << name << ": the play is kept";
    }
  }
}

}  // namespace
