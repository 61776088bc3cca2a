// The record folder's lock: one holder at a time, and nothing else taken for
// a holder.
#include <gtest/gtest.h>

#include <string>

#include "platform/locks.h"
#include "support/test_files.h"

namespace {

// Both attempts come from this one process, so a lock that only kept other processes out would
// fail here.
TEST(FolderLockTest, OneHolderAtATime) {
  const testfiles::TempFolder folder;
  std::string problem;
  platform::FolderLock first = platform::LockFolder(folder.path(), problem);
  // Stops here on failure, since the later steps mean nothing unless the first lock is held.
  ASSERT_EQ(first.result, platform::LockResult::Taken) << problem;
  platform::FolderLock second = platform::LockFolder(folder.path(), problem);
  EXPECT_EQ(second.result, platform::LockResult::HeldByOther);
  platform::ReleaseFolderLock(first);
  // Succeeds only if the release really gave the lock up and the refused second attempt left
  // nothing held.
  platform::FolderLock third = platform::LockFolder(folder.path(), problem);
  EXPECT_EQ(third.result, platform::LockResult::Taken) << "released: " << problem;
  platform::ReleaseFolderLock(third);
}

TEST(FolderLockTest, AMissingFolderIsNoOtherCopy) {
  const testfiles::TempFolder folder;
  std::string problem;
  platform::FolderLock lock = platform::LockFolder(folder / "gone", problem);
  // Kept apart from HeldByOther, so a folder that cannot be locked is not mistaken for a running
  // copy.
  EXPECT_EQ(lock.result, platform::LockResult::Unavailable);
  EXPECT_FALSE(problem.empty());
}

}  // namespace
