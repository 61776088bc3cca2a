// The record folder's lock against a co-user: someone who may read the
// player's folder, but is not the player, cannot keep the game off it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/locks.h"
#include "support/holder_posix.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kCoUser = 65534;

// What a co-user who can only read the 0755 folder tries, in turn: a lock
// on the folder itself, and one on the lock file the game holds in it.
TEST(FolderLockTest, ACoUserWhoCanReadTheFolderCannotHoldItsLock) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to be a co-user (uid " << kCoUser << ") in a child process";
  }
  const testfiles::TempFolder parent;
  const fs::path folder = parent / "SYSTEM";
  fs::create_directory(folder);
  chmod(parent.path().c_str(), 0755);
  chmod(folder.c_str(), 0755);

  // Locks taken as the co-user, in a child process that holds them open.
  const auto asCoUser = [](const fs::path& path, int flags) {
    return [path, flags]() -> char {
      if (setgid(kCoUser) != 0 || setuid(kCoUser) != 0) {
        return 'u';
      }
      const int fd = open(path.c_str(), flags);
      if (fd < 0) {
        return 'o';  // cannot open it
      }
      return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'L' : 'b';
    };
  };
  const testfiles::Holder onFolder(asCoUser(folder, O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(onFolder.Said(), 'L') << "the co-user could not lock the folder";

  std::string problem;
  platform::FolderLock lock = platform::LockFolder(folder, problem);
  ASSERT_EQ(lock.result, platform::LockResult::Taken)
      << "the co-user's lock on the folder kept the player off: " << problem;
  struct stat st {};
  ASSERT_EQ(lstat((folder / ".lock").c_str(), &st), 0) << "no lock file in the folder";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const testfiles::Holder onFile(asCoUser(folder / ".lock", O_RDONLY));
  EXPECT_EQ(onFile.Said(), 'o') << "the co-user opened the player's lock file";
  platform::ReleaseFolderLock(lock);
  EXPECT_FALSE(fs::exists(folder / ".lock")) << "the lock file stays after the lock";
}

// A lock file that is not the player's (left by another user, or a link
// planted in its place) is not taken for one.
TEST(FolderLockTest, ALockFileNotThePlayersIsNotUsed) {
  const testfiles::TempFolder folder;
  fs::create_symlink(folder / "elsewhere", folder / ".lock");
  std::string problem;
  platform::FolderLock lock = platform::LockFolder(folder.path(), problem);
  EXPECT_EQ(lock.result, platform::LockResult::Unavailable);
  EXPECT_FALSE(fs::exists(folder / "elsewhere")) << "the link was followed";
  EXPECT_NE(problem.find(".lock"), std::string::npos) << problem;
}

}  // namespace
