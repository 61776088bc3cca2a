// One copy per browser profile: the page takes a Web Lock before the program
// starts (src/web/pre.js), and the browser lets go of it when the tab closes.
#include "platform/locks.h"
#include "platform/page.h"

namespace platform {

LockResult TakeSingleCopyLock(const std::string&, std::string& problem) {
  switch (page::OneCopyState()) {
    case page::OneCopy::Taken:
      return LockResult::Taken;
    case page::OneCopy::Held:
      return LockResult::HeldByOther;
    case page::OneCopy::Unavailable:
      break;
  }
  problem = page::OneCopyProblem();
  return LockResult::Unavailable;
}

void ReleaseSingleCopyLock() {}

// The record's folder is the profile's own, and the profile runs one copy.
FolderLock LockFolder(const std::filesystem::path&, std::string&) {
  return {LockResult::Taken, -1, {}};
}

void ReleaseFolderLock(FolderLock& lock) { lock = {}; }

}  // namespace platform
