#include "main/one_copy.h"

#include "platform/complaints.h"
#include "platform/locks.h"

CopyOfTheGame TakeTheOneCopyLock(const std::string& lockName) {
  std::string problem;
  switch (platform::TakeSingleCopyLock(lockName, problem)) {
    case platform::LockResult::Taken:
      break;
    case platform::LockResult::HeldByOther:
      // The first copy may show no window any more: it can be finishing a
      // save the disk holds up.
      platform::Complain(
          "another copy of the game is running (or finishing its last save), so this one ends");
      return CopyOfTheGame::Second;
    case platform::LockResult::Unavailable:
      platform::Complain(problem + "; playing without the check for a second copy");
      break;
  }
  return CopyOfTheGame::Only;
}

void LetGoOfTheOneCopyLock() { platform::ReleaseSingleCopyLock(); }
