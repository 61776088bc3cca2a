// What Windows leaves beside the record: a lock file is a file of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/locks.h"
#include "support/test_files.h"

namespace {

// A lock file left behind read-only (copied from a CD, an old backup) is no
// other copy: the game takes the lock and plays.
TEST(FolderLockTest, AReadOnlyLockFileLeftBehindIsTaken) {
  const testfiles::TempFolder folder;
  const std::filesystem::path leftover = folder / ".lock";
  std::ofstream(leftover) << "left behind";
  ASSERT_TRUE(
      SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  std::string problem;
  platform::FolderLock lock = platform::LockFolder(folder.path(), problem);
  EXPECT_EQ(lock.result, platform::LockResult::Taken) << problem;
  platform::ReleaseFolderLock(lock);
}

}  // namespace
